// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/powerplot.h"

#include "plot/plotaxis.h"
#include "plot/poweraxisrect.h"

#include <QRubberBand>

#include <algorithm>

PowerPlot::PowerPlot(QWidget* parent)
    : QCustomPlot(parent)
    , m_axisRect(new PowerAxisRect(this))
{
    // The library starts with a plain axis rect and plain axes. Swap in ours
    // before anything refers to them; removing the old rect also clears
    // xAxis and its siblings, which our axes then take over.
    QCPAxisRect* library = axisRect();
    library->insetLayout()->take(legend);
    plotLayout()->remove(library);
    plotLayout()->addElement(0, 0, m_axisRect);
    m_axisRect->setLayer(QStringLiteral("background"));
    m_axisRect->addDefaultAxes();
    // Channel graphs join the legend themselves; the cursor line must not.
    setAutoAddPlottableToLegend(false);
    // The legend is a row of its own above the axis rect, where it can
    // never hide a trace.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legend);
    plotLayout()->setRowStretchFactor(0, 0.001);
    plotLayout()->setRowSpacing(0);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBrush(Qt::NoBrush);
    legend->setBorderPen(Qt::NoPen);
    legend->setMargins(QMargins(6, 2, 6, 0));
    legend->setVisible(false);
}

void PowerPlot::fitLegend()
{
    QList<QCPAbstractLegendItem*> items; // in the order of the graphs
    int widest = 0;
    for (int i = 0; i < graphCount(); ++i) {
        if (QCPAbstractLegendItem* item = legend->itemWithPlottable(graph(i))) {
            items << item;
            widest = std::max(widest, item->minimumOuterSizeHint().width());
        }
    }
    // The legend row spans the whole plot.
    const int room = width() - legend->margins().left() - legend->margins().right();
    const int columns = widest > 0 ? std::max(1, room / (widest + legend->columnSpacing())) : 1;
    if (items.isEmpty() || std::min(columns, int(items.size())) == legend->columnCount())
        return;
    // Laid out anew rather than through the grid's own rearranging, which
    // loses entries when the row count changes.
    for (QCPAbstractLegendItem* item : items)
        legend->take(item);
    legend->simplify();
    for (int i = 0; i < items.size(); ++i)
        legend->addElement(i / columns, i % columns, items.at(i));
}

void PowerPlot::resizeEvent(QResizeEvent* event)
{
    fitLegend();
    QCustomPlot::resizeEvent(event);
}

PlotAxis* PowerPlot::timeAxis() const
{
    return qobject_cast<PlotAxis*>(xAxis);
}

PlotAxis* PowerPlot::axisAt(const QPointF& pos) const
{
    for (QCPAxis* axis : m_axisRect->axes()) {
        if (axis->visible() && axis->getPartAt(pos) != QCPAxis::spNone)
            return qobject_cast<PlotAxis*>(axis);
    }
    return nullptr;
}

QRubberBand* PowerPlot::rubberBand()
{
    if (!m_rubberBand)
        m_rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    return m_rubberBand;
}

bool PowerPlot::rubberBandShown() const
{
    return m_rubberBand && m_rubberBand->isVisibleTo(this);
}

void PowerPlot::mousePressEvent(QMouseEvent* event)
{
    m_pressedAxis = axisAt(event->position());
    QCustomPlot::mousePressEvent(event);
}

void PowerPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (!rubberBandShown())
        m_axisRect->updatePointer(event);
    QCustomPlot::mouseMoveEvent(event);
}

void PowerPlot::mouseReleaseEvent(QMouseEvent* event)
{
    QCustomPlot::mouseReleaseEvent(event);
    m_pressedAxis = nullptr;
}

void PowerPlot::wheelEvent(QWheelEvent* event)
{
    emit mouseWheel(event);
    event->accept();
}
