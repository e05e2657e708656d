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

} // namespace

// Records gathered into columns of the time axis: per value position one
// cell per column that has records. Columns are counted from origin, scale
// to a second; a sink handed records over several reads (a live view) goes
// on where it stopped and takes no record twice.
class CellSink : public RecordSink
{
public:
    CellSink(int values, double origin, double scale)
        : m_cells(values)
        , m_origin(origin)
        , m_scale(scale)
        , m_column(values, std::numeric_limits<double>::quiet_NaN())
    {
    }
    // The pixel columns of a view.
    CellSink(int values, const QCPRange& view, int pixels)
        : CellSink(values, view.lower, view.size() > 0 ? pixels / view.size() : 0)
    {
    }

    void addRecord(double time, const double* values, int count) override
    {
        if (time <= m_last)
            return;
        m_last = time;
        // The same mapping the graph draws with, so a cell never straddles two columns.
        const double column = std::floor((time - m_origin) * m_scale);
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

    // Cells made elsewhere (a summary's buckets) up to time until; records
    // then go on after it, in cells of their own.
    void appendCells(int k, const QVector<EnvelopeCell>& cells, double until)
    {
        m_cells[k] += cells;
        m_column[k] = std::numeric_limits<double>::quiet_NaN();
        m_last = std::max(m_last, until);
    }

    // Drops the cells that end before t.
    void dropBefore(double t)
    {
        for (QVector<EnvelopeCell>& cells : m_cells) {
            const auto keep = std::find_if(cells.cbegin(), cells.cend(),
                                           [t](const EnvelopeCell& c) { return c.end >= t; });
            cells.erase(cells.cbegin(), keep);
        }
    }

    double last() const { return m_last; }

    QVector<QVector<EnvelopeCell>> m_cells;

private:
    double m_origin;
    double m_scale;
    QVector<double> m_column;
    double m_last = -std::numeric_limits<double>::infinity();
};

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
        if (!m_following && isRunning())
            userMoved();
        m_refreshTimer.start();
        emit viewChanged();
    });
}

RecordingView::~RecordingView() = default;

bool RecordingView::isRunning() const
{
    return m_tab->recording()->isRunning();
}

int RecordingView::plotPixels() const
{
    return std::max(m_tab->plotter()->axisRect()->width(), 1);
}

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
    return qint64(kRawRecordsPerPixel) * std::max(plotPixels(), kMinimumPixels);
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
    // A live view zooms about its newest sample and stays live.
    if (isRunning() && m_live)
        centre = range.upper;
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
    if (isRunning()) {
        m_followAll = false;
        setLive(true);
        followRun();
        return;
    }
    const double span = timeAxis()->range().size();
    show(timeAxis()->rangeMax() - span, span);
}

void RecordingView::fitAll()
{
    show(timeAxis()->rangeMin(), maxSpan());
    if (isRunning()) {
        setLive(true);
        m_followAll = true;
        followRun();
    }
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
    // A live view is brought up to date by followRun, at every replot.
    if (m_loading || !m_tab->plotter() || (isRunning() && m_live) || m_tab->swapFile()->fileName().isEmpty())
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
    SeriesSink sink(m_tab->data(), m_tab->swapFile()->channelOrder(), SeriesIndexing::ByPosition);
    m_tab->recording()->read(view.lower - view.size() / 2, view.upper + view.size() / 2, sink);
}

void RecordingView::fillEnvelope(const QCPRange& view)
{
    QMutexLocker lock(&m_tab->mutex());
    m_envelope = true;
    const int pixels = plotPixels();
    const SeriesList& series = m_tab->data();
    // Half a span either side, so a drag shows no empty edge before the next refresh.
    const double from = view.lower - view.size() / 2;
    const double to = view.upper + view.size() / 2;
    QVector<QVector<EnvelopeCell>> cells(series.size());
    if ((to - from) * rate() <= kExactRecords) {
        CellSink sink(int(series.size()), view, pixels);
        m_tab->recording()->read(from, to, sink);
        cells = std::move(sink.m_cells);
    } else {
        // Buckets several to a column, so one reaching into the next column
        // widens that column's band by little.
        for (int k = 0; k < series.size() && k < summary().values(); ++k) {
            for (const Summary::EnvelopePoint& p : summary().envelope(k, from, to, 8 * pixels))
                cells[k].append({p.start, p.end, p.min, p.max, p.mean * double(p.count), p.count});
        }
    }
    publishCells(cells);
}

// The series hold each cell's mean, what a line through the view would
// show; the graphs draw the cells' bands. Called with the tab's mutex held.
void RecordingView::publishCells(const QVector<QVector<EnvelopeCell>>& cells)
{
    const SeriesList& series = m_tab->data();
    QVector<QCPGraphData> means;
    for (int k = 0; k < series.size() && k < cells.size(); ++k) {
        means.clear();
        means.reserve(cells[k].size() + 1);
        // Keyed from the first record to the last, so they span what the cells do.
        for (const EnvelopeCell& c : cells[k])
            means.append(QCPGraphData(c.start, c.sum / double(c.count)));
        if (!cells[k].isEmpty() && cells[k].last().end > cells[k].last().start)
            means.append(QCPGraphData(cells[k].last().end, means.last().value));
        series[k]->set(means, true);
        if (ChannelGraph* graph = m_tab->channelGraph(k))
            graph->setCells(cells[k]);
    }
}

void RecordingView::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    emit liveChanged(live);
}

// The user moved a running view: it stays live only while it still ends at
// the newest sample; it then follows with the span the user chose.
void RecordingView::userMoved()
{
    const double newest = m_tab->recording()->newestTime();
    const QCPRange view = timeAxis()->range();
    const double slack = view.size() / 100 + 2 / rate();
    setLive(view.upper >= newest - slack);
    // A move that still shows the whole run (a wheel turn out) keeps showing it.
    m_followAll = m_followAll && m_live && view.lower <= timeAxis()->rangeMin() + slack;
    if (!m_live) {
        // What the series hold now stays until the refresh reads the new view.
        m_liveRaw = false;
        m_liveCells.reset();
    }
}

void RecordingView::startRun()
{
    m_followAll = false;
    // Nothing to read yet: the series take the first samples as they come.
    m_liveRaw = true;
    m_liveCells.reset();
    m_envelope = false;
    m_end = 0;
    setLive(true);
    PlotAxis* time = timeAxis();
    m_following = true;
    time->setRangeMin(0);
    time->setRangeMax(PlotAxis::kDefaultRangeMax);
    time->setRange(0, kDefaultSpan);
    m_following = false;
}

void RecordingView::followRun()
{
    if (!isRunning() || !m_tab->plotter())
        return;
    const double newest = m_tab->recording()->newestTime();
    PlotAxis* time = timeAxis();
    m_end = newest;
    time->setRangeMax(std::max(newest, 0.001));
    if (!m_live) {
        emit viewChanged();
        return;
    }
    const double span = m_followAll ? std::max(newest, 0.001) : time->range().size();
    // The first span fills from the left; then the newest sample is the right end.
    const double lower = std::max(0.0, newest - span);
    m_following = true;
    time->QCPAxis::setRange(lower, lower + span);
    m_following = false;
    showLive(time->range(), newest);
    m_tab->fitLanes();
    emit viewChanged();
}

void RecordingView::showLive(const QCPRange& view, double newest)
{
    if (view.size() * rate() <= double(kLiveRawRecordsPerPixel) * plotPixels()) {
        if (!m_liveRaw)
            startLiveRaw(view, newest);
        // Samples before the view leave memory.
        QMutexLocker lock(&m_tab->mutex());
        for (const Series& s : m_tab->data())
            s->removeBefore(view.lower - 1 / rate());
        return;
    }
    m_liveRaw = false;
    updateLiveCells(view, newest);
}

// The series take the view's records from the recording, then every sample
// as it is placed.
void RecordingView::startLiveRaw(const QCPRange& view, double newest)
{
    QMutexLocker lock(&m_tab->mutex());
    m_tab->reset();
    m_envelope = false;
    m_liveCells.reset();
    for (int k = 0; ChannelGraph* graph = m_tab->channelGraph(k); ++k)
        graph->setCells({});
    SeriesSink sink(m_tab->data(), m_tab->swapFile()->channelOrder(), SeriesIndexing::ByPosition);
    m_tab->recording()->read(view.lower, newest, sink);
    m_liveRaw = true;
}

// Cells on a grid fixed in time, each a power of two of sample periods wide
// and at most a pixel: the settled ones stay as they are from frame to
// frame, so each frame reads only the records that arrived since the last.
// The grid changes only when the span doubles or halves; then the cells are
// made again, from the summary where its buckets are no wider than a cell.
void RecordingView::updateLiveCells(const QCPRange& view, double newest)
{
    const double period = 1 / rate();
    double width = period;
    while (view.size() / width > plotPixels())
        width *= 2;
    const Recording* recording = m_tab->recording();
    const int values = int(m_tab->data().size());
    if (!m_liveCells || width != m_cellWidth) {
        m_liveCells = std::make_unique<CellSink>(values, 0.0, 1 / width);
        m_cellWidth = width;
        const Summary& s = summary();
        const double bucket = Summary::kBaseRecords * period;
        if (summaryReady() && bucket <= width && s.recordCount() > 0 && s.lastTime() > view.lower) {
            const int buckets = int(std::ceil((s.lastTime() - view.lower) / width));
            for (int k = 0; k < values && k < s.values(); ++k) {
                QVector<EnvelopeCell> cells;
                for (const Summary::EnvelopePoint& p : s.envelope(k, view.lower, s.lastTime(), buckets))
                    cells.append({p.start, p.end, p.min, p.max, p.mean * double(p.count), p.count});
                m_liveCells->appendCells(k, cells, s.lastTime());
            }
        }
    }
    recording->read(std::max(view.lower, m_liveCells->last()), newest, *m_liveCells);
    m_liveCells->dropBefore(view.lower - width);
    QMutexLocker lock(&m_tab->mutex());
    m_envelope = true;
    publishCells(m_liveCells->m_cells);
}

void RecordingView::finishRun()
{
    const bool live = m_live;
    const bool all = m_followAll;
    const double span = timeAxis()->range().size();
    m_liveRaw = false;
    m_liveCells.reset();
    m_followAll = false;
    setLive(true);
    setEnd(m_tab->recording()->newestTime());
    if (all)
        fitAll();
    else if (live)
        show(m_end - span, span);
    refresh();
}
