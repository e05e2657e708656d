// SPDX-License-Identifier: GPL-3.0-or-later
// Conditions as text and as they watch samples packet by packet.
#include "recording/conditions.h"

#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(Condition)

namespace {
using Packets = QList<QList<double>>; // one channel's samples, packet by packet

// The run indexes at which condition fires over the packets, on a run of
// channels {0, 1} watching channel 1; channel 0 holds zeros.
QList<quint64> firings(const Condition& condition, const Packets& packets, int rate)
{
    // The watch is given both channels, but only channel 1 carries the test samples. A condition
    // on channel 0 would meet only zeros.
    ConditionWatch watch({condition}, {0, 1}, rate);
    QList<quint64> fired;
    // first is the run index of each packet's first sample, so firings are numbered across
    // packets. Packets of sizes 2, 2 and 2 start at 0, 2 and 4.
    quint64 first = 0;
    for (const QList<double>& samples : packets) {
        QMap<int, QList<double>> values;
        values[0] = QList<double>(samples.size(), 0.0);
        values[1] = samples;
        watch.feed(first, values, [&](const ConditionWatch::Firing& firing) {
            // A firing is assumed to fall in the current packet. Its value must be the sample at
            // its index, and its time must be index / rate, so index 3 at 10 Hz is 0.3 s.
            QCOMPARE(firing.value, samples[qsizetype(firing.index - first)]);
            QCOMPARE(firing.time, double(firing.index) / rate);
            fired << firing.index;
        });
        first += quint64(samples.size());
    }
    return fired;
}

// Every condition built here watches channel 1, and callers change the channel where a test needs
// another.
Condition make(Condition::Compare compare, double value, double hold)
{
    Condition condition;
    condition.channel = 1;
    condition.compare = compare;
    condition.value = value;
    condition.hold = hold;
    return condition;
}
} // namespace

class TestConditions : public QObject
{
    Q_OBJECT

private slots:
    // A hold of h seconds at rate r needs the spell to last h × r steps past its first passing
    // sample. A failing sample or a NaN starts the count again.
    void evaluation_data()
    {
        QTest::addColumn<Condition>("condition");
        QTest::addColumn<int>("rate");
        QTest::addColumn<Packets>("packets");
        QTest::addColumn<QList<quint64>>("expected");
        const double nan = std::nan("");
        using C = Condition::Compare;

        QTest::newRow("above, first sample that passes") << make(C::Above, 5, 0) << 10
                                                          << Packets{{1, 4, 5, 6, 7}} << QList<quint64>{3};
        QTest::newRow("equal is not above") << make(C::Above, 5, 0) << 10 << Packets{{5, 5}} << QList<quint64>{};
        QTest::newRow("below") << make(C::Below, 0.1, 0) << 10 << Packets{{0.5, 0.2, 0.05}} << QList<quint64>{2};
        QTest::newRow("once per spell, again after a break")
            << make(C::Above, 5, 0) << 10 << Packets{{6, 7, 8, 1, 9, 9}} << QList<quint64>{0, 4};
        // 0.3 s at 10 Hz is three steps after the first: the fourth sample.
        QTest::newRow("held within one packet") << make(C::Above, 5, 0.3) << 10
                                               << Packets{{6, 6, 6, 6, 6}} << QList<quint64>{3};
        // Below 1 first holds at index 1 (0.5). Three steps later is index 4, the second sample of
        // the second packet, and the 2 at index 5 comes after the firing.
        QTest::newRow("held across packets")
            << make(C::Below, 1, 0.3) << 10 << Packets{{2, 0.5}, {0.5, 0.5}, {0.5, 2}} << QList<quint64>{4};
        // Indexes 0-1 start a spell and the 2 at index 2 breaks it. A new spell starts at 3 and
        // fires two steps (0.2 s) later at 5.
        QTest::newRow("a break across packets starts the hold again")
            << make(C::Below, 1, 0.2) << 10 << Packets{{0, 0}, {2, 0}, {0, 0}} << QList<quint64>{5};
        // The spell starts at index 0, so 0.02 × 1000 = 20 steps reach index 20, the first sample
        // of the third packet.
        QTest::newRow("20 ms at 1000 Hz is 20 steps")
            << make(C::Above, 8, 0.02) << 1000 << Packets{QList<double>(10, 9), QList<double>(10, 9), {9, 9}}
            << QList<quint64>{20};
        // Indexes 0..19 pass, but the 1 at index 20 breaks the spell one step short.
        QTest::newRow("not held long enough") << make(C::Above, 8, 0.02) << 1000
                                              << Packets{QList<double>(20, 9), {1}} << QList<quint64>{};
        QTest::newRow("a sample that is not a number meets nothing")
            << make(C::Above, 5, 0) << 10 << Packets{{nan, nan, 6}} << QList<quint64>{2};
        // The NaN at index 2 ends the spell that began at 0. The new spell from 3 fires two steps
        // later at 5.
        QTest::newRow("a sample that is not a number breaks a hold")
            << make(C::Above, 5, 0.2) << 10 << Packets{{6, 6, nan}, {6, 6, 6}} << QList<quint64>{5};
        QTest::newRow("below is not met by not a number")
            << make(C::Below, 5, 0) << 10 << Packets{{nan}} << QList<quint64>{};
    }

    void evaluation()
    {
        QFETCH(Condition, condition);
        QFETCH(int, rate);
        QFETCH(Packets, packets);
        QFETCH(QList<quint64>, expected);
        QCOMPARE(firings(condition, packets, rate), expected);
    }

    // late watches channel 0, whose values 0 and 9 pass only at index 1. early watches channel 1
    // and passes at 0. The callback gets early, at position 1 in the list, first, so firings
    // follow sample order rather than list order.
    void firingsOfSeveralConditionsComeInSampleOrder()
    {
        Condition late = make(Condition::Compare::Above, 5, 0);
        late.channel = 0;
        const Condition early = make(Condition::Compare::Above, 5, 0);
        ConditionWatch watch({late, early}, {0, 1}, 10);
        QList<int> order;
        watch.feed(0, {{0, {0, 9}}, {1, {9, 9}}},
                   [&](const ConditionWatch::Firing& firing) { order << firing.condition; });
        QCOMPARE(order, (QList<int>{1, 0}));
    }

    // refusal names a condition whose channel is not among those recorded, quoting both its text
    // and its channel. It is empty once channel 5 is recorded.
    void aChannelNotRecordedIsRefusedWithItsName()
    {
        Condition condition = make(Condition::Compare::Below, 0.1, 60);
        condition.channel = 5;
        const QString refusal = ConditionWatch::refusal({condition}, {0, 1});
        QVERIFY(refusal.contains(QLatin1String("5<0.1 for 60")));
        QVERIFY(refusal.contains(QLatin1String("channel 5")));
        QVERIFY(ConditionWatch::refusal({condition}, {0, 5}).isEmpty());
    }

    // defaults is the action set that a bare test receives. written is the canonical text: blanks
    // are dropped, actions come in a fixed order (mark before notify), a zero hold is left out,
    // and the stop action is written as an "until" prefix.
    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("defaults");
        QTest::addColumn<QString>("written"); // empty: refused
        QTest::newRow("until") << "until 1<0.1 for 60" << 0 << "until 1<0.1 for 60";
        QTest::newRow("bare test takes the default") << "1>8 for 0.02" << int(Condition::OutputOff)
                                                    << "off if 1>8 for 0.02";
        QTest::newRow("blanks") << "  5 > 60 " << int(Condition::Mark) << "mark if 5>60";
        QTest::newRow("several actions") << "notify,mark if 5>60" << 0 << "mark,notify if 5>60";
        QTest::newRow("negative value") << "4<-3.5" << int(Condition::Stop) << "until 4<-3.5";
        QTest::newRow("no comparison") << "1=3" << 0 << "";
        QTest::newRow("no channel") << "<3" << 0 << "";
        QTest::newRow("unknown action") << "boom if 1>3" << 0 << "";
        QTest::newRow("negative hold") << "1>3 for -1" << 0 << "";
        QTest::newRow("not a number") << "1>nan" << 0 << "";
    }

    void texts()
    {
        QFETCH(QString, text);
        QFETCH(int, defaults);
        QFETCH(QString, written);
        QString error;
        const auto condition = Condition::parse(text, defaults, &error);
        // A refused text yields no condition and an error that quotes the input.
        if (written.isEmpty()) {
            QVERIFY(!condition);
            QVERIFY(error.contains(text));
            return;
        }
        QVERIFY2(condition, qPrintable(error));
        QCOMPARE(condition->text(), written);
        // The written text must parse back to the same condition even with no defaults, so it has
        // to carry its actions in full.
        QCOMPARE(Condition::parse(written, 0), condition);
    }
};

QTEST_GUILESS_MAIN(TestConditions)
#include "tst_conditions.moc"
