// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/helpers.h"

#include <QTest>

namespace {
const QString kMicro = QStringLiteral("\u03bc");
const QString kArrow = QStringLiteral("\u2b9c");
} // namespace

class TestTimeText : public QObject
{
    Q_OBJECT

private slots:
    // timeToStringFollowsTheFormat leaves the global format at 2, so each test starts again from
    // format 1.
    void init() { Helpers::timeFormat = 1; }

    void timeToSeconds_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("withUnit");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // Below 100 μs the value prints in the kMicro unit with no decimals; the decimals argument
        // of 3 is not applied.
        QTest::newRow("50 us") << 0.00005 << true << 3 << QString(QStringLiteral("50") + kMicro + QStringLiteral("s"));
        QTest::newRow("zero") << 0.0 << true << 3 << QString(QStringLiteral("0") + kMicro + QStringLiteral("s"));
        // At 100 μs the text switches to milliseconds with one decimal: "0.1ms", not three places.
        QTest::newRow("100 us is ms") << 0.0001 << true << 3 << QStringLiteral("0.1ms");
        QTest::newRow("250 ms") << 0.25 << true << 3 << QStringLiteral("250.0ms");
        // Only from whole seconds upward does the decimals argument set the number of places: 12.5
        // with 3 gives "12.500s", and with 1 gives "12.5s".
        QTest::newRow("seconds") << 12.5 << true << 3 << QStringLiteral("12.500s");
        QTest::newRow("decimals") << 12.5 << true << 1 << QStringLiteral("12.5s");
        // Without the unit only the number is printed, with the requested places.
        QTest::newRow("no unit") << 0.25 << false << 2 << QStringLiteral("0.25");
    }
    void timeToSeconds()
    {
        QFETCH(double, t);
        QFETCH(bool, withUnit);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(Helpers::timeToSeconds(t, withUnit, decimals), text);
    }

    void timeToNative_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("text");
        // Under a minute, native text is the same as seconds text. From 60 s on it switches to
        // m:ss.fff.
        QTest::newRow("under a minute reads as seconds") << 59.5 << QStringLiteral("59.500s");
        QTest::newRow("one minute") << 60.0 << QStringLiteral("1:00.000");
        QTest::newRow("minutes") << 75.25 << QStringLiteral("1:15.250");
        // 3725.125 = 1 × 3600 + 2 × 60 + 5.125, giving "1:02:05.125".
        QTest::newRow("hours") << 3725.125 << QStringLiteral("1:02:05.125");
        // 90061.5 = 86400 + 3600 + 60 + 1.5. The day count is followed by a space and has no unit
        // letter.
        QTest::newRow("days") << 90061.5 << QStringLiteral("1 1:01:01.500");
    }
    void timeToNative()
    {
        QFETCH(double, t);
        QFETCH(QString, text);
        QCOMPARE(Helpers::timeToNative(t, true, 3), text);
    }

    void timeToStringFollowsTheFormat()
    {
        Helpers::timeFormat = 1;
        // timeToString picks its form from Helpers::timeFormat: 1 gives seconds text and 2 gives
        // native clock text for the same value.
        QCOMPARE(Helpers::timeToString(75.25, true, 3), QStringLiteral("75.250s"));
        Helpers::timeFormat = 2;
        QCOMPARE(Helpers::timeToString(75.25, true, 3), QStringLiteral("1:15.250"));
    }

    void labelsOfTenthSeconds()
    {
        QList<double> ticks;
        for (int i = 0; i <= 25; ++i)
            ticks.append(i * 0.1);
        QList<QString> labels;
        QMap<int, QString> majors;
        // Ticks at 0, 0.1, … 2.5 s. Every tenth tick, a whole second, is a major: it gets an empty
        // offset label and a map entry. The other ticks are labelled as offsets from the last
        // major.
        Helpers::timeToLabels(0.1, ticks, labels, majors);

        QCOMPARE(labels.size(), ticks.size());
        QCOMPARE(labels.at(0), QString());
        QCOMPARE(labels.at(1), QStringLiteral("+0.1s"));
        QCOMPARE(labels.at(9), QStringLiteral("+0.9s"));
        QCOMPARE(labels.at(10), QString());
        QCOMPARE(labels.at(11), QStringLiteral("+0.1s"));
        QCOMPARE(labels.at(20), QString());
        // Keys are sorted, so -1 comes first. The majors fall on ticks 0, 10 and 20; tick 25 (2.5
        // s) is not one.
        QCOMPARE(majors.keys(), QList<int>({-1, 0, 10, 20}));
        QCOMPARE(majors.value(0), QString(QStringLiteral("0") + kMicro + QStringLiteral("s")));
        QCOMPARE(majors.value(10), QStringLiteral("1.000s"));
        // Key -1 holds the first major's text with the kArrow prefix in front.
        QCOMPARE(majors.value(-1), QString(kArrow + QStringLiteral("0") + kMicro + QStringLiteral("s")));
    }

    // One row per line of the unit table: the first offset label and where
    // the second major tick falls.
    void labelUnits_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("nextMajor");
        // Each step has its own major spacing. At 0.0005 a major falls every 2 ticks (1 ms), and
        // at 0.005 every 20 ticks (0.1 s).
        QTest::newRow("0.0001") << 0.0001 << QStringLiteral("+0.10ms") << 10;
        QTest::newRow("0.0005") << 0.0005 << QStringLiteral("+0.50ms") << 2;
        QTest::newRow("0.001") << 0.001 << QStringLiteral("+1ms") << 10;
        QTest::newRow("0.005") << 0.005 << QStringLiteral("+5ms") << 20;
        QTest::newRow("0.01") << 0.01 << QStringLiteral("+10ms") << 10;
        QTest::newRow("0.05") << 0.05 << QStringLiteral("+0.05s") << 20;
        QTest::newRow("0.5") << 0.5 << QStringLiteral("+0.5s") << 20;
        QTest::newRow("1") << 1.0 << QStringLiteral("+1s") << 10;
        QTest::newRow("5") << 5.0 << QStringLiteral("+5s") << 20;
        QTest::newRow("10") << 10.0 << QStringLiteral("+10s") << 10;
        // A step outside the listed ones, here 500, takes the fallback line: whole seconds, with a
        // major every 2 ticks (1000 s).
        QTest::newRow("other") << 500.0 << QStringLiteral("+500s") << 2;
    }
    void labelUnits()
    {
        QFETCH(double, step);
        QFETCH(QString, first);
        QFETCH(int, nextMajor);
        QList<double> ticks;
        for (int i = 0; i <= 30; ++i)
            ticks.append(i * step);
        QList<QString> labels;
        QMap<int, QString> majors;
        Helpers::timeToLabels(step, ticks, labels, majors);
        QCOMPARE(labels.at(1), first);
        // keys() is sorted and starts with -1 and 0, so index 2 is the second major tick.
        QCOMPARE(majors.keys().at(2), nextMajor);
        // A major tick never carries an offset label.
        QCOMPARE(labels.at(nextMajor), QString());
    }

    void divider_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("divider");
        QTest::addColumn<QChar>("ampere");
        QTest::addColumn<QChar>("volt");
        // The divider steps at 1000 and at 1000000. Values below 1000 keep divider 1, [1000, 1e6)
        // gives 1000, and 1e6 and above give 1e6. The unit characters for current and voltage
        // follow the divider, and a space means no prefix.
        QTest::newRow("999") << 999.0 << 1 << kMicro.at(0) << QChar('m');
        QTest::newRow("1000") << 1000.0 << 1000 << QChar('m') << QChar(' ');
        QTest::newRow("999999") << 999999.0 << 1000 << QChar('m') << QChar(' ');
        QTest::newRow("1000000") << 1000000.0 << 1000000 << QChar(' ') << QChar(' ');
    }
    void divider()
    {
        QFETCH(double, value);
        QFETCH(int, divider);
        QFETCH(QChar, ampere);
        QFETCH(QChar, volt);
        QCOMPARE(Helpers::divider(value), divider);
        QCOMPARE(Helpers::unitCharA(divider), ampere);
        QCOMPARE(Helpers::unitCharV(divider), volt);
    }

    void sampleRateText()
    {
        // The rate text comes out as 10 / n kHz with three decimals: 10 gives 1.000 kHz and 3
        // gives 3.333 kHz.
        QCOMPARE(Helpers::sampleRateToFQString(10), QStringLiteral("(1.000 kHz)"));
        QCOMPARE(Helpers::sampleRateToFQString(3), QStringLiteral("(3.333 kHz)"));
    }
};

QTEST_GUILESS_MAIN(TestTimeText)
#include "tst_timetext.moc"
