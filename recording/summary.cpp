// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/summary.h"

#include "recording/swapfile.h"
#include "recording/swapfileheader.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNoShift = std::numeric_limits<double>::quiet_NaN();
// Large enough that a read costs about what the disk or cache delivers,
// small enough to stay in the last-level cache for the pass over it.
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

// A whole level-0 bucket at once, column by column. Every value is taken to
// be finite, with two accumulators per sum so the additions do not wait on
// each other; sums that come out not finite tell that a value was not, and
// only then is the column gone through again value by value.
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
        const double* column = records + 1 + k;
        for (int r = 0; r < kBaseRecords && std::isnan(m_shifts[size_t(k)]); ++r) {
            if (std::isfinite(column[r * stride]))
                m_shifts[size_t(k)] = column[r * stride];
        }
        const double shift = m_shifts[size_t(k)];
        double* s = stats + k * kStatsPerValue;
        double min0 = kInf, min1 = kInf, max0 = -kInf, max1 = -kInf, sum0 = 0, sum1 = 0, sq0 = 0, sq1 = 0;
        for (int r = 0; r < kBaseRecords; r += 2) {
            const double a = column[r * stride];
            const double b = column[(r + 1) * stride];
            min0 = std::min(min0, a);
            min1 = std::min(min1, b);
            max0 = std::max(max0, a);
            max1 = std::max(max1, b);
            const double da = a - shift;
            const double db = b - shift;
            sum0 += da;
            sum1 += db;
            sq0 += da * da;
            sq1 += db * db;
        }
        s[Sum] = sum0 + sum1;
        s[SumSquares] = sq0 + sq1;
        if (std::isfinite(s[Sum]) && std::isfinite(s[SumSquares])) {
            s[Min] = std::min(min0, min1);
            s[Max] = std::max(max0, max1);
            s[Count] = kBaseRecords;
            continue;
        }
        s[Sum] = s[SumSquares] = 0;
        for (int r = 0; r < kBaseRecords; ++r) {
            const double v = column[r * stride];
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
    if (!file.seek(SwapFile::kBlockSize))
        return fail(SwapFile::errorText(SwapFile::ReadFailed));
    ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);

    Summary summary(header.channelCount, pairs);
    const int stride = header.channelCount + 1;
    const qint64 recordBytes = stride * qint64(sizeof(double));
    // A record torn by a crash is left out, as every reader does.
    const qint64 total = std::max<qint64>(0, (file.size() - SwapFile::kBlockSize) / recordBytes);
    summary.reserveFor(total);

    // Whole buckets per read, so none is split between two reads.
    const qint64 blockRecords = std::max<qint64>(1, kReadBytes / recordBytes / kBaseRecords) * kBaseRecords;
    std::vector<double> buffer(size_t(blockRecords * stride));
    char* bytes = reinterpret_cast<char*>(buffer.data());
    qint64 held = 0; // bytes in the buffer not yet summarised
    for (qint64 done = 0; done < total;) {
        if (progress && !progress(done, total))
            return fail(QCoreApplication::translate("SwapFile", "Cancelled"));
        const qint64 wanted = std::min(blockRecords, total - done) * recordBytes - held;
        const qint64 got = file.read(bytes + held, wanted);
        if (got <= 0)
            return fail(SwapFile::errorText(SwapFile::ReadFailed));
        held += got;
        const qint64 records = held / recordBytes;
        summary.appendRecords(buffer.data(), records, stride);
        done += records;
        held -= records * recordBytes;
        std::memmove(bytes, bytes + records * recordBytes, size_t(held));
    }
    summary.settleUpperLevels();
    if (progress)
        progress(total, total);
    *out = std::move(summary);
    return true;
}
