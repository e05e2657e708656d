// SPDX-License-Identifier: GPL-3.0-or-later
// A run's parameters from its start command, and its sample counter.
#include "recording/runparameters.h"
#include "recording/samplecounter.h"

#include <QTest>

using Packets = QList<QPair<quint64, int>>; // counter, sample count

// Data-driven checks of RunParameters reading a start command, of Units::nearestStoredRate, and of
// SampleCounter placing packets at run indexes.
class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void startCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<unsigned>("mask");
        QTest::addColumn<int>("period");
        // After C, each character is one channel given as a hex digit, and the mask sets bit n for
        // channel n: channels 0, 1 and 6 give 1 + 2 + 64 = 0x43. The period is 10000 divided by
        // the rate, so 100 Hz gives 100.
        QTest::newRow("three channels") << "LOG100C016\n" << 100 << QList<int>{0, 1, 6} << 0x43u << 100;
        // Hex digits B and D are channels 11 and 13, so the mask is 0x0001 + 0x0800 + 0x2000 =
        // 0x2801, and 1000 Hz gives a period of 10.
        QTest::newRow("model 600 digits") << "LOG1000C0BD\n" << 1000 << QList<int>{0, 11, 13} << 0x2801u << 10;
        // 10000 / 3 truncates to 3333.
        QTest::newRow("3 Hz") << "LOG3C4\n" << 3 << QList<int>{4} << 0x10u << 3333;
        // The repeated 1 is kept once, and Z, which is not a hex digit, is skipped.
        QTest::newRow("a digit twice, a stray letter") << "LOG10C1Z1\n" << 10 << QList<int>{1} << 0x02u << 1000;
        QTest::newRow("no channel part") << "LOG10\n" << 10 << QList<int>{} << 0u << 1000;
        // A missing rate reads as 0 and gives a period of 0.
        QTest::newRow("no rate") << "LOGC1\n" << 0 << QList<int>{1} << 0x02u << 0;
    }

    void startCommand()
    {
        QFETCH(QString, command);
        QFETCH(int, rate);
        QFETCH(QList<int>, channels);
        QFETCH(unsigned, mask);
        QFETCH(int, period);
        const RunParameters run = RunParameters::fromStartCommand(command);
        QCOMPARE(run.rate, rate);
        QCOMPARE(run.channels, channels);
        QCOMPARE(run.mask(), mask);
        QCOMPARE(run.period(), period);
        // Validity needs both a positive rate and at least one channel, so the last two rows are
        // invalid.
        QCOMPARE(run.isValid(), rate > 0 && !channels.isEmpty());
    }

    void storedRates_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("stored");
        // Each expected rate divides 10000. For 3, the rates 2 and 4 are equally near and 2 is
        // chosen; 7 goes to 8, 1100 goes to 1000 because 1250 is further away, and 0 is lifted to
        // 1.
        const QList<QPair<int, int>> cases = {{1, 1},       {0, 1},       {3, 2},       {7, 8},
                                              {1100, 1000}, {3000, 2500}, {6000, 5000}, {9999, 10000},
                                              {10000, 10000}};
        for (const auto& [typed, stored] : cases)
            QTest::addRow("%d Hz", typed) << typed << stored;
    }

    // Only rates whose period is a whole number of 100 us steps stay exact
    // in the file; 3000 Hz would drift, 6000 Hz would read back as 10000.
    void storedRates()
    {
        QFETCH(int, typed);
        QFETCH(int, stored);
        QCOMPARE(Units::nearestStoredRate(typed), stored);
        // This guards the table itself: every expected stored rate must divide the period units
        // per second exactly.
        QCOMPARE(Units::kPeriodUnitsPerSecond % stored, 0);
    }

    // Each packet's run index in the order the packets came; -1: dropped.
    // A packet whose counter breaks the line waits for the next one, which
    // tells a garbled counter from a real jump; the run's end places one
    // still waiting.
    void counter_data()
    {
        QTest::addColumn<Packets>("packets");
        QTest::addColumn<QList<qint64>>("indexes");
        QTest::addColumn<quint64>("lost");
        QTest::addColumn<quint64>("glitches");
        QTest::newRow("steady") << Packets{{0, 5}, {5, 5}, {10, 5}} << QList<qint64>{0, 5, 10} << quint64(0) << quint64(0);
        QTest::newRow("first packet late") << Packets{{100, 5}, {105, 5}} << QList<qint64>{100, 105} << quint64(0) << quint64(0);
        QTest::newRow("a gap") << Packets{{0, 5}, {5, 5}, {30, 5}, {35, 5}} << QList<qint64>{0, 5, 30, 35}
                               << quint64(20) << quint64(0);
        // More than a second of a 100 Hz run: still at its own time.
        QTest::newRow("long stall") << Packets{{0, 5}, {5, 5}, {5000, 5}, {5005, 5}}
                                    << QList<qint64>{0, 5, 5000, 5005} << quint64(4990) << quint64(0);
        // 210 does not follow 5 + 5, but 15 does follow 10 + 5, so 210 counts as garbled and takes
        // index 10 with no samples lost.
        QTest::newRow("200 ahead and back") << Packets{{0, 5}, {5, 5}, {210, 5}, {15, 5}, {20, 5}}
                                            << QList<qint64>{0, 5, 10, 15, 20} << quint64(0) << quint64(1);
        QTest::newRow("500 behind and back") << Packets{{1000, 5}, {1005, 5}, {510, 5}, {1015, 5}}
                                             << QList<qint64>{1000, 1005, 1010, 1015} << quint64(0) << quint64(1);
        QTest::newRow("hours ahead and back") << Packets{{0, 5}, {5, 5}, {9000000, 5}, {15, 5}}
                                              << QList<qint64>{0, 5, 10, 15} << quint64(0) << quint64(1);
        QTest::newRow("two garbled in a row") << Packets{{0, 5}, {77, 5}, {900, 5}, {15, 5}}
                                              << QList<qint64>{0, 5, 10, 15} << quint64(0) << quint64(2);
        // Unlike 500 behind and back, the jump back to 0 is confirmed by 10 following it. It is a
        // restart placed right after the first packet's ten samples, at 510, and counts as neither
        // a loss nor a glitch.
        QTest::newRow("restart") << Packets{{500, 10}, {0, 10}, {10, 10}} << QList<qint64>{500, 510, 520}
                                 << quint64(0) << quint64(0);
        // The counter is 24 bits wide: 0xFFFFFB + 5 wraps to 0, while the index keeps counting to
        // 0x1000000.
        QTest::newRow("24-bit wrap") << Packets{{0xFFFFFB, 5}, {0, 5}} << QList<qint64>{0xFFFFFB, 0x1000000}
                                     << quint64(0) << quint64(0);
        QTest::newRow("gap after the wrap") << Packets{{0xFFFFFB, 5}, {7, 5}, {12, 5}}
                                            << QList<qint64>{0xFFFFFB, 0x1000000 + 7, 0x1000000 + 12} << quint64(7)
                                            << quint64(0);
        // A second packet with counter 5 is dropped and keeps -1, without counting a loss or a
        // glitch.
        QTest::newRow("repeated packet") << Packets{{0, 5}, {5, 5}, {5, 5}, {10, 5}} << QList<qint64>{0, 5, -1, 10}
                                         << quint64(0) << quint64(0);
        // At the run's end nothing has confirmed 400, so it is treated as garbled and placed at
        // 10.
        QTest::newRow("odd counter at the end") << Packets{{0, 5}, {5, 5}, {400, 5}} << QList<qint64>{0, 5, 10}
                                                << quint64(0) << quint64(1);
    }

    void counter()
    {
        QFETCH(Packets, packets);
        QFETCH(QList<qint64>, indexes);
        QFETCH(quint64, lost);
        QFETCH(quint64, glitches);
        SampleCounter counter;
        QList<qint64> got;
        int held = -1;
        // A placement with packet 0 refers to the packet held earlier, whose slot was saved in
        // held; any other placement refers to the packet just taken.
        const auto place = [&](const SampleCounter::Placements& placed, int current) {
            for (const SampleCounter::Placement& p : placed)
                got[p.packet == 0 ? held : current] = qint64(p.first);
        };
        for (int i = 0; i < packets.size(); ++i) {
            // Each packet gets its slot before it is placed, so a dropped packet keeps -1.
            got << -1;
            place(counter.take(packets[i].first, packets[i].second), i);
            // held is updated only after placing. A take that both places the earlier held packet
            // and holds the new one therefore writes to the old slot first, as in two garbled in a
            // row.
            if (counter.isHolding())
                held = i;
        }
        // The run's end places a packet that is still held, through the slot saved in held.
        place(counter.flush(), -1);
        QCOMPARE(got, indexes);
        QCOMPARE(counter.lost(), lost);
        QCOMPARE(counter.glitches(), glitches);
    }
};

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
