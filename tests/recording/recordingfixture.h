// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/records.h"
#include "recording/swapfileheader.h"

#include <QFile>
#include <QString>

#include <initializer_list>

// Writes a recording file byte by byte as the format lays it out: the header
// in a zeroed 512-byte block, then the records' doubles.
inline SwapFileHeader powerHeader(quint8 kind, std::initializer_list<int> channels, qint16 period)
{
    // Fields not set here keep SwapFileHeader's defaults. channelCount is the length of the list,
    // so channels should hold no duplicates, since the mask would count each one only once.
    SwapFileHeader header;
    header.deviceKind = kind;
    header.period = period;
    header.channelCount = qint8(channels.size());
    header.channelMask = 0;
    header.channelMask32 = 0;
    // i places each channel in the list in the order given.
    int i = 0;
    for (int channel : channels) {
        // A kPower600 header keeps channels in the 32-bit mask and list, while other kinds use the
        // 8-bit ones. There the quint8 cast keeps only channels 0..7. Channels {0, 1} give a mask
        // of 0x03.
        if (kind == SwapFileHeader::kPower600) {
            header.channelMask32 |= quint32(1) << channel;
            header.channelList32[i++] = quint8(channel);
        } else {
            header.channelMask |= quint8(1 << channel);
            header.channelList[i++] = quint8(channel);
        }
    }
    return header;
}

inline bool writeRecording(const QString& path, const SwapFileHeader& header, const Records& records,
                           const QByteArray& tail = {})
{
    // header.toBytes() must fit in the 512-byte block. The rest of the block stays zero, and the
    // records start at byte 512.
    QByteArray block(512, '\0');
    block.replace(0, SwapFileHeader::kSize, header.toBytes());
    QFile file(path);
    // Records go out as raw doubles, count × doubles × 8 bytes, followed by tail as it is. Each
    // write must return its full size. The && chain stops at the first failure and returns false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(block) == block.size()
           && file.write(reinterpret_cast<const char*>(records.data()),
                         records.count() * records.doubles() * qint64(sizeof(double)))
                  == records.count() * records.doubles() * qint64(sizeof(double))
           && file.write(tail) == tail.size();
}
