// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/progress.h"
#include "recording/records.h"

#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

class RecordReader;
class SummaryBytes;

// A multi-level summary of a recording: for every bucket of records and
// every value position, the minimum, maximum, sum and sum of squares, plus
// the sum of products of chosen value pairs (a voltage with its current, for
// energy). Level 0 buckets hold kBaseRecords records, each level above
// kFanOut buckets of the one below. It is what lets the plot draw hours as
// envelopes and the statistics add up hours without reading every record.
//
// Values that are not finite (a file from elsewhere may hold them) are left
// out of everything: extremes, sums and counts; a product counts only when
// both of its values are finite. A record whose time is not usable
// (RecordReader::isUsableTime), or lower than one before it, takes the last
// usable time before it.
//
// Not thread-safe: one thread appends and reads; a summary built in the
// background is handed over whole.
class Summary
{
public:
    static constexpr int kBaseRecords = 1024;
    static constexpr int kFanOut = 8;

    // min is +inf and max -inf while count is 0. sum and sumSquares are of
    // each value less the shift of its position (Totals::shifts): around a
    // value the signal takes, the sums stay small and its variance exact
    // even for a day of a steady voltage.
    struct Bucket
    {
        double min;
        double max;
        double sum;
        double sumSquares;
        qint64 count = 0; // finite values
    };
    // A value pair whose per-record product is summed.
    struct Pair
    {
        int voltage; // value positions in the record
        int current;
    };
    // One point of a drawn envelope: a bucket's time span, extremes, and
    // the mean and count of its finite values.
    struct EnvelopePoint
    {
        double start;
        double end;
        double min;
        double max;
        double mean = 0;
        qint64 count = 0;
    };

    Summary()
        : Summary(0, {})
    {
    }
    // Pairs naming a position outside the record are left out.
    Summary(int values, const QList<Pair>& pairs);

    // Records in time order, as they reach the file. Records of another
    // width than values() are refused. The levels above the first are
    // brought up to date once per call, so a run appends in batches.
    void append(const Records& records);
    void append(double time, const double* values);

    int values() const { return m_values; }
    const QList<Pair>& pairs() const { return m_pairs; }
    qint64 recordCount() const { return m_records; }
    double firstTime() const;
    double lastTime() const;
    int levelCount() const;
    // Bytes the summary holds.
    qint64 memoryBytes() const;

    // The extremes of value position k over [from, to], at the coarsest level
    // that still gives at least minPoints buckets in that span (level 0 when
    // none does): what a plot draws where raw records would not fit. Buckets
    // without a finite value at k are left out.
    QVector<EnvelopePoint> envelope(int k, double from, double to, int minPoints) const;

    // Sums over whole records first..last-1 (record indices), using the
    // largest buckets that fit and calling raw(first, last) for the rest;
    // raw must add those records itself. What statistics build on.
    struct Totals
    {
        qint64 count = 0;
        std::vector<Bucket> channels;      // one per value position
        std::vector<double> shifts;        // one per value position; NaN until a finite value came
        std::vector<double> products;      // one per pair
        std::vector<qint64> productCounts; // products of two finite values
    };
    using RawRange = std::function<bool(qint64 first, qint64 last, Totals& totals)>;
    // False when first..last is not inside the summary or raw fails.
    bool totals(qint64 first, qint64 last, const RawRange& raw, Totals* out) const;
    // Adds one record to totals as the buckets count it: what raw calls per
    // record.
    void addTo(Totals* totals, const double* values) const;

    // Told records read so far and in all, on the calling thread; false
    // cancels.
    using Progress = ::Progress;
    // Builds the summary of an open recording by one pass over it, blocks
    // read and summed on as many threads as the processor runs, up to its
    // last usable record (a torn record or a garbled tail is left out).
    // False with error set when the file cannot be read or the build was
    // cancelled; out is then untouched.
    static bool build(const RecordReader& reader, const QList<Pair>& pairs, Summary* out, QString* error,
                      const Progress& progress = {});
    // The same for the recording at path.
    static bool build(const QString& path, const QList<Pair>& pairs, Summary* out, QString* error,
                      const Progress& progress = {});

    // The summary as bytes, as a kept summary holds it: head, every level
    // but the finest, coarsest first; base, the finest level, most of the
    // bytes. Only a summary with its finest level is written.
    bool toBytes(QByteArray* head, QByteArray* base) const;
    // Back from bytes. Without base (null) the finest level is left out,
    // so a month's summary is read at once: envelopes come from the
    // coarser levels and totals read the records they lack from the file.
    // Every count is checked against the others before it is trusted;
    // false leaves out untouched.
    static bool fromBytes(const QByteArray& head, const QByteArray* base, Summary* out);
    // False when the finest level was left out; such a summary takes no
    // appends.
    bool hasFinestLevel() const { return m_base == 0; }

private:
    // One level's buckets: per bucket five doubles per value position (min,
    // max, sum and sum of squares of value less shift, count), then two per
    // pair (sum of products, their count), plus the times of its first and
    // last record.
    struct Level
    {
        std::vector<double> stats;
        std::vector<double> starts;
        std::vector<double> ends;
        qint64 finished = 0; // buckets that no later record changes
        qint64 size() const { return qint64(starts.size()); }
    };

    qint64 recordsPerBucket(int level) const;
    void reserveFor(qint64 records);
    // Adds count level-0 buckets at the end, to be summed by sumBucket and
    // then given their times by closeBuckets.
    void openBuckets(qint64 count);
    void closeBuckets(qint64 count);
    void beginBucket(double time);
    void appendRecord(double time, const double* values);
    void appendBucket(const double* records);
    void appendRecords(const double* records, qint64 count);
    // The sums of one whole level-0 bucket, and the times of its first
    // record and last finite one (NaN when there is none). Safe on several
    // threads at once for different buckets.
    void sumBucket(const double* records, double* stats, double* start, double* end) const;
    // The first finite value of each position still without a shift becomes
    // its shift: what every later bucket is summed around.
    void takeShifts(const double* records, qint64 count);
    bool hasAllShifts() const;
    // Sums the file's next buckets, all whole, on as many threads as the
    // processor runs: each reads a block of buckets on its own and sums it in
    // place, so none waits for another. carryOn is told the records summed so
    // far, on the calling thread; false stops. False when a read failed or
    // carryOn stopped; the summary is then as it was.
    bool appendFileBuckets(const RecordReader& reader, qint64 buckets,
                           const std::function<bool(qint64 records)>& carryOn);
    void settleUpperLevels();
    void putLevel(QByteArray& bytes, const Level& level) const;
    bool takeLevel(SummaryBytes& in, qint64 buckets, Level* level) const;
    void clearStats(double* stats) const;
    void mergeStats(double* into, const double* from) const;
    void addStats(Totals* totals, const double* stats) const;

    // A BucketSums::Function: sums a whole level-0 bucket as if all its
    // values were finite, with the products of the first m_lanePairs pairs;
    // null for records too wide.
    using LaneSum = void (*)(const double* records, const double* shifts, const Pair* pairs, double* stats);

    int m_values = 0;
    int m_base = 0;         // the finest level held; the ones below are empty
    QList<Pair> m_pairs;
    LaneSum m_laneSum = nullptr;
    int m_lanePairs = 0;
    qint64 m_records = 0;
    int m_stride = 0;       // doubles per bucket in Level::stats
    double m_lastTime = 0;  // last finite record time
    std::vector<Level> m_levels;
    std::vector<double> m_shifts; // first finite value of each position
};
