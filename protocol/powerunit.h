// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1String>
#include <QString>

// What identifies the power units and the text commands more than one
// part of the program sends.
namespace PowerUnit {

// USB serial numbers begin with the model code.
inline constexpr QLatin1String kModel500Code("5002");
inline constexpr QLatin1String kModel600Code("5003");

// Ends a run; the unit confirms it with an end-of-log report.
inline QString logStop()
{
    return QStringLiteral("LOGSTOP\n");
}

// Switches the main output; the unit does not answer.
inline QString outputSwitch(bool on)
{
    return on ? QStringLiteral("PSW1\r\n") : QStringLiteral("PSW0\r\n");
}

// Channels 4 and 5 are the inside and outside temperatures.
constexpr bool isTemperatureChannel(int channel)
{
    return channel == 4 || channel == 5;
}

} // namespace PowerUnit
