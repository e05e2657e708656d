// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>

#include <functional>

// The two rows of time-axis labels. The second row prints full times; the
// first row gives every other tick as an offset from the nearest printed
// time to its left, so each label reads as its tick's time. The first
// tick in view is always printed; after it, round times are printed where
// they fit without touching their neighbours, and a round time that does
// not fit is counted as an offset instead.
namespace TimeLabels {

struct Printed
{
    int tick;     // index into the ticks
    QString text;
    double x;     // where its text starts
    int width;
};

struct Layout
{
    QVector<QString> offsets; // one per tick; empty for a printed tick
    QVector<Printed> times;
    // The first printed time is not a round one: a left-pointing arrow,
    // drawn before it, says the offsets count from it.
    bool arrow = false;
};

// Room for the drawn arrow and the gap between printed times, in pixels.
constexpr int kArrowWidth = 8;
constexpr int kGap = 8;

// ticks in seconds, their pixel positions, the tick step; textWidth
// measures a second-row text.
Layout layout(const QVector<double>& ticks, const QVector<double>& positions, double step,
              const std::function<int(const QString&)>& textWidth);

// A full time as the second row prints it: seconds with as many decimals
// as the step needs, or h:mm:ss where seconds would need five digits (and
// always in the clock format).
QString fullTime(double t, double step);
// An offset as the first row prints it: "+20ms", "+1.5s", "+2:46:40".
QString offset(double d, double step);
// Seconds between round times printed in the second row.
double roundPeriod(double step);

} // namespace TimeLabels
