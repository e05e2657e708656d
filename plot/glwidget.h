// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plot/powerplot.h"
#include "protocol/channelinfo.h"
#include "protocol/packet.h"
#include "recording/readprogress.h"
#include "recording/runparameters.h"
#include "recording/samplecounter.h"
#include "recording/series.h"
#include "recording/seriesrecords.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QWidget>

class AxisPower;
class QCPAxis;
class QCPItemText;
class QKeyEvent;
class RecordingView;
class TimeCursors;
class QCPRange;
class SwapFile;
struct SwapFileHeader;

// The page of one recording tab: its plot, one series per recorded channel
// (shared with the channel's graph, never copied), the recording's swap file
// and whether the recording has been saved. The tab does the work on its
// data: a run records into it from startRun to finishRun, it moves old
// points to its file and reads windows of the file back.
class GLWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GLWidget(QWidget* parent = nullptr);
    explicit GLWidget(PowerPlot* plot, QWidget* parent = nullptr);
    // An unsaved recording's swap file goes with its tab.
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
    // The value axes in the order their units first appeared.
    QList<AxisPower*> valueAxes() const;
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

    // Runs. The swap file is created at swapPath with the run's header;
    // false, and no run, when it cannot be.
    bool startRun(const RunParameters& run, const QString& swapPath);
    bool isRunning() const { return m_running; }
    const RunParameters& run() const { return m_run; }
    // Run index of a packet's first sample from the unit's 24-bit counter.
    quint64 sampleIndex(quint64 counter, int count);
    quint64 lostSamples() const { return m_counter.lost(); }
    // Packets whose sample counter was corrupt; their samples are kept.
    quint64 counterGlitches() const { return m_counter.glitches(); }
    // Whether the run has had a sample yet: a text before the first one
    // answers its start, one after it is out of place.
    bool hasSamples() const { return !isEmpty(); }
    // A run the unit refused: nothing was recorded, nothing to finish.
    void abandonRun();
    // Inserts a packet's samples, keyed by series, the first at run index
    // first; returns the time just after the last one.
    double addSamples(quint64 first, const QMap<int, QList<double>>& values);
    // Write-through: appends every point not yet in the file, makes the file
    // durable every few seconds, and lets go of the points older than span
    // seconds before the newest, which are on disk by then. The time axis
    // follows the newest point. False when the file could not be written:
    // nothing left memory then.
    bool flushToFile(double span);
    // About once a second during a run.
    bool isFlushDue() const;
    // After the last packet: every point to the file, the end time read
    // back, and the window of span seconds before the end in memory. False
    // when not every point reached the file.
    bool finishRun(double span);
    // After a run whose end the file could not take (a full disk), and once
    // the file has moved where there is room: appends what only memory
    // holds. True when nothing is left unwritten.
    bool writeUnwritten();

    // Pointer interactions while a run goes on (time zoom, value drag) and
    // while browsing (both ways).
    void setRunInteractions();
    void setBrowseInteractions();
    // What the plot shows of the recording and the moves over it; made with the plot.
    RecordingView* view() const { return m_view; }
    // The overview strip, scroll bar, "Go to time…" and "Fit all" of this tab.
    QWidget* createNavigationBar();

    // Recordings on disk: the first seconds shown, the summary built in the background.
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
    bool isSaved() const { return m_saved; }
    void setSaved(bool saved) { m_saved = saved; }
    DeviceControl& deviceControl() { return m_deviceControl; }
    SwapFile* swapFile() const { return m_swapFile; }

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
    bool appendToFile(const Records& records);
    bool writeThrough();
    void dropPointsBefore(double cut);
    bool navigateByKey(const QKeyEvent* event);

    PowerPlot* m_plotter = nullptr;
    RecordingView* m_view = nullptr;
    SeriesList m_data;
    QList<int> m_channels; // channel of each graph, in graph order
    DeviceControl m_deviceControl;
    bool m_saved = true;
    SwapFile* m_swapFile;
    ReadProgress m_readProgress;
    QMutex m_mutex;
    RunParameters m_run;
    bool m_running = false;
    SampleCounter m_counter;
    double m_writtenUntil = 0; // time of the last record in the file, during a run
    bool m_unwritten = false;  // the run ended with points its file could not take
    QElapsedTimer m_sinceFlush;
    QElapsedTimer m_sinceSync;
    QPointer<QCPItemText> m_title;
    quint8 m_deviceKind = 0; // 0: no power unit's table
    bool m_modelFromFile = false;
};
