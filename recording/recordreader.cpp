// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recordreader.h"

#include <QFile>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcRecordReader, "ampora.recordreader")

namespace {

constexpr int kMaxPowerChannels = 8;  // records of at most 9 doubles
constexpr int kMaxLoggerChannels = 3; // records of at most 4 doubles
// A read hands over this much at a time: large enough to cost what the disk
// delivers, small enough to stay in the processor's cache.
constexpr qint64 kReadBytes = 1 << 20;
// Scans for usable times start small: a sound file needs a record or two.
constexpr qint64 kFirstScanRecords = 16;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both power kinds share the 8-channel limit and the record-time rules; only the 600 kind differs,
// in which channel list and mask it uses.
bool isPowerKind(quint8 kind)
{
    return kind == SwapFileHeader::kPower500 || kind == SwapFileHeader::kPower600;
}

bool listEntriesBelow(const quint8* list, int count, int limit)
{
    return std::all_of(list, list + count, [limit](quint8 channel) { return channel < limit; });
}

// Everything a reader relies on, except a version above the current one:
// that is told apart as a wrong version.
bool isTrusted(const SwapFileHeader& h)
{
    // A wrong header size or a zero or negative period rejects the file before the channels are
    // looked at; the period later divides rate() and fixes the record stride.
    if (h.version < 1 || h.headerSize != SwapFileHeader::kSize || h.period <= 0)
        return false;
    // An unknown device kind keeps maxChannels at 0, so the channel count check below refuses it
    // whatever the count says.
    int maxChannels = 0;
    if (isPowerKind(h.deviceKind))
        maxChannels = kMaxPowerChannels;
    else if (h.deviceKind == SwapFileHeader::kLogger)
        maxChannels = kMaxLoggerChannels;
    if (h.channelCount < 1 || h.channelCount > maxChannels)
        return false;
    // The window builds its channels from these lists.
    return h.deviceKind == SwapFileHeader::kPower600 ? listEntriesBelow(h.channelList32, h.channelCount, 32)
                                                     : listEntriesBelow(h.channelList, h.channelCount, 8);
}

// Lists the set bits from lowest to highest, which becomes the reader's channel order. For
// example, mask 0b1010 with 8 bits gives {1, 3}.
QList<int> channelsOfMask(quint32 mask, int bits)
{
    QList<int> channels;
    for (int i = 0; i < bits; ++i) {
        if (mask & (quint32(1) << i))
            channels.append(i);
    }
    return channels;
}

// Reads exactly bytes at offset; a short read is the file ending, not an
// error of the system.
enum class ReadResult { Done, Short, Failed };
// Loops because pread may return fewer bytes than asked, and retries on EINTR. On Failed, errno
// still holds the system's cause for the caller to read. A zero return means the file ended before
// bytes were read.
ReadResult readAt(int fd, void* into, qint64 bytes, qint64 offset)
{
    char* to = static_cast<char*>(into);
    for (qint64 done = 0; done < bytes;) {
        const ssize_t got = ::pread(fd, to + done, size_t(bytes - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadResult::Failed;
        if (got == 0)
            return ReadResult::Short;
        done += got;
    }
    return ReadResult::Done;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Reset as a whole by close(), except failure and reason. It is always present, even in a
// moved-from reader, so members never test d for null.
struct RecordReader::Private
{
    int fd = -1;
    SwapFileHeader header;
    qint64 startTime = 0;
    QList<int> order;
    // A cap on recordCount() from setRecordLimit(); -1 means no cap.
    qint64 limit = -1;
    Failure failure = Failure::None;
    QString reason;

    // lastUsable's answer for a count of whole records: a file grows while
    // it is read, and a long garbled tail is scanned only once.
    qint64 usableFor = -1;
    double usableTime = 0;
    qint64 usableRecords = 0;

    // Returns false so callers can report a failure and leave in one statement.
    bool fail(Failure why, const QString& because = {})
    {
        failure = why;
        reason = because;
        return false;
    }

    // Asks the open descriptor, not the path, so a renamed or replaced name does not change the
    // answer. It is -1 when fstat fails, which makes recordCount() and tornBytes() treat the file
    // as holding only its header.
    qint64 fileSize() const
    {
        struct stat info;
        return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
    }
};

RecordReader::RecordReader()
    : d(std::make_unique<Private>())
{
}

RecordReader::~RecordReader()
{
    close();
}

// The source gets a fresh Private, so its destructor and close() find fd -1 and close nothing that
// now belongs to this reader.
RecordReader::RecordReader(RecordReader&& other) noexcept
    : d(std::exchange(other.d, std::make_unique<Private>()))
{
}

// This reader's own descriptor is closed before the other one is taken over; a self-move is
// skipped so it is not closed and lost.
RecordReader& RecordReader::operator=(RecordReader&& other) noexcept
{
    if (this != &other) {
        close();
        d = std::exchange(other.d, std::make_unique<Private>());
    }
    return *this;
}

// TooShort and Corrupt share a text; the return after the switch covers a value outside the
// enumerators.
QString RecordReader::errorText(Failure failure)
{
    switch (failure) {
    case Failure::None: return QString();
    case Failure::NotFound: return tr("Failed to read file");
    case Failure::NotRegular: return tr("Not a regular file");
    case Failure::TooShort:
    case Failure::Corrupt: return tr("The file is corrupted or in the wrong format");
    case Failure::WrongVersion: return tr("Wrong file version");
    case Failure::ReadFailed: return tr("Failed to read file");
    case Failure::CutShort: return tr("The file became shorter while it was read");
    case Failure::Cancelled: return tr("Cancelled");
    }
    return tr("Failed to read file");
}

bool RecordReader::open(const QString& path, bool followLinks)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    // A FIFO or a device is never opened: opening one may block or act.
    struct stat info;
    // With followLinks false, lstat sees a link itself, which is not a regular file and is
    // refused.
    const int found = followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    if (found != 0)
        return d->fail(Failure::NotFound, systemReason(errno));
    if (!S_ISREG(info.st_mode))
        return d->fail(Failure::NotRegular);
    // Non-blocking and without links all the same: the name may have been
    // replaced since it was looked at.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(name.constData(), flags);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW gives ELOOP when the last path component is a link, so that case is reported
        // as NotRegular, matching the lstat check.
        return error == ELOOP ? d->fail(Failure::NotRegular) : d->fail(Failure::NotFound, systemReason(error));
    }
    // attach() keeps its own duplicate, so this descriptor is closed whether or not attaching
    // worked.
    const bool ok = attach(fd);
    ::close(fd);
    return ok;
}

bool RecordReader::attach(int fd)
{
    close();
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return d->fail(Failure::NotFound, systemReason(fd < 0 ? EBADF : errno));
    if (!S_ISREG(info.st_mode))
        return d->fail(Failure::NotRegular);
    // Its own descriptor: the reader's life does not hang on the lender's.
    d->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (d->fd < 0)
        return d->fail(Failure::ReadFailed, systemReason(errno));

    // The whole header block must be present; a file shorter than kBlockSize is TooShort, not
    // Corrupt.
    char block[kBlockSize];
    switch (readAt(d->fd, block, kBlockSize, 0)) {
    case ReadResult::Done: break;
    case ReadResult::Short: close(); return d->fail(Failure::TooShort);
    case ReadResult::Failed: {
        const int error = errno;
        close();
        return d->fail(Failure::ReadFailed, systemReason(error));
    }
    }
    SwapFileHeader header;
    std::memcpy(&header, block, SwapFileHeader::kSize);
    // The version is checked before isTrusted() so a file from a newer writer is reported as
    // WrongVersion, not as Corrupt.
    if (header.version > SwapFileHeader::kVersion) {
        close();
        return d->fail(Failure::WrongVersion);
    }
    if (!isTrusted(header)) {
        close();
        return d->fail(Failure::Corrupt);
    }
    // The header is stored only once it passed every check; a failure above leaves the reset
    // header that close() installed.
    d->header = header;
    std::memcpy(&d->startTime, block + kStartTimeOffset, sizeof d->startTime);
    // The file's own kind decides which mask holds its channels.
    d->order = header.deviceKind == SwapFileHeader::kPower600 ? channelsOfMask(header.channelMask32, 32)
                                                               : channelsOfMask(header.channelMask, 8);
    // Clears any failure a previous open left, since close() keeps it.
    d->failure = Failure::None;
    d->reason.clear();
    return true;
}

// Keeps failure and reason across the reset, so errorString() still explains why attach() or
// open() failed after they closed the reader.
void RecordReader::close()
{
    if (!d)
        return;
    if (d->fd >= 0)
        ::close(d->fd);
    const Failure failure = d->failure;
    const QString reason = d->reason;
    *d = Private();
    d->failure = failure;
    d->reason = reason;
}

bool RecordReader::isOpen() const
{
    return d->fd >= 0;
}

RecordReader::Failure RecordReader::failure() const
{
    return d->failure;
}

QString RecordReader::errorString() const
{
    const QString text = errorText(d->failure);
    return d->reason.isEmpty() ? text : text + QStringLiteral(": ") + d->reason;
}

const SwapFileHeader& RecordReader::header() const
{
    return d->header;
}

qint64 RecordReader::startTime() const
{
    return d->startTime;
}

const QList<int>& RecordReader::channelOrder() const
{
    return d->order;
}

// A record is a time followed by these values; the reader's loops take the time from index 0 and
// the values after it.
int RecordReader::values() const
{
    return isOpen() ? d->header.channelCount : 0;
}

qint64 RecordReader::recordBytes() const
{
    return qint64(sizeof(double)) * doubles();
}

int RecordReader::period() const
{
    return d->header.period;
}

double RecordReader::rate() const
{
    // For example, a period of 20 gives 500.0. A non-positive period, refused by isTrusted()
    // anyway, gives 0 rather than a division by zero.
    return d->header.period > 0 ? 10000.0 / d->header.period : 0.0;
}

bool RecordReader::isPower() const
{
    return isPowerKind(d->header.deviceKind);
}

int RecordReader::handle() const
{
    // The reader's own descriptor, -1 when closed; it stays owned by the reader.
    return d->fd;
}

void RecordReader::setRecordLimit(qint64 records)
{
    d->limit = records < 0 ? -1 : records;
}

// Counts only whole records after the header block, capped by any limit. For example, a file
// holding the header plus 2.5 records' worth of bytes gives 2.
qint64 RecordReader::recordCount() const
{
    if (!isOpen())
        return 0;
    const qint64 whole = std::max<qint64>(0, (d->fileSize() - kBlockSize) / recordBytes());
    return d->limit >= 0 ? std::min(whole, d->limit) : whole;
}

qint64 RecordReader::tornBytes() const
{
    if (!isOpen())
        return 0;
    // The bytes of a partly written last record. In the same example this is half a record.
    return std::max<qint64>(0, d->fileSize() - kBlockSize) % recordBytes();
}

bool RecordReader::readRecords(qint64 first, qint64 count, double* into) const
{
    // Indexes past any file are refused before they are multiplied out.
    const qint64 limit = std::numeric_limits<qint64>::max() / 2 / std::max<qint64>(recordBytes(), 1);
    if (!isOpen() || first < 0 || count < 0 || first > limit || count > limit)
        return false;
    // A short read counts as failure, so into is either filled with count whole records or the
    // call answers false.
    return readAt(d->fd, into, count * recordBytes(), kBlockSize + first * recordBytes()) == ReadResult::Done;
}

double RecordReader::timeAt(qint64 index) const
{
    double time = kNaN;
    // Only the record's first double, its time, is read.
    if (!isOpen() || index < 0 || index >= recordCount()
        || readAt(d->fd, &time, sizeof time, kBlockSize + index * recordBytes()) != ReadResult::Done)
        return kNaN;
    return time;
}

bool RecordReader::isUsableTime(double t)
{
    // kLongestRun bounds times from above, so a large garbage value does not count as usable.
    return t >= 0 && t <= kLongestRun; // false for NaN too
}

// Finds the last record that can be trusted as the end: the newest usable time that is above the
// usable time before it. It answers both that time and the number of records up to and including
// that record.
bool RecordReader::lastUsable(double* time, qint64* records) const
{
    const qint64 count = recordCount();
    // Recomputed only when the whole-record count changed, so a file that stops growing is scanned
    // once.
    if (d->usableFor != count) {
        // Backwards from the end: a record counts once the usable time
        // before it is lower. A zero-filled tail has equal times, so the
        // last sound record is the first one below a later time.
        double laterTime = kNaN;
        qint64 later = -1;
        qint64 found = -1;
        std::vector<double> buffer;
        const int stride = doubles();
        qint64 chunk = kFirstScanRecords;
        // Chunks grow 16, 64, 256 and so on up to one kReadBytes read. A sound end is found after
        // reading a record or two, while a long garbled tail costs few reads.
        for (qint64 end = count; end > 0 && found < 0;) {
            const qint64 start = std::max<qint64>(0, end - chunk);
            buffer.resize(size_t((end - start) * stride));
            if (!readRecords(start, end - start, buffer.data()))
                break; // cut under us: what was found so far stands
            for (qint64 i = end - 1; i >= start; --i) {
                const double t = buffer[size_t((i - start) * stride)];
                if (!isUsableTime(t))
                    continue;
                // For example, times 1, 2, 3, 0, 0: walking back, the zeros and the 3 each become
                // later, then 2 < 3 sets found to index 2, giving 3 records ending at time 3.
                if (later >= 0 && t < laterTime) {
                    found = later;
                    break;
                }
                later = i;
                laterTime = t;
            }
            end = start;
            chunk = std::min(chunk * 4, std::max<qint64>(1, kReadBytes / recordBytes()));
        }
        // None below a later one: the first usable record stands alone.
        if (found < 0)
            found = later;
        d->usableFor = count;
        d->usableRecords = found >= 0 ? found + 1 : 0;
        // The time is re-read and rechecked, since the file may have changed since the scan; if it
        // no longer reads as usable, the file counts as having no usable records.
        d->usableTime = found >= 0 ? timeAt(found) : 0.0;
        if (found >= 0 && !isUsableTime(d->usableTime)) {
            d->usableRecords = 0;
            d->usableTime = 0;
        }
    }
    if (time)
        *time = d->usableTime;
    if (records)
        *records = d->usableRecords;
    // True only when at least one usable record ends the file.
    return d->usableRecords > 0;
}

double RecordReader::endTime() const
{
    double time = 0;
    return lastUsable(&time) ? time : 0.0;
}

// Binary search over [0, end) for the first record whose usable time is at least t, or above t
// when after is set. It relies on usable times rising; unusable records are stepped over by
// scanning forward from the midpoint. It answers end when none reaches t, and for a NaN t.
qint64 RecordReader::search(double t, bool after) const
{
    qint64 end = 0;
    lastUsable(nullptr, &end);
    if (std::isnan(t))
        return end;
    // For example, with times 1, 2, 3 and t = 2, this gives index 1, or index 2 with after set.
    const auto reached = [t, after](double time) { return after ? time > t : time >= t; };
    const int stride = doubles();
    std::vector<double> buffer;
    // The first record with a usable time in [from, to), or to.
    const auto nextUsable = [&](qint64 from, qint64 to, double* time) {
        qint64 chunk = kFirstScanRecords;
        for (qint64 at = from; at < to;) {
            const qint64 count = std::min(chunk, to - at);
            buffer.resize(size_t(count * stride));
            if (!readRecords(at, count, buffer.data()))
                return to;
            for (qint64 i = 0; i < count; ++i) {
                *time = buffer[size_t(i * stride)];
                if (isUsableTime(*time))
                    return at + i;
            }
            at += count;
            chunk = std::min(chunk * 4, std::max<qint64>(1, kReadBytes / recordBytes()));
        }
        return to;
    };
    qint64 low = 0;
    qint64 high = end;
    qint64 result = end;
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        double time = kNaN;
        const qint64 usable = nextUsable(middle, high, &time);
        // Everything from middle to high is unusable, so the upper half drops out entirely.
        if (usable == high) {
            high = middle; // nothing usable from middle to high
        } else if (reached(time)) {
            result = usable;
            high = middle;
        } else {
            // Past the usable record found, since its time and everything before it are below t.
            low = usable + 1;
        }
    }
    return result;
}

bool RecordReader::read(double from, double to, RecordSink& sink, const Progress& progress) const
{
    d->failure = Failure::None;
    d->reason.clear();
    if (!isOpen())
        return d->fail(Failure::ReadFailed);
    // Also true for a NaN bound, since the comparison fails; nothing is handed and this is not an
    // error.
    if (!(from <= to))
        return true;
    const qint64 first = search(from);
    // last is the first record past to, so the range is half-open and a record at exactly to is
    // included.
    const qint64 last = search(to, true);
    // max keeps the range from being negative when no record lies between from and to.
    return pass(first, std::max(first, last), from, to, sink, progress);
}

bool RecordReader::readIndexes(qint64 first, qint64 last, RecordSink& sink, const Progress& progress) const
{
    d->failure = Failure::None;
    d->reason.clear();
    if (!isOpen())
        return d->fail(Failure::ReadFailed);
    qint64 end = 0;
    lastUsable(nullptr, &end);
    // Clamped to the usable end, so garbage past the last sound record is never handed; last is
    // kept at or after first.
    first = std::clamp<qint64>(first, 0, end);
    last = std::clamp<qint64>(last, first, end);
    return pass(first, last, -kInf, kInf, sink, progress);
}

// Reads [first, last) in chunks of at most kReadBytes. It hands to sink only records whose times
// are usable, strictly rising and within [from, to]. Progress is asked before each chunk and once
// at the end; a false answer stops the pass as Cancelled.
bool RecordReader::pass(qint64 first, qint64 last, double from, double to, RecordSink& sink,
                        const Progress& progress) const
{
    const int stride = doubles();
    const qint64 total = last - first;
    const qint64 perRead = std::max<qint64>(1, kReadBytes / recordBytes());
    // Sized for one chunk, or for the whole range if that is smaller, but never for zero records.
    std::vector<double> buffer(size_t(std::min(perRead, std::max<qint64>(total, 1)) * stride));
    // Starting at minus infinity, the first usable time is always taken; later equal or lower
    // times are dropped.
    double previous = -kInf;
    for (qint64 at = first; at < last;) {
        if (progress && !progress(at - first, total))
            return d->fail(Failure::Cancelled);
        const qint64 count = std::min(perRead, last - at);
        if (!readRecords(at, count, buffer.data()))
            return failRead(at + count);
        for (qint64 i = 0; i < count; ++i) {
            const double* record = buffer.data() + i * stride;
            const double time = record[0];
            // An unusable time, or one out of order, would put its values
            // where they do not belong.
            if (!isUsableTime(time) || time <= previous || time < from || time > to)
                continue;
            previous = time;
            sink.addRecord(time, record + 1, stride - 1);
        }
        at += count;
    }
    if (progress && !progress(total, total))
        return d->fail(Failure::Cancelled);
    return true;
}

bool RecordReader::failRead(qint64 wantedRecords) const
{
    // errno is saved first because the fstat in fileSize() may overwrite it.
    const int error = errno;
    const qint64 size = d->fileSize();
    // If the file is now shorter than the records that were wanted, the failure is the file
    // shrinking, not a system error.
    if (size >= 0 && size < kBlockSize + wantedRecords * recordBytes())
        return d->fail(Failure::CutShort);
    return d->fail(Failure::ReadFailed, systemReason(error));
}

// Walks every whole record, ignoring the usable-end scan. It counts times that are unusable or not
// strictly above the last good one, and values that are NaN or infinite. A failed read or a cancel
// sets readable to false and returns the counts so far.
RecordReader::Audit RecordReader::audit(const Progress& progress) const
{
    Audit audit;
    d->failure = Failure::None;
    d->reason.clear();
    if (!isOpen()) {
        audit.readable = false;
        d->fail(Failure::ReadFailed);
        return audit;
    }
    audit.records = recordCount();
    audit.tornBytes = tornBytes();
    const int stride = doubles();
    const qint64 perRead = std::max<qint64>(1, kReadBytes / recordBytes());
    std::vector<double> buffer(size_t(std::min(perRead, std::max<qint64>(audit.records, 1)) * stride));
    double previous = -kInf;
    for (qint64 at = 0; at < audit.records;) {
        if (progress && !progress(at, audit.records)) {
            d->fail(Failure::Cancelled);
            audit.readable = false;
            return audit;
        }
        const qint64 count = std::min(perRead, audit.records - at);
        if (!readRecords(at, count, buffer.data())) {
            failRead(at + count);
            audit.readable = false;
            return audit;
        }
        for (qint64 i = 0; i < count; ++i) {
            const double* record = buffer.data() + i * stride;
            // A bad time does not move previous, so one stray value does not make the records
            // after it count as bad.
            if (!isUsableTime(record[0]) || record[0] <= previous)
                ++audit.badTimes;
            else
                previous = record[0];
            for (int k = 1; k < stride; ++k)
                audit.badValues += std::isfinite(record[k]) ? 0 : 1;
        }
        at += count;
    }
    // The final progress answer is ignored; the audit is already complete.
    if (progress)
        progress(audit.records, audit.records);
    return audit;
}
