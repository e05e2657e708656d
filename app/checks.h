// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

struct SpanStatistics;
class QJsonArray;

// A condition on a recording's statistics, "CHANNEL:STATISTIC<=VALUE": the
// channel by number or name, min, max, mean, sd, charge or count, a
// comparison, and the value in the channel's unit. A CI job states what a run
// must have met and gets a failed exit status when it did not.
struct Check
{
    Q_DECLARE_TR_FUNCTIONS(Check)

public:
    enum Comparison { Less, LessOrEqual, Greater, GreaterOrEqual, Equal, NotEqual };

    QString text; // as given
    QString channel;
    QString statistic;
    Comparison comparison = LessOrEqual;
    double value = 0;

    // False with the reason when text is not a check.
    static bool parse(const QString& text, Check* check, QString* error);
    bool holds(double measured) const;
};

struct CheckResult
{
    Check check;
    bool passed = false;
    bool measured = false; // a value was found to compare
    double value = 0;
    QString unit;
    QString problem; // why nothing was measured

    // "passed 1:max<=5 (max 4.2 A)"
    QString toText() const;
};

QList<CheckResult> evaluateChecks(const QList<Check>& checks, const SpanStatistics& statistics);
QJsonArray checksToJson(const QList<CheckResult>& results);
// A JUnit XML test suite with one test case a check, as CI systems read it.
QByteArray checksToJunit(const QList<CheckResult>& results, const QString& suiteName);
