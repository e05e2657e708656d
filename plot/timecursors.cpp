// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/timecursors.h"

#include "plot/plotaxis.h"
#include "plot/powerplot.h"

#include <cmath>

namespace {
// Indexed by cursor; each name gives the label text and the item object names "cursorA" and
// "cursorB".
const QString kNames[TimeCursors::kCount] = {QStringLiteral("A"), QStringLiteral("B")};
}

TimeCursors::TimeCursors(PowerPlot* plot)
    : QObject(plot)
    , m_plot(plot)
{
    // The items are created hidden with the plot as their parent; the QPointer members become null
    // if the plot deletes them.
    for (int i = 0; i < kCount; ++i) {
        auto* line = new QCPItemStraightLine(plot);
        line->setObjectName(QStringLiteral("cursor") + kNames[i]);
        line->setPen(QPen(Qt::gray, 1, Qt::DashLine));
        line->setSelectable(false);
        line->setVisible(false);
        auto* label = new QCPItemText(plot);
        label->setText(kNames[i]);
        label->setSelectable(false);
        label->setVisible(false);
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
        label->setPadding(QMargins(3, 1, 3, 1));
        m_lines[i] = line;
        m_labels[i] = label;
    }
    // Gives both lines and both labels one colour, so a label's text matches its line.
    setColour(Qt::gray);
}

void TimeCursors::setShown(bool shown)
{
    // Positions are reset only when hidden cursors are shown: a view of 0 to 30 puts A at 10 and B
    // at 20. Showing them again while shown keeps where they are.
    if (shown && !m_shown) {
        const QCPRange view = m_plot->timeAxis()->range();
        m_times[0] = view.lower + view.size() / 3;
        m_times[1] = view.lower + view.size() * 2 / 3;
    }
    m_shown = shown;
    for (int i = 0; i < kCount; ++i) {
        m_lines[i]->setVisible(shown);
        m_labels[i]->setVisible(shown);
        place(i);
    }
    m_plot->replot(QCustomPlot::rpQueuedReplot);
    // moved is emitted on hiding too, so listeners go back to the whole recording.
    emit shownChanged(shown);
    emit moved();
}

void TimeCursors::startSelection(double t)
{
    // setShown runs first so the items are visible; both cursors then move to t and moved is
    // emitted three times.
    setShown(true);
    setPosition(0, t);
    setPosition(1, t);
}

void TimeCursors::setPosition(int cursor, double t)
{
    // Out-of-range indexes and NaN or infinite times are ignored.
    if (cursor < 0 || cursor >= kCount || !std::isfinite(t))
        return;
    const PlotAxis* time = m_plot->timeAxis();
    // Clamped to the axis limits, not to the visible range, so a cursor may sit outside the view.
    m_times[cursor] = std::clamp(t, time->rangeMin(), time->rangeMax());
    place(cursor);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
    emit moved();
}

int TimeCursors::cursorAt(double x) const
{
    if (!m_shown)
        return -1;
    for (int i = 0; i < kCount; ++i) {
        // Compared in pixels, so the grab distance is the same at any zoom; when both lines are
        // within reach, A is taken.
        if (std::abs(m_plot->timeAxis()->coordToPixel(m_times[i]) - x) <= kGrabPixels)
            return i;
    }
    return -1;
}

void TimeCursors::setColour(const QColor& colour)
{
    for (int i = 0; i < kCount; ++i) {
        m_lines[i]->setPen(QPen(colour, 1, Qt::DashLine));
        m_labels[i]->setColor(colour);
    }
}

void TimeCursors::place(int cursor)
{
    QCPItemStraightLine* line = m_lines[cursor];
    QCPAxis* time = m_plot->timeAxis();
    // The hidden left axis spans 0..1 for the cursor line of the read-out.
    for (QCPItemPosition* end : {line->point1, line->point2})
        end->setAxes(time, m_plot->yAxis);
    line->point1->setCoords(m_times[cursor], 0);
    line->point2->setCoords(m_times[cursor], 1);
    QCPItemText* label = m_labels[cursor];
    label->position->setTypeX(QCPItemPosition::ptPlotCoords);
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    label->position->setAxes(time, m_plot->yAxis);
    label->position->setAxisRect(m_plot->axisRect());
    // x is a time on the axis, y a fraction of the axis rect's height: 0.04 puts the label's top
    // just below the rect's top.
    label->position->setCoords(m_times[cursor], 0.04);
}
