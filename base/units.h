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

constexpr double celsiusToFahrenheit(double celsius)
{
    return celsius * 1.8 + 32;
}

constexpr double fahrenheitToCelsius(double fahrenheit)
{
    return (fahrenheit - 32) * 5 / 9;
}

} // namespace Units
