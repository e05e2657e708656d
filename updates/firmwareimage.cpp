// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/firmwareimage.h"

#include "base/helpers.h"

#include <QtEndian>

quint32 FirmwareImage::expectedMagic()
{
    if (Helpers::powerMode)
        return kMagic500;
    if (Helpers::power600Mode)
        return kMagic600;
    return kMagicLogger;
}

FirmwareImage::Verdict FirmwareImage::check(const QByteArray& header, qint64 fileSize)
{
    if (header.size() < kHeaderSize || fileSize < kHeaderSize
        || qFromLittleEndian<quint32>(header.constData()) != expectedMagic())
        return Verdict::WrongFormat;
    // A header alone would end the upload with nothing written, yet the
    // bootloader would call it a success.
    if (fileSize == kHeaderSize)
        return Verdict::NoImage;
    if (fileSize > kMaxFileSize)
        return Verdict::TooLarge;
    return Verdict::Fits;
}
