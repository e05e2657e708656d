// SPDX-License-Identifier: GPL-3.0-or-later
// What a firmware file must be before it may reach the unit.
#include "base/helpers.h"
#include "updates/firmwareimage.h"

#include <QTest>
#include <QtEndian>

using Verdict = FirmwareImage::Verdict;

// Registers Verdict with the meta-type system so it can be a QTest data column and QTEST can
// compare it.
Q_DECLARE_METATYPE(Verdict)

namespace {
constexpr quint32 kMagic500 = 0x20230710;
constexpr quint32 kMagic600 = 0x20240104;
// Largest image, after the 512-byte header, that the rows expect to fit: 1,048,576 bytes.
constexpr qint64 kLargestImage = 1024 * 1024;

// Builds a zero-filled buffer of size bytes with magic in its first four bytes, little-endian; the
// default of 512 gives a whole header with nothing after it.
QByteArray header(quint32 magic, int size = 512)
{
    QByteArray bytes(size, '\0');
    qToLittleEndian(magic, bytes.data());
    return bytes;
}
} // namespace

class TestFirmwareImage : public QObject
{
    Q_OBJECT

private slots:
    // fileSize minus the 512-byte header is the image size. So 513 leaves one image byte and fits,
    // 512 + 1,048,576 still fits, one byte more is too large, and exactly 512 has no image. A
    // 4-byte header or byte-swapped magic is the wrong format whatever the size.
    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("one image byte") << header(kMagic500) << qint64(513) << Verdict::Fits;
        QTest::newRow("largest image") << header(kMagic500) << 512 + kLargestImage << Verdict::Fits;
        QTest::newRow("one byte more") << header(kMagic500) << 513 + kLargestImage << Verdict::TooLarge;
        QTest::newRow("header alone") << header(kMagic500) << qint64(512) << Verdict::NoImage;
        QTest::newRow("magic alone") << header(kMagic500, 4) << qint64(4) << Verdict::WrongFormat;
        QTest::newRow("magic big-endian") << header(qToBigEndian(kMagic500)) << qint64(1000) << Verdict::WrongFormat;
        QTest::newRow("empty") << QByteArray() << qint64(0) << Verdict::WrongFormat;
    }

    void verdicts()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, fileSize);
        // Every row assumes a model 500 unit, so kMagic500 is the magic that must be accepted.
        Helpers::powerMode = true;
        Helpers::power600Mode = false;
        QTEST(FirmwareImage::check(header, fileSize), "verdict");
    }
};

QTEST_GUILESS_MAIN(TestFirmwareImage)
#include "tst_firmwareimage.moc"
