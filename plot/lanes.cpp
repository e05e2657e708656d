// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/lanes.h"

#include "base/settings.h"

#include <algorithm>
#include <cmath>

namespace {
// Settings key for the user's lanes choice; it is absent until setChosen first writes it, which
// lets chosen() tell "never chosen" apart from false.
const QString kLanesKey = QStringLiteral("Options/lanes");
constexpr double kSpanRatio = 10;
} // namespace

namespace Lanes {

Slice slice(int index, int count)
{
    // With no lanes, the slice is the whole height. Otherwise, for example, index 1 of count 2
    // gives height 0.5, gap 0.04 and top 0.5, so the slice is {0.04, 0.46}.
    if (count <= 0)
        return {0, 1};
    const double height = 1.0 / count;
    const double gap = height * kGapShare;
    const double top = 1.0 - index * height;
    return {top - height + gap, top - gap};
}

QRect sliceRect(const QRect& rect, const Slice& s)
{
    // Fractions count up from the bottom while pixels count down from the top, so s.to gives the
    // top edge. The height is at least one pixel.
    const int top = rect.top() + int(std::lround((1 - s.to) * rect.height()));
    const int bottom = rect.top() + int(std::lround((1 - s.from) * rect.height()));
    return QRect(rect.left(), top, rect.width(), std::max(bottom - top, 1));
}

QRect laneRect(const QRect& rect, int index, int count)
{
    return sliceRect(rect, slice(index, count));
}

bool suggested(const QList<double>& spans)
{
    double smallest = 0;
    double largest = 0;
    for (double span : spans) {
        // `!(span > 0)` also rejects NaN. Zero, negative and infinite spans are skipped too, and a
        // smallest of 0 means none has been seen yet.
        if (!(span > 0) || !std::isfinite(span))
            continue;
        smallest = smallest > 0 ? std::min(smallest, span) : span;
        largest = std::max(largest, span);
    }
    // Spans 0.5 and 6 give 6 > 5, so true. With no usable span the answer is false.
    return smallest > 0 && largest > kSpanRatio * smallest;
}

std::optional<bool> chosen()
{
    const Settings settings;
    if (!settings.contains(kLanesKey))
        return std::nullopt;
    return settings.value(kLanesKey).toBool();
}

void setChosen(bool lanes)
{
    Settings().setValue(kLanesKey, lanes);
}

} // namespace Lanes
