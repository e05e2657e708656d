// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/csvwriter.h"
#include "recording/recordreader.h"
#include "support/recordingbytes.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// CsvWriter::appendNumber fills the buffer and returns the end of the text, which fixes its
// length.
QString numberText(double value)
{
    char text[CsvWriter::kMaxNumberChars];
    return QString::fromLatin1(text, int(CsvWriter::appendNumber(text, value) - text));
}

bool sameBits(double a, double b)
{
    // Compares bits, so 0 and -0 differ and a NaN matches the same NaN.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Exports the whole recording by default; a failure is logged and whatever was written so far is
// returned.
QByteArray exported(const QString& path, double from = CsvWriter::kFromStart, double to = CsvWriter::kToEnd)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    if (!CsvWriter::write(path, from, to, &out, {}, &error))
        qWarning() << error;
    return out.data();
}

// The time column of the data lines.
QStringList timesOf(const QByteArray& csv)
{
    QStringList times;
    const QList<QByteArray> lines = csv.split('\n');
    // Starting at 1 skips the header; the empty piece after the final line end is skipped too.
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            times.append(QString::fromLatin1(lines.at(i).split(',').first()));
    }
    return times;
}

} // namespace

class TestCsvWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void numberTexts_data();
    void numberTexts();
    void numbersRoundTrip();
    void localeKeepsThePoint();

    void wholeRecording();
    void columnNames_data();
    void columnNames();
    void bounds_data();
    void bounds();
    void skipsBrokenTimes();
    void cancel();
    void unreadableFiles_data();
    void unreadableFiles();
    void failedWrite();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Rewritten before every test function and data row, so tests that overwrite it start clean: ten
// records of the default fixture, times 0 to 0.09 s.
void TestCsvWriter::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("r.ampora"));
    QVERIFY(writeBytes(m_path, RecordingFixture().bytes(10)));
}

void TestCsvWriter::numberTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const double inf = std::numeric_limits<double>::infinity();
    // Expected texts are the shortest that read back exactly, in plain or exponent form as
    // std::to_chars picks, with two-digit exponents: 1e-4 is "1e-04", 1e5 is "1e+05", while
    // 99999.5 stays plain; NaN loses its sign, infinity keeps it.
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("sum") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("tiny") << 1e-300 << "1e-300";
    QTest::newRow("smallest denormal") << std::numeric_limits<double>::denorm_min() << "5e-324";
    QTest::newRow("negative zero") << -0.0 << "-0";
    QTest::newRow("fraction") << 123456789.123 << "123456789.123";
    QTest::newRow("largest") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    QTest::newRow("integer") << 13.0 << "13";
    QTest::newRow("reading") << -13.812 << "-13.812";
    QTest::newRow("thousandth") << 0.001 << "0.001";
    QTest::newRow("ten thousandth") << 1e-4 << "1e-04";
    QTest::newRow("below 1e5") << 99999.5 << "99999.5";
    QTest::newRow("1e5") << 1e5 << "1e+05";
    QTest::newRow("seven decimals") << 1.0000001 << "1.0000001";
    QTest::newRow("nan") << std::nan("") << "nan";
    QTest::newRow("negative nan") << -std::nan("") << "nan";
    QTest::newRow("inf") << inf << "inf";
    QTest::newRow("-inf") << -inf << "-inf";
}

void TestCsvWriter::numberTexts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numberText(value), text);
}

// Every text reads back to the very same double, and no shorter one would;
// readings of a few decimals, written by a quicker path, come out as the
// general conversion writes them.
void TestCsvWriter::numbersRoundTrip()
{
    double value = 0;
    // 300000 values over exponents 1e-310 to 1e309, with every 97th moved one step toward zero,
    // every 1000th a multiple of the smallest denormal, and every third a short decimal.
    for (int i = 0; i < 300000; ++i) {
        value = std::sin(i * 0.7) * std::pow(10.0, i % 620 - 310);
        if (i % 97 == 0)
            value = std::nextafter(value, 0.0);
        if (i % 1000 == 1)
            value = std::numeric_limits<double>::denorm_min() * i;
        if (i % 3 == 2) {
            // Short decimals of up to eight places: for i = 2, scale is 100 and sin(0.6) * 0.01 *
            // 100 = 0.56 rounds to 1, giving 0.01.
            const double scale = std::pow(10.0, i % 9);
            value = std::round(std::sin(i * 0.3) * std::pow(10.0, i % 11 - 4) * scale) / scale;
        }
        const QByteArray text = numberText(value).toLatin1();
        char general[CsvWriter::kMaxNumberChars];
        const char* generalEnd = std::to_chars(general, general + sizeof general, value).ptr;
        // The writer must match the general shortest conversion exactly, including values its
        // quicker path writes.
        QCOMPARE(text, QByteArray(general, int(generalEnd - general)));
        double back = 0;
        const auto result = std::from_chars(text.constData(), text.constData() + text.size(), back);
        // The whole text must be consumed, not just a prefix.
        QVERIFY2(result.ec == std::errc() && result.ptr == text.constData() + text.size(), text.constData());
        QVERIFY2(sameBits(back, value), text.constData());
        // One significant digit fewer must not be enough; a whole number
        // in plain form has all its digits.
        QByteArray digits = text.left(text.contains('e') ? text.indexOf('e') : text.size());
        digits.replace('-', "").replace('.', "");
        while (digits.startsWith('0'))
            digits.remove(0, 1);
        while (digits.endsWith('0'))
            digits.chop(1);
        // Plain whole numbers are skipped, as stripping their trailing zeros undercounts them; a
        // single digit has no shorter form.
        if (digits.size() > 1 && (text.contains('.') || text.contains('e'))) {
            char shorter[64];
            // Precision n - 2 after the point gives n - 1 significant digits: 17 digits are
            // retried as %.15e, which must read back to a different double.
            std::snprintf(shorter, sizeof shorter, "%.*e", int(digits.size()) - 2, value);
            QVERIFY2(std::strtod(shorter, nullptr) != value, text.constData());
        }
    }
}

// A German or Ukrainian desktop writes a comma as decimal point; CSV must not.
void TestCsvWriter::localeKeepsThePoint()
{
    QTemporaryDir locales;
    QVERIFY(locales.isValid());
    // The reference export is made before either locale is set.
    const QByteArray before = exported(m_path);
    QVERIFY(before.contains("0.1,"));
    for (const QString& name : {QStringLiteral("de_DE"), QStringLiteral("uk_UA")}) {
        QLocale::setDefault(QLocale(name));
        // The C library's locale too, when the system can make it.
        const int made = QProcess::execute(QStringLiteral("localedef"),
                                           {QStringLiteral("-i"), name, QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                            locales.filePath(name + QStringLiteral(".UTF-8"))});
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        const QByteArray cName = (name + QStringLiteral(".UTF-8")).toLatin1();
        // The probe then proves printf really writes a comma, so the export is tested against a
        // live comma locale.
        const bool cLocale = made == 0 && std::setlocale(LC_ALL, cName.constData()) != nullptr;
        if (cLocale) {
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 0.5);
            QCOMPARE(probe, "0,5");
        } else {
            qInfo() << "no C library locale" << name << "; Qt's locale alone is tried";
        }
        const QByteArray csv = exported(m_path);
        // Both locales are reset before the compare, as a failing QCOMPARE returns at once and
        // would leave later tests in a comma locale.
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
        QCOMPARE(csv, before);
    }
    qunsetenv("LOCPATH");
}

void TestCsvWriter::wholeRecording()
{
    // Default channels 0, 1 and 13 give three columns; record k holds k, k + 0.1, k + 0.2, so
    // record 3 reads "0.03,3,3.1,3.2".
    const QByteArray csv = exported(m_path);
    const QList<QByteArray> lines = csv.split('\n');
    QCOMPARE(lines.size(), 12); // header, 10 records, the empty rest after the last line end
    QCOMPARE(lines.at(0), "time_s,13.8V Voltage [V],13.8V Current [A],USB4 Current [A]");
    QCOMPARE(lines.at(1), "0,0,0.1,0.2");
    QCOMPARE(lines.at(4), "0.03,3,3.1,3.2");
    QCOMPARE(lines.at(10), "0.09,9,9.1,9.2");
    QVERIFY(lines.at(11).isEmpty());
    // Lines end with '\n' alone.
    QVERIFY(!csv.contains('\r'));
}

void TestCsvWriter::columnNames_data()
{
    // The kind and the temperature scale pick names and units; scale 1 turns the temperature
    // columns to Fahrenheit, and the logger kind gives bare channel numbers.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<int>("temperatureScale");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("500") << 1 << QList<int>{2, 3, 6} << 0
                         << QByteArray("time_s,USB Voltage [V],USB Current [A],Input AC Voltage [V]");
    QTest::newRow("600 usb") << 2 << QList<int>{2, 9} << 0
                             << QByteArray("time_s,USB1 Voltage [V],USB2 Current [A]");
    QTest::newRow("celsius") << 2 << QList<int>{5, 7} << 0
                             << QByteArray("time_s,Temperature inside [C],Frequency [Hz]");
    QTest::newRow("fahrenheit") << 1 << QList<int>{4, 5} << 1
                                << QByteArray("time_s,Temperature outside [F],Temperature inside [F]");
    QTest::newRow("logger") << 0 << QList<int>{0, 2} << 0 << QByteArray("time_s,Channel 0,Channel 2");
}

void TestCsvWriter::columnNames()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, channels);
    QFETCH(int, temperatureScale);
    QFETCH(QByteArray, header);
    RecordingFixture f;
    f.kind = quint8(kind);
    f.channels = channels;
    f.temperatureScale = qint16(temperatureScale);
    QVERIFY(writeBytes(m_path, f.bytes(1)));
    QCOMPARE(exported(m_path).split('\n').first(), header);
    // A name holding a comma or quote is quoted with inner quotes doubled: a, "b" becomes "a,
    // ""b""".
    QCOMPARE(CsvWriter::headerLine({{1, QStringLiteral("a, \"b\""), QString()}}), "time_s,\"a, \"\"b\"\"\"\n");
}

void TestCsvWriter::bounds_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QStringList>("times");
    // Both bounds are inclusive over record times 0 to 0.09; kFromStart and kToEnd leave an end
    // open.
    const double start = CsvWriter::kFromStart;
    const double end = CsvWriter::kToEnd;
    QTest::newRow("on records") << 0.03 << 0.05 << QStringList{"0.03", "0.04", "0.05"};
    // Bounds between records keep only the records inside them.
    QTest::newRow("between records") << 0.025 << 0.055 << QStringList{"0.03", "0.04", "0.05"};
    QTest::newRow("one record") << 0.07 << 0.07 << QStringList{"0.07"};
    QTest::newRow("first") << start << 0.0 << QStringList{"0"};
    QTest::newRow("last") << 0.09 << end << QStringList{"0.09"};
    // Spans that miss every record give no data lines.
    QTest::newRow("before all") << -5.0 << -1.0 << QStringList{};
    QTest::newRow("after all") << 0.1 << 7.0 << QStringList{};
    QTest::newRow("between two") << 0.031 << 0.039 << QStringList{};
    QTest::newRow("beyond both") << -1.0 << 100.0
                                 << QStringList{"0", "0.01", "0.02", "0.03", "0.04", "0.05", "0.06", "0.07", "0.08", "0.09"};
}

void TestCsvWriter::bounds()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QStringList, times);
    const QByteArray csv = exported(m_path, from, to);
    // Even an empty selection writes the header line.
    QVERIFY(csv.startsWith("time_s,"));
    QCOMPARE(timesOf(csv), times);
}

// A record whose time is broken is left out; the rest are written.
void TestCsvWriter::skipsBrokenTimes()
{
    // Four 32-byte records follow the 512-byte header: byte 544 is record 1's time and byte 576
    // record 2's.
    QByteArray bytes = RecordingFixture().bytes(4);
    putDouble(bytes, 512 + 32, std::nan(""));
    putDouble(bytes, 512 + 64, std::numeric_limits<double>::infinity());
    // Four trailing bytes make a partial record, which is left out.
    bytes.append("torn");
    QVERIFY(writeBytes(m_path, bytes));
    // Records 1 and 2 are dropped, leaving 0 and 0.03; the 0.01 to 0.05 span then holds only 0.03.
    QCOMPARE(timesOf(exported(m_path)), (QStringList{"0", "0.03"}));
    QCOMPARE(timesOf(exported(m_path, 0.01, 0.05)), (QStringList{"0.03"}));
}

void TestCsvWriter::cancel()
{
    // Several read blocks' worth, so a cancel between blocks can be seen.
    constexpr int kRecords = 400000;
    // 400000 records of 32 bytes, 12.8 MB after the header.
    QVERIFY(writeBytes(m_path, RecordingFixture().bytes(kRecords)));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    QList<qint64> seen;
    // The callback answers true twice and false on its third call, which cancels the export.
    const bool ok = CsvWriter::write(m_path, CsvWriter::kFromStart, CsvWriter::kToEnd, &out,
                                     [&seen](qint64 done, qint64 total) {
                                         seen.append(done);
                                         Q_UNUSED(total);
                                         return seen.size() < 3;
                                     },
                                     &error);
    // A cancel is a failure with an error, and the output stops short of the full file.
    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(seen.size(), 3);
    // Progress rises between calls and has not reached the end when cancelled.
    QVERIFY(seen.at(1) > 0 && seen.at(2) > seen.at(1) && seen.at(2) < kRecords);
    QVERIFY(timesOf(out.data()).size() < kRecords);

    // Told the span's records, not the file's, up to the last of them.
    QList<QPair<qint64, qint64>> told;
    QBuffer span;
    span.open(QIODevice::WriteOnly);
    // Records are 0.01 s apart, so 3000.00 to 3000.50 s inclusive holds 51 of them, records 300000
    // to 300050.
    QVERIFY(CsvWriter::write(m_path, 3000.0, 3000.5, &span,
                             [&told](qint64 done, qint64 total) {
                                 told.append({done, total});
                                 return true;
                             },
                             &error));
    // Progress counts the span's 51 records, from none to all of them.
    QCOMPARE(told.first(), (QPair<qint64, qint64>(0, 51)));
    QCOMPARE(told.last(), (QPair<qint64, qint64>(51, 51)));
    QCOMPARE(timesOf(span.data()).size(), 51);
}

void TestCsvWriter::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QByteArray newer = RecordingFixture().bytes(3);
    // Version 5 written over the fixture's 4.
    putLittleEndian(newer, 0, 5, 4);
    QByteArray noChannels = RecordingFixture().bytes(3);
    // A channel count of zero.
    noChannels[8] = 0;
    QByteArray garbage(600, '\xA5');
    using F = RecordReader::Failure;
    QTest::newRow("missing") << QByteArray() << RecordReader::errorText(F::NotFound);
    // 100 bytes cannot hold the 512-byte header.
    QTest::newRow("short") << QByteArray(100, '\0') << RecordReader::errorText(F::TooShort);
    QTest::newRow("garbage") << garbage << RecordReader::errorText(F::Corrupt);
    QTest::newRow("no channels") << noChannels << RecordReader::errorText(F::Corrupt);
    QTest::newRow("too new") << newer << RecordReader::errorText(F::WrongVersion);
}

void TestCsvWriter::unreadableFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("bad.ampora"));
    // Earlier rows leave this file behind; removing it lets the missing row find none, since an
    // empty row writes nothing.
    QFile::remove(path);
    if (!bytes.isEmpty())
        QVERIFY(writeBytes(path, bytes));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    QVERIFY(!CsvWriter::write(path, CsvWriter::kFromStart, CsvWriter::kToEnd, &out, {}, &error));
    // The message may carry more after the reason.
    QVERIFY2(error.startsWith(reason), qPrintable(error));
    // Nothing reaches the output when the file is rejected.
    QVERIFY(out.data().isEmpty());
}

void TestCsvWriter::failedWrite()
{
    // Every write to /dev/full fails as on a full disk; Unbuffered makes the failure show at the
    // writer's own write calls rather than at a later flush.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full");
    QString error;
    QVERIFY(!CsvWriter::write(m_path, CsvWriter::kFromStart, CsvWriter::kToEnd, &full, {}, &error));
    // The error must name the failed write, not a read problem.
    QVERIFY2(error.startsWith(QStringLiteral("Failed to write to file: ")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
