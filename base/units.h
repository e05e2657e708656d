// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Units the unit, the recording file and the window share.
namespace Units {

// Sampling periods are integers in steps of 100 us: 10000 / rate in Hz.
constexpr int kPeriodUnitsPerSecond = 10000;

constexpr int periodOfRate(int hz)
{
    return hz > 0 ? kPeriodUnitsPerSecond / hz : 0;
}

constexpr int rateOfPeriod(int period)
{
    return period > 0 ? kPeriodUnitsPerSecond / period : 0;
}

// The rate nearest hz whose period is a whole number of steps, so the
// recording file keeps it exactly; of two as near, the lower.
constexpr int nearestStoredRate(int hz)
{
    int best = 1;
    for (int rate = 1; rate <= kPeriodUnitsPerSecond; ++rate) {
        if (kPeriodUnitsPerSecond % rate != 0)
            continue;
        const int distance = rate > hz ? rate - hz : hz - rate;
        const int bestDistance = best > hz ? best - hz : hz - best;
        if (distance < bestDistance)
            best = rate;
    }
    return best;
}

constexpr double celsiusToFahrenheit(double celsius)
{
    return celsius * 1.8 + 32;
}

constexpr double fahrenheitToCelsius(double fahrenheit)
{
    return (fahrenheit - 32) * 5 / 9;
}

} // namespace Units
