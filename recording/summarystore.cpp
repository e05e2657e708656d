// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/summarystore.h"

#include "recording/recordreader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcSummaryStore, "ampora.summarystore")

namespace {

// Every entry must begin its prelude with these eight bytes; load compares them before trusting
// any other field.
const char kMagic[8] = {'A', 'M', 'P', 'S', 'U', 'M', 'M', '\n'};
const QLatin1String kEntrySuffix(".summary");
const QLatin1String kPathSuffix(".path");
// Writes go out in pieces of 1 MiB, so progress is asked between pieces and can cancel a large
// entry partway.
constexpr qint64 kWriteChunk = 1 << 20;
// What a killed writer left is older than any writer still at work.
constexpr qint64 kLeftoverAgeSeconds = 3600;

// The fixed start of an entry. The checksums come first; the head's covers
// everything after them up to the finest level, the base's that level.
struct Prelude
{
    // The two checksums fill the first 16 bytes (kChecksummedFrom), so the head checksum can cover
    // the rest of the prelude without covering itself.
    quint64 headChecksum = 0;
    quint64 baseChecksum = 0;
    char magic[8] = {};
    quint32 version = 0;
    quint32 recordBytes = 0;
    qint64 recordingSize = 0;
    qint64 records = 0;
    quint64 headBytes = 0; // the summary's head
    quint64 baseBytes = 0; // its finest level
};
// The struct is written and read as raw bytes: 16 of checksums, 8 of magic, two 4-byte fields and
// four 8-byte fields add to exactly 64 with no padding. Any change of layout makes every kept
// entry unreadable.
static_assert(sizeof(Prelude) == 64, "entry prelude");
constexpr qint64 kChecksummedFrom = 16;

// Fast enough that checking costs little beside reading: four lanes of
// 64-bit words, mixed as common non-cryptographic hashes do. It finds
// damage; nobody forges a cache.
class Checksum
{
public:
    // Bytes may arrive in any split and give the same value as one call on the joined bytes. For
    // 40 bytes, then 30: the first call mixes 32 and keeps 8 pending; the second fills those 8
    // with 24 to a block, mixes it, and keeps the last 6.
    void add(const char* data, qint64 size)
    {
        qint64 i = 0;
        while (m_count > 0 && i < size) {
            m_pending[m_count++] = data[i++];
            if (m_count == 32) {
                mix(m_pending);
                m_count = 0;
            }
        }
        for (; i + 32 <= size; i += 32)
            mix(data + i);
        while (i < size)
            m_pending[m_count++] = data[i++];
        m_length += size;
    }
    quint64 value() const
    {
        // value leaves the state alone, so it can be read mid-stream. The length goes in first,
        // lanes are folded one by one, the pending tail under 32 bytes is folded byte by byte, and
        // the last shifts spread high bits into low ones.
        quint64 h = quint64(m_length) * kPrime1;
        for (quint64 lane : m_lanes)
            h = (h ^ rotate(lane * kPrime2, 31) * kPrime1) * kPrime1 + kPrime2;
        for (int i = 0; i < m_count; ++i)
            h = (h ^ quint8(m_pending[i])) * kPrime1;
        h ^= h >> 33;
        h *= kPrime2;
        h ^= h >> 29;
        return h;
    }
    static quint64 of(const char* data, qint64 size)
    {
        Checksum sum;
        sum.add(data, size);
        return sum.value();
    }

private:
    static constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ULL;
    static constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4FULL;
    // Only defined for r from 1 to 63; at 0, x >> 64 would be undefined. It is only called with
    // 31.
    static quint64 rotate(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
    void mix(const char* block)
    {
        for (int l = 0; l < 4; ++l) {
            quint64 word;
            // memcpy reads the word with no alignment requirement, in host byte order, so
            // checksums are tied to the machine's byte order.
            std::memcpy(&word, block + 8 * l, 8);
            m_lanes[l] = rotate(m_lanes[l] + word * kPrime2, 31) * kPrime1;
        }
    }
    // The seeds are fixed, so the same bytes give the same checksum in every run, which entries
    // kept across runs rely on.
    quint64 m_lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, ~kPrime1};
    char m_pending[32] = {};
    int m_count = 0;
    qint64 m_length = 0;
};

// pread leaves the file offset alone, so one descriptor can be read at several offsets. Short
// reads loop and EINTR retries. An error, or end of file (got 0) before all bytes have come, gives
// false.
bool readAt(int fd, void* into, qint64 bytes, qint64 offset)
{
    char* to = static_cast<char*>(into);
    for (qint64 done = 0; done < bytes;) {
        const ssize_t got = ::pread(fd, to + done, size_t(bytes - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// Room for reading an entry's levels, on huge pages where the system grants
// them: a week's summary is tens of megabytes, and filling them page by
// page costs more than reading them.
class LargeBuffer
{
public:
    LargeBuffer() = default;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    ~LargeBuffer() { release(); }

    // Any earlier mapping is dropped first. A size of 0 succeeds with null data; a negative size
    // fails. An anonymous mapping starts zeroed. madvise is only a hint, and its failure is
    // ignored.
    bool allocate(qint64 size)
    {
        release();
        if (size <= 0)
            return size == 0;
        void* data = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            return false;
        ::madvise(data, size_t(size), MADV_HUGEPAGE);
        m_data = static_cast<char*>(data);
        m_size = size;
        return true;
    }
    char* data() const { return m_data; }
    qint64 size() const { return m_size; }

private:
    void release()
    {
        if (m_data)
            ::munmap(m_data, size_t(m_size));
        m_data = nullptr;
        m_size = 0;
    }
    char* m_data = nullptr;
    qint64 m_size = 0;
};

// What an entry records of its recording, and the recording as it is now.
struct Identity
{
    // A size of -1 marks a recording that could not be identified; save and load treat that as
    // failure.
    qint64 size = -1;
    qint64 records = 0; // up to and including the last usable one
    QByteArray block;
    QByteArray first;
    QByteArray last;

    // All five members must match, so a recording that grew, lost usable records or changed its
    // first block, first record or last record no longer matches its entry.
    bool operator==(const Identity& o) const
    {
        return size == o.size && records == o.records && block == o.block && first == o.first && last == o.last;
    }
};

// Reads the file size with fstat, the count of usable records, the first kBlockSize bytes, the
// record right after them, and the last usable record at kBlockSize + (records - 1) * rb. For 10
// records of 24 bytes that is kBlockSize + 216. With no records, first and last stay rb zero
// bytes.
Identity identityOf(const RecordReader& reader)
{
    Identity id;
    struct stat info;
    if (!reader.isOpen() || ::fstat(reader.handle(), &info) != 0)
        return id;
    id.size = qint64(info.st_size);
    reader.lastUsable(nullptr, &id.records);
    const qint64 rb = reader.recordBytes();
    id.block.resize(RecordReader::kBlockSize);
    id.first = QByteArray(int(rb), '\0');
    id.last = QByteArray(int(rb), '\0');
    if (!readAt(reader.handle(), id.block.data(), RecordReader::kBlockSize, 0)
        || (id.records > 0 && (!readAt(reader.handle(), id.first.data(), rb, RecordReader::kBlockSize)
                               || !readAt(reader.handle(), id.last.data(), rb,
                                          RecordReader::kBlockSize + (id.records - 1) * rb))))
        id.size = -1;
    return id;
}

// Only the first block and first record form the key, so an entry keeps its name while its
// recording grows; size, count and last record are compared by load instead. The key is 16
// zero-padded hex digits.
QString keyOf(const Identity& id)
{
    Checksum sum;
    sum.add(id.block.constData(), id.block.size());
    sum.add(id.first.constData(), id.first.size());
    return QStringLiteral("%1").arg(sum.value(), 16, 16, QLatin1Char('0'));
}

// Opened without following a link: the cache is the user's, but a link in
// it should not lead a read or a write elsewhere.
int openEntry(const QString& path)
{
    // O_NOFOLLOW makes open fail on a link. O_NONBLOCK keeps open from waiting on a FIFO placed
    // under the name, and the fstat check then refuses anything that is not a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// QSaveFile writes to a temporary file and takes path only on commit, so a cancelled or failed
// write leaves any earlier file whole. progress is asked before each piece with bytes done and in
// all, and is told total, total once at the end; its answer to that last call is not used.
bool writeWhole(const QString& path, const QList<QByteArray>& parts, const Progress& progress, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    qint64 total = 0;
    for (const QByteArray& part : parts)
        total += part.size();
    qint64 done = 0;
    for (const QByteArray& part : parts) {
        for (qint64 at = 0; at < part.size(); at += kWriteChunk) {
            if (progress && !progress(done, total)) {
                file.cancelWriting();
                *error = RecordReader::errorText(RecordReader::Failure::Cancelled);
                return false;
            }
            const qint64 bytes = std::min(kWriteChunk, part.size() - at);
            if (file.write(part.constData() + at, bytes) != bytes) {
                *error = file.errorString();
                file.cancelWriting();
                return false;
            }
            done += bytes;
        }
    }
    // Durable before it takes its name; the checksums catch the rest.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    if (progress)
        progress(total, total);
    return true;
}

QString readHint(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// This is the platform's cache location plus "summaries"; nothing is created until save.
QString SummaryStore::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .absoluteFilePath(QStringLiteral("summaries"));
}

SummaryStore::SummaryStore(const QString& folder, qint64 bound)
    : m_folder(folder)
    , m_bound(bound)
{
}

QString SummaryStore::entryOf(const RecordReader& reader) const
{
    return QDir(m_folder).absoluteFilePath(keyOf(identityOf(reader)) + kEntrySuffix);
}

// The error argument may be null. A summary whose record count or width differs from the
// recording's, or one without its finest level, is refused. The entry is written as prelude,
// identity bytes, head, then base. The path hint follows, and its failure is only logged.
bool SummaryStore::save(const RecordReader& reader, const QString& path, const Summary& summary, QString* error,
                        const Progress& progress)
{
    QString reason;
    if (!error)
        error = &reason;
    const Identity id = identityOf(reader);
    if (id.size < 0) {
        *error = RecordReader::errorText(RecordReader::Failure::ReadFailed);
        return false;
    }
    QByteArray head, base;
    if (summary.recordCount() != id.records || summary.values() != reader.values()
        || !summary.toBytes(&head, &base)) {
        *error = QStringLiteral("the summary is not of the whole recording");
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("cannot make %1").arg(m_folder);
        return false;
    }
    Prelude prelude;
    std::memcpy(prelude.magic, kMagic, sizeof kMagic);
    prelude.version = kFormatVersion;
    prelude.recordBytes = quint32(reader.recordBytes());
    prelude.recordingSize = id.size;
    prelude.records = id.records;
    prelude.headBytes = quint64(head.size());
    prelude.baseBytes = quint64(base.size());
    const QByteArray identity = id.block + id.first + id.last;
    Checksum headSum;
    // The head checksum covers the prelude after the checksums, the identity bytes and the head,
    // in that order. load reads identity and head into one buffer to compute it the same way.
    headSum.add(reinterpret_cast<const char*>(&prelude) + kChecksummedFrom, sizeof prelude - kChecksummedFrom);
    headSum.add(identity.constData(), identity.size());
    headSum.add(head.constData(), head.size());
    prelude.headChecksum = headSum.value();
    // The base has its own checksum, so a load of less than the whole summary verifies the head
    // without reading the base.
    prelude.baseChecksum = Checksum::of(base.constData(), base.size());
    const QByteArray start(reinterpret_cast<const char*>(&prelude), sizeof prelude);

    const QString entry = QDir(m_folder).absoluteFilePath(keyOf(id) + kEntrySuffix);
    if (!writeWhole(entry, {start, identity, head, base}, progress, error))
        return false;
    QString ignored;
    const QString hint = QFileInfo(path).absoluteFilePath();
    if (!writeWhole(QDir(m_folder).absoluteFilePath(keyOf(id) + kPathSuffix), {hint.toUtf8()}, {}, &ignored))
        qCWarning(lcSummaryStore) << "cannot note where" << entry << "belongs:" << ignored;
    // prune drops entries that lack a hint, and drops entries oldest first while the folder is
    // over its bound. It can therefore remove the entry just written, when its hint failed or it
    // alone exceeds the bound, while save still returns true.
    prune();
    return true;
}

// out is written only when the verdict is Taken. Changed means the recording cannot be identified,
// or differs from what the entry records; Missing means there is no entry to open.
SummaryStore::Verdict SummaryStore::load(const RecordReader& reader, const QString& path,
                                         const QList<Summary::Pair>& pairs, Summary* out, Part part)
{
    const Identity id = identityOf(reader);
    if (id.size < 0)
        return Verdict::Changed;
    const QString key = keyOf(id);
    const QString entry = QDir(m_folder).absoluteFilePath(key + kEntrySuffix);
    const int fd = openEntry(entry);
    if (fd < 0)
        return Verdict::Missing;
    struct stat info;
    Prelude prelude;
    Verdict verdict = Verdict::Damaged;
    Summary summary;
    LargeBuffer headBuffer;
    LargeBuffer baseBuffer;
    // Cheap fields are checked before anything is allocated or read in bulk, and every early
    // return leaves out untouched.
    const auto check = [&] {
        if (::fstat(fd, &info) != 0 || !readAt(fd, &prelude, sizeof prelude, 0)
            || std::memcmp(prelude.magic, kMagic, sizeof kMagic) != 0)
            return Verdict::Damaged;
        if (prelude.version != kFormatVersion)
            return Verdict::OtherVersion;
        const qint64 rb = reader.recordBytes();
        if (prelude.recordBytes != quint64(rb) || prelude.recordingSize != id.size || prelude.records != id.records)
            return Verdict::Changed;
        // The sizes are checked against the entry's own before any is used.
        const qint64 identityBytes = RecordReader::kBlockSize + 2 * rb;
        // The file size less 64 and less the identity bytes must equal headBytes + baseBytes
        // exactly. For 1000 bytes and 600 of identity, rest is 336; with headBytes 300, baseBytes
        // must be 36. Testing headBytes > rest first keeps rest - headBytes from wrapping.
        const qint64 rest = qint64(info.st_size) - qint64(sizeof prelude) - identityBytes;
        if (rest < 0 || prelude.headBytes > quint64(rest) || prelude.baseBytes != quint64(rest) - prelude.headBytes)
            return Verdict::Damaged;
        if (!headBuffer.allocate(identityBytes + qint64(prelude.headBytes))
            || !readAt(fd, headBuffer.data(), headBuffer.size(), sizeof prelude))
            return Verdict::Damaged;
        // fromRawData does not copy, so these arrays read the mappings in place; both buffers are
        // declared before the lambda and outlive it.
        const QByteArray head = QByteArray::fromRawData(headBuffer.data(), headBuffer.size());
        Checksum headSum;
        headSum.add(reinterpret_cast<const char*>(&prelude) + kChecksummedFrom, sizeof prelude - kChecksummedFrom);
        headSum.add(head.constData(), head.size());
        if (headSum.value() != prelude.headChecksum)
            return Verdict::Damaged;
        // The identity is rebuilt from the entry's own bytes, so a recording that kept its key but
        // changed after the block is reported Changed.
        const Identity kept{prelude.recordingSize, prelude.records, head.left(RecordReader::kBlockSize),
                            head.mid(RecordReader::kBlockSize, rb), head.mid(RecordReader::kBlockSize + rb, rb)};
        if (!(kept == id))
            return Verdict::Changed;
        const QByteArray summaryHead = QByteArray::fromRawData(headBuffer.data() + identityBytes,
                                                               qint64(prelude.headBytes));
        QByteArray base;
        // A summary of one level has nothing coarser to offer.
        const bool whole = part == Part::Whole || prelude.records <= Summary::kBaseRecords;
        if (whole) {
            if (!baseBuffer.allocate(qint64(prelude.baseBytes))
                || !readAt(fd, baseBuffer.data(), baseBuffer.size(),
                           qint64(sizeof prelude) + identityBytes + qint64(prelude.headBytes))
                || Checksum::of(baseBuffer.data(), baseBuffer.size()) != prelude.baseChecksum)
                return Verdict::Damaged;
            base = QByteArray::fromRawData(baseBuffer.data(), baseBuffer.size());
        }
        if (!Summary::fromBytes(summaryHead, whole ? &base : nullptr, &summary))
            return Verdict::Damaged;
        // Pairs must match by count, order and positions. An entry built for other pairs counts as
        // Changed, so the caller builds again.
        if (summary.values() != reader.values() || summary.recordCount() != id.records
            || summary.pairs().size() != pairs.size())
            return Verdict::Changed;
        for (int p = 0; p < pairs.size(); ++p) {
            if (summary.pairs()[p].voltage != pairs[p].voltage || summary.pairs()[p].current != pairs[p].current)
                return Verdict::Changed;
        }
        return Verdict::Taken;
    };
    verdict = check();
    if (verdict == Verdict::Taken) {
        // Used now: the last to go when the folder is over its bound.
        ::futimens(fd, nullptr);
        const QString hintPath = QDir(m_folder).absoluteFilePath(key + kPathSuffix);
        const QString hint = QFileInfo(path).absoluteFilePath();
        QString ignored;
        // The hint is rewritten only when the recording is now at another path, for example after
        // a move; a failed write is ignored.
        if (readHint(hintPath) != hint)
            writeWhole(hintPath, {hint.toUtf8()}, {}, &ignored);
        *out = std::move(summary);
    }
    ::close(fd);
    if (verdict != Verdict::Taken)
        qCDebug(lcSummaryStore) << "kept summary not taken:" << entry << int(verdict);
    return verdict;
}

// Notes a recording's new path only when it already has an entry, so prune keeps the entry of a
// moved recording instead of dropping it as orphaned.
void SummaryStore::seenAt(const RecordReader& reader, const QString& path)
{
    const QString key = keyOf(identityOf(reader));
    const QDir dir(m_folder);
    const QString hintPath = dir.absoluteFilePath(key + kPathSuffix);
    const QString hint = QFileInfo(path).absoluteFilePath();
    QString ignored;
    if (dir.exists(key + kEntrySuffix) && readHint(hintPath) != hint)
        writeWhole(hintPath, {hint.toUtf8()}, {}, &ignored);
}

// Both files go; a file that is already gone is no error.
void SummaryStore::forget(const RecordReader& reader)
{
    const QString key = keyOf(identityOf(reader));
    QFile::remove(QDir(m_folder).absoluteFilePath(key + kEntrySuffix));
    QFile::remove(QDir(m_folder).absoluteFilePath(key + kPathSuffix));
}

// One listing is walked. Hints without an entry are removed. Other files older than an hour are
// removed, and so are entries whose hint is unreadable or names no existing file, together with
// the hint. What remains is removed, oldest modification first, until the total is within m_bound.
// With a bound of 100 and entries of 60 (oldest), 50 and 30, the total is 140; removing the 60
// leaves 80, and the loop stops.
void SummaryStore::prune()
{
    struct Entry
    {
        QString key;
        qint64 bytes;
        qint64 used;
    };
    QDir dir(m_folder);
    std::vector<Entry> entries;
    qint64 kept = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Hidden and system files are listed too, so leftovers are found whatever their names.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        if (name.endsWith(kPathSuffix)) {
            if (!dir.exists(name.chopped(kPathSuffix.size()) + kEntrySuffix))
                dir.remove(name);
            continue;
        }
        if (!name.endsWith(kEntrySuffix)) {
            // What a killed writer left under a temporary name.
            if (now - file.lastModified().toSecsSinceEpoch() > kLeftoverAgeSeconds)
                dir.remove(name);
            continue;
        }
        const QString key = name.chopped(kEntrySuffix.size());
        const QFileInfo recording(readHint(dir.absoluteFilePath(key + kPathSuffix)));
        // An empty path means the hint was missing or unreadable; the entry then has no known
        // recording to serve.
        if (recording.filePath().isEmpty() || !recording.isFile()) {
            dir.remove(name);
            dir.remove(key + kPathSuffix);
            continue;
        }
        entries.push_back({key, file.size(), file.lastModified().toMSecsSinceEpoch()});
        kept += file.size();
    }
    // Oldest first, so the loop below removes the least recently written or loaded entries first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& entry : entries) {
        if (kept <= m_bound)
            break;
        dir.remove(entry.key + kEntrySuffix);
        dir.remove(entry.key + kPathSuffix);
        kept -= entry.bytes;
    }
}
