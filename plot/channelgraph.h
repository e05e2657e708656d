// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qcustomplot.h>

#include <QVector>

// What a span of records took: its first and last record's times, extremes,
// and the sum and count of its values for the mean.
struct EnvelopeCell
{
    double start;
    double end;
    double min;
    double max;
    double sum;
    qint64 count;
};

// One pixel column of a drawn trace; count 0 when no record falls in it.
struct EnvelopeColumn
{
    double min = 0;
    double max = 0;
    double sum = 0;
    qint64 count = 0;

    double mean() const { return count > 0 ? sum / double(count) : 0; }
    void add(double lo, double hi, double total, qint64 n);
};

// A channel's trace. Where its records are denser than the pixel columns,
// every column is drawn as the band its values took (filled, translucent)
// with their mean as a line; where they are sparse, as the usual line
// through the records. Records in memory and cells from a summary go
// through the same column rule, so a trace does not change its level or
// shape where one hands over to the other.
//
// In lanes the graph keeps to its lane's slice of the axis rect.
class ChannelGraph : public QCPGraph
{
public:
    // Records per pixel column above which a trace is drawn as a band.
    static constexpr double kDensePerColumn = 2;
    static constexpr int kBandAlpha = 70;

    ChannelGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Draws from cells instead of the records in data(); an empty list goes
    // back to the records.
    void setCells(QVector<EnvelopeCell> cells);
    bool hasCells() const { return !m_cells.isEmpty(); }
    const QVector<EnvelopeCell>& cells() const { return m_cells; }

    // The columns the graph draws now, one per pixel of the axis rect's
    // width; empty when it draws a line.
    QVector<EnvelopeColumn> columns() const;

    // Columns of width pixels over keys: from records (each in the column
    // its time falls in) or from cells (each in every column it reaches,
    // its mean counted in the column of its middle).
    static QVector<EnvelopeColumn> columnsOfRecords(const QCPGraphDataContainer& data, const QCPRange& keys,
                                                    int width);
    static QVector<EnvelopeColumn> columnsOfCells(const QVector<EnvelopeCell>& cells, const QCPRange& keys,
                                                  int width);

    void setValueAxis(QCPAxis* axis) { mValueAxis = axis; }
    // Lane index of count, top down; a count of 0 is the whole rect.
    void setLane(int index, int count);
    int lane() const { return m_lane; }

    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    QRect clipRect() const override;

private:
    bool dense() const;
    void drawColumns(QCPPainter* painter, const QVector<EnvelopeColumn>& columns) const;

    QVector<EnvelopeCell> m_cells;
    int m_lane = 0;
    int m_laneCount = 0;
};
