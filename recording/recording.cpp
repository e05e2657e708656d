// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording.h"

#include "recording/recordreader.h"
#include "recording/statistics.h"
#include "recording/summarystore.h"
#include "recording/swapfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
constexpr int kReserveSeconds = 60; // a run stops while a minute still fits

// During a run the markers are replaced without waiting for the disk: a
// wait on the main thread would hold up the unit's reports, and the records
// themselves reach the disk only every few seconds. A crash of the program
// still finds them; the rename never leaves half a file.
bool writeWithoutWaiting(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        file.remove();
        return false;
    }
    file.close();
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        return false;
    }
    return true;
}
constexpr qint64 kMinimumReserve = 200LL * 1000 * 1000;
} // namespace

Q_LOGGING_CATEGORY(lcRecording, "ampora.recording")

Recording::Recording(QObject* parent)
    : QObject(parent)
    , m_file(new SwapFile(this))
    , m_summary(std::make_shared<Summary>())
    , m_summaryFolder(SummaryStore::defaultFolder())
{
    m_flushTimer.setInterval(kFlushPeriodMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &Recording::flush);
    connect(&m_build, &BackgroundTask::finished, this, &Recording::adoptSummary);
    connect(&m_finest, &BackgroundTask::finished, this, &Recording::adoptFinestLevel);
    connect(&m_keep, &BackgroundTask::finished, this, &Recording::keptSummary);
}

Recording::~Recording()
{
    m_build.cancel();
    m_finest.cancel();
    // A keep under way finishes: the next open of a long run takes it.
    m_keep.wait();
}

QString Recording::path() const
{
    return m_file->fileName();
}

bool Recording::start(const RunParameters& run, const QString& path)
{
    if (m_state != State::Empty || !run.isValid()) {
        m_error = tr("no channels or no rate chosen");
        return false;
    }
    const QString refused = ConditionWatch::refusal(m_conditions, run.channels);
    if (!refused.isEmpty()) {
        m_error = refused;
        return false;
    }
    if (!m_file->create(path)) {
        m_error = m_file->lastError();
        return false;
    }
    if (!m_file->setHeader(static_cast<signed char>(run.channels.size()), run.mask(), run.customRate,
                           static_cast<short>(run.period()), run.fahrenheit)) {
        m_error = m_file->lastError();
        // Made here a moment ago, with no usable header: nothing of the user's.
        m_file->remove();
        return false;
    }
    m_run = run;
    m_watch = ConditionWatch(m_conditions, run.channels, run.rate);
    m_stopBy = -1;
    m_markers.clear();
    m_markersDirty = false;
    m_counter = SampleCounter();
    m_unwritten = Records(int(run.channels.size()));
    m_state = State::Running;
    m_saved = false;
    m_summary = std::make_shared<Summary>(int(run.channels.size()), energyPairs(*m_file));
    m_summaryReady = true;
    m_sinceSync.start();
    m_sinceSpaceCheck.invalidate(); // at the first flush, then every few seconds
    m_flushTimer.start();
    return true;
}

void Recording::abandon()
{
    if (m_state != State::Running)
        return;
    m_flushTimer.stop();
    m_state = State::Empty;
    m_saved = true;
    m_summaryReady = false;
    m_unwritten.clear();
    MarkerList::removeAlong(path());
    m_file->remove();
}

void Recording::addPacket(quint64 counter, const QMap<int, QList<double>>& values)
{
    if (m_state != State::Running || values.isEmpty())
        return;
    const int count = int(values.first().size());
    const SampleCounter::Placements placed = m_counter.take(counter, count);
    place(placed, values);
    if (m_counter.isHolding())
        m_held = values;
    if (m_stopBy >= 0)
        finish(End::Condition);
}

void Recording::place(const SampleCounter::Placements& placements, const QMap<int, QList<double>>& values)
{
    for (const SampleCounter::Placement& p : placements)
        placeOne(p.first, p.packet == 0 ? m_held : values);
}

void Recording::placeOne(quint64 first, const QMap<int, QList<double>>& values)
{
    const int count = values.isEmpty() ? 0 : int(values.first().size());
    const int width = m_unwritten.values();
    const double rate = m_run.rate;
    std::vector<double> row(size_t(width), 0.0);
    for (int j = 0; j < count; ++j) {
        for (int k = 0; k < width; ++k) {
            const QList<double> samples = values.value(k);
            row[size_t(k)] = j < samples.size() ? samples[j] : qQNaN();
        }
        // Times from the sample index itself, so they stay exact over days.
        m_unwritten.addRecord(double(first + quint64(j)) / rate, row.data(), width);
    }
    m_placed += quint64(count);
    m_newest = double(first + quint64(count)) / rate;
    if (!m_watch.isEmpty())
        m_watch.feed(first, values, [this](const ConditionWatch::Firing& firing) { conditionFired(firing); });
    emit samplesAdded(first, values);
}

double Recording::duration() const
{
    if (m_state == State::Running)
        return m_newest;
    return m_file->endTime();
}

double Recording::newestTime() const
{
    if (m_state == State::Running)
        return m_placed > 0 ? m_newest - 1.0 / m_run.rate : 0.0;
    // What the file could not take is still the recording's.
    if (!m_unwritten.isEmpty())
        return m_unwritten.time(m_unwritten.count() - 1);
    return m_file->endTime();
}

bool Recording::read(double from, double to, RecordSink& sink) const
{
    bool ok = true;
    if (!path().isEmpty()) {
        RecordReader reader;
        // A run's first records may not have reached a file that is only a header yet.
        ok = reader.open(path()) && reader.read(from, to, sink);
    }
    // Newer than anything on the disk, by construction.
    const double* row = m_unwritten.data();
    for (qint64 i = 0; i < m_unwritten.count(); ++i, row += m_unwritten.doubles()) {
        if (row[0] >= from && row[0] <= to)
            sink.addRecord(row[0], row + 1, m_unwritten.values());
    }
    return ok;
}

qint64 Recording::requiredSpace(const RunParameters& run, qint64 minimum)
{
    const qint64 recordBytes = qint64(sizeof(double)) * (run.channels.size() + 1);
    return std::max({qint64(kReserveSeconds) * run.rate * recordBytes, kMinimumReserve, minimum});
}

qint64 Recording::requiredSpace() const
{
    return requiredSpace(m_run, m_minimumFreeSpace);
}

bool Recording::hasRoomFor(const RunParameters& run, const QString& folder, qint64 minimum)
{
    QStorageInfo storage(folder);
    storage.refresh();
    return storage.bytesAvailable() >= requiredSpace(run, minimum);
}

bool Recording::writePending()
{
    if (m_unwritten.isEmpty() || m_moving)
        return true;
    if (!m_file->append(m_unwritten))
        return false;
    m_writtenUntil = m_unwritten.time(m_unwritten.count() - 1);
    if (m_summaryReady)
        summaryToAppend().append(m_unwritten);
    m_unwritten.clear();
    emit written(m_writtenUntil);
    return true;
}

// A file deleted under a run is made again from the still-open descriptor:
// the run loses nothing, and the user learns what happened.
void Recording::keepFileAlive()
{
    if (!m_file->isUnlinked())
        return;
    if (m_file->recreate())
        emit fileTrouble(tr("The recording's file %1 was deleted during the run; it was made again with every "
                            "record, and the run goes on.")
                             .arg(path()));
    else
        emit fileTrouble(tr("The recording's file %1 was deleted during the run and could not be made again (%2); "
                            "the run goes on into the deleted file: save it before you close it.")
                             .arg(path(), m_file->lastError()));
}

bool Recording::guardDisk()
{
    if (m_sinceSpaceCheck.isValid() && m_sinceSpaceCheck.elapsed() < kSpaceCheckPeriodMs)
        return true;
    m_sinceSpaceCheck.restart();
    return hasRoomFor(m_run, QFileInfo(path()).absolutePath(), m_minimumFreeSpace);
}

void Recording::flush()
{
    if (m_state != State::Running || m_moving)
        return;
    keepFileAlive();
    if (m_markersDirty)
        saveMarkers();
    if (!writePending()) {
        endBecause(End::WriteFailed, m_file->lastError());
        return;
    }
    if (m_sinceSync.elapsed() >= kSyncPeriodMs) {
        m_sinceSync.restart();
        if (!m_file->sync()) {
            endBecause(End::WriteFailed, m_file->lastError());
            return;
        }
    }
    if (!guardDisk())
        endBecause(End::NoRoom, QString());
}

void Recording::endBecause(End why, const QString& text)
{
    m_error = text;
    finish(why);
}

bool Recording::finish(End why)
{
    if (m_state != State::Running)
        return true;
    m_endReason = why;
    if (m_moving) {
        // The move's end finishes the run into the moved file.
        m_endAfterMove = true;
        return true;
    }
    m_flushTimer.stop();
    place(m_counter.flush(), m_held);
    const bool written = writePending() && m_file->sync();
    m_file->stop();
    m_state = State::Finished;
    // Now durably, as the records are.
    if (!m_markers.isEmpty() || m_markersDirty)
        saveMarkers();
    if (!written && m_error.isEmpty())
        m_error = m_file->lastError();
    if (written)
        keepSummary();
    emit ended(why);
    return written;
}

bool Recording::writeUnwritten()
{
    if (m_unwritten.isEmpty())
        return true;
    const bool written = writePending() && m_file->sync();
    m_file->stop();
    if (written)
        keepSummary();
    return written;
}

bool Recording::open(const QString& path)
{
    if (!m_file->inspect(path)) {
        m_error = m_file->lastError();
        return false;
    }
    m_state = State::Finished;
    m_saved = true;
    QString error;
    if (!m_markers.load(path, &error))
        qWarning() << "Recording::open: markers of" << path << "left out:" << error;
    emit markersChanged();
    return true;
}

bool Recording::saveAs(const QString& path, const Runner& runner)
{
    // Appends wait in memory while the file moves; none goes to the old
    // place after the copy took its size.
    m_moving = true;
    const QString from = this->path();
    SwapFile* file = m_file;
    const auto work = [file, path](const Progress& progress) { return file->moveTo(path, progress); };
    const bool moved = runner ? runner(work) : work([](qint64, qint64) { return true; });
    m_moving = false;
    if (!moved)
        m_error = m_file->lastError();
    else
        m_saved = true;
    if (moved) {
        QString error;
        if (from != path && !MarkerList::moveAlong(from, path, &error))
            qWarning() << "Recording::saveAs: markers written anew, not moved:" << error;
        if (m_markersDirty || !error.isEmpty())
            saveMarkers();
    }
    // A run's summary is kept at its end, and one being kept or built
    // notes the new place when it is done.
    if (moved && !isRunning() && !m_keep.isRunning() && !m_build.isRunning())
        keepOrFollow();
    if (m_endAfterMove) {
        m_endAfterMove = false;
        finish(m_endReason);
    } else if (moved && !isRunning() && m_file->endTime() == 0) {
        m_file->stop();
    }
    return moved;
}

bool Recording::discard()
{
    if (isRunning() || path().isEmpty())
        return false;
    m_build.cancel();
    MarkerList::removeAlong(path());
    m_finest.cancel();
    m_keep.cancel();
    m_keep.wait();
    {
        RecordReader reader;
        if (reader.open(path()))
            SummaryStore(m_summaryFolder).forget(reader);
    }
    return m_file->remove();
}

int Recording::buildPercent() const
{
    return m_build.isRunning() ? std::max(m_build.percent(), 0) : -1;
}

Summary& Recording::summaryToAppend()
{
    if (m_summary.use_count() > 1)
        m_summary = std::make_shared<Summary>(*m_summary);
    return *m_summary;
}

void Recording::loadSummary()
{
    m_build.cancel();
    m_finest.cancel();
    m_build.wait();
    m_finest.wait();
    m_summaryReady = false;
    const QString file = path();
    const QList<Summary::Pair> pairs = energyPairs(*m_file);
    RecordReader reader;
    auto kept = std::make_shared<Summary>();
    SummaryStore store(m_summaryFolder);
    if (!reader.open(file)
        || store.load(reader, file, pairs, kept.get(), SummaryStore::Part::WithoutFinestLevel)
               != SummaryStore::Verdict::Taken) {
        startBuild();
        return;
    }
    const bool whole = kept->recordCount() <= m_wholeSummaryRecords;
    if (whole && store.load(reader, file, pairs, kept.get()) != SummaryStore::Verdict::Taken) {
        startBuild();
        return;
    }
    m_summary = kept;
    m_summaryReady = true;
    m_keptAt = file;
    emit summaryChanged();
    if (whole)
        return;
    // The whole recording is drawn from the coarser levels meanwhile.
    auto result = std::make_shared<Summary>();
    m_withFinest = result;
    const QString folder = m_summaryFolder;
    m_finest.start([file, pairs, folder, result](const Progress&) {
        RecordReader reader;
        return reader.open(file)
               && SummaryStore(folder).load(reader, file, pairs, result.get()) == SummaryStore::Verdict::Taken;
    });
}

void Recording::adoptFinestLevel(bool ok)
{
    if (m_finest.isRunning() || m_finest.isCancelled() || !m_withFinest)
        return;
    std::shared_ptr<Summary> result = std::move(m_withFinest);
    if (!ok || result->recordCount() != m_summary->recordCount()) {
        // Damaged or replaced meanwhile: the coarser levels stay in use
        // until a new build takes over.
        startBuild();
        return;
    }
    m_summary = std::move(result);
    emit summaryChanged();
}

void Recording::buildSummary()
{
    m_build.cancel();
    m_finest.cancel();
    m_build.wait();
    m_finest.wait();
    {
        RecordReader reader;
        if (reader.open(path()))
            SummaryStore(m_summaryFolder).forget(reader);
    }
    m_summaryReady = false;
    startBuild();
}

void Recording::startBuild()
{
    const QString file = path();
    const QList<Summary::Pair> pairs = energyPairs(*m_file);
    const QString folder = m_summaryFolder;
    auto result = std::make_shared<Summary>();
    auto kept = std::make_shared<std::atomic<bool>>(false);
    m_built = result;
    m_builtKept = kept;
    m_keptAt = file;
    m_build.start([file, pairs, result, folder, kept](const Progress& progress) {
        RecordReader reader;
        QString error;
        if (!reader.open(file) || !Summary::build(reader, pairs, result.get(), &error, progress))
            return false;
        // Kept for the next open; a cache that cannot be written costs only time.
        *kept = SummaryStore(folder).save(reader, file, *result, &error,
                                          [&progress](qint64, qint64) { return progress(1, 1); });
        if (!*kept)
            qCWarning(lcRecording) << "summary of" << file << "not kept:" << error;
        return true;
    });
}

void Recording::adoptSummary(bool ok)
{
    // A finish of a build that a newer one replaced is stale.
    if (!ok || m_build.isRunning() || m_build.isCancelled() || !m_built)
        return;
    m_summary = std::move(m_built);
    m_summaryReady = m_summary->values() > 0;
    const bool kept = m_builtKept && *m_builtKept;
    if (kept)
        notePlaceOfKept();
    emit summaryChanged();
    emit summaryKept(kept);
}

void Recording::keepSummary()
{
    if (!m_summaryReady || !m_summary->hasFinestLevel() || path().isEmpty())
        return;
    // An older keep wrote an older state; this one replaces it.
    m_keep.cancel();
    m_keep.wait();
    std::shared_ptr<const Summary> summary = m_summary;
    const QString file = path();
    const QString folder = m_summaryFolder;
    m_keptAt = file;
    m_keep.start([file, folder, summary](const Progress& progress) {
        RecordReader reader;
        QString error;
        if (reader.open(file) && SummaryStore(folder).save(reader, file, *summary, &error, progress))
            return true;
        qCWarning(lcRecording) << "summary of" << file << "not kept:" << error;
        return false;
    });
}

void Recording::keptSummary(bool ok)
{
    if (m_keep.isRunning())
        return;
    if (ok)
        notePlaceOfKept();
    emit summaryKept(ok);
}

// The kept summary follows the saved file; one that is not kept yet is kept.
void Recording::keepOrFollow()
{
    RecordReader reader;
    if (!m_summaryReady || !reader.open(path()))
        return;
    if (QFileInfo::exists(SummaryStore(m_summaryFolder).entryOf(reader)))
        notePlaceOfKept();
    else
        keepSummary();
}

// A save moved the file while its summary was being kept under the old name.
void Recording::notePlaceOfKept()
{
    const QString file = path();
    if (m_keptAt == file || file.isEmpty())
        return;
    RecordReader reader;
    if (reader.open(file))
        SummaryStore(m_summaryFolder).seenAt(reader, file);
    m_keptAt = file;
}

std::optional<Condition> Recording::stopCondition() const
{
    if (m_stopBy < 0 || m_stopBy >= m_watch.conditions().size())
        return std::nullopt;
    return m_watch.conditions().at(m_stopBy);
}

// Called from placeOne, so from the handler of the packet that held the
// sample: the output-off command leaves before the next packet is read.
void Recording::conditionFired(const ConditionWatch::Firing& firing)
{
    const Condition& condition = m_watch.conditions().at(firing.condition);
    m_markers.add(firing.time, condition.text());
    m_markersDirty = true;
    if ((condition.actions & Condition::Stop) && m_stopBy < 0)
        m_stopBy = firing.condition;
    emit conditionMet(condition, firing.time, firing.value);
    emit markersChanged();
}

int Recording::addMarker(double time, const QString& text)
{
    const int index = m_markers.add(time, text);
    saveMarkers();
    emit markersChanged();
    return index;
}

bool Recording::setMarkerText(int index, const QString& text)
{
    if (!m_markers.setText(index, text))
        return false;
    saveMarkers();
    emit markersChanged();
    return true;
}

bool Recording::removeMarker(int index)
{
    if (!m_markers.remove(index))
        return false;
    saveMarkers();
    emit markersChanged();
    return true;
}

// A companion that cannot be written leaves the markers in memory, dirty,
// so the next flush or a save elsewhere tries again.
void Recording::saveMarkers()
{
    m_markersDirty = true;
    if (m_moving || path().isEmpty())
        return;
    QString error;
    const bool saved = isRunning() && !m_markers.isEmpty()
                           ? writeWithoutWaiting(MarkerList::companionPath(path()), m_markers.toJson(), &error)
                           : m_markers.save(path(), &error);
    if (saved) {
        m_markersDirty = false;
        return;
    }
    qWarning() << "Recording: markers of" << path() << "not written:" << error;
}
