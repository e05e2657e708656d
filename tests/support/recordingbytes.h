// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Recording files laid out byte by byte from the file format's tables, not
// by the code under test.
struct RecordingFixture
{
    quint8 kind = 2;              // 0 logger, 1 model 500, 2 model 600
    // Not a braced list: GCC 12 warns falsely of an uninitialised read there.
    QList<int> channels = QList<int>() << 0 << 1 << 13;
    qint16 period = 100;          // 100 Hz
    qint16 temperatureScale = 0;
    qint64 startTime = 0;         // ms since 1970 UTC

    // The 512-byte header block.
    QByteArray header() const;
    // The header and count records at time k * period; channel position c
    // holds k + c / 10.
    QByteArray bytes(int count) const;
};

void putLittleEndian(QByteArray& bytes, int offset, quint64 value, int width);
void putDouble(QByteArray& bytes, int offset, double value);
bool writeBytes(const QString& path, const QByteArray& bytes);
