// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording.h"

#include "recording/statistics.h"
#include "recording/swapfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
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

Recording::Recording(QObject* parent)
    : QObject(parent)
    , m_file(new SwapFile(this))
{
    m_flushTimer.setInterval(kFlushPeriodMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &Recording::flush);
    connect(&m_build, &BackgroundTask::finished, this, &Recording::adoptSummary);
}

Recording::~Recording()
{
    m_build.cancel();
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
    m_summary = Summary(int(run.channels.size()), energyPairs(*m_file));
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
        m_summary.append(m_unwritten);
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
    emit ended(why);
    return written;
}

bool Recording::writeUnwritten()
{
    if (m_unwritten.isEmpty())
        return true;
    const bool written = writePending() && m_file->sync();
    m_file->stop();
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
    return m_file->remove();
}

int Recording::buildPercent() const
{
    return m_build.isRunning() ? std::max(m_build.percent(), 0) : -1;
}

void Recording::buildSummary()
{
    m_build.cancel();
    m_build.wait();
    m_summaryReady = false;
    const QString file = path();
    const QList<Summary::Pair> pairs = energyPairs(*m_file);
    auto result = std::make_shared<Summary>();
    m_built = result;
    m_build.start([file, pairs, result](const Progress& progress) {
        QString error;
        return Summary::build(file, pairs, result.get(), &error, progress);
    });
}

void Recording::adoptSummary(bool ok)
{
    // A finish of a build that a newer one replaced is stale.
    if (!ok || m_build.isRunning() || m_build.isCancelled() || !m_built)
        return;
    m_summary = std::move(*m_built);
    m_built.reset();
    m_summaryReady = m_summary.values() > 0;
    emit summaryChanged();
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
