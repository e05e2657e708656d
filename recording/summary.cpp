// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/summary.h"

#include "recording/swapfile.h"
#include "recording/swapfileheader.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNoShift = std::numeric_limits<double>::quiet_NaN();
// Large enough that a read costs about what the disk or cache delivers,
// small enough that the block being read and the one being summed stay
// cheap to hold.
constexpr qint64 kReadBytes = 8 << 20;

// Offsets inside one value position's statistics.
enum Stat { Min = 0, Max = 1, Sum = 2, SumSquares = 3, Count = 4 };

// Grows by half rather than doubling: the summary of a day-long run must stay
// small even right after its storage grew.
void growFor(std::vector<double>& v, size_t extra)
{
    const size_t wanted = v.size() + extra;
    if (wanted > v.capacity())
        v.reserve(std::max(wanted, v.capacity() + v.capacity() / 2));
}

template <typename T>
qint64 bytesOf(const std::vector<T>& v)
{
    return qint64(v.capacity() * sizeof(T));
}

// Two values at a time, record by record: what lets a pass over a file keep
// up with reading it.
using Double2 = double __attribute__((vector_size(16)));

Double2 load2(const double* p)
{
    Double2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The statistics of a bucket's values taken as all finite, the record width
// known at compile time so that everything stays in registers.
template <int N>
void sumBucket(const double* values, int stride, const double* shifts, double* stats, int statsPerValue)
{
    constexpr int kTwos = N / 2;
    Double2 min[kTwos > 0 ? kTwos : 1], max[kTwos > 0 ? kTwos : 1], sum[kTwos > 0 ? kTwos : 1],
        squares[kTwos > 0 ? kTwos : 1], shift[kTwos > 0 ? kTwos : 1];
    for (int p = 0; p < kTwos; ++p) {
        min[p] = Double2{kInf, kInf};
        max[p] = -min[p];
        sum[p] = squares[p] = Double2{0, 0};
        shift[p] = load2(shifts + 2 * p);
    }
    double lastMin = kInf, lastMax = -kInf, lastSum = 0, lastSquares = 0;
    const double lastShift = shifts[N - 1];
    for (int r = 0; r < Summary::kBaseRecords; ++r) {
        const double* v = values + r * stride;
#pragma GCC unroll 4
        for (int p = 0; p < kTwos; ++p) {
            const Double2 x = load2(v + 2 * p);
            min[p] = x < min[p] ? x : min[p];
            max[p] = x > max[p] ? x : max[p];
            const Double2 d = x - shift[p];
            sum[p] += d;
            squares[p] += d * d;
        }
        if (N % 2 == 1) {
            const double x = v[N - 1];
            lastMin = std::min(lastMin, x);
            lastMax = std::max(lastMax, x);
            lastSum += x - lastShift;
            lastSquares += (x - lastShift) * (x - lastShift);
        }
    }
    for (int k = 0; k < N; ++k) {
        double* s = stats + k * statsPerValue;
        const bool paired = k < 2 * kTwos;
        s[Min] = paired ? min[k / 2][k % 2] : lastMin;
        s[Max] = paired ? max[k / 2][k % 2] : lastMax;
        s[Sum] = paired ? sum[k / 2][k % 2] : lastSum;
        s[SumSquares] = paired ? squares[k / 2][k % 2] : lastSquares;
        s[Count] = Summary::kBaseRecords;
    }
}

// Reads a recording's records block by block in a thread of its own, one
// block ahead of the one being summed: reading and summing then overlap, and
// a pass costs about what the slower of the two costs.
class ReadAhead
{
public:
    ReadAhead(int handle, qint64 blockBytes, qint64 totalBytes)
        : m_handle(handle)
        , m_blockBytes(blockBytes)
        , m_totalBytes(totalBytes)
    {
        for (Buffer& buffer : m_buffers)
            buffer.data.resize(size_t(std::min(blockBytes, totalBytes)) / sizeof(double));
        m_thread = std::thread([this] { run(); });
    }

    ~ReadAhead()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block in file order; nullptr when a read failed.
    const double* next(qint64* bytes)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const Buffer& buffer = m_buffers[m_taken % 2];
        m_changed.wait(lock, [&] { return buffer.full || m_failed; });
        if (!buffer.full)
            return nullptr;
        *bytes = buffer.bytes;
        return buffer.data.data();
    }

    // The block from next() is done with.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_buffers[m_taken++ % 2].full = false;
        }
        m_changed.notify_all();
    }

private:
    struct Buffer
    {
        std::vector<double> data;
        qint64 bytes = 0;
        bool full = false;
    };

    void run()
    {
        for (qint64 offset = 0, block = 0; offset < m_totalBytes; ++block) {
            Buffer& buffer = m_buffers[block % 2];
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return !buffer.full || m_stop; });
                if (m_stop)
                    return;
            }
            const qint64 bytes = std::min(m_blockBytes, m_totalBytes - offset);
            const bool read = readFully(reinterpret_cast<char*>(buffer.data.data()), bytes, offset);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                buffer.bytes = bytes;
                buffer.full = read;
                m_failed = !read;
            }
            m_changed.notify_all();
            if (!read)
                return;
            offset += bytes;
        }
    }

    bool readFully(char* into, qint64 bytes, qint64 offset) const
    {
        for (qint64 done = 0; done < bytes;) {
            const ssize_t got = ::pread(m_handle, into + done, size_t(bytes - done),
                                        off_t(SwapFile::kBlockSize + offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += got;
        }
        return true;
    }

    const int m_handle;
    const qint64 m_blockBytes;
    const qint64 m_totalBytes;
    Buffer m_buffers[2];
    qint64 m_taken = 0;
    bool m_failed = false;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

} // namespace

Summary::Summary(int values, const QList<Pair>& pairs)
    : m_values(std::max(values, 0))
{
    for (const Pair& pair : pairs) {
        if (pair.voltage >= 0 && pair.voltage < m_values && pair.current >= 0 && pair.current < m_values)
            m_pairs.append(pair);
    }
    m_stride = m_values * kStatsPerValue + 2 * int(m_pairs.size());
    m_levels.resize(1);
    m_shifts.assign(size_t(m_values), kNoShift);
}

qint64 Summary::recordsPerBucket(int level) const
{
    return qint64(kBaseRecords) << (3 * level);
}

double Summary::firstTime() const
{
    return m_records > 0 ? m_levels[0].starts.front() : 0.0;
}

double Summary::lastTime() const
{
    return m_records > 0 ? m_lastTime : 0.0;
}

int Summary::levelCount() const
{
    return m_records > 0 ? int(m_levels.size()) : 0;
}

qint64 Summary::memoryBytes() const
{
    qint64 bytes = sizeof(*this) + bytesOf(m_levels) + bytesOf(m_shifts) + m_pairs.capacity() * qint64(sizeof(Pair));
    for (const Level& level : m_levels)
        bytes += bytesOf(level.stats) + bytesOf(level.starts) + bytesOf(level.ends);
    return bytes;
}

void Summary::clearStats(double* stats) const
{
    for (int k = 0; k < m_values; ++k) {
        double* s = stats + k * kStatsPerValue;
        s[Min] = kInf;
        s[Max] = -kInf;
        s[Sum] = s[SumSquares] = s[Count] = 0;
    }
    std::fill(stats + m_values * kStatsPerValue, stats + m_stride, 0.0);
}

void Summary::mergeStats(double* into, const double* from) const
{
    for (int k = 0; k < m_values; ++k) {
        double* s = into + k * kStatsPerValue;
        const double* f = from + k * kStatsPerValue;
        s[Min] = std::min(s[Min], f[Min]);
        s[Max] = std::max(s[Max], f[Max]);
        s[Sum] += f[Sum];
        s[SumSquares] += f[SumSquares];
        s[Count] += f[Count];
    }
    for (int i = m_values * kStatsPerValue; i < m_stride; ++i)
        into[i] += from[i];
}

void Summary::reserveFor(qint64 records)
{
    for (int level = 0; records > 0; ++level) {
        const qint64 buckets = (records + recordsPerBucket(level) - 1) / recordsPerBucket(level);
        if (int(m_levels.size()) <= level)
            m_levels.emplace_back();
        m_levels[level].stats.reserve(size_t(buckets * m_stride));
        m_levels[level].starts.reserve(size_t(buckets));
        m_levels[level].ends.reserve(size_t(buckets));
        if (buckets <= 1)
            break;
    }
}

void Summary::beginBucket(double time)
{
    Level& base = m_levels[0];
    growFor(base.stats, size_t(m_stride));
    growFor(base.starts, 1);
    growFor(base.ends, 1);
    base.stats.resize(base.stats.size() + size_t(m_stride));
    clearStats(base.stats.data() + base.stats.size() - m_stride);
    base.starts.push_back(time);
    base.ends.push_back(time);
}

void Summary::appendRecord(double time, const double* values)
{
    if (std::isfinite(time))
        m_lastTime = time;
    if (m_records % kBaseRecords == 0)
        beginBucket(m_lastTime);
    Level& base = m_levels[0];
    double* stats = base.stats.data() + base.stats.size() - m_stride;
    for (int k = 0; k < m_values; ++k) {
        const double v = values[k];
        if (!std::isfinite(v))
            continue;
        if (std::isnan(m_shifts[size_t(k)]))
            m_shifts[size_t(k)] = v;
        const double d = v - m_shifts[size_t(k)];
        double* s = stats + k * kStatsPerValue;
        s[Min] = std::min(s[Min], v);
        s[Max] = std::max(s[Max], v);
        s[Sum] += d;
        s[SumSquares] += d * d;
        s[Count] += 1;
    }
    double* products = stats + m_values * kStatsPerValue;
    for (const Pair& pair : m_pairs) {
        const double u = values[pair.voltage];
        const double i = values[pair.current];
        if (std::isfinite(u) && std::isfinite(i)) {
            products[0] += u * i;
            products[1] += 1;
        }
        products += 2;
    }
    base.ends.back() = m_lastTime;
    ++m_records;
    base.finished = m_records / kBaseRecords;
}

bool Summary::sumFiniteBucket(const double* values, int stride, double* stats) const
{
    const double* shifts = m_shifts.data();
    switch (m_values) {
    case 1: sumBucket<1>(values, stride, shifts, stats, kStatsPerValue); return true;
    case 2: sumBucket<2>(values, stride, shifts, stats, kStatsPerValue); return true;
    case 3: sumBucket<3>(values, stride, shifts, stats, kStatsPerValue); return true;
    case 4: sumBucket<4>(values, stride, shifts, stats, kStatsPerValue); return true;
    case 5: sumBucket<5>(values, stride, shifts, stats, kStatsPerValue); return true;
    case 6: sumBucket<6>(values, stride, shifts, stats, kStatsPerValue); return true;
    case 7: sumBucket<7>(values, stride, shifts, stats, kStatsPerValue); return true;
    case 8: sumBucket<8>(values, stride, shifts, stats, kStatsPerValue); return true;
    default: return false; // wider than any recording: value by value
    }
}

// A whole level-0 bucket at once. Every value is taken to be finite; sums
// that come out not finite tell that one was not, and only then is its column
// gone through again value by value.
void Summary::appendBucket(const double* records, int stride)
{
    beginBucket(std::isfinite(records[0]) ? records[0] : m_lastTime);
    for (int r = kBaseRecords - 1; r >= 0; --r) {
        if (std::isfinite(records[r * stride])) {
            m_lastTime = records[r * stride];
            break;
        }
    }
    Level& base = m_levels[0];
    double* stats = base.stats.data() + base.stats.size() - m_stride;
    for (int k = 0; k < m_values; ++k) {
        for (int r = 0; r < kBaseRecords && std::isnan(m_shifts[size_t(k)]); ++r) {
            if (std::isfinite(records[r * stride + 1 + k]))
                m_shifts[size_t(k)] = records[r * stride + 1 + k];
        }
    }
    const bool summed = sumFiniteBucket(records + 1, stride, stats);
    for (int k = 0; k < m_values; ++k) {
        double* s = stats + k * kStatsPerValue;
        if (summed && std::isfinite(s[Sum]) && std::isfinite(s[SumSquares]))
            continue;
        const double shift = m_shifts[size_t(k)];
        s[Min] = kInf;
        s[Max] = -kInf;
        s[Sum] = s[SumSquares] = s[Count] = 0;
        for (int r = 0; r < kBaseRecords; ++r) {
            const double v = records[r * stride + 1 + k];
            if (!std::isfinite(v))
                continue;
            s[Min] = std::min(s[Min], v);
            s[Max] = std::max(s[Max], v);
            s[Sum] += v - shift;
            s[SumSquares] += (v - shift) * (v - shift);
            s[Count] += 1;
        }
    }
    double* products = stats + m_values * kStatsPerValue;
    for (const Pair& pair : m_pairs) {
        const double* u = records + 1 + pair.voltage;
        const double* i = records + 1 + pair.current;
        double sum0 = 0, sum1 = 0;
        for (int r = 0; r < kBaseRecords; r += 2) {
            sum0 += u[r * stride] * i[r * stride];
            sum1 += u[(r + 1) * stride] * i[(r + 1) * stride];
        }
        products[0] = sum0 + sum1;
        products[1] = kBaseRecords;
        if (!std::isfinite(products[0])) {
            products[0] = products[1] = 0;
            for (int r = 0; r < kBaseRecords; ++r) {
                if (std::isfinite(u[r * stride]) && std::isfinite(i[r * stride])) {
                    products[0] += u[r * stride] * i[r * stride];
                    products[1] += 1;
                }
            }
        }
        products += 2;
    }
    base.ends.back() = m_lastTime;
    m_records += kBaseRecords;
    base.finished = m_records / kBaseRecords;
}

// Brings the buckets above level 0 up to date with it: every bucket that was
// not finished is merged anew from its children, so each is merged a bounded
// number of times however often records arrive.
void Summary::settleUpperLevels()
{
    for (size_t level = 1; m_levels[level - 1].size() > 1; ++level) {
        if (m_levels.size() <= level)
            m_levels.emplace_back();
        const Level& below = m_levels[level - 1];
        Level& here = m_levels[level];
        const qint64 buckets = (below.size() + kFanOut - 1) / kFanOut;
        growFor(here.stats, size_t((buckets - here.size()) * m_stride));
        growFor(here.starts, size_t(buckets - here.size()));
        growFor(here.ends, size_t(buckets - here.size()));
        here.stats.resize(size_t(buckets * m_stride));
        here.starts.resize(size_t(buckets));
        here.ends.resize(size_t(buckets));
        for (qint64 j = here.finished; j < buckets; ++j) {
            const qint64 first = j * kFanOut;
            const qint64 last = std::min(first + kFanOut, below.size());
            double* stats = here.stats.data() + j * m_stride;
            clearStats(stats);
            for (qint64 child = first; child < last; ++child)
                mergeStats(stats, below.stats.data() + child * m_stride);
            here.starts[size_t(j)] = below.starts[size_t(first)];
            here.ends[size_t(j)] = below.ends[size_t(last - 1)];
        }
        here.finished = below.finished / kFanOut;
    }
}

void Summary::append(double time, const double* values)
{
    appendRecord(time, values);
    settleUpperLevels();
}

void Summary::append(const Records& records)
{
    if (records.values() != m_values || records.isEmpty())
        return;
    appendRecords(records.data(), records.count(), records.doubles());
    settleUpperLevels();
}

void Summary::appendRecords(const double* records, qint64 count, int stride)
{
    for (qint64 r = 0; r < count;) {
        if (m_records % kBaseRecords == 0 && count - r >= kBaseRecords) {
            appendBucket(records + r * stride, stride);
            r += kBaseRecords;
        } else {
            appendRecord(records[r * stride], records + r * stride + 1);
            ++r;
        }
    }
}

QVector<Summary::EnvelopePoint> Summary::envelope(int k, double from, double to, int minPoints) const
{
    QVector<EnvelopePoint> points;
    if (k < 0 || k >= m_values || m_records == 0 || !(from <= to))
        return points;
    for (int level = int(m_levels.size()) - 1; level >= 0; --level) {
        const Level& l = m_levels[size_t(level)];
        // Ends and starts both rise with the bucket index.
        const qint64 first = std::lower_bound(l.ends.begin(), l.ends.end(), from) - l.ends.begin();
        const qint64 last = std::upper_bound(l.starts.begin(), l.starts.end(), to) - l.starts.begin();
        if (last - first < minPoints && level > 0)
            continue;
        points.reserve(int(std::max<qint64>(0, last - first)));
        for (qint64 j = first; j < last; ++j) {
            const double* s = l.stats.data() + j * m_stride + k * kStatsPerValue;
            if (s[Count] > 0)
                points.append({l.starts[size_t(j)], l.ends[size_t(j)], s[Min], s[Max]});
        }
        break;
    }
    return points;
}

void Summary::addStats(Totals* totals, const double* stats) const
{
    for (int k = 0; k < m_values; ++k) {
        const double* s = stats + k * kStatsPerValue;
        Bucket& b = totals->channels[size_t(k)];
        b.min = std::min(b.min, s[Min]);
        b.max = std::max(b.max, s[Max]);
        b.sum += s[Sum];
        b.sumSquares += s[SumSquares];
        b.count += qint64(s[Count]);
    }
    const double* products = stats + m_values * kStatsPerValue;
    for (size_t p = 0; p < totals->products.size(); ++p) {
        totals->products[p] += products[2 * p];
        totals->productCounts[p] += qint64(products[2 * p + 1]);
    }
}

void Summary::addTo(Totals* totals, const double* values) const
{
    ++totals->count;
    for (int k = 0; k < m_values; ++k) {
        const double v = values[k];
        if (!std::isfinite(v))
            continue;
        // Nothing was summed for k while it had no shift.
        double& shift = totals->shifts[size_t(k)];
        if (std::isnan(shift))
            shift = v;
        const double d = v - shift;
        Bucket& b = totals->channels[size_t(k)];
        b.min = std::min(b.min, v);
        b.max = std::max(b.max, v);
        b.sum += d;
        b.sumSquares += d * d;
        ++b.count;
    }
    for (int p = 0; p < m_pairs.size(); ++p) {
        const double u = values[m_pairs[p].voltage];
        const double i = values[m_pairs[p].current];
        if (std::isfinite(u) && std::isfinite(i)) {
            totals->products[size_t(p)] += u * i;
            ++totals->productCounts[size_t(p)];
        }
    }
}

bool Summary::totals(qint64 first, qint64 last, const RawRange& raw, Totals* out) const
{
    if (!out || first < 0 || last > m_records || first > last)
        return false;
    *out = Totals();
    out->channels.assign(size_t(m_values), Bucket{kInf, -kInf, 0, 0, 0});
    out->shifts = m_shifts;
    out->products.assign(size_t(m_pairs.size()), 0.0);
    out->productCounts.assign(size_t(m_pairs.size()), 0);
    for (qint64 at = first; at < last;) {
        // The largest bucket that starts here and ends inside the range; a
        // bucket that does not fit has no larger one that does.
        int best = -1;
        qint64 bestEnd = at;
        for (int level = 0; level < int(m_levels.size()); ++level) {
            const qint64 size = recordsPerBucket(level);
            const qint64 j = at / size;
            if (at % size != 0 || j >= m_levels[size_t(level)].size())
                break;
            const qint64 end = std::min((j + 1) * size, m_records);
            if (end > last)
                break;
            best = level;
            bestEnd = end;
        }
        if (best < 0) {
            const qint64 end = std::min(last, (at / kBaseRecords + 1) * kBaseRecords);
            if (!raw || !raw(at, end, *out))
                return false;
            at = end;
            continue;
        }
        const Level& level = m_levels[size_t(best)];
        addStats(out, level.stats.data() + (at / recordsPerBucket(best)) * m_stride);
        out->count += bestEnd - at;
        at = bestEnd;
    }
    return true;
}

bool Summary::build(const QString& path, const QList<Pair>& pairs, Summary* out, QString* error,
                    const Progress& progress)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!out)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(SwapFile::errorText(SwapFile::ReadFailed));
    if (file.size() < SwapFile::kBlockSize)
        return fail(SwapFile::errorText(SwapFile::CorruptFile));
    const SwapFileHeader header = SwapFileHeader::fromBytes(file.read(SwapFile::kBlockSize));
    if (header.version > SwapFileHeader::kVersion)
        return fail(SwapFile::errorText(SwapFile::WrongVersion));
    // The same checks every reader of the file makes.
    if (SwapFile::readHeader(path).deviceKind == SwapFileHeader::kUnreadable)
        return fail(SwapFile::errorText(SwapFile::CorruptFile));
    ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);

    Summary summary(header.channelCount, pairs);
    const int stride = header.channelCount + 1;
    const qint64 recordBytes = stride * qint64(sizeof(double));
    // A record torn by a crash is left out, as every reader does.
    const qint64 total = std::max<qint64>(0, (file.size() - SwapFile::kBlockSize) / recordBytes);
    summary.reserveFor(total);

    // Whole buckets per read, so none is split between two reads.
    const qint64 blockRecords = std::max<qint64>(1, kReadBytes / recordBytes / kBaseRecords) * kBaseRecords;
    ReadAhead reader(file.handle(), blockRecords * recordBytes, total * recordBytes);
    for (qint64 done = 0; done < total;) {
        if (progress && !progress(done, total))
            return fail(QCoreApplication::translate("SwapFile", "Cancelled"));
        qint64 bytes = 0;
        const double* block = reader.next(&bytes);
        if (!block)
            return fail(SwapFile::errorText(SwapFile::ReadFailed));
        summary.appendRecords(block, bytes / recordBytes, stride);
        reader.release();
        done += bytes / recordBytes;
    }
    summary.settleUpperLevels();
    if (progress)
        progress(total, total);
    *out = std::move(summary);
    return true;
}
