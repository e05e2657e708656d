// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/widgethelpers.h"

#include <QMessageBox>
#include <QPalette>
#include <qcustomplot.h>

namespace {

constexpr int kWarningIconSize = 32;

// Flips each channel, e.g. the dark window grey 53,53,53 gives 202,202,202; the result is always
// opaque.
QColor inverse(const QColor& c)
{
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

// The pen comes by value, so its width and style stay and only the colour changes.
QPen withColor(QPen pen, const QColor& c)
{
    pen.setColor(c);
    return pen;
}

} // namespace

// Disabled text and button text are grey; the highlight shares the link blue, with black text on
// it.
QPalette WidgetHelpers::darkPalette()
{
    const QColor window(53, 53, 53);
    const QColor disabled(128, 128, 128);
    const QColor link(42, 130, 218);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(25, 25, 25));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::Highlight, link);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Light, window);
    return palette;
}

void WidgetHelpers::setPlotterColor(QCustomPlot* plot, const QColor& c)
{
    // A null plot or an invalid colour leaves the plot as it is.
    if (!plot || !c.isValid())
        return;
    plot->setBackground(QBrush(c));

    const QColor i = inverse(c);
    // Only the x axis, which holds the time, is recoloured here.
    QCPAxis* time = plot->xAxis;
    time->setTickLabelColor(i);
    time->setLabelColor(i);
    time->setSubTickPen(withColor(time->subTickPen(), i));
    time->setBasePen(withColor(time->basePen(), i));
    QPen tick = withColor(time->tickPen(), i);
    // The main ticks are drawn 2 pixels wide; the sub ticks keep their width.
    tick.setWidth(2);
    time->setTickPen(tick);
}

void WidgetHelpers::setAxisColor(QCPAxis* axis, const QColor& c)
{
    // Same guard as setPlotterColor: a null axis or an invalid colour does nothing.
    if (!axis || !c.isValid())
        return;
    axis->setLabelColor(c);
    axis->setTickLabelColor(c);
    axis->setTickPen(withColor(axis->tickPen(), c));
    axis->setSubTickPen(withColor(axis->subTickPen(), c));
    axis->setBasePen(withColor(axis->basePen(), c));
}

int WidgetHelpers::warning(QWidget* parent, const QString& title, const QString& text, int buttons,
                     int defaultButton)
{
    // NoIcon, so the box shows the warning image from the resources instead of the style's icon.
    QMessageBox box(QMessageBox::NoIcon, title, text,
                    QMessageBox::StandardButtons::fromInt(buttons), parent);
    // Scaled to fit 32 by 32, keeping its aspect ratio.
    box.setIconPixmap(QPixmap(QStringLiteral(":/res/warning.png"))
                          .scaled(kWarningIconSize, kWarningIconSize, Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation));
    box.setDefaultButton(static_cast<QMessageBox::StandardButton>(defaultButton));
    // exec blocks until a button is pressed and returns that standard button's value.
    return box.exec();
}

int WidgetHelpers::question(QWidget* parent, const QString& title, const QString& text, int buttons,
                            int defaultButton)
{
    // Same as warning, but with the style's own question icon.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::StandardButtons::fromInt(buttons), parent);
    box.setDefaultButton(static_cast<QMessageBox::StandardButton>(defaultButton));
    return box.exec();
}
