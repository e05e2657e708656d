// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/records.h"

#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

// A multi-level summary of a recording: for every bucket of records and
// every value position, the minimum, maximum, sum and sum of squares, plus
// the sum of products of chosen value pairs (a voltage with its current, for
// energy). Level 0 buckets hold kBaseRecords records, each level above
// kFanOut buckets of the one below. It is what lets the plot draw hours as
// envelopes and the statistics add up hours without reading every record.
//
// Not thread-safe: one thread appends and reads; a summary built in the
// background is handed over whole.
class Summary
{
public:
    static constexpr int kBaseRecords = 1024;
    static constexpr int kFanOut = 8;

    struct Bucket
    {
        double min;
        double max;
        double sum;
        double sumSquares;
    };
    // A value pair whose per-record product is summed.
    struct Pair
    {
        int voltage; // value positions in the record
        int current;
    };
    // One point of a drawn envelope: a bucket's time span and extremes.
    struct EnvelopePoint
    {
        double start;
        double end;
        double min;
        double max;
    };

    Summary() = default;
    Summary(int values, const QList<Pair>& pairs);

    // Records in time order, as they reach the file.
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
    // none does): what a plot draws where raw records would not fit.
    QVector<EnvelopePoint> envelope(int k, double from, double to, int minPoints) const;

    // Sums over whole records first..last-1 (record indices), using the
    // largest buckets that fit and calling raw(first, last) for the rest;
    // raw must add those records itself. What statistics build on.
    struct Totals
    {
        qint64 count = 0;
        std::vector<Bucket> channels;  // one per value position
        std::vector<double> products;  // one per pair
    };
    using RawRange = std::function<bool(qint64 first, qint64 last, Totals& totals)>;
    bool totals(qint64 first, qint64 last, const RawRange& raw, Totals* out) const;

    // Told records read so far and in all; false cancels.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Builds the summary of the recording file at path by one sequential
    // read; false with error set when it cannot be read or was cancelled.
    static bool build(const QString& path, const QList<Pair>& pairs, Summary* out, QString* error,
                      const Progress& progress = {});

private:
    // Implementation's own (levels of buckets, bucket start times, …).
    int m_values = 0;
    QList<Pair> m_pairs;
    qint64 m_records = 0;
};
