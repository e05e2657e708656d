// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/poweraxisrect.h"

#include "plot/lanes.h"
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/timecursors.h"

#include <QRubberBand>
#include <QToolTip>

#include <algorithm>

// Passing false builds the rect without the library's default axes; addDefaultAxes supplies
// PlotAxis ones instead, so the range limits apply to them.
PowerAxisRect::PowerAxisRect(PowerPlot* plot)
    : QCPAxisRect(plot, false)
    , m_plot(plot)
{
}

void PowerAxisRect::addDefaultAxes()
{
    // Each axis is built with this rect as its parent and then registered through addPlotAxis,
    // which also places the axis and its grid on their named layers.
    PlotAxis* bottom = addPlotAxis(new PlotAxis(this, QCPAxis::atBottom));
    PlotAxis* left = addPlotAxis(new PlotAxis(this, QCPAxis::atLeft));
    PlotAxis* top = addPlotAxis(new PlotAxis(this, QCPAxis::atTop));
    PlotAxis* right = addPlotAxis(new PlotAxis(this, QCPAxis::atRight));
    // Drag and zoom act only on the bottom and left axes; the hidden top and right axes keep their
    // ranges.
    setRangeDragAxes(bottom, left);
    setRangeZoomAxes(bottom, left);
    // The hidden axes also hide their grid and zero line, so nothing of them is drawn inside the
    // rect.
    for (PlotAxis* hidden : {top, right}) {
        hidden->setVisible(false);
        hidden->grid()->setVisible(false);
        hidden->grid()->setZeroLinePen(Qt::NoPen);
    }
}

PlotAxis* PowerAxisRect::addPlotAxis(PlotAxis* axis)
{
    addAxis(axis->axisType(), axis);
    axis->setLayer(QStringLiteral("axes"));
    axis->grid()->setLayer(QStringLiteral("grid"));
    return axis;
}

int PowerAxisRect::calculateAutoMargin(QCP::MarginSide side)
{
    // The library's stacked margin is computed first and returned as it is when no shown axis on
    // this side has a slice.
    const int stacked = QCPAxisRect::calculateAutoMargin(side);
    const QList<QCPAxis*> list = axes(QCPAxis::marginSideToAxisType(side));
    const bool lanes = std::any_of(list.cbegin(), list.cend(), [](QCPAxis* axis) {
        auto* plotAxis = qobject_cast<PlotAxis*>(axis);
        return axis->visible() && plotAxis && plotAxis->hasSlice();
    });
    if (!lanes)
        return stacked;
    // Lane axes sit one above the other, not side by side.
    int widest = 0;
    // Every shown axis gets offset 0, so all lane axes sit against the rect, and the margin is the
    // widest single axis rather than a sum: lane axes needing 40 and 55 pixels give 55 instead of
    // 95 plus spacing.
    for (QCPAxis* axis : list) {
        if (!axis->visible())
            continue;
        axis->setOffset(0);
        if (auto* plotAxis = qobject_cast<PlotAxis*>(axis))
            widest = std::max(widest, plotAxis->margin());
    }
    return widest;
}

void PowerAxisRect::updatePointer(QMouseEvent* event)
{
    // Off the axes the pointer becomes a horizontal resize shape only while a time cursor's line
    // lies under x.
    PlotAxis* over = m_plot->axisAt(event->position());
    if (!over) {
        const bool onCursor = m_plot->cursors() && m_plot->cursors()->cursorAt(event->position().x()) >= 0;
        m_plot->setCursor(onCursor ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    const bool time = over == m_plot->timeAxis();
    // Only Control with no other modifier counts; on a value axis it shows the vertical resize
    // shape of the faster drag.
    if (event->modifiers() == Qt::ControlModifier)
        m_plot->setCursor(time ? Qt::PointingHandCursor : Qt::SizeVerCursor);
    else
        m_plot->setCursor(m_plot->mouseHeld() ? Qt::ClosedHandCursor : Qt::PointingHandCursor);
    if (time)
        QToolTip::showText(event->globalPosition().toPoint(),
                           tr("Use mouse to move time window left and right. Use mouse wheel to zoom in or "
                              "zoom out the time window displayed"),
                           m_plot);
}

PowerAxisRect::Drag PowerAxisRect::dragOfPress(const QMouseEvent* event, const PlotAxis* pressed) const
{
    // The order of the checks sets precedence: a cursor line under the press beats Shift, and
    // Shift beats Control; presses on an axis never start a band, a selection or a cursor drag.
    if (!pressed && m_plot->cursors() && m_plot->cursors()->cursorAt(event->position().x()) >= 0)
        return Drag::Cursor;
    if (!pressed && event->modifiers().testFlag(Qt::ShiftModifier))
        return Drag::Band;
    if (!pressed && event->modifiers().testFlag(Qt::ControlModifier) && m_plot->cursors())
        return Drag::Select;
    // Dragging the view needs range drag enabled and a time axis; without both, the press does
    // nothing.
    if (!mParentPlot->interactions().testFlag(QCP::iRangeDrag) || !m_plot->timeAxis())
        return Drag::None;
    // A press inside the rect or on the time axis drags time when horizontal drag is allowed; any
    // other axis is dragged only if it is vertical.
    if (!pressed || pressed == m_plot->timeAxis())
        return rangeDrag().testFlag(Qt::Horizontal) ? Drag::Time : Drag::None;
    return pressed->orientation() == Qt::Vertical && rangeDrag().testFlag(Qt::Vertical) ? Drag::Value : Drag::None;
}

void PowerAxisRect::mousePressEvent(QMouseEvent* event, const QVariant&)
{
    // The press point and the ranges saved below are the reference for every later move, so each
    // move is measured from the start of the drag, not from the previous move.
    m_pressPos = event->position().toPoint();
    PlotAxis* pressed = m_plot->pressedAxis();
    m_drag = dragOfPress(event, pressed);
    switch (m_drag) {
    case Drag::Band:
        m_plot->rubberBand()->setGeometry(QRect(m_pressPos, QSize(1, 1)));
        m_plot->rubberBand()->show();
        m_plot->setCursor(Qt::CrossCursor);
        return;
    case Drag::Time:
        m_dragStartTime = m_plot->timeAxis()->range();
        m_plot->setCursor(pressed ? Qt::PointingHandCursor : Qt::ClosedHandCursor);
        return;
    case Drag::Value:
        // shownRange, not range: with a slice the library range is wider, while the setRange that
        // dragValue calls works on the shown range.
        m_dragStartValue = pressed->shownRange();
        m_plot->setCursor(Qt::SizeVerCursor);
        return;
    case Drag::Cursor:
        m_cursor = m_plot->cursors()->cursorAt(event->position().x());
        m_plot->setCursor(Qt::SizeHorCursor);
        return;
    case Drag::Select:
        // Selection moves cursor index 1 with the mouse; the span starts at the pressed time
        // handed to startSelection.
        m_cursor = 1;
        m_plot->cursors()->startSelection(m_plot->timeAxis()->pixelToCoord(m_pressPos.x()));
        m_plot->setCursor(Qt::SizeHorCursor);
        return;
    case Drag::None:
        return;
    }
}

void PowerAxisRect::mouseMoveEvent(QMouseEvent* event, const QPointF&)
{
    // The band follows the mouse with no button check; normalized keeps the rect valid when it is
    // dragged up or left of the press.
    if (m_drag == Drag::Band && m_plot->rubberBandShown()) {
        m_plot->rubberBand()->setGeometry(QRect(m_pressPos, event->position().toPoint()).normalized());
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // With only Control held the shift is multiplied: kControlSpeed 5 makes a 10-pixel move act
    // like a 50-pixel one.
    const double speed = event->modifiers() == Qt::ControlModifier ? kControlSpeed : 1;
    if (m_drag == Drag::Cursor || m_drag == Drag::Select)
        m_plot->cursors()->setPosition(m_cursor, m_plot->timeAxis()->pixelToCoord(event->position().x()));
    else if (m_drag == Drag::Time)
        dragTime(event, speed);
    else if (m_drag == Drag::Value && m_plot->pressedAxis())
        dragValue(m_plot->pressedAxis(), event, speed);
    else
        return;
    // A queued replot folds many quick moves into one redraw.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void PowerAxisRect::dragTime(QMouseEvent* event, double speed)
{
    PlotAxis* time = m_plot->timeAxis();
    // The shift runs from the current point back to the press, so the content follows the hand: a
    // move right by 2 s worth of pixels gives shift -2, which shows earlier times. moveRange keeps
    // the span.
    const double shift = (time->pixelToCoord(m_pressPos.x()) - time->pixelToCoord(event->position().x())) * speed;
    time->moveRange(m_dragStartTime.lower + shift, m_dragStartTime.upper + shift);
}

void PowerAxisRect::dragValue(PlotAxis* axis, QMouseEvent* event, double speed)
{
    const double shift = (axis->pixelToCoord(m_pressPos.y()) - axis->pixelToCoord(event->position().y())) * speed;
    const double lower = m_dragStartValue.lower + shift;
    const double upper = m_dragStartValue.upper + shift;
    // A move that would cross a limit is ignored as a whole rather than clamped, so the value span
    // never shrinks; the axis rests at its last accepted position.
    if (lower < axis->rangeMin() || upper > axis->rangeMax())
        return;
    axis->setRange(lower, upper);
}

void PowerAxisRect::mouseReleaseEvent(QMouseEvent*, const QPointF&)
{
    // m_drag is cleared before any branch returns, so every release ends the drag.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag != Drag::Band || !m_plot->rubberBandShown()) {
        if (drag == Drag::Time || drag == Drag::Cursor || drag == Drag::Select)
            m_plot->setCursor(Qt::ArrowCursor);
        return;
    }
    QRubberBand* band = m_plot->rubberBand();
    band->hide();
    const QRect r = band->geometry();
    // Both sides must exceed kMinBandPixels: a 30 by 10 band only hides and replots.
    if (r.right() - r.left() > kMinBandPixels && r.bottom() - r.top() > kMinBandPixels)
        zoomTo(r);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
    m_plot->setCursor(Qt::ArrowCursor);
}

void PowerAxisRect::zoomTo(const QRect& band)
{
    // Hidden axes keep their range: the cursor line's axis must keep 0..1.
    for (QCPAxis* axis : axes()) {
        auto* plotAxis = qobject_cast<PlotAxis*>(axis);
        // Axes that are not PlotAxis are skipped, since only PlotAxis::setRange keeps the limits.
        if (!plotAxis || axis->axisType() == QCPAxis::atTop || !axis->visible())
            continue;
        if (axis->orientation() == Qt::Horizontal) {
            plotAxis->setRange(axis->pixelToCoord(band.left()), axis->pixelToCoord(band.right()));
            continue;
        }
        // A lane zooms to the part of the band over it; other lanes keep theirs.
        QRect over = band;
        if (plotAxis->hasSlice()) {
            // The band is clipped to this lane's slice of the rect; if they do not overlap, the
            // lane keeps its range.
            over = band & Lanes::sliceRect(rect(), {plotAxis->sliceFrom(), plotAxis->sliceTo()});
            if (over.isEmpty())
                continue;
        }
        // Pixel y grows downward, so the band's bottom gives the lower value and its top the upper
        // one.
        plotAxis->setRange(axis->pixelToCoord(over.bottom()), axis->pixelToCoord(over.top()));
    }
}
