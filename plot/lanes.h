// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>

#include <optional>

// Lanes: each channel's trace in a horizontal strip of its own, with its
// own value axis, under one time axis. Lanes are fractions of the axis
// rect's height, so a lane's value range survives a resize.
namespace Lanes {

// Share of a lane's height left free above and below its trace, so
// neighbouring lanes never touch.
constexpr double kGapShare = 0.08;

// The slice of lane index (top down) of count, as fractions of the rect's
// height from its bottom.
struct Slice
{
    double from;
    double to;
};
Slice slice(int index, int count);
// The same slice in pixels of rect.
QRect laneRect(const QRect& rect, int index, int count);
QRect sliceRect(const QRect& rect, const Slice& slice);

// Whether channels whose value spans are these read better in lanes: when
// the largest span is more than ten times the smallest.
bool suggested(const QList<double>& spans);

// The user's choice from the View menu, if ever made.
std::optional<bool> chosen();
void setChosen(bool lanes);

} // namespace Lanes
