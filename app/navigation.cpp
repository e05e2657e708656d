// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's plot navigation: wheel zoom, axis resets and the value
// readout with its cursor line.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/helpers.h"
#include "app/popup.h"
#include "plot/axispower.h"
#include "plot/glwidget.h"
#include "plot/lanes.h"
#include "plot/powerplot.h"
#include "plot/recordingview.h"
#include "plot/timeticks.h"
#include "base/units.h"
#include "protocol/channelinfo.h"
#include "protocol/powerunit.h"
#include "recording/swapfile.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QtMath>

#include <cmath>

namespace {
// A value axis's limits span its channels' ranges (in Fahrenheit for the
// temperature axis of a Fahrenheit recording).
void resetToChannelLimits(AxisPower* axis)
{
    axis->setRange(axis->rangeMin(), axis->rangeMax());
}
} // namespace

// Time-axis changes ask for a replot only when no run is being measured, and never in power mode;
// value-axis changes ask for none here.
void MainWindow::on_rangeChanged(const QCPRange&, const QCPRange&, QCPAxis* _axis)
{
    QCustomPlot* plot = plotter();
    if (Helpers::powerMode || !plot)
        return;
    // requestReplot starts the replot timer only when it is idle, so a burst of range changes from
    // one drag collapses into a single replot.
    if (_axis == plot->xAxis && !Helpers::isMeasuring)
        requestReplot();
}

// The first count value axes back to their channels' limits.
void MainWindow::resetChannelAxes(int count)
{
    GLWidget* widget = currentWidget();
    if (!widget)
        return;
    const QList<AxisPower*> axes = widget->valueAxes();
    // Bounded by the axes the tab has: with count 2 and one value axis, only that one is reset.
    for (int i = 0; i < std::min(count, int(axes.size())); ++i)
        resetToChannelLimits(axes[i]);
}

void MainWindow::on_mouseWheel(QWheelEvent* event)
{
    GLWidget* widget = currentWidget();
    PowerPlot* plot = widget ? widget->plotter() : nullptr;
    // No zoom at all while the plot has range zooming switched off.
    if (!plot || !plot->interactions().testFlag(QCP::iRangeZoom))
        return;
    PlotAxis* axis = plot->axisAt(event->position());
    // A wheel turned over the plot area rather than over an axis zooms time.
    if (!axis)
        axis = plot->timeAxis();
    const bool horizontal = axis->orientation() == Qt::Horizontal;
    const double base = plot->axisRect()->rangeZoomFactor(axis->orientation());
    // One wheel notch is 120 units, so the factor is the axis rect's zoom factor raised to the
    // notch count: with a base of 0.85, two notches forward give 0.85² = 0.7225, and one notch
    // back gives 1/0.85.
    const double factor = std::pow(base, event->angleDelta().y() / 120.0);
    // The pointer's coordinate on that axis stays fixed while zooming, read from x for a
    // horizontal axis and from y for a vertical one.
    const double centre = axis->pixelToCoord(horizontal ? event->position().x() : event->position().y());
    // Time zoom goes through the tab's view, so the view decides the visible window; value axes
    // are scaled directly.
    if (axis == plot->timeAxis())
        widget->view()->zoom(factor, centre);
    else
        axis->scaleRange(factor, centre);
    plot->replot();
}

// A window of the default span centred on t.
void MainWindow::centreTimeWindow(double t)
{
    if (GLWidget* widget = currentWidget())
        widget->view()->show(t - RecordingView::kDefaultSpan / 2, RecordingView::kDefaultSpan);
}

// A double-click on a value axis fits it to what is shown; "Zoom 1:1"
// brings back the full range.
void MainWindow::on_axisDoubleClick(QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent* event)
{
    QCustomPlot* plot = plotter();
    if (!plot || !axis)
        return;
    // On the time axis, the clicked time becomes the centre of a default-span window.
    if (axis == plot->xAxis)
        centreTimeWindow(axis->pixelToCoord(event->position().x()));
    else if (auto* value = qobject_cast<AxisPower*>(axis))
        currentWidget()->autoscale(value);
    plot->replot();
}

void MainWindow::on_autoscale()
{
    GLWidget* widget = currentWidget();
    if (!widget || !widget->plotter())
        return;
    for (AxisPower* axis : widget->valueAxes())
        widget->autoscale(axis);
    widget->plotter()->replot();
}

void MainWindow::on_plottableDoubleClick(QCPAbstractPlottable*, QMouseEvent*)
{
    // Only the first two value axes are reset, those of the first two channels.
    resetChannelAxes(2);
    if (QCustomPlot* plot = plotter())
        plot->replot();
}

void MainWindow::on_zoom()
{
    QCustomPlot* plot = plotter();
    if (!plot)
        return;
    // The time under the plot widget's middle pixel becomes the new centre, so the default window
    // stays where the user was looking.
    centreTimeWindow(plot->xAxis->pixelToCoord(plot->width() / 2.0));
    for (AxisPower* axis : currentWidget()->valueAxes())
        resetToChannelLimits(axis);
    plot->replot();
}

void MainWindow::on_axisUnitChanged(QCPAxis* axis, int, QList<double>& mTickVector, QList<QString>& tickVectorLabels)
{
    PowerPlot* plot = currentWidget() ? currentWidget()->plotter() : nullptr;
    if (!plot || axis != plot->xAxis)
        return;
    // Precision rises to three decimals only when applyTimeTicks reports that it set the ticks;
    // otherwise the earlier precision stays.
    if (TimeTicks::applyTimeTicks(plot->timeAxis(), mTickVector, tickVectorLabels))
        m_timePrecision = 3;
}

void MainWindow::on_mouseMove(QMouseEvent* event)
{
    GLWidget* widget = currentWidget();
    // No hover readout during a run, since replotNow fills the readout from incoming records then,
    // and none while dragging with the left button.
    if (!widget || !widget->plotter() || widget->isRunning() || (event->buttons() & Qt::LeftButton))
        return;
    // The pixel is rounded first so that subpixel positions map to the same time.
    const double t = widget->plotter()->xAxis->pixelToCoord(std::round(event->position().x()));
    double time = -1;
    QList<double> values;
    // From the records, in memory or in the file: never from what an envelope draws.
    if (std::isnan(t) || !widget->recordAt(t, &time, &values))
        return;
    // Reached only when recordAt found a record, so time and values describe a stored sample.
    showReadout(time, values);
    widget->moveCursorLine(time);
}

void MainWindow::showReadout(double time, const QList<double>& values)
{
    GLWidget* widget = currentWidget();
    SwapFile* swap = widget->swapFile();
    // A negative time gives "--" in the label and an empty first line in the popup;
    // showEmptyReadout passes -1 for exactly this.
    const QString timeText = time < 0 ? QString() : Helpers::timeToString(time, true, m_timePrecision);
    QString label = QStringLiteral("<font color=%1>Time: ").arg(QLatin1String(m_darkColor ? "white" : "black"))
                    + (time < 0 ? QStringLiteral("--") : timeText);
    QString popup = timeText + QStringLiteral("<br>");
    const QList<int>& order = swap->channelOrder();
    // Values come as stored; a scale of 1 marks a file stored in Fahrenheit.
    const bool storedFahrenheit = swap->header().temperatureScale == 1;
    // order[k] names the channel of values[k]; a shorter list of either ends the loop.
    for (int k = 0; k < std::min(order.size(), values.size()); ++k) {
        const int channel = order[k];
        const ChannelInfo info = widget->channelInfo(channel);
        double value = values[k];
        QString unit = info.unit();
        if (PowerUnit::isTemperatureChannel(channel)) {
            // Converted only when the stored scale differs from the shown one: a Celsius file
            // shown in Fahrenheit is converted, and a Fahrenheit file already in Fahrenheit is
            // not.
            if (Helpers::isFahrentheit) {
                unit = QStringLiteral("F");
                if (!storedFahrenheit)
                    value = Units::celsiusToFahrenheit(value);
            } else if (storedFahrenheit) {
                value = Units::fahrenheitToCelsius(value);
            }
        }
        // NaN shows as "--", which lets showEmptyReadout list channels without values.
        const QString number = std::isnan(value) ? QStringLiteral("--") : QString::number(value, 'f', info.precision());
        const QString part = QStringLiteral("#%1: %2%3").arg(channel).arg(number, unit);
        const QString font = QStringLiteral("<font color=%1>").arg(widget->channelColour(channel).name());
        // Each part follows the time with a leading comma, in its channel's colour.
        label += font + QStringLiteral(", ") + part;
        popup += font + part + QStringLiteral("<br>");
    }
    m_readoutLabel->setText(label);
    m_popup->setPopupText(popup);
}

// Before any hover: the tab's channels, each in its colour, without values.
void MainWindow::showEmptyReadout()
{
    if (!m_readoutLabel)
        return;
    GLWidget* widget = currentWidget();
    const int count = widget ? int(widget->swapFile()->channelOrder().size()) : 0;
    if (!widget || count == 0) {
        m_readoutLabel->setText(QStringLiteral("<font color=%1>Time: --")
                                    .arg(QLatin1String(m_darkColor ? "white" : "black")));
        return;
    }
    // A NaN for each stored channel, so each appears in its colour with "--".
    showReadout(-1, QList<double>(count, qQNaN()));
}

void MainWindow::syncLanesEntry()
{
    if (m_lanesAction)
        m_lanesAction->setChecked(currentWidget() && currentWidget()->lanes());
}

void MainWindow::createPlotViewEntries()
{
    m_fitAllAction = new QAction(this);
    m_fitAllAction->setObjectName(QStringLiteral("viewFitAll"));
    connect(m_fitAllAction, &QAction::triggered, this, [this] {
        if (GLWidget* widget = currentWidget()) {
            widget->view()->fitAll();
            widget->plotter()->replot();
        }
    });
    m_overviewAction = new QAction(this);
    m_overviewAction->setObjectName(QStringLiteral("viewOverview"));
    m_overviewAction->setCheckable(true);
    // Overviews start shown; addTab hides the new tab's strip when this entry is unchecked.
    m_overviewAction->setChecked(true);
    connect(m_overviewAction, &QAction::toggled, this, &MainWindow::showOverviews);
    m_lanesAction = new QAction(this);
    m_lanesAction->setObjectName(QStringLiteral("viewLanes"));
    m_lanesAction->setCheckable(true);
    connect(m_lanesAction, &QAction::triggered, this, [this](bool on) {
        // The choice is kept for later tabs and applied now to every existing tab.
        Lanes::setChosen(on);
        for (GLWidget* widget : ui->tabWidget->findChildren<GLWidget*>())
            widget->setLanes(on);
    });
    // Each tab may show either; the entry tells the current one's.
    connect(m_viewMenu, &QMenu::aboutToShow, this, &MainWindow::syncLanesEntry);
    m_viewMenu->insertAction(m_viewPlotEnd, m_fitAllAction);
    m_viewMenu->insertAction(m_viewPlotEnd, m_lanesAction);
    m_viewMenu->insertAction(m_viewPlotEnd, m_overviewAction);
    // The texts are set here and again on each retranslation.
    retranslatePlotViewEntries();
}

void MainWindow::retranslatePlotViewEntries()
{
    // The three actions are created together, so checking one tells whether the entries exist yet.
    if (!m_fitAllAction)
        return;
    m_fitAllAction->setText(tr("Fit all"));
    m_lanesAction->setText(tr("Lanes"));
    m_lanesAction->setToolTip(tr("Each channel in a lane of its own, with its own value axis"));
    m_overviewAction->setText(tr("Overview of the recording"));
}

// Every tab's strip, and those of tabs yet to come.
void MainWindow::showOverviews(bool shown)
{
    // Strips are found by object name under the tab widget, so only those already made are
    // affected.
    for (QWidget* strip : ui->tabWidget->findChildren<QWidget*>(QStringLiteral("overviewStrip")))
        strip->setVisible(shown);
}
