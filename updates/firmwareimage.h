// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

// A firmware file: a 512-byte header whose first four bytes (little-endian)
// name the model, then the image the bootloader writes. Checked before the
// unit is touched, whether the file comes from disk or from the server.
class FirmwareImage
{
public:
    static constexpr int kHeaderSize = 512;
    static constexpr quint32 kMagic500 = 0x20230710;
    static constexpr quint32 kMagic600 = 0x20240104;
    static constexpr quint32 kMagicLogger = 0xA9BACBDC;
    // The application area of the largest unit's flash; a bigger file is no
    // image for any of them, and a download is stopped before it gets there.
    static constexpr qint64 kMaxImageSize = 1024 * 1024;
    static constexpr qint64 kMaxFileSize = kHeaderSize + kMaxImageSize;

    enum class Verdict { Fits, WrongFormat, NoImage, TooLarge };

    // The magic of the model the application works with.
    static quint32 expectedMagic();
    // header: the file's first bytes (at least kHeaderSize when there are
    // that many); fileSize: the whole file's size, header included.
    static Verdict check(const QByteArray& header, qint64 fileSize);
};
