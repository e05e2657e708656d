// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/checks.h"

#include "recording/statistics.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <cmath>

namespace {
// Pairs an operator as it is written with the comparison it means; Check::parse looks the captured
// operator up here by exact text, and both "=" and "==" mean Equal.
struct ComparisonName
{
    const char* text;
    Check::Comparison comparison;
};
// Longest first, so that "<=" is not read as "<".
const ComparisonName kComparisons[] = {
    {"<=", Check::LessOrEqual}, {">=", Check::GreaterOrEqual}, {"==", Check::Equal}, {"!=", Check::NotEqual},
    {"<", Check::Less},         {">", Check::Greater},         {"=", Check::Equal},
};
// The only statistic names a check may use, in lower case; evaluateChecks chooses the measured
// value by these same names.
const char* const kStatistics[] = {"min", "max", "mean", "sd", "charge", "count"};

QString number(double value)
{
    // The shortest decimal text that reads back as the same double, so 4.2 prints as "4.2" with no
    // trailing digits of rounding noise.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

const ChannelStatistics* findChannel(const SpanStatistics& statistics, const QString& channel)
{
    // A channel given as a whole number is matched by number only, so a channel whose name is
    // itself a number cannot be found by that name; any other text is matched against the names,
    // ignoring case, and the first match wins.
    bool isNumber = false;
    const int wanted = channel.toInt(&isNumber);
    for (const ChannelStatistics& c : statistics.channels) {
        if (isNumber ? c.channel == wanted : c.name.compare(channel, Qt::CaseInsensitive) == 0)
            return &c;
    }
    // Null when no channel matches; the pointer returned otherwise points into statistics.channels
    // and lives as long as statistics does.
    return nullptr;
}
} // namespace

bool Check::parse(const QString& text, Check* check, QString* error)
{
    // The channel is everything before the first colon, trimmed, so it may hold spaces ("13.8V
    // Current"); the operator is one or two of <>=!, and the value is one token with no spaces.
    // "1:max<=5" gives "1", "max", "<=" and "5"; a text with no colon or no operator fails here.
    static const QRegularExpression form(QStringLiteral("^\\s*([^:]+?)\\s*:\\s*([A-Za-z]+)\\s*([<>=!]{1,2})\\s*(\\S+)\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        *error = tr("\"%1\" is not a check of the form CHANNEL:STATISTIC<=VALUE").arg(text);
        return false;
    }
    // Every part is checked on this local copy, and *check is written only once all of them pass,
    // so a failed parse leaves the caller's Check as it was.
    Check parsed;
    parsed.text = text.trimmed();
    parsed.channel = match.captured(1);
    // Lowered so that "MAX" is accepted; the error message still quotes the statistic as it was
    // typed.
    parsed.statistic = match.captured(2).toLower();
    if (std::find_if(std::begin(kStatistics), std::end(kStatistics),
                     [&](const char* name) { return parsed.statistic == QLatin1String(name); })
        == std::end(kStatistics)) {
        *error = tr("\"%1\": no statistic \"%2\"; there are min, max, mean, sd, charge and count")
                     .arg(text, match.captured(2));
        return false;
    }
    const QString comparison = match.captured(3);
    // The pattern admits pairs such as "=<", "=>" or "!!", which are not in the table and are
    // reported here rather than read as some other comparison.
    const auto known = std::find_if(std::begin(kComparisons), std::end(kComparisons),
                                    [&](const ComparisonName& name) { return comparison == QLatin1String(name.text); });
    if (known == std::end(kComparisons)) {
        *error = tr("\"%1\": no comparison \"%2\"; there are <, <=, >, >=, == and !=").arg(text, comparison);
        return false;
    }
    parsed.comparison = known->comparison;
    bool ok = false;
    parsed.value = match.captured(4).toDouble(&ok);
    if (!ok || !std::isfinite(parsed.value)) {
        *error = tr("\"%1\": \"%2\" is not a number").arg(text, match.captured(4));
        return false;
    }
    *check = parsed;
    return true;
}

bool Check::holds(double measured) const
{
    // Equal and NotEqual compare the doubles exactly, with no tolerance, so "==" holds only when
    // the measured value is that very number.
    switch (comparison) {
    case Less: return measured < value;
    case LessOrEqual: return measured <= value;
    case Greater: return measured > value;
    case GreaterOrEqual: return measured >= value;
    case Equal: return measured == value;
    case NotEqual: return measured != value;
    }
    // Reached only for a comparison outside the enum, which then never holds.
    return false;
}

QString CheckResult::toText() const
{
    const QString verdict = passed ? Check::tr("passed") : Check::tr("failed");
    // With nothing measured the reason takes the place of the value: "failed 1:max<=5 (channel 1
    // is not in the recording)".
    if (!measured)
        return QStringLiteral("%1 %2 (%3)").arg(verdict, check.text, problem);
    // The unit is left out when the channel has none, so "max 4.2" rather than "max 4.2 " with a
    // trailing space.
    const QString withUnit = unit.isEmpty() ? number(value) : QStringLiteral("%1 %2").arg(number(value), unit);
    return QStringLiteral("%1 %2 (%3 %4)").arg(verdict, check.text, check.statistic, withUnit);
}

// Gives one result for each check, in the order the checks were given. Count is measured even for
// an empty span, so "1:count==0" can pass there; every other statistic needs at least one value,
// and charge also needs a current channel and is given in Ah.
QList<CheckResult> evaluateChecks(const QList<Check>& checks, const SpanStatistics& statistics)
{
    QList<CheckResult> results;
    for (const Check& check : checks) {
        CheckResult result;
        result.check = check;
        const ChannelStatistics* c = findChannel(statistics, check.channel);
        if (!c) {
            result.problem = Check::tr("channel %1 is not in the recording").arg(check.channel);
        } else if (check.statistic == QLatin1String("count")) {
            result.measured = true;
            result.value = double(c->count);
        } else if (c->count == 0) {
            result.problem = Check::tr("no values in the span");
        } else if (check.statistic == QLatin1String("charge")) {
            if (c->isCurrent) {
                result.measured = true;
                result.value = c->chargeAh;
                result.unit = QStringLiteral("Ah");
            } else {
                result.problem = Check::tr("channel %1 measures no current").arg(check.channel);
            }
        } else {
            result.measured = true;
            result.unit = c->unit;
            // Only "sd" reaches the last arm, since parse admits no statistic beyond the six
            // names.
            result.value = check.statistic == QLatin1String("min")    ? c->min
                           : check.statistic == QLatin1String("max")  ? c->max
                           : check.statistic == QLatin1String("mean") ? c->mean
                                                                      : c->standardDeviation;
        }
        // A check with nothing measured always fails, so a missing channel or an empty span fails
        // the run rather than passing by default.
        result.passed = result.measured && check.holds(result.value);
        results << result;
    }
    return results;
}

QJsonArray checksToJson(const QList<CheckResult>& results)
{
    QJsonArray array;
    for (const CheckResult& result : results) {
        QJsonObject object{
            {QStringLiteral("check"), result.check.text},
            {QStringLiteral("passed"), result.passed},
        };
        // Measured results carry their value and unit (the unit may be an empty string); the
        // others carry the problem in place of both.
        if (result.measured) {
            object.insert(QStringLiteral("measured"), result.value);
            object.insert(QStringLiteral("unit"), result.unit);
        } else {
            object.insert(QStringLiteral("problem"), result.problem);
        }
        array.append(object);
    }
    return array;
}

QByteArray checksToJunit(const QList<CheckResult>& results, const QString& suiteName)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    // Counted once and written both on testsuites and on the single testsuite, which report the
    // same totals.
    const auto failures = std::count_if(results.begin(), results.end(), [](const CheckResult& r) { return !r.passed; });
    writer.writeStartElement(QStringLiteral("testsuites"));
    writer.writeAttribute(QStringLiteral("tests"), QString::number(results.size()));
    writer.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    writer.writeStartElement(QStringLiteral("testsuite"));
    writer.writeAttribute(QStringLiteral("name"), suiteName);
    writer.writeAttribute(QStringLiteral("tests"), QString::number(results.size()));
    writer.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    // Errors stay at zero because a check that could not be measured is reported as a failure, not
    // as an error.
    writer.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    for (const CheckResult& result : results) {
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("classname"), suiteName);
        writer.writeAttribute(QStringLiteral("name"), result.check.text);
        // Only failed checks get a failure element; every test case, passed or not, carries the
        // verdict line in system-out.
        if (!result.passed) {
            writer.writeStartElement(QStringLiteral("failure"));
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("check"));
            writer.writeAttribute(QStringLiteral("message"), result.toText());
            writer.writeEndElement();
        }
        writer.writeTextElement(QStringLiteral("system-out"), result.toText());
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}
