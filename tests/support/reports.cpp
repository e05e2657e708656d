// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/reports.h"

QByteArray report(std::initializer_list<unsigned char> head)
{
    QByteArray bytes(Packet::kSize, '\0');
    int i = 0;
    for (unsigned char byte : head)
        bytes[i++] = char(byte);
    return bytes;
}

Packet packetOf(const QByteArray& bytes)
{
    return Packet(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
}

QByteArray statusReport()
{
    QByteArray bytes = report({
        0x07, 0x40, 0x0C,
        138,                    // 3 output voltage 13.8 V
        0x00, 0x7B,             // 4-5 output current 12.3 A
        51,                     // 6 USB1 voltage 5.1 V
        0x01, 0x2C,             // 7-8 USB1 current 3.00 A
        0xF6,                   // 9 outside -10 C
        25,                     // 10 inside 25 C
        0x00, 0xE6,             // 11-12 mains 230 V
        0x01, 0xF5,             // 13-14 mains 50.1 Hz
        42,                     // 15 fan 42 %
        0x01, 0x90,             // 16-17 total power 400 W
        0x00, 0x2D,             // 18-19 total current 4.5 A
        0x02, 0x58,             // 20-21 max power 600 W
        0x01, 0xF4,             // 22-23 max current 50.0 A
        0x65, 0x91, 0x66, 0xFC, // 24-27 2023-12-31 13:05:00 UTC
    });
    bytes[37] = 2; // 37-39 firmware 2.10.3
    bytes[38] = 10;
    bytes[39] = 3;
    const unsigned char usb[] = {
        52, 0x00, 0x64, // 40-42 USB2 5.2 V 1.00 A
        53, 0x00, 0x05, // 43-45 USB3 5.3 V 0.05 A
        54, 0x01, 0x90, // 46-48 USB4 5.4 V 4.00 A
    };
    bytes.replace(40, qsizetype(sizeof usb), QByteArray(reinterpret_cast<const char*>(usb), sizeof usb));
    return bytes;
}

PowerDataPacket statusPacket()
{
    const QByteArray bytes = statusReport();
    return PowerDataPacket(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
}
