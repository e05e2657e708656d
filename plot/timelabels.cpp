// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/timelabels.h"

#include "base/helpers.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Seconds of five digits read worse than a clock time.
constexpr double kClockFrom = 10000;

// ceil(-log10(step)), at least 0: step 0.05 gives 2 decimals, step 5 gives 0. The 1e-9 keeps a
// step of exactly 0.1 at 1 decimal when log10 rounds slightly off.
int decimalsFor(double step)
{
    return std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
}

bool isDecimalPower(double step)
{
    // True for 0.01, 1 or 100; false for 0.5 or 20.
    const double exponent = std::log10(step);
    return std::abs(exponent - std::round(exponent)) < 1e-9;
}

QString clock(double t, int decimals)
{
    // Rounding to whole units first lets a fraction carry into the seconds. For t = 3725.5 with 1
    // decimal, units 37255 split into 3725 s and 5 tenths, giving "1:02:05.5".
    const double scale = std::pow(10.0, decimals);
    const qint64 units = std::llround(t * scale);
    const qint64 whole = units / qint64(scale);
    const qint64 fraction = units % qint64(scale);
    const qint64 days = whole / 86400;
    const int hours = int(whole / 3600 % 24);
    const int minutes = int(whole / 60 % 60);
    const int seconds = int(whole % 60);
    // With days the seconds still have placeholders filled below; t = 90061 gives "1d 01:01:01".
    QString text = days > 0 ? QStringLiteral("%1d %2:%3:%4").arg(days).arg(hours, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    if (days > 0)
        text = text.arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    else
        text += QStringLiteral(":%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (decimals > 0)
        text += QStringLiteral(".%1").arg(fraction, decimals, 10, QLatin1Char('0'));
    return text;
}

QString seconds(double t, int decimals)
{
    return QString::number(t, 'f', decimals) + QCoreApplication::translate("QObject", "s");
}

} // namespace

namespace TimeLabels {

double roundPeriod(double step)
{
    // Step 1 gives 10 s and step 0.5 gives 10 s as well; step 0.05 gives 1 s.
    return (isDecimalPower(step) ? 10 : 20) * step;
}

QString fullTime(double t, double step)
{
    const int decimals = decimalsFor(step);
    if (t >= kClockFrom || (Helpers::timeFormat == 2 && t >= 60))
        return clock(t, decimals);
    return seconds(t, decimals);
}

QString offset(double d, double step)
{
    const int decimals = decimalsFor(step);
    // Steps below 0.05 s write milliseconds with 3 fewer decimals: step 0.001 keeps 0 decimals, so
    // d = 0.02 reads "+20ms".
    if (step < 0.05)
        return QStringLiteral("+%1%2").arg(d * 1000, 0, 'f', std::max(0, decimals - 3))
            .arg(QCoreApplication::translate("QObject", "ms"));
    if (d >= kClockFrom)
        return QLatin1Char('+') + clock(d, decimals);
    return QLatin1Char('+') + seconds(d, decimals);
}

Layout layout(const QVector<double>& ticks, const QVector<double>& positions, double step,
              const std::function<int(const QString&)>& textWidth)
{
    Layout result;
    const int count = int(std::min(ticks.size(), positions.size()));
    result.offsets.resize(count);
    // Without ticks, or with a step that is zero, negative or NaN, every offset stays empty and
    // nothing is printed.
    if (count == 0 || !(step > 0))
        return result;
    const double period = roundPeriod(step);
    const auto isRound = [period](double t) {
        const double q = t / period;
        return std::abs(q - std::round(q)) < 1e-6;
    };
    // free is the first pixel where the next printed time may start; starting far left means any
    // first tick fits.
    double free = -1e300;
    int reference = -1;
    for (int i = 0; i < count; ++i) {
        const double x = positions[i];
        const bool first = reference < 0;
        // A later tick is printed only when it is round and starts past the previous text plus
        // kGap; the first tick is printed whatever it is.
        if (first || (isRound(ticks[i]) && x >= free)) {
            const QString text = fullTime(ticks[i], step);
            const int width = textWidth(text);
            if (first && !isRound(ticks[i]))
                result.arrow = true;
            result.times.append({i, text, x, width});
            free = x + width + kGap;
            reference = i;
            continue;
        }
        // Every other tick counts from the last printed one. With ticks 9.5, 10 and 10.5, a step
        // of 0.5 and 10 printed, 10.5 reads "+0.5s".
        result.offsets[i] = offset(ticks[i] - ticks[reference], step);
    }
    return result;
}

} // namespace TimeLabels
