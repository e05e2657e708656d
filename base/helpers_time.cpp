// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/helpers.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

const QChar kMicro(0x03BC);
// Prefixes the left-edge label that timeToLabels stores under key -1.
const QChar kLeftArrowhead(0x2B9C);

// How the labels of one tick step read: offsets in unit × multiplier, a
// major tick every period units, shown with decimals.
struct LabelScale
{
    const char* unit;
    double multiplier;
    double period;
    int decimals;
};

// Example: a step of 0.001 gives ms with multiplier 1000, so each tick adds 1 ms and every tenth
// tick is a major one. A step not listed falls to the last case: seconds, with a major tick every
// 1000 s.
LabelScale labelScale(double step)
{
    // Exact comparisons: the tick code hands out these very literals.
    if (step == 0.0001 || step == 0.0005)
        return {QT_TRANSLATE_NOOP("QObject", "ms"), 1000, 1, 2};
    if (step == 0.001)
        return {QT_TRANSLATE_NOOP("QObject", "ms"), 1000, 10, 0};
    if (step == 0.005 || step == 0.01)
        return {QT_TRANSLATE_NOOP("QObject", "ms"), 1000, 100, 0};
    if (step == 0.05)
        return {QT_TRANSLATE_NOOP("QObject", "s"), 1, 1, 2};
    if (step == 0.1)
        return {QT_TRANSLATE_NOOP("QObject", "s"), 1, 1, 1};
    if (step == 0.5)
        return {QT_TRANSLATE_NOOP("QObject", "s"), 1, 10, 1};
    if (step == 1)
        return {QT_TRANSLATE_NOOP("QObject", "s"), 1, 10, 0};
    if (step == 5 || step == 10)
        return {QT_TRANSLATE_NOOP("QObject", "s"), 1, 100, 0};
    return {QT_TRANSLATE_NOOP("QObject", "s"), 1, 1000, 0};
}

// Beyond this the clock split would overflow its 64-bit count of 100 us
// units; no recording gets near it.
constexpr double kMaxNativeSeconds = 1e15;

} // namespace

QString Helpers::timeToString(double t, bool withUnit, int decimals)
{
    // Only 1 selects plain seconds; any other value gives the clock form.
    return timeFormat == 1 ? timeToSeconds(t, withUnit, decimals) : timeToNative(t, withUnit, decimals);
}

QString Helpers::timeToSeconds(double t, bool withUnit, int decimals)
{
    // The decimal sign of the language shown; thousands never grouped.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (!withUnit)
        return locale.toString(t, 'f', decimals);
    // Whole microseconds 0..99 read better than "0.0ms".
    const double micro = t * 1000000;
    // Example: t = 0.000042 gives "42μs". The cast truncates toward zero, so 0.0000999 gives 99.
    if (micro > -1 && micro < 100)
        return QStringLiteral("%1%2s").arg(qint64(micro)).arg(kMicro);
    // Example: 0.25 gives "250.0ms". Negative times below a microsecond also land here.
    if (t < 1)
        return locale.toString(t * 1000, 'f', 1) + QStringLiteral("ms");
    return locale.toString(t, 'f', decimals) + QLatin1Char('s');
}

QString Helpers::timeToNative(double t, bool withUnit, int decimals)
{
    // Times under a minute stay in seconds. The negated comparison also sends NaN here, along with
    // times at or past the limit.
    if (t < 60 || !(t < kMaxNativeSeconds))
        return timeToSeconds(t, withUnit, decimals);
    // q counts 100 µs units: 10000 per second and 600000 per minute. Example: t = 3725.5 gives q =
    // 37255000, 62 minutes, 5 seconds, 2 minutes, 1 hour, 0 days and 500 ms, which prints
    // "1:02:05.500".
    const quint64 q = quint64(t * 10000);
    const quint64 totalMinutes = q / 600000;
    const int seconds = int((q - totalMinutes * 600000) / 10000);
    const int minutes = int(totalMinutes % 60);
    const quint64 totalHours = totalMinutes / 60;
    const int hours = int(totalHours % 24);
    const qulonglong days = totalHours / 24;
    // The milliseconds come from t itself, truncated, not from q.
    const int ms = int(qint64(t * 1000) % 1000);
    // Under an hour the hour field is dropped: t = 75.25 gives "1:15.250".
    if (days == 0 && hours == 0)
        return QString::asprintf("%d:%02d.%03d", minutes, seconds, ms);
    if (days != 0)
        return QString::asprintf("%llu %d:%02d:%02d.%03d", days, hours, minutes, seconds, ms);
    return QString::asprintf("%d:%02d:%02d.%03d", hours, minutes, seconds, ms);
}

void Helpers::timeToLabels(double step, const QList<double>& ticks, QList<QString>& labels,
                           QMap<int, QString>& majors)
{
    const LabelScale scale = labelScale(step);
    const QString unit = QCoreApplication::translate("QObject", scale.unit);
    const double k = scale.multiplier * step;
    // acc is how far the last major tick is from the first tick, in the label unit.
    double acc = 0;
    // Labels are appended after any already in the list, one for each tick.
    labels.reserve(labels.size() + ticks.size());
    for (int t = 0; t < ticks.size(); ++t) {
        // Example with step 0.001 (k = 1, period 10): ticks 1 to 9 give "+1ms" to "+9ms". Tick 10
        // gives u = 10, a major, and acc becomes 10, so tick 11 reads "+1ms" again.
        const double u = t * k - acc;
        if (u == 0 || u == scale.period) {
            // A major tick's slot in labels stays empty; its full time goes into majors.
            majors.insert(t, timeToString(ticks.at(t), true, 3));
            labels.append(QString());
            // The first tick already sits at u = 0; advancing acc there would push every later
            // offset below zero.
            if (t != 0)
                acc += scale.period;
        } else {
            labels.append(QStringLiteral("+%1%2").arg(u, 0, 'f', scale.decimals).arg(unit));
        }
    }
    if (!ticks.isEmpty())
        majors.insert(-1, kLeftArrowhead + timeToString(ticks.first(), true, 3));
}

int Helpers::divider(double v)
{
    // Example: 999 gives 1, 2500 gives 1000, 2.5e6 gives 1000000; negative values give 1.
    if (v < 1000)
        return 1;
    return v < 1000000 ? 1000 : 1000000;
}

QChar Helpers::unitCharA(int divider)
{
    // Read with divider(): values not scaled show µ, values divided by 1000 show m, and values
    // divided by 1000000 show no prefix.
    if (divider < 1000)
        return kMicro;
    return divider < 1000000 ? QLatin1Char('m') : QLatin1Char(' ');
}

QChar Helpers::unitCharV(int divider)
{
    // Same scale for volts, one step up: unscaled values show m.
    return divider < 1000 ? QLatin1Char('m') : QLatin1Char(' ');
}

QString Helpers::sampleRateToFQString(int period)
{
    // The period is in 100 µs steps, so 10 / period is the rate in kHz: a period of 10 gives
    // "(1.000 kHz)".
    return QStringLiteral("(%1 %2)")
        .arg(10.0 / period, 0, 'f', 3)
        .arg(QCoreApplication::translate("QObject", "kHz"));
}
