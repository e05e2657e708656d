// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/reports.h"
#include "protocol/channelinfo.h"
#include "protocol/filter.h"
#include "protocol/measure.h"
#include "protocol/powerchannels.h"

#include <QTest>

using Values = QMap<int, QList<double>>;

namespace {

// Builds a 64-byte channel descriptor with byte 0 set to 4, then the channel, type, base and
// exponent in bytes 4 to 7; the other bytes stay zero. loggerRecordByMask shows that clearing byte
// 0 makes decoding return nothing.
ChannelInfo loggerChannel(unsigned char channel, unsigned char type, unsigned char base = 0, unsigned char exponent = 0)
{
    QByteArray bytes(64, '\0');
    bytes[0] = 4;
    bytes[4] = char(channel);
    bytes[5] = char(type);
    bytes[6] = char(base);
    bytes[7] = char(exponent);
    return ChannelInfo(packetOf(bytes));
}
} // namespace

class TestDecoding : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rawValues_data();
    void rawValues();
    void powerRecord_data();
    void powerRecord();
    void powerRecordStopsAtReportEnd();
    void powerRecordWithoutChannels();
    void loggerValue_data();
    void loggerValue();
    void loggerRecordByMask();
    void loggerRecordStopsAtReportEnd();
    void median_data();
    void median();
    void medianReset();
    void filterSwitch();
};

// Channel descriptors and filters live in static registries. Each test starts with them emptied
// and filtering off, so no state carries over from the test before it.
void TestDecoding::init()
{
    ChannelInfo::removeChannels();
    FilterArray::clear();
    FilterArray::setApplyFiltering(false);
}

void TestDecoding::rawValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("raw");

    // Type 0 reads two bytes big-endian: 0x01, 0x2C gives 0x012C = 300.
    QTest::newRow("type 0 big-endian") << QByteArray("\x01\x2C", 2) << 0 << 0x012C;
    QTest::newRow("type 1 not decoded") << QByteArray("\x01\x2C", 2) << 1 << 0;
    // Type 2 reads only the first byte as signed and widens it within 16 bits: 0xF6 gives 0xFFF6.
    // Type 3 zero-extends the same byte to 0x00F6.
    QTest::newRow("type 2 signed") << QByteArray("\xF6\x00", 2) << 2 << 0xFFF6;
    QTest::newRow("type 3 unsigned") << QByteArray("\xF6\x00", 2) << 3 << 0x00F6;
    QTest::newRow("type 7 not decoded") << QByteArray("\xF6\x00", 2) << 7 << 0;
}

void TestDecoding::rawValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(int, raw);
    QCOMPARE(int(MeasurePower::decode(reinterpret_cast<const unsigned char*>(bytes.constData()), type)), raw);
}

void TestDecoding::powerRecord_data()
{
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Values>("expected");

    // Model 500 types: 0 unsigned 8-bit, 1 16-bit, 4 signed 8-bit; a set is 1 + 2 + 1 bytes.
    QTest::newRow("mixed widths")
        << QList<int>{0, 1, 4} << false
        << report({0x07, 0x40, 0x01, 0x00, 0x00, 0x2A, 2,  138, 0x00, 0x7B, 0xF6,  139, 0x01, 0x2C, 25})
        << Values{{0, {13.8, 13.9}}, {1, {12.3, 30.0}}, {2, {-10, 25}}};
    // 0xF6 is -10, which converts to -10 × 9/5 + 32 = 14. 25 converts to 77.
    QTest::newRow("temperature fahrenheit")
        << QList<int>{4, 5} << true << report({0x07, 0x40, 0x01, 0, 0, 0, 1,  0xF6, 25})
        << Values{{0, {14}}, {1, {77}}};
    // 0x012C = 300 becomes 3.00, 0x00E6 = 230 stays 230, and 0x01F4 = 500 becomes 50.0.
    QTest::newRow("usb current and mains")
        << QList<int>{3, 6, 7} << false << report({0x07, 0x40, 0x01, 0, 0, 0, 1,  0x01, 0x2C, 0x00, 0xE6, 0x01, 0xF4})
        << Values{{0, {3.00}}, {1, {230}}, {2, {50.0}}};
    // A set count of zero yields a map with no keys at all, not keys with empty lists.
    QTest::newRow("zero sets") << QList<int>{0, 1} << false << report({0x07, 0x40, 0x01}) << Values{};
}

void TestDecoding::powerRecord()
{
    QFETCH(QList<int>, channels);
    QFETCH(bool, fahrenheit);
    QFETCH(QByteArray, bytes);
    QFETCH(Values, expected);

    createDefaultsPower(false);
    const Values values = MeasurePower(packetOf(bytes)).decode(channels, fahrenheit);
    // Keys are compared first, so a missing or extra channel fails before any value is looked at.
    QCOMPARE(values.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QList<double> decoded = values.value(it.key());
        QCOMPARE(decoded.size(), it.value().size());
        for (int i = 0; i < decoded.size(); ++i)
            QCOMPARE(decoded[i], it.value()[i]);
    }
}

void TestDecoding::powerRecordStopsAtReportEnd()
{
    createDefaultsPower(true);
    // Channel 1 is 2 bytes wide: 57 payload bytes hold 28 whole sets, whatever byte 6 claims.
    QByteArray bytes = report({0x07, 0x40, 0x01, 0, 0, 0, 255});
    // The loop writes 10 into bytes 8, 10, … 62, so every 2-byte value from byte 7 is 0x000A,
    // which decodes to 1.0. Byte 63 is 0xFF; a last value of 1.0 shows it was never read.
    for (int i = 7; i < 63; i += 2)
        bytes[i + 1] = 10;
    bytes[63] = char(0xFF);
    const Values values = MeasurePower(packetOf(bytes)).decode(QList<int>{1}, false);
    QCOMPARE(values.value(0).size(), 28);
    QCOMPARE(values.value(0).last(), 1.0);

    // Three 2-byte channels: 6 bytes a set, 9 whole sets; the last 3 bytes are never read.
    QCOMPARE(MeasurePower(packetOf(bytes)).decode(QList<int>{1, 3, 6}, false).value(2).size(), 9);
}

void TestDecoding::powerRecordWithoutChannels()
{
    createDefaultsPower(false);
    // An empty channel list gives an empty map even though 5 sets are claimed.
    QVERIFY(MeasurePower(packetOf(report({0x07, 0x40, 0x01, 0, 0, 0, 5}))).decode(QList<int>{}, false).isEmpty());
}

void TestDecoding::loggerValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::addColumn<double>("value");

    // Type 0 is a big-endian signed 16-bit value: 0x0102 = 258 and 0xFFB0 = -80.
    QTest::newRow("signed") << 0 << 0 << 0 << 0x01 << 0x02 << 258.0;
    QTest::newRow("signed negative") << 0 << 0 << 0 << 0xFF << 0xB0 << -80.0;
    // 0xFF00 is -256, but the result is held at -100, the lowest value type 0 gives.
    QTest::newRow("signed clamped") << 0 << 0 << 0 << 0xFF << 0x00 << -100.0;
    QTest::newRow("scaled full") << 1 << 2 << 0 << 0x7F << 0xFF << 20000.0;
    QTest::newRow("scaled exponent bits") << 1 << 1 << 1 << 0xBF << 0xFF << 1000000.0;
    // 0x2000 = 8192 is taken as a share of 16383, times 100 and the base of 3. Exponent 2 then
    // adds the factor of 1000 in the expected value.
    QTest::newRow("scaled half") << 1 << 3 << 2 << 0x20 << 0x00 << (8192.0 / 16383 * 100 * 3 * 1000);
    // Type 5 is little-endian, so the first byte ("high" here) is the low byte: 0x34, 0x12 gives
    // 0x1234, and 0xFE, 0xFF gives 0xFFFE = -2.
    QTest::newRow("little-endian") << 5 << 0 << 0 << 0x34 << 0x12 << double(0x1234);
    QTest::newRow("little-endian negative") << 5 << 0 << 0 << 0xFE << 0xFF << -2.0;
}

void TestDecoding::loggerValue()
{
    QFETCH(int, type);
    QFETCH(int, base);
    QFETCH(int, exponent);
    QFETCH(int, high);
    QFETCH(int, low);
    QFETCH(double, value);

    const ChannelInfo info = loggerChannel(0, static_cast<unsigned char>(type), static_cast<unsigned char>(base),
                                           static_cast<unsigned char>(exponent));
    // Byte 5 is the channel mask, 0x01 selects channel 0, and byte 6 is the sample count of 1,
    // followed by the two data bytes.
    const MeasureAll record(packetOf(report({0x05, 0, 0, 0, 0, 0x01, 1, static_cast<unsigned char>(high),
                                             static_cast<unsigned char>(low)})));
    // decode(start, stride, info) takes every stride-th 2-byte sample, beginning at sample index
    // start.
    const QList<double> values = record.decode(0, 1, info);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.first(), value);
}

void TestDecoding::loggerRecordByMask()
{
    ChannelInfo::addChannelInfo(loggerChannel(0, 0));
    ChannelInfo::addChannelInfo(loggerChannel(1, 0));
    ChannelInfo::addChannelInfo(loggerChannel(2, 5));
    // Mask 0b101 with pin bits above it; samples interleave channel 0, channel 2.
    const MeasureAll record(packetOf(report({0x05, 0x00, 0x01, 0x02, 0x00, 0b11111101, 3,
                                             0x00, 0x01,  0x0A, 0x00,
                                             0x00, 0x02,  0x0B, 0x00,
                                             0x00, 0x03,  0x0C, 0x00})));
    // Bytes 1 to 3 form the big-endian record index, giving 0x000102.
    QCOMPARE(record.recordIndex(), 0x000102u);
    // Byte 5, 0b11111101, splits into its low three bits as the channel mask (0b101) and the five
    // bits above them as the pin state.
    QCOMPARE(record.channelMask(), 0b101);
    QCOMPARE(record.pinState(), 0b11111);
    const Values values = record.decode();
    QCOMPARE(values.keys(), (QList<int>{0, 2}));
    QCOMPARE(values.value(0), (QList<double>{1, 2, 3}));
    // Channel 2 is type 5, so its bytes 0x0A, 0x00 read little-endian as 10.
    QCOMPARE(values.value(2), (QList<double>{10, 11, 12}));

    // A description built on the host (descriptor 0) yields nothing.
    ChannelInfo built = loggerChannel(0, 0);
    built.set(0, static_cast<unsigned char>(0));
    QVERIFY(record.decode(0, 2, built).isEmpty());
}

void TestDecoding::loggerRecordStopsAtReportEnd()
{
    // 255 samples claimed; 28 whole 16-bit values fit in 57 bytes, wherever the channel starts.
    QByteArray bytes = report({0x05, 0, 0, 0, 0, 0b111, 255});
    bytes[63] = char(0x7F);
    const MeasureAll record(packetOf(bytes));
    // From byte 7, the 57 bytes hold 28 whole 16-bit values. Byte 63 alone cannot form a value.
    QCOMPARE(record.decode(0, 1, loggerChannel(0, 0)).size(), 28);
    // Starting at sample 1 (byte 9) with stride 3, values begin at 9, 15, … 57. The tenth would
    // begin at byte 63, so only 9 are read.
    QCOMPARE(record.decode(1, 3, loggerChannel(1, 0)).size(), 9); // a tenth would start at byte 63
    // Start 28 would begin at byte 63, and a stride of 0 is refused, so both give nothing.
    QVERIFY(record.decode(28, 1, loggerChannel(2, 0)).isEmpty());
    QVERIFY(record.decode(0, 0, loggerChannel(2, 0)).isEmpty());
}

void TestDecoding::median_data()
{
    QTest::addColumn<QList<double>>("inputs");
    QTest::addColumn<QList<double>>("outputs");

    // The first value fills the whole window.
    QTest::newRow("first value passes") << QList<double>{7} << QList<double>{7};
    // The first 0 fills the window with [0, 0, 0]. Then 1 gives [0, 0, 1], median 0; 5 gives [0,
    // 1, 5], median 1; 3 gives [1, 5, 3], median 3.
    QTest::newRow("1 5 3") << QList<double>{0, 1, 5, 3} << QList<double>{0, 0, 1, 3};
    QTest::newRow("2 2 9") << QList<double>{0, 2, 2, 9} << QList<double>{0, 0, 2, 2};
    // One outlier among three values is never the median, so 100 is replaced by 4.
    QTest::newRow("spike suppressed") << QList<double>{4, 4, 100, 4} << QList<double>{4, 4, 4, 4};
}

void TestDecoding::median()
{
    QFETCH(QList<double>, inputs);
    QFETCH(QList<double>, outputs);
    FilterMedian filter(3);
    QList<double> results;
    for (double x : inputs)
        results.append(filter.filter(x));
    QCOMPARE(results, outputs);
}

void TestDecoding::medianReset()
{
    FilterMedian filter(3);
    filter.filter(50);
    filter.reset();
    // Window is zeros now, and the first-value rule does not come back.
    QCOMPARE(filter.filter(9), 0.0);
    QCOMPARE(filter.filter(9), 9.0);
}

void TestDecoding::filterSwitch()
{
    FilterArray::setFilter(1, FilterMedian(3));
    // While filtering is off, values pass through unchanged and do not feed the filter.
    QCOMPARE(FilterArray::filter(1, 5), 5.0);
    QCOMPARE(FilterArray::filter(1, 100), 100.0); // switched off: untouched

    FilterArray::setApplyFiltering(true);
    QCOMPARE(FilterArray::filter(1, 5), 5.0);
    // If the two earlier calls had fed the window, it would now be [100, 5, 100] with median 100.
    // The expected 5 comes from [5, 5, 100], which confirms the window started fresh.
    QCOMPARE(FilterArray::filter(1, 100), 5.0);
    QCOMPARE(FilterArray::filter(2, 100), 100.0); // no filter for this channel

    // Decoding passes every power value through the channel's filter.
    createDefaultsPower(false);
    FilterArray::setFilter(0, FilterMedian(3));
    // Filtering is still on from above. Raw bytes 100, 200, 100 scale to 10, 20, 10. The first
    // value fills the window, then [10, 10, 20] gives 10 and [10, 20, 10] gives 10.
    const Values values = MeasurePower(packetOf(report({0x07, 0x40, 0x01, 0, 0, 0, 3, 100, 200, 100}))).decode(QList<int>{0}, false);
    QCOMPARE(values.value(0), (QList<double>{10, 10, 10}));
}

QTEST_GUILESS_MAIN(TestDecoding)
#include "tst_decoding.moc"
