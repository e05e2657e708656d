// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qcustomplot.h>

class PlotAxis;
class PowerPlot;

// The axis rect of a recording plot. A press on an axis drags that axis only
// (the time axis sideways, a value axis up and down, five times faster with
// Control held); a press inside drags time too, as the hand expects, and
// with Shift held draws a rubber band that zooms on release, with Control
// held selects the span it covers (the time cursors mark it). A press on a
// time cursor's line drags that cursor. A drag moves
// the view and never changes its span. It receives presses over its axes
// too, since the library hands a layout element every press inside its
// outer rect.
class PowerAxisRect : public QCPAxisRect
{
    Q_OBJECT
public:
    // Bands this small in either direction are clicks, not zooms.
    static constexpr int kMinBandPixels = 18;
    static constexpr double kControlSpeed = 5;

    explicit PowerAxisRect(PowerPlot* plot);

    // Builds a PlotAxis on every side, laid out like the library's default
    // rect: bottom and left shown with grids, top and right hidden.
    void addDefaultAxes();
    // Adds an axis built on this rect, on the axes and grid layers.
    PlotAxis* addPlotAxis(PlotAxis* axis);

    // Pointer shape and the time-axis tooltip for a move with no band shown.
    void updatePointer(QMouseEvent* event);

protected:
    // Lane axes share one offset; the others stack as usual.
    int calculateAutoMargin(QCP::MarginSide side) override;
    void mousePressEvent(QMouseEvent* event, const QVariant& details) override;
    void mouseMoveEvent(QMouseEvent* event, const QPointF& startPos) override;
    void mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos) override;

private:
    enum class Drag { None, Time, Value, Band, Cursor, Select };
    void dragTime(QMouseEvent* event, double speed);
    void dragValue(PlotAxis* axis, QMouseEvent* event, double speed);
    Drag dragOfPress(const QMouseEvent* event, const PlotAxis* pressed) const;
    void zoomTo(const QRect& band);

    PowerPlot* m_plot;
    QPoint m_pressPos;
    Drag m_drag = Drag::None;
    QCPRange m_dragStartTime;
    QCPRange m_dragStartValue;
    int m_cursor = -1;
};
