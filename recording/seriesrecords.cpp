// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/seriesrecords.h"

#include <algorithm>
#include <limits>

namespace {

// Series k when indexing by position; otherwise the series named by the k-th entry of
// channelOrder, which holds channel numbers.
int seriesIndex(int position, const QList<int>& channelOrder, SeriesIndexing indexing)
{
    return indexing == SeriesIndexing::ByPosition ? position : channelOrder.at(position);
}

} // namespace

// Walks at most channelCount series and never more than channelOrder holds. The row count is the
// smallest number of points later than after among the walked series, so series with 5 and 3 such
// points give 3 records.
Records recordsOfSeries(const SeriesList& series, int channelCount, const QList<int>& channelOrder,
                        SeriesIndexing indexing, double after)
{
    Records records(channelCount);
    const int walked = std::min(std::max(channelCount, 0), int(channelOrder.size()));
    QList<QCPGraphDataContainer::const_iterator> recorded;
    // Starting at the largest int lets the first series set the row count; with nothing to walk
    // there are no rows.
    int rows = walked > 0 ? std::numeric_limits<int>::max() : 0;
    for (int k = 0; k < walked; ++k) {
        const int index = seriesIndex(k, channelOrder, indexing);
        if (index >= series.size() || !series.at(index))
            return records;
        const QCPGraphDataContainer& s = *series.at(index);
        // upper_bound on the key finds the first point strictly later than after, so the default
        // of minus infinity takes every point.
        const auto first = std::upper_bound(s.constBegin(), s.constEnd(), QCPGraphData(after, 0),
                                            qcpLessThanSortKey<QCPGraphData>);
        recorded.append(first);
        rows = std::min(rows, int(s.constEnd() - first));
    }
    records.reserve(rows);
    // A record always has channelCount values, so the file stays readable
    // even when the mask names fewer channels; missing values stay zero.
    QList<double> values(walked);
    for (int row = 0; row < rows; ++row) {
        for (int k = 0; k < walked; ++k)
            values[k] = (recorded.at(k) + row)->value;
        // Each record takes its time from the first walked series; the other series are read at
        // the same row, not at a matching time.
        records.addRecord((recorded.first() + row)->key, values.constData(), walked);
    }
    return records;
}

SeriesSink::SeriesSink(const SeriesList& series, const QList<int>& channelOrder, SeriesIndexing indexing)
    : m_series(series)
    , m_channelOrder(channelOrder)
    , m_indexing(indexing)
{
}

void SeriesSink::addRecord(double time, const double* values, int count)
{
    // By channel, only values with an entry in the channel order are placed. By position, every
    // value is tried and the bounds check below skips any that has no series.
    const int walked = m_indexing == SeriesIndexing::ByPosition ? count : std::min(count, int(m_channelOrder.size()));
    for (int k = 0; k < walked; ++k) {
        const int index = seriesIndex(k, m_channelOrder, m_indexing);
        // A value whose series is absent is skipped rather than failing the whole record.
        if (index >= 0 && index < m_series.size() && m_series.at(index))
            insertPoint(*m_series.at(index), time, values[k]);
    }
}
