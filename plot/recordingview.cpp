// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/recordingview.h"

#include "base/units.h"
#include "plot/channelgraph.h"
#include "plot/glwidget.h"
#include "plot/plotaxis.h"
#include "plot/poweraxisrect.h"
#include "plot/powerplot.h"
#include "recording/recording.h"
#include "recording/seriesrecords.h"
#include "recording/swapfile.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Narrow plots still get a useful raw span.
constexpr int kMinimumPixels = 600;
// Up to this many records an envelope is read from the file, column by
// column of the screen, exact; beyond, the summary's buckets draw it.
constexpr double kExactRecords = 2000000;

// Records gathered into the pixel columns of a view: per value position
// one cell per column that has records.
class ColumnSink : public RecordSink
{
public:
    ColumnSink(int values, const QCPRange& view, int pixels)
        : m_cells(values)
        , m_lower(view.lower)
        , m_scale(view.size() > 0 ? pixels / view.size() : 0)
        , m_column(values, std::numeric_limits<double>::quiet_NaN())
    {
    }

    void addRecord(double time, const double* values, int count) override
    {
        // The same mapping the graph draws with, so a cell never straddles two columns.
        const double column = std::floor((time - m_lower) * m_scale);
        for (int k = 0; k < std::min(count, int(m_cells.size())); ++k) {
            const double v = values[k];
            if (!std::isfinite(v))
                continue;
            QVector<EnvelopeCell>& cells = m_cells[k];
            if (cells.isEmpty() || m_column[k] != column) {
                cells.append({time, time, v, v, v, 1});
                m_column[k] = column;
                continue;
            }
            EnvelopeCell& c = cells.last();
            c.end = time;
            c.min = std::min(c.min, v);
            c.max = std::max(c.max, v);
            c.sum += v;
            ++c.count;
        }
    }

    QVector<QVector<EnvelopeCell>> m_cells;

private:
    double m_lower;
    double m_scale;
    QVector<double> m_column;
};
} // namespace

RecordingView::RecordingView(GLWidget* tab)
    : QObject(tab)
    , m_tab(tab)
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &RecordingView::refresh);
    PlotAxis* time = timeAxis();
    connect(tab->recording(), &Recording::summaryChanged, this, [this] {
        emit summaryChanged();
        m_refreshTimer.start();
    });
    connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        m_refreshTimer.start();
        emit viewChanged();
    });
}

RecordingView::~RecordingView() = default;

const Summary& RecordingView::summary() const
{
    return m_tab->recording()->summary();
}

bool RecordingView::summaryReady() const
{
    return m_tab->recording()->summaryReady();
}

int RecordingView::buildPercent() const
{
    return m_tab->recording()->buildPercent();
}

PlotAxis* RecordingView::timeAxis() const
{
    return m_tab->plotter()->timeAxis();
}

double RecordingView::rate() const
{
    const int period = m_tab->swapFile()->header().period;
    return period > 0 ? double(Units::kPeriodUnitsPerSecond) / period : 1.0;
}

qint64 RecordingView::rawLimit() const
{
    return qint64(kRawRecordsPerPixel) * std::max(m_tab->plotter()->axisRect()->width(), kMinimumPixels);
}

void RecordingView::setEnd(double end)
{
    m_end = std::max(0.0, end);
    PlotAxis* time = timeAxis();
    time->setRangeMin(0);
    // An empty or very short recording still gets a usable axis.
    time->setRangeMax(std::max(m_end, 0.001));
    const QCPRange range = time->range();
    time->moveRange(range.lower, range.lower + std::min(range.size(), maxSpan()));
    emit viewChanged();
}

double RecordingView::maxSpan() const
{
    const double extent = timeAxis()->rangeMax() - timeAxis()->rangeMin();
    if (summaryReady())
        return extent;
    return std::min(extent, double(rawLimit()) / rate());
}

void RecordingView::show(double lower, double span)
{
    span = std::min(span, maxSpan());
    timeAxis()->moveRange(lower, lower + span);
}

void RecordingView::pan(double spans)
{
    const QCPRange range = timeAxis()->range();
    show(range.lower + spans * range.size(), range.size());
}

void RecordingView::zoom(double factor, double centre)
{
    const QCPRange range = timeAxis()->range();
    const double span = std::clamp(range.size() * factor, 0.001, maxSpan());
    const double share = range.size() > 0 ? (centre - range.lower) / range.size() : 0.5;
    show(centre - share * span, span);
}

void RecordingView::zoomAtCentre(double factor)
{
    zoom(factor, timeAxis()->range().center());
}

void RecordingView::goTo(double t)
{
    const double span = timeAxis()->range().size();
    show(t - span / 2, span);
}

void RecordingView::toStart()
{
    show(timeAxis()->rangeMin(), timeAxis()->range().size());
}

void RecordingView::toEnd()
{
    const double span = timeAxis()->range().size();
    show(timeAxis()->rangeMax() - span, span);
}

void RecordingView::fitAll()
{
    show(timeAxis()->rangeMin(), maxSpan());
}

bool RecordingView::rawCovers(const QCPRange& view) const
{
    const QCPRange held = m_tab->timeRange();
    const double slack = 1.5 / rate();
    return !m_tab->isEmpty() && held.lower <= std::max(view.lower, 0.0) + slack
           && held.upper >= std::min(view.upper, m_end) - slack;
}

void RecordingView::setLoading(bool loading)
{
    m_loading = loading;
    if (!loading)
        m_refreshTimer.start();
}

void RecordingView::refresh()
{
    if (m_loading || !m_tab->plotter() || m_tab->isRunning() || m_tab->swapFile()->fileName().isEmpty())
        return;
    const QCPRange view = timeAxis()->range();
    if (view.size() * rate() <= double(rawLimit())) {
        if (m_envelope || !rawCovers(view))
            readRaw(view);
    } else if (summaryReady()) {
        fillEnvelope(view);
    } else {
        return;
    }
    m_tab->fitLanes();
    m_tab->plotter()->replot(QCustomPlot::rpQueuedReplot);
}

void RecordingView::readRaw(const QCPRange& view)
{
    QMutexLocker lock(&m_tab->mutex());
    m_tab->reset();
    m_envelope = false;
    for (int k = 0; ChannelGraph* graph = m_tab->channelGraph(k); ++k)
        graph->setCells({});
    // Half a span either side, so a drag reads again only every half span.
    SwapFile* file = m_tab->swapFile();
    SeriesSink sink(m_tab->data(), file->channelOrder(), SeriesIndexing::ByPosition);
    file->readRange(view.center(), view.size() * 2, sink);
}

void RecordingView::fillEnvelope(const QCPRange& view)
{
    QMutexLocker lock(&m_tab->mutex());
    m_envelope = true;
    const int pixels = std::max(m_tab->plotter()->axisRect()->width(), 1);
    const SeriesList& series = m_tab->data();
    // Half a span either side, so a drag shows no empty edge before the next refresh.
    const double from = view.lower - view.size() / 2;
    const double to = view.upper + view.size() / 2;
    QVector<QVector<EnvelopeCell>> cells(series.size());
    if ((to - from) * rate() <= kExactRecords) {
        ColumnSink sink(int(series.size()), view, pixels);
        m_tab->swapFile()->readRange((from + to) / 2, to - from, sink);
        cells = std::move(sink.m_cells);
    } else {
        // Buckets several to a column, so one reaching into the next column
        // widens that column's band by little.
        for (int k = 0; k < series.size() && k < summary().values(); ++k) {
            for (const Summary::EnvelopePoint& p : summary().envelope(k, from, to, 8 * pixels))
                cells[k].append({p.start, p.end, p.min, p.max, p.mean * double(p.count), p.count});
        }
    }
    QVector<QCPGraphData> means;
    for (int k = 0; k < series.size(); ++k) {
        // The series hold each cell's mean, what a line through the view would show.
        means.clear();
        means.reserve(cells[k].size());
        // Keyed from the first record to the last, so they span what the cells do.
        for (const EnvelopeCell& c : std::as_const(cells[k]))
            means.append(QCPGraphData(c.start, c.sum / double(c.count)));
        if (!cells[k].isEmpty() && cells[k].last().end > cells[k].last().start)
            means.append(QCPGraphData(cells[k].last().end, means.last().value));
        series[k]->set(means, true);
        if (ChannelGraph* graph = m_tab->channelGraph(k))
            graph->setCells(std::move(cells[k]));
    }
}
