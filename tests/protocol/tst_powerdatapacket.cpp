// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/powerdatapacket.h"
#include "support/reports.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

class TestPowerDataPacket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fields();
    void display_data();
    void display();
    void clock();
    void temperature_data();
    void temperature();
    void receivedDescriptorForcedTo12();
};

void TestPowerDataPacket::initTestCase()
{
    // Clock texts are local time; pin the zone so they are known.
    qputenv("TZ", "UTC");
    // tzset makes the C library reread TZ after it has changed. Without it, local-time conversions
    // could keep the zone that was read earlier.
    tzset();
}

// The fields hold raw integers as stored. Scaling to volts, amps and hertz happens only in the
// display texts below.
void TestPowerDataPacket::fields()
{
    const PowerDataPacket status = statusPacket();
    QCOMPARE(status.dataOffset(), 2);
    QCOMPARE(status.outputVoltage(), 138);
    QCOMPARE(status.outputCurrent(), 123);
    QCOMPARE(status.usb1Voltage(), 51);
    QCOMPARE(status.usb1Current(), 300);
    QCOMPARE(status.tempOutside(), -10);
    QCOMPARE(status.tempInside(), 25);
    QCOMPARE(status.mainsVoltage(), 230);
    QCOMPARE(status.mainsFrequency(), 501);
    QCOMPARE(status.fanSpeed(), 42);
    QCOMPARE(status.totalPower(), 400);
    QCOMPARE(status.totalCurrent(), 45);
    QCOMPARE(status.maxPower(), 600);
    QCOMPARE(status.maxCurrent(), 500);
    QCOMPARE(status.deviceTime(), 1704027900);
    QCOMPARE(status.version(), QStringLiteral("2.10.3"));
    QCOMPARE(status.usb2Voltage(), 52);
    QCOMPARE(status.usb2Current(), 100);
    QCOMPARE(status.usb3Voltage(), 53);
    QCOMPARE(status.usb3Current(), 5);
    QCOMPARE(status.usb4Voltage(), 54);
    QCOMPARE(status.usb4Current(), 400);
    QVERIFY(status.hours24());
    QVERIFY(status.dateFormat().isEmpty());
}

// getData picks a text by index, and each field has its own scale. outputVoltage 138 is in tenths
// and gives 13.8V, usb1Current 300 is in hundredths and gives 3.00A, and mainsFrequency 501 gives
// 50.1Hz. Indexes 1 and 13 are the date and clock, checked in clock(). Indexes past 21 or below 0
// give an empty text.
void TestPowerDataPacket::display_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << 0 << "NONE";
    QTest::newRow("fan") << 2 << "42%";
    QTest::newRow("output voltage") << 3 << "13.8V";
    QTest::newRow("output current") << 4 << "12.3A";
    QTest::newRow("mains voltage") << 5 << "230V";
    QTest::newRow("mains frequency") << 6 << "50.1Hz";
    // Both maximum rows put the same prefix character in front of the number.
    QTest::newRow("max power") << 7 << QStringLiteral("\u2305600W");
    QTest::newRow("max current") << 8 << QStringLiteral("\u230550.0A");
    QTest::newRow("total current") << 9 << "4.5A";
    QTest::newRow("total power") << 10 << "400W";
    QTest::newRow("inside") << 11 << QStringLiteral("25\u00B0C");
    QTest::newRow("outside") << 12 << QStringLiteral("-10\u00B0C");
    QTest::newRow("usb1 voltage") << 14 << "5.1V";
    QTest::newRow("usb1 current") << 15 << "3.00A";
    QTest::newRow("usb2 voltage") << 16 << "5.2V";
    QTest::newRow("usb2 current") << 17 << "1.00A";
    QTest::newRow("usb3 voltage") << 18 << "5.3V";
    QTest::newRow("usb3 current") << 19 << "0.05A";
    QTest::newRow("usb4 voltage") << 20 << "5.4V";
    QTest::newRow("usb4 current") << 21 << "4.00A";
    QTest::newRow("past the table") << 22 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestPowerDataPacket::display()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(statusPacket().getData(index), text);
}

// deviceTime is shown in local time, which initTestCase pins to UTC. The 12-hour form is compared
// in lowercase, so the case of the am/pm marker does not matter.
void TestPowerDataPacket::clock()
{
    PowerDataPacket status = statusPacket();
    QCOMPARE(status.getData(13), QStringLiteral("13:05"));
    status.setHours24(false);
    QCOMPARE(status.getData(13).toLower(), QStringLiteral("01:05 pm"));

    QCOMPARE(status.getData(1), QString()); // no date format chosen yet
    // The date text at index 1 follows whatever Qt date-time format string has been set.
    status.setDateFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    QCOMPARE(status.getData(1), QStringLiteral("31.12.2023 13:05"));
}

// raw is the stored byte, read as signed, so 0xF6 is -10 and 0xEC is -20. Fahrenheit is C * 9 / 5
// + 32 with the fraction dropped towards zero. -20 gives exactly -4, -21 gives -5.8 and so -5, and
// 1 gives 33.8 and so 33.
void TestPowerDataPacket::temperature_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<QString>("text");

    QTest::newRow("25 C") << 25 << true << QStringLiteral("25\u00B0C");
    QTest::newRow("25 F") << 25 << false << QStringLiteral("77\u00B0F");
    QTest::newRow("-10 C") << 0xF6 << true << QStringLiteral("-10\u00B0C");
    QTest::newRow("-10 F") << 0xF6 << false << QStringLiteral("14\u00B0F");
    QTest::newRow("-20 F truncated towards zero") << 0xEC << false << QStringLiteral("-4\u00B0F");
    QTest::newRow("-21 F truncated towards zero") << 0xEB << false << QStringLiteral("-5\u00B0F");
    QTest::newRow("1 F truncated") << 1 << false << QStringLiteral("33\u00B0F");
}

void TestPowerDataPacket::temperature()
{
    QFETCH(int, raw);
    QFETCH(bool, celsius);
    QFETCH(QString, text);

    // Only bytes 9 and 10 matter here. Every other byte stays zero.
    QByteArray bytes(64, '\0');
    bytes[9] = char(raw);  // outside
    bytes[10] = char(raw); // inside
    PowerDataPacket status(reinterpret_cast<const unsigned char*>(bytes.constData()), 64);
    // The one setCelsius call governs tout, tin and display index 12 alike.
    status.setCelsius(celsius);
    QCOMPARE(status.tout(), text);
    QCOMPARE(status.tin(), text);
    QCOMPARE(status.getData(12), text);
}

// A received packet with 0x15 in byte 2 becomes a status packet with 12 there and every other byte
// unchanged. bytes is set back to 0x0C only to build the expected value.
void TestPowerDataPacket::receivedDescriptorForcedTo12()
{
    QByteArray bytes = statusReport();
    bytes[2] = 0x15;
    const Packet received(reinterpret_cast<const unsigned char*>(bytes.constData()), 64);
    const PowerDataPacket status(received);
    bytes[2] = 0x0C;
    QCOMPARE(status.toByteArray(), bytes);
    QCOMPARE(status.descriptor(), 12);
}

QTEST_GUILESS_MAIN(TestPowerDataPacket)
#include "tst_powerdatapacket.moc"
