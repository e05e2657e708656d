// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recordingbytes.h"

#include <QFile>

#include <cstring>

// Least significant byte first: 0x1234 at width 2 gives 0x34 then 0x12; bytes offset to offset +
// width - 1 must already exist.
void putLittleEndian(QByteArray& bytes, int offset, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

void putDouble(QByteArray& bytes, int offset, double value)
{
    quint64 bits;
    // memcpy copies the double's bit pattern into an integer without breaking aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    putLittleEndian(bytes, offset, bits, 8);
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only if the file opened, was truncated, and took every byte.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray RecordingFixture::header() const
{
    // Fields not set below stay zero.
    QByteArray block(512, '\0');
    putLittleEndian(block, 0, 4, 4);    // version
    putLittleEndian(block, 4, 76, 4);   // headerSize
    block[8] = char(channels.size());
    putLittleEndian(block, 10, quint16(period), 2);
    block[12] = char(kind);
    putLittleEndian(block, 22, quint16(temperatureScale), 2);
    // Each channel id sets its bit: channels 0, 1 and 13 give mask 0x2003.
    quint32 mask = 0;
    for (int i = 0; i < channels.size(); ++i) {
        mask |= 1u << channels.at(i);
        // Model 600 lists channel ids from byte 44 with a 32-bit mask at 40; other kinds list them
        // from byte 13 with a one-byte mask at 9.
        block[(kind == 2 ? 44 : 13) + i] = char(channels.at(i));
    }
    if (kind == 2)
        putLittleEndian(block, 40, mask, 4);
    else
        block[9] = char(mask);
    putLittleEndian(block, 504, quint64(startTime), 8);
    return block;
}

QByteArray RecordingFixture::bytes(int count) const
{
    QByteArray bytes = header();
    // A time and one value per channel, 8 bytes each: three channels make 32-byte records.
    const int recordSize = 8 * (int(channels.size()) + 1);
    const int start = int(bytes.size());
    bytes.resize(start + count * recordSize);
    for (int k = 0; k < count; ++k) {
        const int at = start + k * recordSize;
        // With period 100, record 3 gets time 3 * 100 / 10000 = 0.03.
        putDouble(bytes, at, k * period / 10000.0);
        for (int c = 0; c < channels.size(); ++c)
            putDouble(bytes, at + 8 * (c + 1), k + c / 10.0);
    }
    return bytes;
}
