// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/swapfile.h"

#include "base/helpers.h"
#include "base/outputfile.h"
#include "base/units.h"

#include <QDateTime>
#include <QSaveFile>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

Q_LOGGING_CATEGORY(lcSwapFile, "ampora.swapfile")

namespace {

// Times such as 49.9 s are not exact in binary; without this slack the
// first record of a window could be computed one too early.
constexpr double kIndexSlack = 1e-6;

quint8 deviceKindOfModeFlags(quint8 current)
{
    if (Helpers::power600Mode)
        return SwapFileHeader::kPower600;
    if (Helpers::powerMode)
        return SwapFileHeader::kPower500;
    return current;
}

bool isPowerKind(quint8 kind)
{
    return kind == SwapFileHeader::kPower500 || kind == SwapFileHeader::kPower600;
}

QList<int> channelsOfMask(quint32 mask, int bits)
{
    QList<int> channels;
    for (int i = 0; i < bits; ++i) {
        if (mask & (quint32(1) << i))
            channels.append(i);
    }
    return channels;
}

bool listEntriesBelow(const quint8* list, int count, int limit)
{
    return std::all_of(list, list + count, [limit](quint8 channel) { return channel < limit; });
}

// Everything a reader relies on, except a version above the current one:
// that is reported as a wrong version, not as a broken file.
bool isTrusted(const SwapFileHeader& h)
{
    if (h.version < 1 || h.headerSize != SwapFileHeader::kSize || h.period <= 0)
        return false;
    int maxChannels = 0;
    if (isPowerKind(h.deviceKind))
        maxChannels = SwapFile::kMaxPowerChannels;
    else if (h.deviceKind == SwapFileHeader::kLogger)
        maxChannels = SwapFile::kMaxLoggerChannels;
    if (h.channelCount < 1 || h.channelCount > maxChannels)
        return false;
    // The main window builds its channels from these lists.
    return h.deviceKind == SwapFileHeader::kPower600
               ? listEntriesBelow(h.channelList32, h.channelCount, 32)
               : listEntriesBelow(h.channelList, h.channelCount, 8);
}

double doubleAt(const uchar* p)
{
    double value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Tells the feedback, if any, that a read runs for as long as it lives.
class WaitScope
{
public:
    explicit WaitScope(ReadFeedback* feedback, bool load)
        : m_feedback(feedback)
        , m_load(load)
    {
        if (m_feedback)
            m_load ? m_feedback->loadStarted() : m_feedback->waitStarted();
    }
    ~WaitScope()
    {
        if (m_feedback)
            m_load ? m_feedback->loadFinished() : m_feedback->waitFinished();
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    ReadFeedback* m_feedback;
    bool m_load;
};

} // namespace

SwapFile::SwapFile(QObject* parent)
    : QObject(parent)
{
}

SwapFile::~SwapFile()
{
    close();
}

QString SwapFile::errorText(int code)
{
    switch (code) {
    case WrongVersion: return tr("Wrong file version");
    case CorruptFile: return tr("The file is corrupted or in the wrong format");
    case CreateFailed: return tr("Can't create output file");
    case SaveFailed: return tr("Can't save file");
    case RemoveFailed: return tr("Can't remove file");
    case WriteFailed: return tr("Failed to write to file");
    case ReadFailed: return tr("Failed to read file");
    case WrongLength: return tr("Wrong read length");
    case MappingFailed: return tr("File mapping error");
    default: return tr("Internal file error");
    }
}

bool SwapFile::create(const QString& path)
{
    close();
    m_file.setFileName(path);
    // Never over another file: it may be another tab's unsaved recording.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        m_lastError = m_file.errorString();
        emit swapFileError(CreateFailed);
        return false;
    }
    m_header.deviceKind = deviceKindOfModeFlags(m_header.deviceKind);
    QByteArray block(kBlockSize, '\0');
    block.replace(0, SwapFileHeader::kSize, m_header.toBytes());
    const bool written = m_file.write(block) == block.size();
    m_file.close();
    if (!written) {
        emit swapFileError(CreateFailed);
        return false;
    }
    qCDebug(lcSwapFile) << "SwapFile::create()" << path;
    return true;
}

bool SwapFile::setHeader(signed char channelCount, unsigned mask, bool custom, short period, bool fahrenheit)
{
    SwapFileHeader header;
    header.channelCount = channelCount;
    if (Helpers::power600Mode)
        header.channelMask32 = mask;
    else
        header.channelMask = quint8(mask);
    header.period = period;
    header.temperatureScale = fahrenheit ? 1 : 0;
    header.customRate = custom ? 1 : 0;
    return setHeader(header);
}

bool SwapFile::setHeader(const SwapFileHeader& header)
{
    m_header = header;
    m_header.deviceKind = deviceKindOfModeFlags(m_header.deviceKind);
    const bool wide = Helpers::power600Mode;
    rebuildChannelOrder(wide);
    quint8* list = wide ? m_header.channelList32 : m_header.channelList;
    for (int i = 0; i < m_channelOrder.size(); ++i)
        list[i] = quint8(m_channelOrder.at(i));
    m_startTime = QDateTime::currentMSecsSinceEpoch();

    // Written through the descriptor, made durable and read back: a run
    // must never record under a header that is not the one on the disk.
    close();
    QByteArray block(kBlockSize, '\0');
    block.replace(0, SwapFileHeader::kSize, m_header.toBytes());
    std::memcpy(block.data() + kStartTimeOffset, &m_startTime, sizeof m_startTime);
    QByteArray back(kBlockSize, '\0');
    errno = 0;
    const bool written = m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)
                         && ::pwrite(m_file.handle(), block.constData(), kBlockSize, 0) == kBlockSize
                         && ::fdatasync(m_file.handle()) == 0
                         && ::pread(m_file.handle(), back.data(), kBlockSize, 0) == kBlockSize && back == block;
    if (!written)
        m_lastError = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : tr("the header did not read back");
    m_file.close();
    if (!written)
        emit swapFileError(WriteFailed);
    return written;
}

void SwapFile::rebuildChannelOrder(bool wide)
{
    m_channelOrder = wide ? channelsOfMask(m_header.channelMask32, 32) : channelsOfMask(m_header.channelMask, 8);
}

bool SwapFile::append(const Records& records)
{
    QMutexLocker lock(&m_writeMutex);
    if (records.values() != m_header.channelCount) {
        emit swapFileError(WrongLength);
        return false;
    }
    return openForAppending() && writeRecords(records);
}

bool SwapFile::openForAppending()
{
    if (m_file.isOpen() && m_file.isWritable())
        return true;
    m_file.close();
    // Unbuffered: a failed write leaves nothing behind in a buffer that a
    // later flush or close would add to the file after its cut.
    if (m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    qCInfo(lcSwapFile) << "SwapFile::append FAILED to open file";
    m_lastError = m_file.errorString();
    emit swapFileError(WriteFailed);
    return false;
}

// Called with m_writeMutex held.
bool SwapFile::writeRecords(const Records& records)
{
    if (records.isEmpty())
        return true;
    const qint64 before = m_file.size();
    const qint64 bytes = records.count() * records.doubles() * qint64(sizeof(double));
    errno = 0;
    const bool ok = m_file.write(reinterpret_cast<const char*>(records.data()), bytes) == bytes && m_file.flush();
    if (!ok) {
        // The buffered device may have lost the system's reason on the way.
        m_lastError = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : m_file.errorString();
        qCWarning(lcSwapFile) << "SwapFile::append" << m_lastError;
        // The file must end on a whole record, or every later read is off.
        m_file.resize(before);
        emit swapFileError(WriteFailed);
    }
    return ok;
}

bool SwapFile::sync()
{
    QMutexLocker lock(&m_writeMutex);
    if (!openForAppending())
        return false;
    if (::fdatasync(m_file.handle()) == 0)
        return true;
    m_lastError = QString::fromLocal8Bit(std::strerror(errno));
    qCWarning(lcSwapFile) << "SwapFile::sync" << m_lastError;
    emit swapFileError(WriteFailed);
    return false;
}

bool SwapFile::stop()
{
    close();
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    if (!readHeader()) {
        close();
        return false;
    }
    const bool ok = readEndTime();
    close();
    if (!ok)
        emit swapFileError(MappingFailed);
    return ok;
}

bool SwapFile::readHeader()
{
    if (m_terminate) {
        m_aborted = true;
        return false;
    }
    uchar* block = mapRegion(0, kBlockSize);
    if (!block) {
        emit swapFileError(MappingFailed);
        return false;
    }
    SwapFileHeader header;
    std::memcpy(&header, block, SwapFileHeader::kSize);
    qint64 startTime;
    std::memcpy(&startTime, block + kStartTimeOffset, sizeof startTime);
    m_file.unmap(block);

    if (header.version > SwapFileHeader::kVersion) {
        emit swapFileError(WrongVersion);
        return false;
    }
    // A refused header leaves m_header as it was, so every later read still
    // works on sizes it can trust.
    if (!isTrusted(header)) {
        emit swapFileError(CorruptFile);
        return false;
    }
    m_header = header;
    m_startTime = startTime;
    // The file's own kind decides, not the mode flags: a model 500
    // recording opened while the model 600 flag is set keeps its 8-bit mask.
    rebuildChannelOrder(header.deviceKind == SwapFileHeader::kPower600);
    return true;
}

SwapFileHeader SwapFile::readHeader(const QString& path)
{
    SwapFileHeader unreadable;
    unreadable.deviceKind = SwapFileHeader::kUnreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kBlockSize)
        return unreadable;
    uchar* block = file.map(0, kBlockSize);
    if (!block)
        return unreadable;
    SwapFileHeader header;
    std::memcpy(&header, block, SwapFileHeader::kSize);
    file.unmap(block);
    return isTrusted(header) ? header : unreadable;
}

SwapFile::Audit SwapFile::audit(const QString& path)
{
    // Longer than any run could be: ten years.
    constexpr double kLongestRun = 10 * 365.25 * 24 * 3600;
    constexpr qint64 kChunkRecords = 1 << 20;
    Audit audit;
    SwapFile file;
    if (!file.inspect(path)) {
        audit.readable = false;
        return audit;
    }
    if (!file.m_file.open(QIODevice::ReadOnly)) {
        audit.readable = false;
        return audit;
    }
    const qint64 rec = file.recordBytes();
    const qint64 values = file.m_header.channelCount;
    audit.records = file.recordCount();
    double previous = -std::numeric_limits<double>::infinity();
    for (qint64 start = 0; start < audit.records; start += kChunkRecords) {
        const qint64 count = std::min(kChunkRecords, audit.records - start);
        const uchar* data = file.mapRegion(kBlockSize + start * rec, count * rec);
        if (!data) {
            audit.readable = false;
            break;
        }
        for (qint64 i = 0; i < count; ++i) {
            const uchar* record = data + i * rec;
            const double time = doubleAt(record);
            if (!std::isfinite(time) || time < 0 || time > kLongestRun || time <= previous)
                ++audit.badTimes;
            else
                previous = time;
            for (qint64 k = 1; k <= values; ++k)
                audit.badValues += std::isfinite(doubleAt(record + k * qint64(sizeof(double)))) ? 0 : 1;
        }
        file.m_file.unmap(const_cast<uchar*>(data));
    }
    file.close();
    return audit;
}

bool SwapFile::inspect(const QString& path)
{
    m_terminate = false;
    if (!openForReading(path))
        return false;
    const bool ok = readHeader();
    m_endTime = 0;
    if (ok)
        readEndTime();
    close();
    return ok;
}

bool SwapFile::cutToWholeRecords()
{
    close();
    const qint64 size = m_file.size();
    const qint64 whole = kBlockSize + recordCount() * recordBytes();
    if (size <= whole || m_file.resize(whole))
        return true;
    m_lastError = m_file.errorString();
    return false;
}

bool SwapFile::moveTo(const QString& path, const Progress& progress)
{
    close();
    const QString from = m_file.fileName();
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(path).constData()) == 0) {
        m_file.setFileName(path);
        return true;
    }
    if (errno != EXDEV) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        emit swapFileError(SaveFailed);
        return false;
    }
    if (!copyTo(path, progress)) {
        emit swapFileError(SaveFailed);
        return false;
    }
    m_file.setFileName(path);
    if (!QFile::remove(from))
        qCWarning(lcSwapFile) << "SwapFile::moveTo: the copied original stays at" << from;
    return true;
}

bool SwapFile::copyTo(const QString& path, const Progress& progress)
{
    constexpr qint64 kChunk = 4 << 20;
    QFile source(m_file.fileName());
    QSaveFile target(path);
    if (!source.open(QIODevice::ReadOnly)) {
        m_lastError = source.errorString();
        return false;
    }
    if (!target.open(QIODevice::WriteOnly)) {
        m_lastError = target.errorString();
        return false;
    }
    const qint64 total = source.size();
    QByteArray chunk;
    for (qint64 done = 0; done < total;) {
        if (!progress(done, total)) {
            target.cancelWriting();
            m_lastError = tr("Cancelled");
            return false;
        }
        chunk = source.read(kChunk);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            m_lastError = chunk.isEmpty() ? source.errorString() : target.errorString();
            target.cancelWriting();
            return false;
        }
        done += chunk.size();
    }
    // Commit makes the copy durable and only then gives it its name; a full
    // disk shows in the flush, whose reason the commit would lose.
    errno = 0;
    if (!target.flush()) {
        m_lastError = OutputFile::reason(target, errno);
        target.cancelWriting();
        return false;
    }
    errno = 0;
    if (!target.commit()) {
        m_lastError = OutputFile::reason(target, errno);
        return false;
    }
    progress(total, total);
    return true;
}

bool SwapFile::save(const QString& path)
{
    return rename(path);
}

bool SwapFile::rename(const QString& path)
{
    close();
    if (!m_file.rename(path)) {
        m_lastError = m_file.errorString();
        qCDebug(lcSwapFile) << "SwapFile::save" << m_lastError;
        emit swapFileError(SaveFailed);
        return false;
    }
    return true;
}

bool SwapFile::isUnlinked() const
{
    struct stat info;
    return m_file.isOpen() && ::fstat(m_file.handle(), &info) == 0 && info.st_nlink == 0;
}

// The open descriptor still holds every record; a new file at the old name
// gets them all, and the run goes on writing there.
bool SwapFile::recreate()
{
    QMutexLocker lock(&m_writeMutex);
    QFile fresh(m_file.fileName());
    if (!fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_lastError = fresh.errorString();
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (qint64 at = 0;;) {
        const ssize_t got = ::pread(m_file.handle(), chunk.data(), kChunk, at);
        if (got < 0 || (got > 0 && fresh.write(chunk.constData(), got) != got)) {
            m_lastError = got < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : fresh.errorString();
            fresh.remove();
            return false;
        }
        if (got == 0)
            break;
        at += got;
    }
    if (!fresh.flush() || ::fdatasync(fresh.handle()) != 0) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    fresh.close();
    m_file.close();
    return true;
}

bool SwapFile::remove()
{
    qCDebug(lcSwapFile) << "SwapFile::remove()" << m_file.fileName();
    close();
    if (!m_file.remove()) {
        qCDebug(lcSwapFile) << "SwapFile::remove" << m_file.errorString();
        emit swapFileError(RemoveFailed);
        return false;
    }
    return true;
}

void SwapFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

void SwapFile::terminate()
{
    m_terminate = true;
}

bool SwapFile::openForReading(const QString& path)
{
    close();
    m_file.setFileName(path);
    if (m_file.open(QIODevice::ReadOnly))
        return true;
    emit swapFileError(ReadFailed);
    return false;
}

bool SwapFile::read(const QString& path, int seconds, RecordSink& sink)
{
    m_terminate = false;
    if (!openForReading(path))
        return false;
    const bool ok = readHeader();
    close();
    if (!ok)
        return false;
    switch (m_header.deviceKind) {
    case SwapFileHeader::kPower500:
        return readPower(path, seconds, sink);
    case SwapFileHeader::kPower600:
        return readPower600(path, seconds, sink);
    default:
        emit swapFileError(CorruptFile);
        return false;
    }
}

bool SwapFile::readPower600(const QString& path, int seconds, RecordSink& sink)
{
    return readPower(path, seconds, sink);
}

bool SwapFile::readPower(const QString& path, int seconds, RecordSink& sink)
{
    // Cleared before the feedback takes events, so a cancel it gets counts.
    m_terminate = false;
    WaitScope scope(m_feedback, true);
    if (!openForReading(path))
        return false;
    const bool ok = readHeader() && loadPower(seconds, sink);
    close();
    return ok;
}

// Called on the open file with a trusted header.
bool SwapFile::loadPower(int seconds, RecordSink& sink)
{
    if (!readEndTime()) {
        emit swapFileError(MappingFailed);
        return false;
    }
    const qint64 rec = recordBytes();
    const qint64 wanted = qint64(seconds) * rec * Units::kPeriodUnitsPerSecond / m_header.period;
    const qint64 count = std::min(wanted, recordCount() * rec) / rec;
    uchar* data = mapRegion(kBlockSize, count * rec);
    if (!data) {
        emit swapFileError(MappingFailed);
        return false;
    }
    const bool ok = insertRecords(data, count, std::numeric_limits<double>::infinity(), sink, true);
    m_file.unmap(data);
    return ok;
}

bool SwapFile::readRange(double center, double width, RecordSink& sink)
{
    WaitScope scope(m_feedback, false);
    m_terminate = false;
    close();
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const bool ok = readWindow(center, width, sink);
    close();
    return ok;
}

bool SwapFile::readRangePower(double center, double width, RecordSink& sink)
{
    return readRange(center, width, sink);
}

// Called on the open file. Maps only the window's records, so the cost does
// not grow with the file.
bool SwapFile::readWindow(double center, double width, RecordSink& sink)
{
    if (!std::isfinite(center) || !std::isfinite(width) || width < 0) {
        emit swapFileError(WrongLength);
        return false;
    }
    // The file may have grown since the end time was last read; a file
    // without a whole record has no end time and nothing to read.
    if (!readEndTime()) {
        emit swapFileError(MappingFailed);
        return false;
    }
    double start = std::max(0.0, center - width / 2);
    double end = start + width;
    if (end > m_endTime) {
        start = std::max(0.0, m_endTime - width);
        end = m_endTime;
    }
    if (end < start) {
        emit swapFileError(WrongLength);
        return false;
    }
    const qint64 count = recordCount();
    const double perSecond = double(Units::kPeriodUnitsPerSecond) / m_header.period;
    // Clamped as doubles first: a huge time must not overflow the cast.
    const auto recordsIn = [count](double records) {
        return qint64(std::clamp(std::floor(records + kIndexSlack), 0.0, double(count)));
    };
    const qint64 first = std::min(recordsIn(start * perSecond), count - 1);
    // One more than the length covers a record lying exactly on the end.
    const qint64 last = std::clamp(first + recordsIn((end - start) * perSecond) + 1, first + 1, count);
    const qint64 rec = recordBytes();
    uchar* data = mapRegion(kBlockSize + first * rec, (last - first) * rec);
    if (!data) {
        emit swapFileError(MappingFailed);
        return false;
    }
    const bool ok = insertRecords(data, last - first, end, sink, false);
    m_file.unmap(data);
    return ok;
}

// QFile maps past the end of a file without complaint, and touching such a
// page kills the process; a region must lie inside the file.
uchar* SwapFile::mapRegion(qint64 offset, qint64 size)
{
    if (offset < 0 || size <= 0 || offset + size > m_file.size())
        return nullptr;
    return m_file.map(offset, size);
}

qint64 SwapFile::recordBytes() const
{
    return qint64(sizeof(double)) * (std::max<int>(m_header.channelCount, 0) + 1);
}

// Every whole record counts: nothing follows the last one, so a trailing
// partial record is the only thing left out.
qint64 SwapFile::recordCount() const
{
    return std::max<qint64>(0, (m_file.size() - kBlockSize) / recordBytes());
}

// The time of the last whole record; false when there is none or it is not a
// usable number.
bool SwapFile::readEndTime()
{
    const qint64 count = recordCount();
    if (count < 1)
        return false;
    uchar* last = mapRegion(kBlockSize + (count - 1) * recordBytes(), sizeof(double));
    if (!last)
        return false;
    const double time = doubleAt(last);
    m_file.unmap(last);
    if (!std::isfinite(time))
        return false;
    m_endTime = time;
    return true;
}

bool SwapFile::insertRecords(const uchar* data, qint64 count, double endTime, RecordSink& sink, bool showProgress)
{
    const qint64 rec = recordBytes();
    const int values = std::min({int(m_header.channelCount), int(m_channelOrder.size()), kMaxPowerChannels});
    double record[kMaxPowerChannels];
    for (qint64 i = 0; i < count; ++i) {
        if (m_terminate) {
            m_aborted = true;
            return false;
        }
        const uchar* at = data + i * rec;
        const double time = doubleAt(at);
        if (time > endTime)
            break;
        // A broken time would unsort the series; such a record is skipped.
        if (!std::isfinite(time))
            continue;
        for (int k = 0; k < values; ++k)
            record[k] = doubleAt(at + (k + 1) * sizeof(double));
        sink.addRecord(time, record, values);
        if (showProgress && m_feedback && i % 10 == 0)
            m_feedback->loadProgress(int(i * 100 / count));
    }
    return true;
}
