// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/backgroundtask.h"
#include "recording/conditions.h"
#include "recording/markers.h"
#include "recording/records.h"
#include "recording/runparameters.h"
#include "recording/samplecounter.h"
#include "recording/summary.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class SwapFile;

// One recording: its file, its summary, and, while it records, its run
// (parameters, sample counter, the records not yet on the disk, the write
// and sync timing, the disk guard). It has no widget: the window's tab and
// the command line show and drive it alike.
//
// The file lives as long as the user wants it: nothing here deletes it but
// discard(), which is called only on the user's word. A run's records reach
// the file within about a second and the disk every five.
class Recording : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Empty,    // nothing recorded or opened yet
        Running,  // a run records into it
        Finished, // a finished run, or a recording opened from a file
    };
    // Why a run ended; the window words each.
    enum class End {
        Stopped,        // the user stopped it
        TimeLimit,      // the chosen measuring time was reached
        UnitEnded,      // the unit ended it by itself
        Unplugged,      // the unit went away
        NoRoom,         // the disk is about to fill
        WriteFailed,    // the file could not be written
        Closed,         // its tab or the window closed
        Condition,      // a stop condition was met (stopCondition())
    };
    static constexpr int kFlushPeriodMs = 1000;
    static constexpr int kSyncPeriodMs = 5000;
    static constexpr int kSpaceCheckPeriodMs = 5000;
    // Up to about nine hours at 1000 Hz a kept summary's finest level is a
    // few megabytes: read at once with the rest.
    static constexpr qint64 kWholeSummaryRecords = qint64(1) << 25;

    explicit Recording(QObject* parent = nullptr);
    // Never deletes the file: an unsaved one stays among the unsaved
    // recordings, where the next start offers it.
    ~Recording() override;

    // Creates the run's file at path and writes its header, which is read
    // back before the run counts as started. False, with errorString() and
    // no run, when it cannot be.
    bool start(const RunParameters& run, const QString& path);
    // Conditions checked on every sample of the next run. start() refuses
    // one on a channel the run does not record.
    void setConditions(const QList<Condition>& conditions) { m_conditions = conditions; }
    const QList<Condition>& conditions() const { return m_conditions; }
    // The condition that ended the run, when one did.
    std::optional<Condition> stopCondition() const;

    // The markers, kept in the file's companion (MarkerList). Changes reach
    // it at once; a condition's marks during a run with the next flush.
    const MarkerList& markers() const { return m_markers; }
    int addMarker(double time, const QString& text);
    bool setMarkerText(int index, const QString& text);
    bool removeMarker(int index);
    // A run the unit refused before any sample: its file, which holds only
    // the header, goes.
    void abandon();
    // One packet: values by record position, each list the packet's samples
    // of that channel; counter is the unit's count of the first sample.
    void addPacket(quint64 counter, const QMap<int, QList<double>>& values);
    // Ends the run: every record to the file and the disk. False when not
    // every record could be written (they stay in memory, see
    // writeUnwritten). ended() follows either way.
    bool finish(End why);
    // After a run whose end the file could not take, once it moved where
    // there is room: writes what only memory holds.
    bool writeUnwritten();
    bool hasUnwritten() const { return !m_unwritten.isEmpty(); }

    // A recording on disk: reads its header and end time.
    bool open(const QString& path);
    // Runs a move's work with progress somewhere (a progress window, or
    // at once) and answers its result.
    using Runner = std::function<bool(const std::function<bool(const Progress&)>& work)>;
    // Moves the file to path (a rename, or a copy made durable first across
    // file systems); a run goes on into the moved file with every record:
    // what arrives meanwhile waits in memory. runner runs the move's work
    // off this thread; none: here.
    bool saveAs(const QString& path, const Runner& runner = {});
    // Deletes the file: only when the user chose to discard it.
    bool discard();

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }
    bool hasSamples() const { return m_placed > 0; }
    bool isSaved() const { return m_saved; }
    void setSaved(bool saved) { m_saved = saved; }
    QString path() const;
    QString errorString() const { return m_error; }
    SwapFile* file() const { return m_file; }
    const RunParameters& run() const { return m_run; }
    // Time just after the newest sample of a run, or a file's end time.
    double duration() const;
    // Time of the newest sample of a run, or a file's end time.
    double newestTime() const;
    // Time of the newest record on the disk.
    double writtenUntil() const { return m_writtenUntil; }
    // Hands every record with from <= time <= to to sink in time order:
    // those on the disk, then, during a run, those only memory holds yet.
    // Bounded by the span asked for, never by the recording's length. False
    // when the file could not be read (what memory holds is handed anyway).
    bool read(double from, double to, RecordSink& sink) const;
    quint64 lostSamples() const { return m_counter.lost(); }
    quint64 counterGlitches() const { return m_counter.glitches(); }

    // Free space a run needs beyond its own minute or 200 MB (tests).
    void setMinimumFreeSpace(qint64 bytes) { m_minimumFreeSpace = bytes; }
    qint64 requiredSpace() const;
    static qint64 requiredSpace(const RunParameters& run, qint64 minimum = 0);
    static bool hasRoomFor(const RunParameters& run, const QString& folder, qint64 minimum = 0);

    // The summary: live during a run; for a file, the kept one when its
    // checks pass, else built in the background. It is kept at a run's end
    // and after a build, and follows the file when a save moves it.
    const Summary& summary() const { return *m_summary; }
    bool summaryReady() const { return m_summaryReady; }
    // Percent of the background build done; -1 when none runs.
    int buildPercent() const;
    // The kept summary when it passes its checks, ready on return: a long
    // recording's at once without its finest level, which follows in the
    // background. Otherwise as buildSummary().
    void loadSummary();
    // Builds the summary from the file in the background and keeps it;
    // what was kept of the file is not trusted (a recovered recording).
    void buildSummary();
    // Where summaries are kept; the user's cache folder unless set (tests).
    void setSummaryFolder(const QString& folder) { m_summaryFolder = folder; }
    QString summaryFolder() const { return m_summaryFolder; }
    // Records up to which a kept summary is read whole at once (tests).
    void setWholeSummaryRecords(qint64 records) { m_wholeSummaryRecords = records; }

signals:
    // A packet's samples are placed: values as addPacket had them, the
    // first at run index first.
    void samplesAdded(quint64 first, const QMap<int, QList<double>>& values);
    // Records reached the file, up to time until.
    void written(double until);
    void summaryChanged();
    // The summary is kept (ok), or could not be.
    void summaryKept(bool ok);
    // Something about the file the user must know, the run going on.
    void fileTrouble(const QString& text);
    // The run ended; the records are on the disk unless hasUnwritten().
    void ended(Recording::End why);
    void markersChanged();
    // A condition was met by the sample at time, in the handler that placed
    // it: what acts on the unit does so from here.
    void conditionMet(const Condition& condition, double time, double value);

private:
    void place(const SampleCounter::Placements& placements, const QMap<int, QList<double>>& values);
    void placeOne(quint64 first, const QMap<int, QList<double>>& values);
    void flush();
    bool writePending();
    bool guardDisk();
    void keepFileAlive();
    void endBecause(End why, const QString& text);
    void adoptSummary(bool ok);
    void conditionFired(const ConditionWatch::Firing& firing);
    void saveMarkers();
    void adoptFinestLevel(bool ok);
    void keepSummary();
    void keptSummary(bool ok);
    void startBuild();
    void notePlaceOfKept();
    void keepOrFollow();
    Summary& summaryToAppend();

    SwapFile* m_file;
    State m_state = State::Empty;
    bool m_saved = true;
    RunParameters m_run;
    SampleCounter m_counter;
    QMap<int, QList<double>> m_held; // a packet whose counter is in doubt
    Records m_unwritten;
    quint64 m_placed = 0;     // samples of the run so far
    double m_newest = 0;      // time just after the newest sample
    double m_writtenUntil = 0;
    bool m_moving = false;    // a save moves the file: appends wait
    bool m_endAfterMove = false;
    End m_endReason = End::Stopped;
    QTimer m_flushTimer;
    QElapsedTimer m_sinceSync;
    QElapsedTimer m_sinceSpaceCheck;
    qint64 m_minimumFreeSpace = 0;
    QString m_error;
    // Shared with a keep that writes it out; an append after that copies it.
    std::shared_ptr<Summary> m_summary;
    bool m_summaryReady = false;
    BackgroundTask m_build;
    std::shared_ptr<Summary> m_built; // what the running build fills
    QList<Condition> m_conditions;
    ConditionWatch m_watch;
    int m_stopBy = -1; // the stop condition met, -1 none
    MarkerList m_markers;
    bool m_markersDirty = false;
    std::shared_ptr<std::atomic<bool>> m_builtKept;
    BackgroundTask m_finest;          // a kept summary's finest level
    std::shared_ptr<Summary> m_withFinest;
    BackgroundTask m_keep;
    QString m_keptAt; // the path the running or last keep noted
    QString m_summaryFolder;
    qint64 m_wholeSummaryRecords = kWholeSummaryRecords;
};
