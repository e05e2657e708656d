// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class PowerPlot;
class QCPItemStraightLine;
class QCPItemText;
class Recording;

// A recording's markers on its plot: a vertical line each, labelled with
// its number and text at the top of the plot.
class MarkerLines : public QObject
{
    Q_OBJECT
public:
    // More lines than this would hide the plot under them; the rest show
    // in the marker list and on the overview strip.
    static constexpr int kMaxDrawn = 500;

    MarkerLines(PowerPlot* plot, Recording* recording);

    static QColor colour() { return QColor(0xe0, 0x70, 0x10); }

private:
    void refresh();
    void place(int i);

    // Conditions may mark many times a second: the lines follow at most
    // this often, as the plot's own redraws do.
    static constexpr int kRefreshMs = 100;
    QTimer m_refresh;
    PowerPlot* m_plot;
    Recording* m_recording;
    QList<QPointer<QCPItemStraightLine>> m_lines;
    QList<QPointer<QCPItemText>> m_labels;
};
