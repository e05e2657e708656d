// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/reports.h"
#include "protocol/packet.h"
#include "protocol/powerdatapacket.h"

#include <QTest>

class TestPacket : public QObject
{
    Q_OBJECT

private slots:
    void descriptorPerFamily();
    void toByteArrayLength_data();
    void toByteArrayLength();
    void constructionCopiesAtMost64Bytes();
    void traceOfZeroPacket();
    void toStringShowsDescriptor();
    void copyOfStatusPacketKeepsAllBytes();
    void setters();
    void builtPackets_data();
    void builtPackets();
    void powerInitKeepsPayload();
    void descriptorClasses();
    void deviceControlAnswer();
};

// A plain Packet reads its descriptor from byte 0 and a PowerPacket from byte 2, so 0x07 gives 7
// and 0x0C gives 12. Both report a size of 64 however few bytes the source had.
void TestPacket::descriptorPerFamily()
{
    const QByteArray bytes = report({0x07, 0x40, 0x0C, 0x11});
    const Packet plain = packetOf(bytes);
    const PowerPacket power(plain);
    QCOMPARE(plain.descriptor(), 7);
    QCOMPARE(power.descriptor(), 12);
    QCOMPARE(plain.size(), 64);
    QCOMPARE(power.size(), 64);
}

// For a PowerPacket, byte 1 acts as a length. In the text answer it is 6, so the output is cut to
// 0x07, 0x06, 'P', 'O', 'W', 'E'. A value of 0x40 (64) keeps the whole packet, and 0xFF, which
// runs past the 64-byte report, also falls back to the whole packet.
void TestPacket::toByteArrayLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("text answer") << report({0x07, 6, 'P', 'O', 'W', 'E', 'R', '\n'})
                                 << QByteArray("\x07\x06POWE", 6);
    QTest::newRow("fixed layout") << report({0x07, 0x40, 0x0C}) << report({0x07, 0x40, 0x0C});
    QTest::newRow("length beyond report") << report({0x07, 0xFF, 0x0C}) << report({0x07, 0xFF, 0x0C});
}

void TestPacket::toByteArrayLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(PowerPacket(packetOf(bytes)).toByteArray(), expected);
}

// A source longer than 64 bytes is cut: 80 bytes of 0x5A come out as 64. A two-byte source must
// equal what report builds from the same two bytes.
void TestPacket::constructionCopiesAtMost64Bytes()
{
    QByteArray longer(80, '\x5A');
    const Packet packet = packetOf(longer);
    QCOMPARE(packet.toByteArray(), QByteArray(64, '\x5A'));

    const unsigned char shortData[] = {0x05, 0x01};
    QCOMPARE(Packet(shortData, 2).toByteArray(), report({0x05, 0x01}));
}

// Each byte is traced as "0x", two lowercase hex digits and a space, which is five characters, so
// 64 bytes give 320. Packet(0xAB) places its argument in byte 0.
void TestPacket::traceOfZeroPacket()
{
    const QString trace = Packet().trace();
    QCOMPARE(trace.size(), 320);
    QCOMPARE(trace, QStringLiteral("0x00 ").repeated(64));
    QVERIFY(Packet(0xAB).trace().startsWith(QStringLiteral("0xab 0x00 ")));
}

// The descriptor is printed in lowercase hex without zero padding, so 7 becomes 0x7.
void TestPacket::toStringShowsDescriptor()
{
    QCOMPARE(Packet(7).toString(), QStringLiteral("Descriptor: 0x7"));
    QCOMPARE(Packet(0xAB).toString(), QStringLiteral("Descriptor: 0xab"));
}

// Gives every byte a distinct value, 1, 4, 7 and so on up to 190, so that a lost or moved byte
// would show.
void TestPacket::copyOfStatusPacketKeepsAllBytes()
{
    QByteArray bytes(64, '\0');
    for (int i = 0; i < 64; ++i)
        bytes[i] = char(i * 3 + 1);
    // Byte 2 is set to 0x0C because a PowerDataPacket built from received bytes forces that byte
    // to 12, as receivedDescriptorForcedTo12 checks. Any other value would make the copy differ
    // from bytes.
    bytes[2] = 0x0C;
    const PowerDataPacket status(packetOf(bytes));
    // Copy construction and assignment from the derived type into a plain Packet must both keep
    // every byte, not only the descriptor.
    const Packet copy(status);
    QCOMPARE(copy.toByteArray(), bytes);

    Packet assigned;
    assigned = status;
    QCOMPARE(assigned.toByteArray(), bytes);
}

// A 16-bit value is written high byte first, so 0xBEEF at offset 4 lands as 0xBE at 4 and 0xEF at
// 5. A write that would not fit wholly inside bytes 0..63 is dropped rather than cut short.
void TestPacket::setters()
{
    Packet packet;
    packet.set(1, static_cast<unsigned char>(0x12));
    packet.set(4, static_cast<unsigned short>(0xBEEF));
    packet.set(8, QByteArrayLiteral("abc"));
    packet.set(62, QByteArrayLiteral("xyz"));           // would run past the end: nothing written
    packet.set(63, static_cast<unsigned short>(0xFFFF)); // same for a 16-bit value
    // Offsets 64 and -1 lie outside the packet. set ignores them, and at returns 0 for them.
    packet.set(64, static_cast<unsigned char>(0xFF));
    packet.set(-1, static_cast<unsigned char>(0xFF));
    QCOMPARE(packet.toByteArray(), report({0x00, 0x12, 0, 0, 0xBE, 0xEF, 0, 0, 'a', 'b', 'c'}));
    QCOMPARE(packet.at(64), 0);
    QCOMPARE(packet.at(-1), 0);
}

void TestPacket::builtPackets_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("status request") << PowerPacket::statusRequest().toByteArray() << report({0x07, 0x40, 0x0C});
    QTest::newRow("status packet init") << PowerDataPacket().toByteArray() << report({0x07, 0x40, 0x0C});
    QTest::newRow("settings request") << PowerPacket::settingsRequest().toByteArray() << report({0x07, 0x40, 0x0A});
    QTest::newRow("channels request") << ChannelsRequest().toByteArray() << report({0x04});
    QTest::newRow("logger boot") << BootModePacket().toByteArray() << report({0x09, 0xAB, 0x54});
    QTest::newRow("power boot") << BootModePowerPacket().toByteArray() << report({0x01, 'R', 'E', 'S', 'E', 'T'});
    QTest::newRow("status control") << StatusControlResponse().toByteArray() << report({0x06});

    // The expected row gives DeviceControl's layout: command in byte 1, bytes 2-3 left zero,
    // channel mask in 4-5, sample rate in 6-7 (1000 = 0x03E8), payload type in 8 and start delay
    // in 9-10. Every 16-bit field is written high byte first.
    DeviceControl control;
    control.setCommand(8);
    control.setChannelMask(0x2013);
    control.setSampleRate(1000);
    control.setPayloadType(1);
    control.setStartDelay(0x0102);
    QTest::newRow("device control") << control.toByteArray()
                                    << report({0x02, 0x08, 0, 0, 0x20, 0x13, 0x03, 0xE8, 0x01, 0x01, 0x02});
    // stopRequest keeps every field of control but puts 0x40 in the command byte.
    QTest::newRow("stop request") << control.stopRequest().toByteArray()
                                  << report({0x02, 0x40, 0, 0, 0x20, 0x13, 0x03, 0xE8, 0x01, 0x01, 0x02});
}

void TestPacket::builtPackets()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built, expected);
}

// PowerPacket::init rewrites bytes 0 and 1 to 0x07 and 0x40 and leaves the rest alone. The
// source's 0x55 and 0x03 are replaced, while 0x0C and 0x99 stay.
void TestPacket::powerInitKeepsPayload()
{
    PowerPacket packet(packetOf(report({0x55, 0x03, 0x0C, 0x99})));
    packet.init();
    QCOMPARE(packet.toByteArray(), report({0x07, 0x40, 0x0C, 0x99}));

    // PowerDataPacket::init leaves only the status request bytes, so the 0x99 in byte 3 is
    // cleared.
    PowerDataPacket status(packetOf(report({0x07, 0x40, 0x0C, 0x99})));
    status.init();
    QCOMPARE(status.toByteArray(), report({0x07, 0x40, 0x0C}));
}

// Below 32, every descriptor counts as a sample except 8, 10, 11 and 12, and none counts as text.
// Both 32 and the letter 'O' count as text, and 32 is not a sample.
void TestPacket::descriptorClasses()
{
    for (int d = 0; d < 32; ++d) {
        const bool sample = d != 8 && d != 10 && d != 11 && d != 12;
        QCOMPARE(Descriptors::isPowerSample(static_cast<unsigned char>(d)), sample);
        QVERIFY(!Descriptors::isPowerText(static_cast<unsigned char>(d)));
    }
    QVERIFY(Descriptors::isPowerText(32));
    QVERIFY(Descriptors::isPowerText('O'));
    QVERIFY(!Descriptors::isPowerSample(32));
}

// Reads an answer back. Bytes 2-3 hold the error code (3), 4-5 the mask (5), 6-7 the rate (0x012C
// = 300) and 9-10 the start delay (0x000A = 10).
void TestPacket::deviceControlAnswer()
{
    const DeviceControl answer(packetOf(report({0x02, 0x08, 0x00, 0x03, 0x00, 0x05, 0x01, 0x2C, 0x01, 0x00, 0x0A})));
    QCOMPARE(answer.command(), 8);
    QCOMPARE(answer.errorCode(), 3);
    QCOMPARE(answer.channelMask(), 5);
    QCOMPARE(answer.sampleRate(), 300);
    QCOMPARE(answer.payloadType(), 1);
    QCOMPARE(answer.startDelay(), 10);
}

QTEST_GUILESS_MAIN(TestPacket)
#include "tst_packet.moc"
