// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/channelgraph.h"

#include "plot/lanes.h"

#include <algorithm>
#include <cmath>

// The first contribution to an empty column sets min and max outright, since the zero defaults
// would otherwise drag them toward 0; later ones only widen them. Sum and count accumulate for
// mean(). Records 3 and 5 give min 3, max 5, sum 8, count 2, mean 4.
void EnvelopeColumn::add(double lo, double hi, double total, qint64 n)
{
    if (count == 0) {
        min = lo;
        max = hi;
    } else {
        min = std::min(min, lo);
        max = std::max(max, hi);
    }
    sum += total;
    count += n;
}

namespace {

// The column a time falls in, the way the axis maps it to a pixel.
struct ColumnMap
{
    double lower;
    double scale;
    int width;

    // Scale is pixels per key unit. Keys 0..10 over 500 columns give 50, so t = 2.03 maps to
    // floor(101.5) = 101. An empty range gives scale 0, which callers never reach because they
    // return first.
    ColumnMap(const QCPRange& keys, int width)
        : lower(keys.lower)
        , scale(keys.size() > 0 ? width / keys.size() : 0)
        , width(width)
    {
    }
    // floor rather than truncation, so a time just left of lower maps to -1 and callers drop it
    // instead of folding it into column 0.
    double at(double t) const { return std::floor((t - lower) * scale); }
};

// A column that only a cell's extremes reached, not its mean, still has a
// band: its count stays 0 until a mean lands, so it is marked apart.
struct Reach
{
    double min;
    double max;
    // min and max mean nothing until reached is set by the first cell that spans the column.
    bool reached = false;
};

} // namespace

ChannelGraph::ChannelGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
}

// An empty list makes hasCells() false, and dense(), columns() and getValueRange() go back to the
// records.
void ChannelGraph::setCells(QVector<EnvelopeCell> cells)
{
    m_cells = std::move(cells);
}

// Read by clipRect(), which passes both to Lanes::laneRect when count is above 0.
void ChannelGraph::setLane(int index, int count)
{
    m_lane = index;
    m_laneCount = count;
}

QVector<EnvelopeColumn> ChannelGraph::columnsOfRecords(const QCPGraphDataContainer& data, const QCPRange& keys,
                                                       int width)
{
    // A negative width yields no columns; a zero or reversed key range yields width empty columns.
    QVector<EnvelopeColumn> columns(std::max(width, 0));
    if (width <= 0 || !(keys.size() > 0))
        return columns;
    const ColumnMap map(keys, width);
    // A record exactly at keys.upper maps to column width and is dropped by the test below.
    for (auto it = data.findBegin(keys.lower, false), end = data.findEnd(keys.upper, false); it != end; ++it) {
        const double x = map.at(it->key);
        // A NaN value would poison min, max and sum, so it is skipped.
        if (x < 0 || x >= width || !std::isfinite(it->value))
            continue;
        columns[int(x)].add(it->value, it->value, it->value, 1);
    }
    return columns;
}

QVector<EnvelopeColumn> ChannelGraph::columnsOfCells(const QVector<EnvelopeCell>& cells, const QCPRange& keys,
                                                     int width)
{
    QVector<EnvelopeColumn> columns(std::max(width, 0));
    if (width <= 0 || !(keys.size() > 0))
        return columns;
    const ColumnMap map(keys, width);
    QVector<Reach> reach(width);
    // Binary search on end, so cells must be ordered by time. It finds the first cell ending at or
    // after the view's left edge.
    const auto first = std::lower_bound(cells.cbegin(), cells.cend(), keys.lower,
                                        [](const EnvelopeCell& c, double t) { return c.end < t; });
    for (auto it = first; it != cells.cend() && it->start <= keys.upper; ++it) {
        if (it->count <= 0 || !std::isfinite(it->min) || !std::isfinite(it->max))
            continue;
        const double start = map.at(it->start);
        const double end = map.at(it->end);
        if (start >= width || end < 0)
            continue; // beyond an edge of the view
        // Clamped to the view, so a cell running past an edge widens only the columns that are
        // shown.
        const int from = int(std::max(start, 0.0));
        const int to = int(std::min(end, double(width - 1)));
        for (int x = from; x <= to; ++x) {
            Reach& r = reach[x];
            r.min = r.reached ? std::min(r.min, it->min) : it->min;
            r.max = r.reached ? std::max(r.max, it->max) : it->max;
            r.reached = true;
        }
        // The mean lands in one column only, clamped into the visible span. A cell spanning
        // columns -4..2 has its middle at -1 and counts in column 0.
        const double middle = map.at((it->start + it->end) / 2);
        const int x = int(std::clamp(middle, double(from), double(to)));
        columns[x].sum += it->sum;
        columns[x].count += it->count;
    }
    for (int x = 0; x < width; ++x) {
        if (!reach[x].reached)
            continue;
        columns[x].min = reach[x].min;
        columns[x].max = reach[x].max;
        // A column between two cells' middles still draws its band; its
        // mean is where the band is.
        if (columns[x].count == 0) {
            columns[x].sum = (reach[x].min + reach[x].max) / 2;
            // Count 1 also lets drawColumns join this column into the mean line.
            columns[x].count = 1;
        }
    }
    return columns;
}

// Cells are always drawn as columns. Records are drawn that way only above kDensePerColumn per
// column: in 500 columns, more than 1000 records in view. max(width, 1) keeps a zero-width rect at
// that threshold.
bool ChannelGraph::dense() const
{
    if (hasCells())
        return true;
    const QCPRange keys = mKeyAxis->range();
    const int width = mKeyAxis->axisRect()->width();
    const auto begin = mDataContainer->findBegin(keys.lower, false);
    const auto end = mDataContainer->findEnd(keys.upper, false);
    return double(end - begin) > kDensePerColumn * std::max(width, 1);
}

QVector<EnvelopeColumn> ChannelGraph::columns() const
{
    if (!mKeyAxis || !mValueAxis || !dense())
        return {};
    const QCPRange keys = mKeyAxis->range();
    const int width = mKeyAxis->axisRect()->width();
    return hasCells() ? columnsOfCells(m_cells, keys, width) : columnsOfRecords(*mDataContainer, keys, width);
}

void ChannelGraph::draw(QCPPainter* painter)
{
    if (!mKeyAxis || !mValueAxis)
        return;
    if (!dense()) {
        QCPGraph::draw(painter);
        return;
    }
    drawColumns(painter, columns());
}

void ChannelGraph::drawColumns(QCPPainter* painter, const QVector<EnvelopeColumn>& columns) const
{
    const int left = mKeyAxis->axisRect()->left();
    const auto y = [this](double v) { return mValueAxis->coordToPixel(v); };
    QColor fill = mPen.color();
    fill.setAlpha(kBandAlpha);
    applyDefaultAntialiasingHint(painter);
    const int width = int(columns.size());
    // The band as one rect per column: its edges run along pixel columns,
    // where rects fill fastest and smoothing has nothing to smooth.
    QVector<QRectF> band;
    band.reserve(width);
    for (int x = 0; x < width; ++x) {
        const EnvelopeColumn& c = columns[x];
        // A column with min equal to max, such as one holding a single record, gets no rect and
        // shows only through its mean.
        if (c.count > 0 && c.max > c.min)
            band.append(QRectF(QPointF(left + x, y(c.max)), QPointF(left + x + 1, y(c.min))).normalized());
    }
    painter->setAntialiasing(false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRects(band);
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    // The means of each run of columns with records as one line.
    QPolygonF means;
    // The loop runs one step past the last column so that the final run is drawn; x == width acts
    // as a gap.
    for (int x = 0; x <= width; ++x) {
        if (x < width && columns[x].count > 0) {
            means << QPointF(left + x + 0.5, y(columns[x].mean()));
            continue;
        }
        // An isolated column is drawn as a mark one pixel wide at its mean.
        if (means.size() == 1)
            painter->drawLine(QPointF(means[0].x() - 0.5, means[0].y()), QPointF(means[0].x() + 0.5, means[0].y()));
        else if (means.size() > 1)
            painter->drawPolyline(means);
        means.clear();
    }
}

QRect ChannelGraph::clipRect() const
{
    const QRect whole = QCPGraph::clipRect();
    // In lanes the graph paints only inside its own lane's slice of the rect.
    return m_laneCount > 0 ? Lanes::laneRect(whole, m_lane, m_laneCount) : whole;
}

QCPRange ChannelGraph::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain, const QCPRange& inKeyRange) const
{
    if (!hasCells())
        return QCPGraph::getValueRange(foundRange, inSignDomain, inKeyRange);
    foundRange = false;
    QCPRange range;
    // The default range stands for any key, so every non-empty cell counts. Otherwise only cells
    // that overlap inKeyRange count, and the result is the union of their extremes.
    const bool anyKey = inKeyRange == QCPRange();
    for (const EnvelopeCell& c : m_cells) {
        if (c.count <= 0 || (!anyKey && (c.end < inKeyRange.lower || c.start > inKeyRange.upper)))
            continue;
        if (foundRange) {
            range.expand(QCPRange(c.min, c.max));
        } else {
            range = QCPRange(c.min, c.max);
            foundRange = true;
        }
    }
    return range;
}
