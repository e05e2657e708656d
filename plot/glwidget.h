// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plot/powerplot.h"
#include "protocol/channelinfo.h"
#include "protocol/packet.h"
#include "recording/readprogress.h"
#include "recording/series.h"
#include "recording/seriesrecords.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QWidget>

class AxisPower;
class ChannelGraph;
class QCPAxis;
class QCPItemText;
class QKeyEvent;
class Recording;
class RecordingView;
class TimeCursors;
class QCPRange;
class SwapFile;
struct SwapFileHeader;

// The page of one recording tab: its plot and one series per recorded
// channel (shared with the channel's graph, never copied), showing one
// Recording, which owns the run and the file. The series hold only what
// the plot draws: the newest part of a run, or a window read from the file.
class GLWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GLWidget(QWidget* parent = nullptr);
    explicit GLWidget(PowerPlot* plot, QWidget* parent = nullptr);
    // Never deletes the recording's file: only the user's discard does.
    ~GLWidget() override;

    // How every new tab's plot looks: time axis 0..10 s with its ticks and
    // bold label, colours for the given background.
    static void configurePlot(PowerPlot* plot, const QColor& background);

    // Hides and disables the previous plot, if any, and shows this one.
    void setPlotter(PowerPlot* plot);
    PowerPlot* plotter() const { return m_plotter; }

    // Rebuilds the graphs for the given channel numbers, in ascending order,
    // each with a fresh median filter and a legend entry; channels of one
    // unit share a value axis. Then the cursor line.
    void addChannels(const QList<int>& channels);
    // One channel's graph, on its unit's value axis (made when the unit is
    // new: the first unit goes left, the next right, and so on).
    void addPowerChannel(int channel, bool dark);
    // Pen colour of a channel's graph. Both themes share the palette, so a
    // channel keeps its colour across a theme change.
    QColor getColor(int channel, bool dark) const;
    // The colour the channel's trace is drawn in now; the read-outs use it.
    QColor channelColour(int channel) const;
    // The value axes shown, in the order their units (in lanes: their
    // channels) first appeared.
    QList<AxisPower*> valueAxes() const;
    // The graph of the k-th channel, in graph order.
    ChannelGraph* channelGraph(int k) const;
    // One lane per channel, each with its own value axis, or the channels
    // on shared axes of their units. Channels added later follow the
    // user's last choice, else lanes when their ranges differ widely.
    void setLanes(bool on);
    bool lanes() const { return m_lanes; }
    // Fits every lane the user has not set by hand to what is shown.
    void fitLanes();
    // Fits a value axis to its graphs' points inside the shown time range,
    // with a small margin; false, and the range unchanged, when none is shown.
    bool autoscale(AxisPower* axis);
    // After a theme change: value axes follow the time axis's colour; traces
    // and legend entries keep their channel colours.
    void applyColours();
    // The last graph: a vertical line over the full height on a hidden 0..1 axis.
    void addCursorLine();
    // Moves the cursor line to time t; only its own layer is redrawn.
    void moveCursorLine(double t);
    // Title line from the swap file's header; removes the previous one.
    void addTitle();
    // A loaded recording's model (its header's device kind) describes this
    // tab's channels from then on; otherwise the attached unit's table does,
    // as it was when the channels were added.
    void setRecordedModel(quint8 deviceKind);
    ChannelInfo channelInfo(int channel) const;
    // Switches the temperature axis (channels 4 and 5) to Fahrenheit.
    void adjustAxisName(const QList<int>& channels, bool fahrenheit);

    // The recording this tab shows; the tab owns it.
    Recording* recording() const { return m_recording; }
    bool isRunning() const;
    bool hasSamples() const;
    // A run the recording started: the plot shows it live from its start.
    void showRun();
    // At every replot of a run: a live view moves to the newest sample.
    void followRun();
    // After the run ended: the view as it was, read back from the file.
    void showFinishedRun();

    // Drag and wheel move and zoom both axes, during a run as after it.
    void setBrowseInteractions();
    // What the plot shows of the recording and the moves over it; made with the plot.
    RecordingView* view() const { return m_view; }
    // The overview strip, scroll bar, "Go to time…" and "Fit all" of this tab.
    QWidget* createNavigationBar();

    // Recordings on disk: the first seconds shown; the summary kept from an
    // earlier open, or built in the background.
    bool loadRecording(const QString& path, int seconds);
    // Time cursors A and B over the plot, hidden at first.
    TimeCursors* cursors() const;
    // The record nearest time t and its values in record order: from memory
    // where it holds records there, else read from the file. False when
    // neither has one.
    bool recordAt(double t, double* time, QList<double>* values);

    // The sample nearest time t in the first series that has any (the later
    // one when both neighbours are as near; -1 when all are empty) and every
    // series' value there (NaN for an empty one); false without series.
    bool nearestSample(double t, double* time, QList<double>* values) const;

    // First to last time of the first non-empty series; (0, 0) when all are empty.
    QCPRange timeRange() const;
    bool isEmpty() const;
    // Empties every series in place; the graphs keep pointing at them.
    void reset();

    SeriesList& data() { return m_data; }
    QMutex& mutex() { return m_mutex; }
    bool isSaved() const;
    DeviceControl& deviceControl() { return m_deviceControl; }
    SwapFile* swapFile() const;

    // The title text of a recording, empty when its header names no channel.
    static QString titleText(const SwapFileHeader& header, const QList<int>& channelOrder, double endTime);

public slots:
    // Replots at the next refresh and repaints the page.
    void repaint();

protected:
    // Keys on the plot move the view: Left/Right a tenth of the span,
    // PgUp/PgDn a span, Home/End to the ends, +/- zoom about the centre.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The axis names and the title in the new language.
    void changeEvent(QEvent* event) override;

signals:
    void axisRangeChanged(const QCPRange& newRange, const QCPRange& oldRange, QCPAxis* axis);
    void channelsAdded();

private:
    void removeChannelGraphs();
    AxisPower* addValueAxis(const QString& unit);
    static QString axisLabel(const QString& unit, bool fahrenheit);
    void showTitle(const QString& text);
    SeriesIndexing indexing() const;
    void addSamples(quint64 first, const QMap<int, QList<double>>& values);
    bool navigateByKey(const QKeyEvent* event);

    PowerPlot* m_plotter = nullptr;
    RecordingView* m_view = nullptr;
    SeriesList m_data;
    QList<int> m_channels; // channel of each graph, in graph order
    DeviceControl m_deviceControl;
    Recording* m_recording;
    ReadProgress m_readProgress;
    QMutex m_mutex;
    QPointer<QCPItemText> m_title;
    quint8 m_deviceKind = 0; // 0: no power unit's table
    bool m_modelFromFile = false;
    bool m_lanes = false;
    bool m_fittingLanes = false;
};
