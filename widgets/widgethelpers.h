// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QColor;
class QCPAxis;
class QCustomPlot;
class QPalette;
class QString;
class QWidget;

// Small helpers every window and plot shares: the dark palette, plot and
// axis colours, and the warning and question boxes.
class WidgetHelpers
{
public:
    WidgetHelpers() = delete;

    static QPalette darkPalette();
    // Background c; the time axis in c's inverse so it stays readable.
    static void setPlotterColor(QCustomPlot* plot, const QColor& c);
    static void setAxisColor(QCPAxis* axis, const QColor& c);
    // A modal warning box. buttons and defaultButton are QMessageBox standard
    // buttons; returns the one pressed.
    static int warning(QWidget* parent, const QString& title, const QString& text, int buttons,
                       int defaultButton);
    // The same for a plain question, where nothing is at risk.
    static int question(QWidget* parent, const QString& title, const QString& text, int buttons,
                        int defaultButton);
};
