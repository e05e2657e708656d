// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

class PowerPlot;
class QCPItemStraightLine;
class QCPItemText;

// Two time cursors, A and B, over a plot: vertical lines the user drags to
// read values at two times and the differences between them.
class TimeCursors : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCount = 2;
    // A press this close to a cursor line takes it.
    static constexpr int kGrabPixels = 5;

    explicit TimeCursors(PowerPlot* plot);

    bool isShown() const { return m_shown; }
    // Shown cursors start at a third and two thirds of the view.
    void setShown(bool shown);
    // Shows both cursors at t: the start of a selection the user drags out.
    void startSelection(double t);
    double position(int cursor) const { return m_times[cursor]; }
    void setPosition(int cursor, double t);
    // The cursor whose line is within kGrabPixels of x, or -1.
    int cursorAt(double x) const;
    // Redraws the lines after the colours of a theme.
    void setColour(const QColor& colour);

signals:
    void moved();
    void shownChanged(bool shown);

private:
    void place(int cursor);

    PowerPlot* m_plot;
    bool m_shown = false;
    double m_times[kCount] = {0, 0};
    QPointer<QCPItemStraightLine> m_lines[kCount];
    QPointer<QCPItemText> m_labels[kCount];
};
