// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/summary.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>


class CellSink;
struct EnvelopeCell;
class GLWidget;
class PlotAxis;
class QCPRange;

// What a tab's plot shows of its recording and how the user moves over it.
// The time axis may show any span of [0, end]: raw records where they fit
// in memory, read from the file around the view; min/max envelopes from
// the recording's summary where they would not. Moving never changes the
// span; zooming changes nothing else.
//
// During a run the view is live: at every replot it ends at the newest
// sample, with the span the user chose (or the whole run after "Fit all").
// Any other move looks back: the view stays where the user put it until
// End or "Back to live". What a live view holds is bounded by the view:
// raw samples while they are few per pixel, else pixel-wide envelope cells
// kept up to date with only the newest records.
class RecordingView : public QObject
{
    Q_OBJECT
public:
    // Raw records shown per pixel of plot width at most; beyond that the
    // summary draws the view.
    static constexpr int kRawRecordsPerPixel = 200;
    // The same while the view follows a run, where every frame draws them.
    static constexpr int kLiveRawRecordsPerPixel = 8;
    static constexpr double kDefaultSpan = 10;

    explicit RecordingView(GLWidget* tab);
    ~RecordingView() override;

    // The recording's last time; the time axis is limited to [0, end].
    void setEnd(double end);
    double end() const { return m_end; }

    // Moves by a fraction of the span (negative: back in time).
    void pan(double spans);
    // Multiplies the span by factor (above 1 widens), keeping time centre
    // where it is on the screen.
    void zoom(double factor, double centre);
    void zoomAtCentre(double factor);
    // Centres the view on t.
    void goTo(double t);
    void toStart();
    void toEnd();
    // The whole recording; as wide as raw records allow until its summary is built.
    void fitAll();
    // Shows [lower, lower + span] moved inside the recording.
    void show(double lower, double span);
    // The widest span the view can show now.
    double maxSpan() const;

    // The recording's summary: live during a run, built in the background
    // for a loaded file.
    const Summary& summary() const;
    bool summaryReady() const;
    // Percent of the background build done; -1 when none runs.
    int buildPercent() const;

    // While the file is read into the series, the view leaves them alone:
    // the read lets events through and must not be read over.
    void setLoading(bool loading);

    // Whether the series hold envelopes rather than records.
    bool showsEnvelope() const { return m_envelope; }
    // Brings what the series hold in line with the view; queued after every
    // change of the time axis.
    void refresh();

    // A run starts in this tab: the view is live, from time 0.
    void startRun();
    // At every replot of a run: a live view moves to the newest sample and
    // takes what arrived; a view looking back stays.
    void followRun();
    // The run ended: a live view shows its last span (or all of it), read
    // back as browsing reads, bounded by what it shows.
    void finishRun();
    // Whether the view follows the run's newest sample; always true without a run.
    bool isLive() const { return m_live; }
    // Whether the series take a live run's samples as they are placed.
    bool takesSamples() const { return m_liveRaw; }

signals:
    // The time axis moved, or the recording grew.
    void viewChanged();
    void summaryChanged();
    void liveChanged(bool live);

private:
    bool isRunning() const;
    int plotPixels() const;
    void setLive(bool live);
    void userMoved();
    void showLive(const QCPRange& view, double newest);
    void startLiveRaw(const QCPRange& view, double newest);
    void updateLiveCells(const QCPRange& view, double newest);
    void publishCells(const QVector<QVector<EnvelopeCell>>& cells);
    PlotAxis* timeAxis() const;
    double rate() const;
    qint64 rawLimit() const;
    bool rawCovers(const QCPRange& view) const;
    void readRaw(const QCPRange& view);
    void fillEnvelope(const QCPRange& view);

    GLWidget* m_tab;
    double m_end = 0;
    bool m_envelope = false;
    bool m_loading = false;
    QTimer m_refreshTimer;
    bool m_live = true;
    bool m_followAll = false; // a live view showing the whole run
    bool m_following = false; // the view moves itself, not the user
    bool m_liveRaw = false;
    std::unique_ptr<CellSink> m_liveCells;
    double m_cellWidth = 0;

};
