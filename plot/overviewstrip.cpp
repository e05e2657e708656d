// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/overviewstrip.h"

#include "base/settings.h"
#include "plot/glwidget.h"
#include "plot/markerlines.h"
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/recordingview.h"
#include "recording/recording.h"
#include "recording/recordreader.h"
#include "recording/swapfile.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kProgressPeriodMs = 200;
constexpr int kMargin = 2;
constexpr int kMarkerTick = 6; // pixels of a marker's tick inside each edge
}

// Each of the three connections repaints the strip: a view move, a finished or changed summary, or
// a change to the recording's markers.
OverviewStrip::OverviewStrip(GLWidget* tab, RecordingView* view, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_view(view)
{
    setObjectName(QStringLiteral("overviewStrip"));
    setMinimumHeight(kHeight);
    setMaximumHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    connect(view, &RecordingView::viewChanged, this, qOverload<>(&QWidget::update));
    connect(view, &RecordingView::summaryChanged, this, qOverload<>(&QWidget::update));
    connect(tab->recording(), &Recording::markersChanged, this, qOverload<>(&QWidget::update));
    // Progress of a background build reaches the strip by polling: the
    // build thread must not touch widgets.
    m_progressTimer.setInterval(kProgressPeriodMs);
    // Each timeout repaints, so the progress text advances, and stops the timer once buildPercent
    // is negative, meaning no build is running.
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        update();
        if (m_view->buildPercent() < 0)
            m_progressTimer.stop();
    });
    // Started at construction even if no build is running; the first timeout then stops it, and
    // paintEvent starts it again when a build shows up.
    m_progressTimer.start();
}

bool OverviewStrip::event(QEvent* event)
{
    // The tooltip text is set when Qt asks for a tooltip, so tr() picks up the current language
    // each time.
    if (event->type() == QEvent::ToolTip)
        setToolTip(tr("The whole recording: click or drag to move the view"));
    return QWidget::event(event);
}

QSize OverviewStrip::sizeHint() const
{
    return QSize(400, kHeight);
}

double OverviewStrip::extent() const
{
    // Maps the strip to 0 up to the later of the recording view's end and the axis's upper bound,
    // so a view past the end still fits. The 0.001 floor keeps every division by the extent
    // finite. For example, end 10 s with the axis at 12 s gives 12.
    return std::max({m_view->end(), m_tab->plotter()->timeAxis()->range().upper, 0.001});
}

void OverviewStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The area is the widget less 2 px on each side, so a 400 px wide strip draws into 396
    // columns.
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int percent = m_view->buildPercent();
    // While a build runs, only the progress text is drawn; envelopes, the view frame and markers
    // wait until buildPercent turns negative.
    if (percent >= 0) {
        if (!m_progressTimer.isActive())
            m_progressTimer.start();
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area, Qt::AlignCenter, tr("Summarising the recording… %1%").arg(percent));
        return;
    }
    if (m_view->summaryReady() && m_view->summary().recordCount() > 0)
        paintEnvelopes(painter, area);
    paintView(painter, area);
    paintMarkers(painter, area);
}

// A tick at the top and bottom edge per marker: the places worth a look.
void OverviewStrip::paintMarkers(QPainter& painter, const QRect& area)
{
    const MarkerList& markers = m_tab->recording()->markers();
    const double end = extent();
    if (markers.isEmpty() || end <= 0)
        return;
    painter.setPen(QPen(MarkerLines::colour(), 2));
    for (const Marker& marker : markers.items()) {
        // Same time-to-pixel mapping as the envelopes: a marker at 5 s with extent 10 s on a 396
        // px area starting at x 2 lands at 2 + 198 = 200.
        const int x = area.left() + int(marker.time / end * area.width());
        painter.drawLine(x, rect().top(), x, area.top() + kMarkerTick);
        painter.drawLine(x, area.bottom() - kMarkerTick, x, rect().bottom());
    }
}

void OverviewStrip::paintEnvelopes(QPainter& painter, const QRect& area)
{
    const Summary& summary = m_view->summary();
    const double end = extent();
    const QList<int>& order = m_tab->swapFile()->channelOrder();
    const bool dark = Settings().darkColor();
    for (int k = 0; k < summary.values(); ++k) {
        const QVector<Summary::EnvelopePoint> points = envelopeOf(k, area.width());
        if (points.isEmpty())
            continue;
        // The lane is scaled to this channel's own extremes over the strip. A channel whose
        // extremes are not finite is left out rather than drawn with a broken scale.
        double low = points.first().min;
        double high = points.first().max;
        for (const Summary::EnvelopePoint& p : points) {
            low = std::min(low, p.min);
            high = std::max(high, p.max);
        }
        if (!std::isfinite(low) || !std::isfinite(high))
            continue;
        // Each channel in a thin lane of its own, so none hides another.
        const int lanes = std::max(summary.values(), 1);
        // Lanes split the area height by integer division, with a 1 px gap below all but the last.
        // With height 44 and 3 values, they run 2–15, 16–30 and 31–46.
        const int top = area.top() + area.height() * k / lanes;
        const int bottom = area.top() + area.height() * (k + 1) / lanes - (k + 1 < lanes ? 1 : 0);
        // A flat channel (high equal to low) gets scale 0 and is drawn as a line at the lane's
        // bottom.
        const double scale = high > low ? (bottom - top) / (high - low) : 0;
        const auto y = [&](double v) { return bottom - int(std::lround((v - low) * scale)); };
        // Each bucket as the band its values took over its time: a short
        // recording's few buckets still cover the strip.
        QColor colour = m_tab->getColor(order.value(k, k), dark);
        colour.setAlpha(200);
        for (const Summary::EnvelopePoint& p : points) {
            const int x0 = area.left() + int(p.start / end * area.width());
            // x1 is kept no smaller than x0, so a bucket narrower than a pixel still fills one
            // column; QRect from two points includes both ends.
            const int x1 = std::max(x0, area.left() + int(p.end / end * area.width()));
            painter.fillRect(QRect(QPoint(x0, y(p.max)), QPoint(x1, y(p.min))), colour);
        }
    }
}

QVector<Summary::EnvelopePoint> OverviewStrip::envelopeOf(int k, int width)
{
    const Summary& summary = m_view->summary();
    // The file is read directly only for recordings of at most kRawRecords records whose summary
    // has fewer base buckets than the strip has pixel columns. Otherwise the summary's envelope is
    // used.
    if (summary.recordCount() <= kRawRecords && summary.recordCount() / Summary::kBaseRecords < width)
        return rawColumns(k, width);
    return summary.envelope(k, 0, extent(), width);
}

namespace {

// Gathers per value position the extremes of each pixel column.
class ColumnSink : public RecordSink
{
public:
    // Holds a reference to the caller's vector, which must outlive the sink; it writes one point
    // list per value position.
    ColumnSink(QVector<QVector<Summary::EnvelopePoint>>& values, double end, int width)
        : m_values(values)
        , m_end(end)
        , m_width(width)
    {
    }

    void addRecord(double time, const double* values, int count) override
    {
        // Clamping puts times before 0 into the first column and times at or past the extent into
        // the last. With end 10 s and width 396, time 2.5 s gives column 99, starting at 2.5 s.
        const int column = std::clamp(int(time / m_end * m_width), 0, m_width - 1);
        const double start = m_end * column / m_width;
        // Only as many value positions as both the record and the cache have are read. Non-finite
        // samples are skipped, so a column made only of them gets no point.
        for (int v = 0; v < std::min(count, int(m_values.size())); ++v) {
            const double value = values[v];
            if (!std::isfinite(value))
                continue;
            QVector<Summary::EnvelopePoint>& columns = m_values[v];
            // A new point opens whenever the column differs from the last one appended, so only
            // consecutive records in one column merge. Reading indexes from 0 upward keeps them
            // consecutive.
            if (columns.isEmpty() || columns.last().start != start)
                columns.append({start, m_end * (column + 1) / m_width, value, value});
            columns.last().min = std::min(columns.last().min, value);
            columns.last().max = std::max(columns.last().max, value);
        }
    }

private:
    QVector<QVector<Summary::EnvelopePoint>>& m_values;
    double m_end;
    int m_width;
};

} // namespace

const QVector<Summary::EnvelopePoint>& OverviewStrip::rawColumns(int k, int width)
{
    const Summary& summary = m_view->summary();
    // The cache is rebuilt only when the record count or the width changes. The initial records of
    // -1 forces a read on first use; the other value positions then reuse that read.
    if (m_columns.records != summary.recordCount() || m_columns.width != width) {
        m_columns = Columns{summary.recordCount(), width, {}};
        m_columns.values.resize(summary.values());
        // A reader of its own, apart from the tab's handle, which a run may
        // be appending through; a file cut meanwhile reads short.
        RecordReader reader;
        // If the file does not open or holds a different number of values, the cache stays empty
        // under the new key. Every lane then returns none, and paintEnvelopes skips it until the
        // count or width changes.
        if (reader.open(m_tab->swapFile()->fileName()) && reader.values() == summary.values()) {
            ColumnSink sink(m_columns.values, extent(), width);
            reader.readIndexes(0, summary.recordCount(), sink);
        }
    }
    // A static empty vector lets the method return a reference for a position the cache does not
    // hold.
    static const QVector<Summary::EnvelopePoint> none;
    return k < m_columns.values.size() ? m_columns.values[k] : none;
}

void OverviewStrip::paintView(QPainter& painter, const QRect& area)
{
    const QCPRange range = m_tab->plotter()->timeAxis()->range();
    const double end = extent();
    // The frame is clamped to the strip, and right is at least left + 3 so a very narrow view
    // stays visible. With area left 2, width 396, extent 100 s and view 25–50 s, it spans 101 to
    // 200.
    const int left = area.left() + int(std::floor(std::max(0.0, range.lower) / end * area.width()));
    const int right = std::max(area.left() + int(std::ceil(std::min(end, range.upper) / end * area.width())), left + 3);
    // What lies outside the view is veiled, and the view framed twice, in
    // the highlight and in the text colour, so it stands out on either theme.
    QColor veil = palette().color(QPalette::Base);
    veil.setAlpha(150);
    painter.fillRect(QRect(QPoint(area.left(), area.top()), QPoint(left - 1, area.bottom())), veil);
    painter.fillRect(QRect(QPoint(right + 1, area.top()), QPoint(area.right(), area.bottom())), veil);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Text), 1));
    painter.drawRect(QRect(QPoint(left - 1, area.top()), QPoint(right + 1, area.bottom())));
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRect(QPoint(left + 1, area.top() + 1), QPoint(right - 1, area.bottom() - 1)));
}

void OverviewStrip::moveViewTo(int x)
{
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Inverse of the painting map: x 200 on an area starting at 2, 396 wide, with extent 100 s
    // gives 50 s. max(…, 1) keeps a zero-width strip from dividing by zero.
    m_view->goTo(double(x - area.left()) / std::max(area.width(), 1) * extent());
    // A queued replot merges the many moves of a drag into one redraw.
    m_tab->plotter()->replot(QCustomPlot::rpQueuedReplot);
}

void OverviewStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        moveViewTo(int(event->position().x()));
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event)
{
    // Moves count only while the left button is held, so a drag keeps moving the view under the
    // pointer.
    if (event->buttons() & Qt::LeftButton)
        moveViewTo(int(event->position().x()));
}
