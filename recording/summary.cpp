// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/summary.h"

#include "recording/bucketsums.h"
#include "recording/recordreader.h"

#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN marks a position that has not yet had a finite value to take as its shift.
constexpr double kNoShift = std::numeric_limits<double>::quiet_NaN();
// Large enough that a read costs about what the disk or cache delivers,
// small enough that the block stays in the processor's cache while it is
// summed.
constexpr qint64 kReadBytes = 512 << 10;
// The most threads a summary is built on; more would wait for memory.
constexpr int kBuildThreads = 4;
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

using namespace BucketSums;
constexpr int kStatsPerValue = PerValue;

// Grows by half rather than doubling: the summary of a day-long run must stay
// small even right after its storage grew.
void growFor(std::vector<double>& v, size_t extra)
{
    // With a capacity of 1000, asking for 1001 reserves 1500, while asking for 2000 reserves
    // exactly 2000.
    const size_t wanted = v.size() + extra;
    if (wanted > v.capacity())
        v.reserve(std::max(wanted, v.capacity() + v.capacity() / 2));
}

template <typename T>
qint64 bytesOf(const std::vector<T>& v)
{
    // Counts capacity rather than size, since that is the memory actually held.
    return qint64(v.capacity() * sizeof(T));
}

bool isUsable(double time)
{
    return RecordReader::isUsableTime(time);
}

// Appends and takes plain values in the file's byte order (little-endian,
// as the recording itself).
template <typename T>
void put(QByteArray& bytes, const T& value)
{
    // Writes the value's bytes as they lie in memory.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void putAll(QByteArray& bytes, const std::vector<T>& values)
{
    bytes.append(reinterpret_cast<const char*>(values.data()), qint64(values.size() * sizeof(T)));
}

// Memory about to be filled at once, megabytes of a kept summary: on huge
// pages where the system grants them, a few page faults instead of
// thousands.
void adviseHugePages(void* data, qint64 bytes)
{
    constexpr quintptr kHugePage = quintptr(2) << 20;
    // The start is rounded up and the end rounded down to 2 MiB boundaries, so only whole huge
    // pages inside the range are advised. A range that holds no aligned 2 MiB page is left alone.
    const quintptr first = (quintptr(data) + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(kHugePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), size_t(end - first), MADV_HUGEPAGE);
}

constexpr int kMaxKeptValues = 8;
constexpr int kMaxKeptLevels = 24;

} // namespace

// Takes plain values from a kept summary's bytes, never past their end.
class SummaryBytes
{
public:
    SummaryBytes(const char* data, qint64 size)
        : m_at(data)
        , m_left(size)
    {
    }
    template <typename T>
    bool take(T* value)
    {
        return takeBytes(value, sizeof(T));
    }
    template <typename T>
    bool takeAll(std::vector<T>& values, qint64 count)
    {
        // Comparing against m_left / sizeof(T) instead of multiplying keeps a huge count from
        // overflowing. 100 bytes left admit at most 12 doubles.
        if (count < 0 || count > m_left / qint64(sizeof(T)))
            return false;
        values.clear();
        values.reserve(size_t(count));
        // The advice is given after reserve and before resize, while the new memory is not yet
        // touched; resize then fills it.
        adviseHugePages(values.data(), count * qint64(sizeof(T)));
        values.resize(size_t(count));
        return takeBytes(values.data(), count * qint64(sizeof(T)));
    }
    bool atEnd() const { return m_left == 0; }

private:
    bool takeBytes(void* into, qint64 bytes)
    {
        if (bytes > m_left)
            return false;
        std::memcpy(into, m_at, size_t(bytes));
        m_at += bytes;
        m_left -= bytes;
        return true;
    }
    const char* m_at;
    qint64 m_left;
};

// Pairs naming a position outside the values are dropped; fromBytes compares the pair count to
// notice this.
Summary::Summary(int values, const QList<Pair>& pairs)
    : m_values(std::max(values, 0))
{
    for (const Pair& pair : pairs) {
        if (pair.voltage >= 0 && pair.voltage < m_values && pair.current >= 0 && pair.current < m_values)
            m_pairs.append(pair);
    }
    // Each value takes kStatsPerValue doubles; each pair takes two more, a sum of products and
    // their count.
    m_stride = m_values * kStatsPerValue + 2 * int(m_pairs.size());
    // Only up to kMaxPairs pairs are handed to the lane function; sumBucket sums the rest value by
    // value.
    m_lanePairs = std::min(int(m_pairs.size()), kMaxPairs);
    // May be empty; sumBucket then sums every column itself.
    m_laneSum = BucketSums::function(m_values, m_lanePairs, widestLanes());
    m_levels.resize(1);
    // Every position starts without a shift.
    m_shifts.assign(size_t(m_values), kNoShift);
}

qint64 Summary::recordsPerBucket(int level) const
{
    // Each level's buckets hold eight times as many records as the level below's: level 0 holds
    // kBaseRecords, level 1 holds 8 × kBaseRecords.
    return qint64(kBaseRecords) << (3 * level);
}

double Summary::firstTime() const
{
    // When level 0 was not loaded (m_base is 1), the first time comes from level 1.
    return m_records > 0 ? m_levels[size_t(m_base)].starts.front() : 0.0;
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

// Infinite extremes are the neutral values for min and max, so a cleared bucket can be merged
// into, or merged from, without effect.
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

// Extremes combine by min and max, everything else by adding; the pair slots after the values only
// add.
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

// The bucket count at each level is a ceiling. 100 × kBaseRecords records reserve 100, 13, 2 and 1
// buckets, stopping at the level that fits in one.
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

// resize value-initialises the new slots to zero; callers fill them.
void Summary::openBuckets(qint64 count)
{
    Level& base = m_levels[0];
    growFor(base.stats, size_t(count * m_stride));
    growFor(base.starts, size_t(count));
    growFor(base.ends, size_t(count));
    base.stats.resize(base.stats.size() + size_t(count * m_stride));
    base.starts.resize(base.starts.size() + size_t(count));
    base.ends.resize(base.ends.size() + size_t(count));
}

// A bucket whose first record has no usable time, or one before the last,
// starts at the last usable time before it; one without any ends there too.
// So starts and ends rise, as the envelope's searches need.
void Summary::closeBuckets(qint64 count)
{
    Level& base = m_levels[0];
    // Example: with m_lastTime 5, a bucket starting at NaN and ending at 7 becomes 5..7 and
    // m_lastTime becomes 7. A next bucket starting at 6 and ending at NaN becomes 7..7.
    for (size_t j = size_t(base.size() - count); j < size_t(base.size()); ++j) {
        if (!isUsable(base.starts[j]) || base.starts[j] < m_lastTime)
            base.starts[j] = m_lastTime;
        if (isUsable(base.ends[j]) && base.ends[j] > m_lastTime)
            m_lastTime = base.ends[j];
        base.ends[j] = m_lastTime;
    }
    // Each bucket closed here is taken as full, with kBaseRecords records.
    m_records += count * kBaseRecords;
    // Only full level-0 buckets count as finished; settleUpperLevels merges anew any parent of a
    // bucket still filling.
    base.finished = m_records / kBaseRecords;
}

void Summary::beginBucket(double time)
{
    openBuckets(1);
    Level& base = m_levels[0];
    clearStats(base.stats.data() + base.stats.size() - m_stride);
    // The bucket starts at the last usable time so far, which keeps starts rising.
    base.starts.back() = base.ends.back() = time;
}

void Summary::appendRecord(double time, const double* values)
{
    // Unusable or earlier times leave m_lastTime where it is.
    if (isUsable(time) && time > m_lastTime)
        m_lastTime = time;
    // A new level-0 bucket opens at every multiple of kBaseRecords records.
    if (m_records % kBaseRecords == 0)
        beginBucket(m_lastTime);
    Level& base = m_levels[0];
    double* stats = base.stats.data() + base.stats.size() - m_stride;
    for (int k = 0; k < m_values; ++k) {
        const double v = values[k];
        // Non-finite values are left out of every stat, including the count.
        if (!std::isfinite(v))
            continue;
        // The first finite value of a position becomes its shift for the whole summary. Values
        // 12.01 and 12.03 then add 0 and 0.02.
        if (std::isnan(m_shifts[size_t(k)]))
            m_shifts[size_t(k)] = v;
        const double d = v - m_shifts[size_t(k)];
        double* s = stats + k * kStatsPerValue;
        // The extremes are kept unshifted; only the sums are shifted.
        s[Min] = std::min(s[Min], v);
        s[Max] = std::max(s[Max], v);
        s[Sum] += d;
        s[SumSquares] += d * d;
        s[Count] += 1;
    }
    double* products = stats + m_values * kStatsPerValue;
    // Pair products are summed from unshifted values.
    for (const Pair& pair : m_pairs) {
        const double u = values[pair.voltage];
        const double i = values[pair.current];
        if (std::isfinite(u) && std::isfinite(i)) {
            products[0] += u * i;
            products[1] += 1;
        }
        products += 2;
    }
    // The bucket's end follows m_lastTime, so it never falls back.
    base.ends.back() = m_lastTime;
    ++m_records;
    base.finished = m_records / kBaseRecords;
}

// A whole level-0 bucket at once. Every value is taken to be finite; sums
// that come out not finite tell that one was not, and only then is its column
// gone through again value by value.
void Summary::sumBucket(const double* records, double* stats, double* start, double* end) const
{
    // Records are laid out as a time followed by m_values values.
    const int stride = m_values + 1;
    *start = records[0];
    *end = kNoTime;
    // The end is the last usable time in the bucket, NaN if there is none; closeBuckets then
    // replaces it.
    for (int r = kBaseRecords - 1; r >= 0; --r) {
        if (isUsable(records[r * stride])) {
            *end = records[r * stride];
            break;
        }
    }
    // The lane function fills every column at once. A column whose sums come out non-finite is
    // cleared and summed again below, skipping non-finite values.
    if (m_laneSum)
        m_laneSum(records, m_shifts.data(), m_pairs.constData(), stats);
    for (int k = 0; k < m_values; ++k) {
        double* s = stats + k * kStatsPerValue;
        if (m_laneSum && std::isfinite(s[Sum]) && std::isfinite(s[SumSquares]))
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
    for (int p = 0; p < m_pairs.size(); ++p, products += 2) {
        // Pairs beyond m_lanePairs, and pairs whose product sum came out non-finite, are summed
        // here.
        if (m_laneSum && p < m_lanePairs && std::isfinite(products[0]))
            continue;
        const double* u = records + 1 + m_pairs[p].voltage;
        const double* i = records + 1 + m_pairs[p].current;
        products[0] = products[1] = 0;
        for (int r = 0; r < kBaseRecords; ++r) {
            if (std::isfinite(u[r * stride]) && std::isfinite(i[r * stride])) {
                products[0] += u[r * stride] * i[r * stride];
                products[1] += 1;
            }
        }
    }
}

void Summary::takeShifts(const double* records, qint64 count)
{
    const int stride = m_values + 1;
    for (int k = 0; k < m_values; ++k) {
        // Fills only positions still without a shift, each with its first finite value in record
        // order.
        for (qint64 r = 0; r < count && std::isnan(m_shifts[size_t(k)]); ++r) {
            if (std::isfinite(records[r * stride + 1 + k]))
                m_shifts[size_t(k)] = records[r * stride + 1 + k];
        }
    }
}

bool Summary::hasAllShifts() const
{
    return std::none_of(m_shifts.begin(), m_shifts.end(), [](double shift) { return std::isnan(shift); });
}

void Summary::appendBucket(const double* records)
{
    // The shifts must be set before sumBucket, which sums around them.
    takeShifts(records, kBaseRecords);
    openBuckets(1);
    Level& base = m_levels[0];
    sumBucket(records, base.stats.data() + base.stats.size() - m_stride, &base.starts.back(), &base.ends.back());
    closeBuckets(1);
}

bool Summary::appendFileBuckets(const RecordReader& reader, qint64 buckets, const std::function<bool(qint64)>& carryOn)
{
    const int stride = m_values + 1;
    // perBlock is how many buckets one read of about kReadBytes covers, never fewer than one.
    const qint64 bucketBytes = qint64(kBaseRecords) * stride * qint64(sizeof(double));
    const qint64 perBlock = std::max<qint64>(1, kReadBytes / bucketBytes);
    const qint64 blocks = (buckets + perBlock - 1) / perBlock;
    const qint64 firstRecord = m_records;
    // All buckets are opened first, so the threads write disjoint slots of vectors that no longer
    // reallocate.
    openBuckets(buckets);
    Level& base = m_levels[0];
    const qint64 first = base.size() - buckets;

    // next hands out block numbers, so each block is read and summed by exactly one thread.
    std::atomic<qint64> next{0};
    std::atomic<qint64> summed{0};
    std::atomic<bool> stop{false};
    const auto work = [&](bool reporting) {
        // Each thread reads into a buffer of its own.
        std::vector<double> block(size_t(perBlock * kBaseRecords * stride));
        for (qint64 b = next++; b < blocks && !stop; b = next++) {
            const qint64 bucket = b * perBlock;
            const qint64 count = std::min(perBlock, buckets - bucket);
            // A refused read sets stop; the other threads leave at their next block.
            if (!reader.readRecords(firstRecord + bucket * kBaseRecords, count * kBaseRecords, block.data())) {
                stop = true;
                break;
            }
            for (qint64 i = 0; i < count; ++i) {
                const size_t j = size_t(first + bucket + i);
                sumBucket(block.data() + i * kBaseRecords * stride, base.stats.data() + j * size_t(m_stride),
                          &base.starts[j], &base.ends[j]);
            }
            // summed counts records from all threads; only the calling thread passes it to
            // carryOn.
            summed += count * kBaseRecords;
            if (reporting && !carryOn(firstRecord + summed))
                stop = true;
        }
    };
    // At least one thread, and no more than kBuildThreads or the number of blocks.
    const qint64 threads = std::clamp<qint64>(QThread::idealThreadCount(), 1, std::min<qint64>(kBuildThreads, blocks));
    std::vector<std::thread> helpers;
    for (qint64 i = 1; i < threads; ++i)
        helpers.emplace_back(work, false);
    // The calling thread works too, and is the only one that reports progress.
    work(true);
    for (std::thread& helper : helpers)
        helper.join();
    // On failure or cancel, the opened buckets are cut away again; m_records was never advanced,
    // because closeBuckets did not run.
    if (stop) {
        base.stats.resize(size_t(first * m_stride));
        base.starts.resize(size_t(first));
        base.ends.resize(size_t(first));
        return false;
    }
    // Closed afterwards, in order, because each bucket's times depend on m_lastTime carried over
    // from the bucket before.
    closeBuckets(buckets);
    return true;
}

// Brings the buckets above level 0 up to date with it: every bucket that was
// not finished is merged anew from its children, so each is merged a bounded
// number of times however often records arrive.
void Summary::settleUpperLevels()
{
    // Levels are added until one holds a single bucket.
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
        // Buckets before here.finished are complete and kept; every later one is merged anew from
        // its children.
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
        // A bucket here is finished only once all kFanOut of its children are finished.
        here.finished = below.finished / kFanOut;
    }
}

void Summary::append(double time, const double* values)
{
    // When level 0 was not loaded, appends are ignored, since no base bucket could take them.
    if (m_base != 0)
        return;
    appendRecord(time, values);
    settleUpperLevels();
}

void Summary::append(const Records& records)
{
    if (records.values() != m_values || records.isEmpty() || m_base != 0)
        return;
    appendRecords(records.data(), records.count());
    settleUpperLevels();
}

void Summary::appendRecords(const double* records, qint64 count)
{
    const int stride = m_values + 1;
    for (qint64 r = 0; r < count;) {
        // When the summary sits on a bucket boundary and a whole bucket is at hand, the fast path
        // is taken. Given 2.5 buckets of records at a boundary, two go through appendBucket and
        // the half one record by record.
        if (m_records % kBaseRecords == 0 && count - r >= kBaseRecords) {
            appendBucket(records + r * stride);
            r += kBaseRecords;
        } else {
            appendRecord(records[r * stride], records + r * stride + 1);
            ++r;
        }
    }
}

// Goes from the coarsest level down and takes the first that has at least minPoints buckets
// overlapping from..to; the lowest level present is used whatever its count.
QVector<Summary::EnvelopePoint> Summary::envelope(int k, double from, double to, int minPoints) const
{
    QVector<EnvelopePoint> points;
    if (k < 0 || k >= m_values || m_records == 0 || !(from <= to))
        return points;
    for (int level = int(m_levels.size()) - 1; level >= m_base; --level) {
        const Level& l = m_levels[size_t(level)];
        // Ends and starts both rise with the bucket index.
        const qint64 first = std::lower_bound(l.ends.begin(), l.ends.end(), from) - l.ends.begin();
        const qint64 last = std::upper_bound(l.starts.begin(), l.starts.end(), to) - l.starts.begin();
        if (last - first < minPoints && level > m_base)
            continue;
        points.reserve(int(std::max<qint64>(0, last - first)));
        for (qint64 j = first; j < last; ++j) {
            const double* s = l.stats.data() + j * m_stride + k * kStatsPerValue;
            // Buckets with no finite values for k give no point.
            if (s[Count] > 0)
                points.append({l.starts[size_t(j)], l.ends[size_t(j)], s[Min], s[Max],
                               s[Sum] / s[Count] + m_shifts[size_t(k)], qint64(s[Count])});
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
        // Counts are stored as doubles in the buckets and turned back into integers here.
        b.count += qint64(s[Count]);
    }
    const double* products = stats + m_values * kStatsPerValue;
    for (size_t p = 0; p < totals->products.size(); ++p) {
        totals->products[p] += products[2 * p];
        totals->productCounts[p] += qint64(products[2 * p + 1]);
    }
}

// Raw records are summed around the same shifts as the buckets, copied in by totals, so the two
// kinds of sums can be added together.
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
    // The totals start from neutral extremes and the summary's own shifts.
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
        for (int level = m_base; level < int(m_levels.size()); ++level) {
            const qint64 size = recordsPerBucket(level);
            const qint64 j = at / size;
            // A bucket at a level is usable only when at is on its boundary and the level already
            // has that bucket.
            if (at % size != 0 || j >= m_levels[size_t(level)].size())
                break;
            // The end is capped at m_records, so the last, partly filled bucket can cover a range
            // that reaches the end. With B = kBaseRecords, the range [B, 10B) takes level-0
            // buckets one by one: at 8B, the level-1 bucket would end at 16B, past 10B.
            const qint64 end = std::min((j + 1) * size, m_records);
            if (end > last)
                break;
            best = level;
            bestEnd = end;
        }
        // No bucket fits here, so the records up to the next lowest-level boundary, or up to last,
        // are read raw.
        if (best < 0) {
            const qint64 base = recordsPerBucket(m_base);
            const qint64 end = std::min(last, (at / base + 1) * base);
            if (!raw || !raw(at, end, *out))
                return false;
            at = end;
            continue;
        }
        const Level& level = m_levels[size_t(best)];
        addStats(out, level.stats.data() + (at / recordsPerBucket(best)) * m_stride);
        // The record count comes from the indexes, not from the buckets' stats.
        out->count += bestEnd - at;
        at = bestEnd;
    }
    return true;
}

bool Summary::build(const QString& path, const QList<Pair>& pairs, Summary* out, QString* error,
                    const Progress& progress)
{
    RecordReader reader;
    if (!reader.open(path)) {
        if (error)
            *error = reader.errorString();
        return false;
    }
    return build(reader, pairs, out, error, progress);
}

bool Summary::build(const RecordReader& reader, const QList<Pair>& pairs, Summary* out, QString* error,
                    const Progress& progress)
{
    const auto fail = [error](RecordReader::Failure failure) {
        if (error)
            *error = RecordReader::errorText(failure);
        return false;
    };
    if (!out)
        return false;
    if (!reader.isOpen())
        return fail(RecordReader::Failure::ReadFailed);
    ::posix_fadvise(reader.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);

    Summary summary(reader.values(), pairs);
    const int stride = reader.doubles();
    // A torn record or a garbled tail after the last usable time is left
    // out, as every reader leaves it out.
    qint64 total = 0;
    // Only records up to the last usable time are summed.
    reader.lastUsable(nullptr, &total);
    summary.reserveFor(total);

    bool cancelled = false;
    // Records whether progress asked to stop, so failed() can tell a cancel from a read error.
    const auto carryOn = [&](qint64 done) {
        cancelled = progress && !progress(done, total);
        return !cancelled;
    };
    const auto failed = [&] {
        if (cancelled)
            return fail(RecordReader::Failure::Cancelled);
        // Told apart from a refused read: the file may have been cut.
        const qint64 now = reader.recordCount();
        return fail(now < total ? RecordReader::Failure::CutShort : RecordReader::Failure::ReadFailed);
    };
    // Buckets are summed around the first finite value of each position, so
    // they are summed in order until every position has one (mostly after
    // the first bucket), then many at once.
    std::vector<double> bucket(size_t(kBaseRecords * stride));
    qint64 done = 0;
    // Buckets are read one by one until every position has a shift, or until no whole bucket is
    // left.
    for (; done + kBaseRecords <= total && !summary.hasAllShifts(); done += kBaseRecords) {
        if (!carryOn(done) || !reader.readRecords(done, kBaseRecords, bucket.data()))
            return failed();
        summary.appendRecords(bucket.data(), kBaseRecords);
    }
    const qint64 buckets = (total - done) / kBaseRecords;
    if (buckets > 0 && !summary.appendFileBuckets(reader, buckets, carryOn))
        return failed();
    done += buckets * kBaseRecords;
    // The tail, shorter than a bucket, is read into the same buffer and appended record by record.
    if (!carryOn(done) || !reader.readRecords(done, total - done, bucket.data()))
        return failed();
    summary.appendRecords(bucket.data(), total - done);
    // The upper levels are built once at the end, not after each bucket.
    summary.settleUpperLevels();
    if (progress)
        progress(total, total);
    *out = std::move(summary);
    return true;
}

void Summary::putLevel(QByteArray& bytes, const Level& level) const
{
    // Written as size, finished count, stats, starts and ends; takeLevel reads them back in this
    // order.
    put(bytes, level.size());
    put(bytes, level.finished);
    putAll(bytes, level.stats);
    putAll(bytes, level.starts);
    putAll(bytes, level.ends);
}

bool Summary::takeLevel(SummaryBytes& in, qint64 buckets, Level* level) const
{
    qint64 size = -1;
    // The stored size must equal the size expected from the record count, and finished must lie
    // within 0..buckets.
    return in.take(&size) && in.take(&level->finished) && size == buckets && level->finished >= 0
           && level->finished <= buckets && in.takeAll(level->stats, buckets * m_stride)
           && in.takeAll(level->starts, buckets) && in.takeAll(level->ends, buckets);
}

bool Summary::toBytes(QByteArray* head, QByteArray* base) const
{
    // A summary whose level 0 was not loaded cannot be written out.
    if (m_base != 0 || m_levels.empty())
        return false;
    head->clear();
    put(*head, qint32(m_values));
    put(*head, qint32(m_pairs.size()));
    for (const Pair& pair : m_pairs) {
        put(*head, qint32(pair.voltage));
        put(*head, qint32(pair.current));
    }
    put(*head, m_records);
    put(*head, m_lastTime);
    putAll(*head, m_shifts);
    put(*head, qint32(m_levels.size()));
    // The upper levels go into head from the top down, and level 0 goes into base on its own, so a
    // reader may leave the finest level out.
    for (size_t l = m_levels.size() - 1; l >= 1; --l)
        putLevel(*head, m_levels[l]);
    base->clear();
    // 16 bytes for the size and finished count, then eight bytes per double of stats, starts and
    // ends.
    base->reserve(16 + qint64(m_levels[0].stats.size() + 2 * m_levels[0].starts.size()) * 8);
    putLevel(*base, m_levels[0]);
    return true;
}

bool Summary::fromBytes(const QByteArray& head, const QByteArray* base, Summary* out)
{
    SummaryBytes in(head.constData(), head.size());
    qint32 values = 0, pairCount = 0;
    // The counts read are limited before anything is sized from them.
    if (!in.take(&values) || !in.take(&pairCount) || values < 1 || values > kMaxKeptValues || pairCount < 0
        || pairCount > kMaxKeptValues)
        return false;
    QList<Pair> pairs;
    for (int p = 0; p < pairCount; ++p) {
        qint32 voltage = 0, current = 0;
        if (!in.take(&voltage) || !in.take(&current) || voltage < 0 || voltage >= values || current < 0
            || current >= values)
            return false;
        pairs.append({voltage, current});
    }
    Summary summary(values, pairs);
    // The constructor drops out-of-range pairs; a difference in count means the bytes do not fit.
    if (summary.m_pairs.size() != pairs.size())
        return false;
    qint32 levelCount = 0;
    if (!in.take(&summary.m_records) || !in.take(&summary.m_lastTime) || summary.m_records < 0
        || !in.takeAll(summary.m_shifts, values) || !in.take(&levelCount) || levelCount < 1
        || levelCount > kMaxKeptLevels)
        return false;
    // Each level's size follows from the records; nothing read is taken
    // as a size before it was checked against them.
    std::vector<qint64> sizes(1, (summary.m_records + kBaseRecords - 1) / kBaseRecords);
    // Level 0 has ceil(records / kBaseRecords) buckets; each level above has ceil(below /
    // kFanOut), up to one.
    while (sizes.back() > 1)
        sizes.push_back((sizes.back() + kFanOut - 1) / kFanOut);
    if (qint64(sizes.size()) != levelCount)
        return false;
    summary.m_levels.assign(size_t(levelCount), Level());
    // Read top-down, in the order toBytes wrote them.
    for (int l = levelCount - 1; l >= 1; --l) {
        if (!summary.takeLevel(in, sizes[size_t(l)], &summary.m_levels[size_t(l)]))
            return false;
    }
    // Bytes left over mean the head does not match the shape read from it.
    if (!in.atEnd())
        return false;
    if (base) {
        SummaryBytes finest(base->constData(), base->size());
        if (!summary.takeLevel(finest, sizes[0], &summary.m_levels[0]) || !finest.atEnd())
            return false;
    } else if (levelCount > 1) {
        // Without level 0, the summary works from level 1; append and toBytes refuse it, and
        // totals reads raw records where level-1 buckets do not fit.
        summary.m_base = 1;
    } else {
        return false; // a single level is the finest one
    }
    *out = std::move(summary);
    return true;
}
