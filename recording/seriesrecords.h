// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/records.h"
#include "recording/series.h"

#include <QList>

#include <limits>

// How a tab's series map onto the records of its file: by position (power
// recordings: series k holds the k-th recorded channel) or by channel
// number (logger recordings: series c holds channel c).
enum class SeriesIndexing { ByPosition, ByChannel };

// Records of the points every recorded series holds later than after, row
// by row: one record per point of the first series while every recorded
// series still has one. None when a recorded series is missing.
Records recordsOfSeries(const SeriesList& series, int channelCount, const QList<int>& channelOrder,
                        SeriesIndexing indexing, double after = -std::numeric_limits<double>::infinity());

// Inserts every record it is handed into the series; a point already at a
// record's time is replaced. The channel order matters only by channel.
class SeriesSink : public RecordSink
{
public:
    SeriesSink(const SeriesList& series, const QList<int>& channelOrder, SeriesIndexing indexing);
    void addRecord(double time, const double* values, int count) override;

private:
    const SeriesList& m_series;
    QList<int> m_channelOrder;
    SeriesIndexing m_indexing;
};
