// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/statistics.h"
#include "recording/recordreader.h"

#include "recordingfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// This is 20 s at one record per millisecond.
constexpr qint64 kRecords = 20000;
constexpr double kVolts = 12.3;

// 20 s at 1 kHz of the 13.8V output at a steady 12.3 V, its current a square
// wave of 2 A in even seconds and 0 A in odd ones, and a temperature that
// counts 0..9 over and over.
Records squareWave()
{
    // Each record has three values: voltage, current and temperature. They match the three
    // channels of the header written in initTestCase.
    Records records(3);
    for (qint64 i = 0; i < kRecords; ++i) {
        // Integer division gives the whole second, so i = 1500 falls in second 1 and reads 0 A. i
        // % 10 steps the temperature through 0..9 every 10 ms.
        const double values[] = {kVolts, (i / 1000) % 2 == 0 ? 2.0 : 0.0, double(i % 10)};
        records.addRecord(i / 1000.0, values, 3);
    }
    return records;
}

// The tolerance is 1e-9 of b, but never less than 1e-9 absolute, so expected zeros such as an sd
// or a charge of 0.0 can still match: with b = 0, a must lie within 1e-9.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

} // namespace

// Checks span statistics over a 20 s square-wave recording against hand-worked figures, using a
// full, a lagging and an empty summary, and checks energy pairs by header kind.
class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void span_data();
    void span();
    void textAndJson();
    void emptySpan();
    void energyPairs_data();
    void energyPairs();
    void unreadableFile();

private:
    // These members are shared by all slots: one file is written once, and a reader and a summary
    // stay open over it; unreadableFile cuts a copy, so this file stays whole.
    QTemporaryDir m_dir;
    QString m_path;
    Records m_records{3};
    RecordReader m_file;
    Summary m_summary;
};

// Writes the square wave once and builds its full summary for every later slot.
void TestStatistics::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("square.ampora"));
    m_records = squareWave();
    // Channels 0, 1 and 4 of the model-500 kind; 0 and 1 form the 13.8V voltage and current pair
    // that the span rows rely on.
    QVERIFY(writeRecording(m_path, powerHeader(SwapFileHeader::kPower500, {0, 1, 4}, 10), m_records));
    QVERIFY(m_file.open(m_path));
    QString error;
    // The leading :: reaches the free energyPairs function, which the private slot of the same
    // name hides inside member functions.
    QVERIFY(Summary::build(m_path, ::energyPairs(m_file), &m_summary, &error));
}

void TestStatistics::span_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<qint64>("records");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("meanAmps");
    QTest::addColumn<double>("sdAmps");
    QTest::addColumn<double>("ampSeconds"); // charge × 3600

    // Power is always 12.3 V times the current, energy 12.3 V times the charge.
    QTest::newRow("inside one bucket") << 0.1 << 0.5 << qint64(401) << 0.1 << 0.5 << 2.0 << 0.0 << 0.802;
    // From 0.5 to 17.499 at 1 ms there are 17000 records. 8500 of them are at 2 A: 500 in [0.5, 1)
    // and 1000 in each of seconds 2, 4, ..., 16. So the mean is 1 A, the population sd is 1 A, and
    // the charge is 8500 × 2 A × 1 ms = 17 A·s.
    QTest::newRow("across levels") << 0.5 << 17.499 << qint64(17000) << 0.5 << 17.499 << 1.0 << 1.0 << 17.0;
    QTest::newRow("bounds on record times") << 1.0 << 2.999 << qint64(2000) << 1.0 << 2.999 << 1.0 << 1.0 << 2.0;
    // Bounds beyond the file clamp to its first and last record times, 0 and 19.999.
    QTest::newRow("whole file") << -5.0 << 1e9 << kRecords << 0.0 << 19.999 << 1.0 << 1.0 << 20.0;
    QTest::newRow("at the start") << -10.0 << 0.999 << qint64(1000) << 0.0 << 0.999 << 2.0 << 0.0 << 2.0;
    // Second 19 is odd, so the 500 records from 19.5 to 19.999 are all at 0 A.
    QTest::newRow("at the end") << 19.5 << 20.0 << qint64(500) << 19.5 << 19.999 << 0.0 << 0.0 << 0.0;
    // Charge adds each record's current times the record period, so one record gives 2 × 0.001 =
    // 0.002 A·s even though its duration is 0; likewise 401 × 0.002 = 0.802 in the first row.
    QTest::newRow("single record") << 2.0005 << 2.0015 << qint64(1) << 2.001 << 2.001 << 2.0 << 0.0 << 0.002;
}

void TestStatistics::span()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(qint64, records);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(double, meanAmps);
    QFETCH(double, sdAmps);
    QFETCH(double, ampSeconds);

    // A summary of the whole file, one that lags behind a file still being
    // written, and none that fits: all give the same figures.
    Summary lagging(3, ::energyPairs(m_file));
    Records head(3);
    // Copies the first 10300 records, a little past 10 s. Each record takes four doubles in
    // data(), with its three values from the second one on.
    for (qint64 i = 0; i < 10300; ++i)
        head.addRecord(m_records.time(i), m_records.data() + i * 4 + 1, 3);
    lagging.append(head);
    // The default Summary covers no records, yet it must give the same figures; the unique_ptr
    // deletes it when the test ends.
    const QList<const Summary*> summaries = {&m_summary, &lagging, new Summary};
    const std::unique_ptr<const Summary> none(summaries.last());

    for (const Summary* summary : summaries) {
        SpanStatistics s;
        QString error;
        QVERIFY(spanStatistics(m_file, *summary, from, to, &s, &error));
        QCOMPARE(s.records, records);
        QCOMPARE(s.from, first);
        QCOMPARE(s.to, last);
        QVERIFY(near(s.duration, last - first));
        QCOMPARE(s.channels.size(), 3);

        const ChannelStatistics& volts = s.channels[0];
        QCOMPARE(volts.count, records);
        QCOMPARE(volts.min, kVolts);
        QCOMPARE(volts.max, kVolts);
        QVERIFY(near(volts.mean, kVolts));
        // A constant signal: rounding must not make its variance negative.
        QVERIFY2(volts.standardDeviation >= 0 && volts.standardDeviation < 1e-6,
                 qPrintable(QString::number(volts.standardDeviation)));
        QVERIFY(!volts.isCurrent);

        const ChannelStatistics& amps = s.channels[1];
        QCOMPARE(amps.channel, 1);
        QVERIFY(amps.isCurrent);
        QVERIFY(near(amps.mean, meanAmps));
        QVERIFY(near(amps.standardDeviation, sdAmps));
        // ampSeconds is in A·s, so dividing by 3600 gives Ah; energy at 12.3 V follows the same
        // way.
        QVERIFY(near(amps.chargeAh, ampSeconds / 3600));
        QVERIFY(!s.channels[2].isCurrent);

        QCOMPARE(s.pairs.size(), 1);
        QVERIFY(near(s.pairs[0].energyWh, kVolts * ampSeconds / 3600));
        QVERIFY(near(s.pairs[0].meanPowerW, kVolts * meanAmps));
    }
}

void TestStatistics::textAndJson()
{
    SpanStatistics s;
    QString error;
    QVERIFY(spanStatistics(m_file, m_summary, 0, 20, &s, &error));
    // The temperature's population sd over 0..9 is sqrt((10² − 1) / 12) = sqrt(8.25) ≈ 2.8723. The
    // charge is 10000 × 2 A × 1 ms = 20 A·s = 0.00556 Ah, and the energy is 12.3 V × 20 / 3600 ≈
    // 0.0683 Wh.
    QCOMPARE(s.toText(), QStringLiteral(
        "Span: 0.000 s – 19.999 s (19.999 s, 20000 records)\n"
        "#0 13.8V Voltage:       min 12.3000 V, max 12.3000 V, mean 12.3000 V, sd 0.0000 V\n"
        "#1 13.8V Current:       min 0.0000 A, max 2.0000 A, mean 1.0000 A, sd 1.0000 A, charge 0.00556 Ah\n"
        "#4 Temperature outside: min 0.0000 °C, max 9.0000 °C, mean 4.5000 °C, sd 2.8723 °C\n"
        "13.8V output: energy 0.0683 Wh, mean power 12.3 W"));

    // Numbers as the shortest text that reads back the same, not 19.998999999999999.
    QVERIFY2(s.toJson().contains(QRegularExpression(QStringLiteral("\"to_s\":19\\.999[,}]"))), qPrintable(s.toJson()));
    const QJsonObject json = QJsonDocument::fromJson(s.toJson().toUtf8()).object();
    QCOMPARE(json.value("from_s").toDouble(), 0.0);
    QCOMPARE(json.value("to_s").toDouble(), 19.999);
    QCOMPARE(json.value("duration_s").toDouble(), s.duration);
    QCOMPARE(json.value("records").toInteger(), kRecords);
    const QJsonArray channels = json.value("channels").toArray();
    QCOMPARE(channels.size(), 3);
    const QJsonObject amps = channels[1].toObject();
    QCOMPARE(amps.value("channel").toInt(), 1);
    QCOMPARE(amps.value("name").toString(), QStringLiteral("13.8V Current"));
    QCOMPARE(amps.value("unit").toString(), QStringLiteral("A"));
    QCOMPARE(amps.value("count").toInteger(), kRecords);
    QCOMPARE(amps.value("sd").toDouble(), s.channels[1].standardDeviation);
    QCOMPARE(amps.value("charge_ah").toDouble(), s.channels[1].chargeAh);
    // Only current channels carry charge_ah.
    QVERIFY(!channels[0].toObject().contains("charge_ah"));
    const QJsonObject output = json.value("pairs").toArray().at(0).toObject();
    QCOMPARE(output.value("name").toString(), QStringLiteral("13.8V"));
    QCOMPARE(output.value("energy_wh").toDouble(), s.pairs[0].energyWh);
    QCOMPARE(output.value("mean_power_w").toDouble(), s.pairs[0].meanPowerW);
}

void TestStatistics::emptySpan()
{
    // Between two records, and reversed.
    for (const auto& span : {std::pair{5.0001, 5.0009}, std::pair{7.0, 6.0}}) {
        SpanStatistics s;
        QString error;
        // An empty or reversed span still succeeds and simply holds zero records.
        QVERIFY(spanStatistics(m_file, m_summary, span.first, span.second, &s, &error));
        QCOMPARE(s.records, 0);
        QCOMPARE(s.channels[1].count, 0);
        // The 13.8V pair is still listed, with its energy and mean power both 0.
        QCOMPARE(s.pairs[0].energyWh, 0.0);
        QCOMPARE(s.pairs[0].meanPowerW, 0.0);
        QVERIFY(s.toText().endsWith(QStringLiteral(": no records")));
        const QJsonObject json = QJsonDocument::fromJson(s.toJson().toUtf8()).object();
        QCOMPARE(json.value("records").toInteger(), 0);
        // A channel with no records leaves min out of its JSON object.
        QVERIFY(!json.value("channels").toArray().at(0).toObject().contains("min"));
    }
}

void TestStatistics::energyPairs_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("channels");
    // Positions are indexes into the file's channel list, not channel numbers.
    QTest::addColumn<QList<int>>("positions"); // voltage, current, voltage, ...
    QTest::addColumn<QStringList>("names");

    const int p500 = SwapFileHeader::kPower500, p600 = SwapFileHeader::kPower600;
    QTest::newRow("500, 13.8V") << p500 << QList<int>{0, 1, 4} << QList<int>{0, 1} << QStringList{"13.8V"};
    // Channels 2 and 3 sit at positions 1 and 2. Channel 0 has no channel 1 beside it, so it forms
    // no pair.
    QTest::newRow("500, USB") << p500 << QList<int>{0, 2, 3, 6} << QList<int>{1, 2} << QStringList{"USB"};
    QTest::newRow("500, currents only") << p500 << QList<int>{1, 3} << QList<int>{} << QStringList{};
    // Channels 0 and 1, 2 and 3, and 8 and 9 pair as 13.8V, USB1 and USB2; channel 13 joins no
    // pair.
    QTest::newRow("600, three outputs") << p600 << QList<int>{0, 1, 2, 3, 8, 9, 13} << QList<int>{0, 1, 2, 3, 4, 5}
                                        << QStringList{"13.8V", "USB1", "USB2"};
    // Channels 12 and 13 pair as USB4; channel 4 joins no pair.
    QTest::newRow("600, USB4") << p600 << QList<int>{4, 12, 13} << QList<int>{1, 2} << QStringList{"USB4"};
    QTest::newRow("logger") << int(SwapFileHeader::kLogger) << QList<int>{0, 1} << QList<int>{} << QStringList{};
}

void TestStatistics::energyPairs()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, channels);
    QFETCH(QList<int>, positions);
    QFETCH(QStringList, names);

    // Starts from no channels and fills the fields for the kind: the 600 kind uses the 32-bit mask
    // and list, and the other kinds use the 8-bit ones.
    SwapFileHeader header = powerHeader(quint8(kind), {}, 10);
    header.channelCount = qint8(channels.size());
    for (int i = 0; i < channels.size(); ++i) {
        if (kind == SwapFileHeader::kPower600) {
            header.channelMask32 |= quint32(1) << channels[i];
            header.channelList32[i] = quint8(channels[i]);
        } else {
            header.channelMask |= quint8(1 << channels[i]);
            header.channelList[i] = quint8(channels[i]);
        }
    }
    Records one(int(channels.size()));
    // Alternating 5 and 1 gives every listed channel a value; the rows use at most 7 channels,
    // within the 8 values given.
    const double values[8] = {5, 1, 5, 1, 5, 1, 5, 1};
    one.addRecord(0, values, int(channels.size()));
    const QString path = m_dir.filePath(QStringLiteral("pairs.ampora"));
    QVERIFY(writeRecording(path, header, one));
    RecordReader file;
    QVERIFY(file.open(path));

    QList<int> found;
    for (const Summary::Pair& pair : ::energyPairs(file))
        found << pair.voltage << pair.current;
    QCOMPARE(found, positions);

    SpanStatistics s;
    QString error;
    // The pair names in the span statistics must match the pairs found above, even with an empty
    // summary.
    QVERIFY(spanStatistics(file, Summary(), 0, 1, &s, &error));
    QStringList pairNames;
    for (const PairStatistics& pair : s.pairs)
        pairNames << pair.name;
    QCOMPARE(pairNames, names);
}

// A file cut short under an open reader: the statistics cover what is
// still there, although the summary holds more; a reader that is not open
// gives none.
void TestStatistics::unreadableFile()
{
    const QString path = m_dir.filePath(QStringLiteral("cut.ampora"));
    QVERIFY(QFile::copy(m_path, path));
    RecordReader file;
    QVERIFY(file.open(path));
    // The file is cut under the open reader. After the first 512 bytes it keeps 5000 records of 32
    // bytes and 7 bytes of a partial one, so the last whole record is at 4.999 s and a span from
    // 0.5 holds 4500 records.
    QVERIFY(QFile::resize(path, 512 + 5000 * 32 + 7));
    SpanStatistics s;
    QString error;
    QVERIFY(spanStatistics(file, m_summary, 0.5, 19.5, &s, &error));
    QCOMPARE(s.records, 4500);
    QCOMPARE(s.from, 0.5);
    QCOMPARE(s.to, 4.999);
    QCOMPARE(s.channels.at(0).count, 4500);

    RecordReader closed;
    // A reader that was never opened makes spanStatistics fail and fill in the error text.
    QVERIFY(!spanStatistics(closed, m_summary, 0, 1, &s, &error));
    QCOMPARE(error, QStringLiteral("Failed to read file"));
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
