// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/helpers.h"
#include "recording/swapfile.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <sys/stat.h>
#include <memory>

// Expected bytes are laid out here from the file format's tables, byte by
// byte and little-endian, never taken from the code under test.
namespace {

// Matches every message, so init turns any warning into a failure; an expected info line is
// handled with ignoreMessage.
const QRegularExpression kAnyWarning(QStringLiteral(".*"));

// Bit patterns of the doubles used in hand-made records.
constexpr quint64 kZero = 0x0000000000000000;
constexpr quint64 kHalf = 0x3FE0000000000000;
constexpr quint64 kOne = 0x3FF0000000000000;
constexpr quint64 kOneAndHalf = 0x3FF8000000000000;
constexpr quint64 kTwo = 0x4000000000000000;
constexpr quint64 kMinusTwo = 0xC000000000000000;

// memcpy reinterprets the bits, where a pointer cast would break strict aliasing.
double fromBits(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

quint64 toBits(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Writes the low width bytes of value at offset, least significant first. Callers size the array
// beforehand: 512 bytes for a header, count * rec for records.
void putLe(QByteArray& bytes, int offset, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// The quint8 cast stops a byte above 0x7F from sign-extending into the higher bits.
quint64 getLe(const QByteArray& bytes, int offset, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value |= quint64(quint8(bytes.at(offset + i))) << (8 * i);
    return value;
}

// The defaults are a kind 1 header with 2 channels, mask 0x03 listing channels 0 and 1, at 10 Hz.
// Tests change only the fields they need.
struct HeaderFields
{
    quint8 kind = 1;
    qint8 count = 2;
    quint8 mask = 0x03;
    // Kind 2 files in these tests carry their channels in mask32 and list32, as kind 1 files do in
    // mask and list.
    quint32 mask32 = 1;
    qint16 period = 1000; // 10 Hz
    QList<quint8> list = {0, 1};
    QList<quint8> list32;
};

// The 512-byte block without a start time.
QByteArray headerBlock(const HeaderFields& f)
{
    // Offsets used: version 0, headerSize 4, count 8, mask 9, period 10, kind 12, list from 13,
    // mask32 40, list32 from 44. Bytes 504 to 511, the start time, stay zero.
    QByteArray block(512, '\0');
    putLe(block, 0, 4, 4);   // version
    putLe(block, 4, 76, 4);  // headerSize
    block[8] = char(f.count);
    block[9] = char(f.mask);
    putLe(block, 10, quint16(f.period), 2);
    block[12] = char(f.kind);
    for (int i = 0; i < f.list.size(); ++i)
        block[13 + i] = char(f.list.at(i));
    putLe(block, 40, f.mask32, 4);
    for (int i = 0; i < f.list32.size(); ++i)
        block[44 + i] = char(f.list32.at(i));
    return block;
}

// Records k = 0..count-1 at time k / rate; channel c holds 100 * c + k.
QByteArray records(int count, int channels, double rate)
{
    // Each record is a time plus one double per channel, 8 bytes each: 24 bytes for 2 channels.
    const int rec = 8 * (channels + 1);
    QByteArray bytes(count * rec, '\0');
    for (int k = 0; k < count; ++k) {
        // The time is k / rate; at 10.0, record 25 lies at 2.5 s.
        putLe(bytes, k * rec, toBits(k / rate), 8);
        for (int c = 0; c < channels; ++c)
            putLe(bytes, k * rec + 8 * (c + 1), toBits(100.0 * c + k), 8);
    }
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives an empty array, which then fails any size or content
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rows of (time, values...) as records of values.size() - 1 values.
Records recordsOf(const QList<QList<double>>& rows, int values)
{
    Records records(values);
    // row.at(0) is the time and the pointer skips it, so a row of n entries adds n - 1 values.
    for (const QList<double>& row : rows)
        records.addRecord(row.at(0), row.constData() + 1, int(row.size()) - 1);
    return records;
}

// These index 0 and count() - 1, so they need at least one record.
double firstTime(const Records& r) { return r.time(0); }
double lastTime(const Records& r) { return r.time(r.count() - 1); }
double lastValue(const Records& r, int k) { return r.value(r.count() - 1, k); }

// The 2-channel model 600 recording the read-back tests share: 60 s at 10 Hz.
QByteArray sixtySeconds()
{
    // Kind 2, with the channels in mask32 and list32. Mask 1 and an empty list match what
    // createWritesTheDefaultBlock finds in a fresh model 600 file.
    HeaderFields f;
    f.kind = 2;
    f.mask = 1;
    f.mask32 = 0x03;
    f.list = {};
    f.list32 = {0, 1};
    return headerBlock(f) + records(600, 2, 10.0);
}

} // namespace

class TestSwapFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createWritesTheDefaultBlock();
    void runHeaderBytes_data();
    void runHeaderBytes();
    void recordsAreWrittenAsTheyAre();
    void recordsOfAnotherWidthAreRefused();
    void unwritableFolderReportsCreateAndWriteErrors();
    void runRoundTrip();

    void newerVersionIsRefused();
    void unreadableFiles_data();
    void unreadableFiles();
    void corruptHeadersAreRefused_data();
    void corruptHeadersAreRefused();
    void loadReadsTheFirstSeconds();
    void windows_data();
    void windows();
    void endTimeIsTheLastWholeRecord_data();
    void endTimeIsTheLastWholeRecord();
    void noWholeRecordMeansNoWindow_data();
    void noWholeRecordMeansNoWindow();
    void channelMaskFollowsTheFilesKind_data();
    void channelMaskFollowsTheFilesKind();
    void terminateCancelsALoad();

    void renameSaveAndRemove();
    void renameOntoMissingFolderKeepsTheName();
    void moveAcrossFileSystems_data();
    void moveAcrossFileSystems();
    void errorTexts_data();
    void errorTexts();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // A fresh directory for each test function and data row, made in init and dropped in cleanup,
    // so no file carries over between rows.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSwapFile::init()
{
    QTest::failOnWarning(kAnyWarning);
    Helpers::powerMode = false;
    Helpers::power600Mode = false;
    // Made per test, so the check below fails the test when no temporary folder can be created.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSwapFile::cleanup()
{
    m_dir.reset();
}

void TestSwapFile::createWritesTheDefaultBlock()
{
    Helpers::power600Mode = true;
    SwapFile swap;
    QVERIFY(swap.create(path("a.tmp")));

    HeaderFields f;
    f.kind = 2;
    f.count = 3;
    f.mask = 1;
    // A fresh file holds 3 channels, mask 1, period 1, kind 2, mask32 1 and no channel lists.
    f.period = 1;
    f.list = {};
    QCOMPARE(readFile(path("a.tmp")), headerBlock(f)); // start time still zero
}

void TestSwapFile::runHeaderBytes_data()
{
    QTest::addColumn<bool>("model600");
    QTest::addColumn<int>("count");
    QTest::addColumn<unsigned>("mask");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QList<int>>("order");

    // Only the first 504 bytes are built here; the start time after them is checked against the
    // clock instead.
    QByteArray m600(504, '\0');
    putLe(m600, 0, 4, 4);
    putLe(m600, 4, 76, 4);
    m600[8] = 3;
    m600[9] = 0x01;
    // Period 100 means 100 Hz, on the same 10000 / period scale on which 1000 means 10 Hz.
    putLe(m600, 10, 100, 2);
    m600[12] = 2;
    // 0x2003 has bits 0, 1 and 13 set, matching the list 0, 1, 13 at 44 and the expected channel
    // order.
    putLe(m600, 40, 0x2003, 4);
    m600[44] = 0;
    m600[45] = 1;
    m600[46] = 13;
    QTest::newRow("model 600, channels 0 1 13 at 100 Hz")
        << true << 3 << 0x2003u << false << 100 << false << m600 << QList<int>{0, 1, 13};

    QByteArray m500(504, '\0');
    putLe(m500, 0, 4, 4);
    putLe(m500, 4, 76, 4);
    m500[8] = 3;
    // 0x43 has bits 0, 1 and 6 set, listed from offset 13; mask32 keeps 1, as in a fresh file.
    m500[9] = 0x43;
    putLe(m500, 10, 100, 2);
    m500[12] = 1;
    m500[13] = 0;
    m500[14] = 1;
    m500[15] = 6;
    putLe(m500, 40, 1, 4);
    QTest::newRow("model 500, channels 0 1 6")
        << false << 3 << 0x43u << false << 100 << false << m500 << QList<int>{0, 1, 6};

    QByteArray custom(504, '\0');
    putLe(custom, 0, 4, 4);
    putLe(custom, 4, 76, 4);
    custom[8] = 1;
    custom[9] = 0x10;
    // 10000 / 3 truncates to 3333, the period for 3 Hz.
    putLe(custom, 10, 3333, 2);
    custom[12] = 1;
    custom[13] = 4;
    // The 16-bit fields at 22 and 24 are 1 only in this row, where custom and fahrenheit are both
    // true.
    putLe(custom, 22, 1, 2);
    putLe(custom, 24, 1, 2);
    putLe(custom, 40, 1, 4);
    QTest::newRow("model 500, custom 3 Hz, Fahrenheit")
        << false << 1 << 0x10u << true << 10000 / 3 << true << custom << QList<int>{4};
}

void TestSwapFile::runHeaderBytes()
{
    QFETCH(bool, model600);
    QFETCH(int, count);
    QFETCH(unsigned, mask);
    QFETCH(bool, custom);
    QFETCH(int, period);
    QFETCH(bool, fahrenheit);
    QFETCH(QByteArray, expected);
    QFETCH(QList<int>, order);

    // Exactly one unit flag is set, so setHeader writes that model's layout.
    Helpers::powerMode = !model600;
    Helpers::power600Mode = model600;
    SwapFile swap;
    QVERIFY(swap.create(path("run.tmp")));
    // The clock is read on both sides of setHeader so the stored start time, in ms since the
    // epoch, can be bounded.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    swap.setHeader(qint8(count), mask, custom, qint16(period), fahrenheit);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QByteArray bytes = readFile(path("run.tmp"));
    // The header stays exactly 512 bytes: 504 of fields plus the 8-byte start time.
    QCOMPARE(bytes.size(), 512);
    QCOMPARE(bytes.left(504), expected);
    const qint64 start = qint64(getLe(bytes, 504, 8));
    QVERIFY2(start >= before && start <= after, qPrintable(QString::number(start)));
    QCOMPARE(swap.startTime(), start);
    QCOMPARE(swap.channelOrder(), order);
}

void TestSwapFile::recordsAreWrittenAsTheyAre()
{
    Helpers::power600Mode = true;
    SwapFile swap;
    QVERIFY(swap.create(path("rec.tmp")));
    swap.setHeader(3, 0x2003, false, 100, false);

    // Times come from the named bit patterns so the golden bytes need no conversion; values are in
    // channel order 0, 1, 13.
    const Records records = recordsOf({{fromBits(kZero), 1.0, 2.0, -2.0},
                                       {fromBits(kHalf), 2.0, 0.5, 1.0},
                                       {fromBits(kOne), 0.5, -2.0, 2.0},
                                       {fromBits(kOneAndHalf), -2.0, 1.0, 0.5}},
                                      3);
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    QVERIFY(swap.append(records));
    QCOMPARE(errors.count(), 0);
    swap.close();

    // Four records of 32 bytes: time, then channels 0, 1 and 13.
    const quint64 golden[4][4] = {
        {kZero, kOne, kTwo, kMinusTwo},
        {kHalf, kTwo, kHalf, kOne},
        {kOne, kHalf, kMinusTwo, kTwo},
        {kOneAndHalf, kMinusTwo, kOne, kHalf},
    };
    // Lays the golden table out as 8-byte little-endian words, record after record with no gap.
    QByteArray expected(4 * 32, '\0');
    for (int r = 0; r < 4; ++r)
        for (int v = 0; v < 4; ++v)
            putLe(expected, r * 32 + v * 8, golden[r][v], 8);
    const QByteArray bytes = readFile(path("rec.tmp"));
    // Records follow the 512-byte header directly.
    QCOMPARE(bytes.size(), 512 + 4 * 32);
    QCOMPARE(bytes.mid(512), expected);
}

// A record of another width would shift every record after it.
void TestSwapFile::recordsOfAnotherWidthAreRefused()
{
    Helpers::powerMode = true;
    SwapFile swap;
    QVERIFY(swap.create(path("w.tmp")));
    swap.setHeader(2, 0x03, false, 1000, false);
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    // A 3-value record into a 2-channel file is refused whole with WrongLength. Nothing is
    // written, so the file stays 512 bytes.
    QVERIFY(!swap.append(recordsOf({{0.0, 1.0, 2.0, 3.0}}, 3)));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(SwapFile::WrongLength));
    swap.close();
    QCOMPARE(readFile(path("w.tmp")).size(), 512);
}

void TestSwapFile::unwritableFolderReportsCreateAndWriteErrors()
{
    Helpers::powerMode = true;
    SwapFile swap;
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    // The folder does not exist, so create fails and emits CreateFailed.
    QVERIFY(!swap.create(path("missing/x.tmp")));
    QCOMPARE(errors.takeFirst().at(0).toInt(), int(SwapFile::CreateFailed));

    const QString pattern = QStringLiteral("SwapFile::append FAILED to open file");
    // ignoreMessage swallows the expected info line, and the test fails if that line never
    // appears.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QRegularExpression::escape(pattern)));
    // After the failed create, append still tries to open the file and reports WriteFailed, once.
    QVERIFY(!swap.append(recordsOf({{0.0, 1.0, 2.0, 3.0}}, 3)));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.takeFirst().at(0).toInt(), int(SwapFile::WriteFailed));
}

// Appends as a run does, then reads back what the plot shows after the stop.
void TestSwapFile::runRoundTrip()
{
    Helpers::powerMode = true;
    SwapFile swap;
    QVERIFY(swap.create(path("run.tmp")));
    swap.setHeader(2, 0x03, false, 1000, false);
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    // Four batches of 100 records covering 0.0 to 39.9 s, with channel 1 holding -k.
    for (int batch = 0; batch < 4; ++batch) {
        Records moved(2);
        for (int k = batch * 100; k < (batch + 1) * 100; ++k) {
            const double values[] = {double(k), double(-k)};
            moved.addRecord(k / 10.0, values, 2);
        }
        QVERIFY(swap.append(moved));
    }
    QVERIFY(swap.stop());
    QCOMPARE(errors.count(), 0);
    // After stop, endTime is the last record's time, 399 / 10.
    QCOMPARE(swap.endTime(), 39.9);
    QCOMPARE(swap.header().channelCount, qint8(2));

    Records shown(2);
    // Center 34.9 with width 10 gives 29.9 to 39.9: 101 records, the last holding -399.
    QVERIFY(swap.readRange(swap.endTime() - 5, 10, shown));
    QCOMPARE(shown.count(), 101);
    QCOMPARE(firstTime(shown), 29.9);
    QCOMPARE(lastTime(shown), 39.9);
    QCOMPARE(lastValue(shown, 1), -399.0);
}

void TestSwapFile::newerVersionIsRefused()
{
    QByteArray bytes = headerBlock({}) + records(10, 2, 10.0);
    // Only the version word is changed, to 5.
    putLe(bytes, 0, 5, 4);
    QVERIFY(writeFile(path("v5.ampora"), bytes));

    // Left to the load, which names the reason.
    QCOMPARE(SwapFile::readHeader(path("v5.ampora")).deviceKind, quint8(1));
    SwapFile swap;
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    Records series(2);
    // read refuses the file with a single WrongVersion and fills nothing.
    QVERIFY(!swap.read(path("v5.ampora"), 10, series));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(SwapFile::WrongVersion));
    QVERIFY(series.isEmpty());
}

void TestSwapFile::unreadableFiles_data()
{
    QTest::addColumn<int>("size"); // -1: no file
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << -1 << int(SwapFile::ReadFailed);
    // These files exist but are shorter than the 512-byte header, so each gives MappingFailed; a
    // missing file gives ReadFailed.
    QTest::newRow("empty") << 0 << int(SwapFile::MappingFailed);
    QTest::newRow("100 bytes") << 100 << int(SwapFile::MappingFailed);
    QTest::newRow("300 bytes") << 300 << int(SwapFile::MappingFailed);
    QTest::newRow("511 bytes") << 511 << int(SwapFile::MappingFailed);
}

void TestSwapFile::unreadableFiles()
{
    QFETCH(int, size);
    QFETCH(int, error);
    const QString file = path("short.ampora");
    // Row -1 writes nothing, so the file is missing; other rows keep the first size bytes of a
    // valid header.
    if (size >= 0)
        QVERIFY(writeFile(file, headerBlock({}).left(size)));

    const SwapFileHeader header = SwapFile::readHeader(file);
    // Every row gets kUnreadable, with version 4 and 3 channels still in the returned fields.
    QCOMPARE(header.deviceKind, SwapFileHeader::kUnreadable);
    QCOMPARE(header.version, 4);
    QCOMPARE(header.channelCount, qint8(3));

    SwapFile swap;
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    Records series(2);
    QVERIFY(!swap.read(file, 10, series));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), error);
}

void TestSwapFile::corruptHeadersAreRefused_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("kind");

    // Each row overwrites one field of an otherwise valid header; kind is the device kind written
    // before that change.
    QTest::newRow("channelCount 0") << 8 << 1 << qint64(0) << 1;
    QTest::newRow("channelCount 200") << 8 << 1 << qint64(200) << 1;
    QTest::newRow("channelCount -1") << 8 << 1 << qint64(0xFF) << 1;
    // 9 channels is refused for kind 2 and 4 for kind 0, the limits these rows name after the
    // record types.
    QTest::newRow("channelCount 9, beyond a power record") << 8 << 1 << qint64(9) << 2;
    QTest::newRow("channelCount 4, beyond a logger record") << 8 << 1 << qint64(4) << 0;
    QTest::newRow("period 0") << 10 << 2 << qint64(0) << 1;
    // 0xFFFB read as a signed 16-bit period is -5, as 0xFF read as the signed count is -1.
    QTest::newRow("period -5") << 10 << 2 << qint64(0xFFFB) << 1;
    QTest::newRow("headerSize 75") << 4 << 4 << qint64(75) << 1;
    QTest::newRow("headerSize 1000") << 4 << 4 << qint64(1000) << 1;
    QTest::newRow("version 0") << 0 << 4 << qint64(0) << 1;
    QTest::newRow("version -1") << 0 << 4 << qint64(0xFFFFFFFF) << 1;
    QTest::newRow("deviceKind 7") << 12 << 1 << qint64(7) << 7;
    // Offset 14 is the second model 500 list entry and 45 the second model 600 list entry; 8 and
    // 32 are the values refused there.
    QTest::newRow("model 500 list entry 8") << 14 << 1 << qint64(8) << 1;
    QTest::newRow("model 600 list entry 32") << 45 << 1 << qint64(32) << 2;
}

void TestSwapFile::corruptHeadersAreRefused()
{
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(qint64, value);
    QFETCH(int, kind);

    HeaderFields f;
    f.kind = quint8(kind);
    // list32 is filled in every row, so kind 2 rows have a valid channel list before one field is
    // corrupted.
    f.list32 = {0, 1};
    QByteArray bytes = headerBlock(f) + records(50, 2, 10.0);
    // Patching after the block is built lets values outside HeaderFields' types, such as a 4-byte
    // -1, reach the file.
    putLe(bytes, offset, quint64(value), width);
    QVERIFY(writeFile(path("bad.ampora"), bytes));

    // readHeader reports kUnreadable, and read emits CorruptFile once without touching the
    // records.
    QCOMPARE(SwapFile::readHeader(path("bad.ampora")).deviceKind, SwapFileHeader::kUnreadable);
    SwapFile swap;
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    Records series(2);
    QVERIFY(!swap.read(path("bad.ampora"), 10, series));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(SwapFile::CorruptFile));
    QVERIFY(series.isEmpty());
}

void TestSwapFile::loadReadsTheFirstSeconds()
{
    QVERIFY(writeFile(path("rec.ampora"), sixtySeconds()));
    SwapFile swap;
    Records series(2);
    // read loads the first 10 seconds: 100 records from 0.0 to 9.9.
    QVERIFY(swap.read(path("rec.ampora"), 10, series));

    // Reading a file leaves the attached unit's mode alone.
    QVERIFY(!Helpers::power600Mode && !Helpers::powerMode);
    // The name and channel order come from the opened file; endTime is the last record's time, 599
    // / 10.
    QCOMPARE(swap.fileName(), path("rec.ampora"));
    QCOMPARE(swap.channelOrder(), (QList<int>{0, 1}));
    QCOMPARE(swap.endTime(), 59.9);
    QCOMPARE(series.count(), 100);
    QCOMPARE(firstTime(series), 0.0);
    QCOMPARE(lastTime(series), 9.9);
    QCOMPARE(lastValue(series, 1), 199.0);
}

void TestSwapFile::windows_data()
{
    QTest::addColumn<double>("center");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("points");

    // Center 3 would start at -2, so the window is moved to start at 0 and keeps its 10 s; a
    // center before the start gives the same window.
    QTest::newRow("start") << 3.0 << 10.0 << 0.0 << 10.0 << 101;
    QTest::newRow("before the start") << -20.0 << 10.0 << 0.0 << 10.0 << 101;
    QTest::newRow("middle") << 30.0 << 10.0 << 25.0 << 35.0 << 101;
    // Near or past the end, the window is moved back to end at 59.9, so it starts at 49.9.
    QTest::newRow("end") << 58.0 << 10.0 << 49.9 << 59.9 << 101;
    QTest::newRow("past the end") << 500.0 << 10.0 << 49.9 << 59.9 << 101;
    // A window wider than the file returns all 600 records.
    QTest::newRow("wider than the recording") << 30.0 << 100.0 << 0.0 << 59.9 << 600;
}

void TestSwapFile::windows()
{
    QFETCH(double, center);
    QFETCH(double, width);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, points);

    QVERIFY(writeFile(path("rec.ampora"), sixtySeconds()));
    SwapFile swap;
    Records loaded(2);
    QVERIFY(swap.read(path("rec.ampora"), 10, loaded));

    Records series(2);
    QVERIFY(swap.readRange(center, width, series));
    QCOMPARE(series.count(), points);
    QCOMPARE(firstTime(series), first);
    QCOMPARE(lastTime(series), last);
    // Channel 0 holds k = time * 10; std::round removes binary error, so 49.9 * 10 gives 499.
    QCOMPARE(series.value(0, 0), std::round(first * 10));
    QCOMPARE(lastValue(series, 1), 100 + std::round(last * 10));
}

void TestSwapFile::endTimeIsTheLastWholeRecord_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("trailing");
    QTest::newRow("3 records") << 3 << 0;
    QTest::newRow("20 records and a partial one") << 20 << 17;
    QTest::newRow("600 records") << 600 << 0;
}

// Nothing follows the last record in a file, so the very last records are
// data and must come back.
void TestSwapFile::endTimeIsTheLastWholeRecord()
{
    QFETCH(int, count);
    QFETCH(int, trailing);

    // Trailing 0x7f bytes are fewer than a 24-byte record; 17 of them make a partial record that
    // must be ignored.
    QVERIFY(writeFile(path("rec.ampora"), headerBlock({}) + records(count, 2, 10.0) + QByteArray(trailing, '\x7f')));
    SwapFile swap;
    Records loaded(2);
    QVERIFY(swap.read(path("rec.ampora"), 10, loaded));
    // With 20 records endTime is 1.9, the last whole record, not the partial one.
    const double end = (count - 1) / 10.0;
    QCOMPARE(swap.endTime(), end);
    // A load stops at 10 s, 100 records at 10 Hz; shorter files load whole.
    QCOMPARE(loaded.count(), std::min(count, 100));

    Records tail(2);
    // The window is centered on the end, so its last record is the file's last.
    QVERIFY(swap.readRange(end, 10, tail));
    QCOMPARE(lastTime(tail), end);
    QCOMPARE(lastValue(tail, 1), 100.0 + count - 1);

    QVERIFY(swap.stop());
    QCOMPARE(swap.endTime(), end);
}

void TestSwapFile::noWholeRecordMeansNoWindow_data()
{
    QTest::addColumn<int>("trailing");
    QTest::newRow("header only") << 0;
    QTest::newRow("part of one record") << 20;
}

void TestSwapFile::noWholeRecordMeansNoWindow()
{
    QFETCH(int, trailing);
    // 0 or 20 bytes after the header, fewer than one 24-byte record.
    QVERIFY(writeFile(path("empty.ampora"), headerBlock({}) + QByteArray(trailing, '\x7f')));
    SwapFile swap;
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    Records series(2);

    // read, readRange and stop each fail and each emit MappingFailed, three signals in all.
    QVERIFY(!swap.read(path("empty.ampora"), 10, series));
    QVERIFY(!swap.readRange(5, 10, series));
    QVERIFY(!swap.stop());
    QCOMPARE(errors.count(), 3);
    for (const QList<QVariant>& error : errors)
        QCOMPARE(error.at(0).toInt(), int(SwapFile::MappingFailed));
    QVERIFY(series.isEmpty());
}

void TestSwapFile::channelMaskFollowsTheFilesKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("flag500");
    QTest::addColumn<bool>("flag600");
    QTest::addColumn<QList<int>>("order");

    QTest::newRow("model 500 file, both flags set") << 1 << true << true << QList<int>{0, 1, 6};
    QTest::newRow("model 600 file, model 500 flag set") << 2 << true << false << QList<int>{0, 1, 13};
}

void TestSwapFile::channelMaskFollowsTheFilesKind()
{
    QFETCH(int, kind);
    QFETCH(bool, flag500);
    QFETCH(bool, flag600);
    QFETCH(QList<int>, order);

    HeaderFields f;
    f.kind = quint8(kind);
    f.count = 3;
    // Kind 1 files name channels 0, 1, 6 in mask and list; kind 2 files name 0, 1, 13 in mask32
    // and list32.
    f.mask = kind == 1 ? 0x43 : 0x01;
    f.mask32 = kind == 1 ? 0x01 : 0x2003;
    f.list = kind == 1 ? QList<quint8>{0, 1, 6} : QList<quint8>{};
    f.list32 = kind == 1 ? QList<quint8>{} : QList<quint8>{0, 1, 13};
    QVERIFY(writeFile(path("rec.ampora"), headerBlock(f) + records(30, 3, 10.0)));
    // The flags are set after writing and before reading, so a matching order shows it comes from
    // the file's kind, not from these flags.
    Helpers::powerMode = flag500;
    Helpers::power600Mode = flag600;

    SwapFile swap;
    Records series(3);
    QVERIFY(swap.read(path("rec.ampora"), 10, series));
    QCOMPARE(swap.channelOrder(), order);
    QCOMPARE(series.count(), 30);
    // Record 29, channel 2: 200 + 29.
    QCOMPARE(lastValue(series, 2), 229.0);
}

// A feedback that cancels the load as soon as it starts, as a user's
// Close click does.
class CancellingFeedback : public ReadFeedback
{
public:
    explicit CancellingFeedback(SwapFile* swap) : m_swap(swap) {}
    // Cancels from inside the load's start callback, before any record is read.
    void loadStarted() override { m_swap->terminate(); }
    void loadProgress(int) override { ++progressCalls; }
    void loadFinished() override { finished = true; }
    void waitStarted() override {}
    void waitFinished() override {}

    int progressCalls = 0;
    bool finished = false;

private:
    SwapFile* m_swap;
};

void TestSwapFile::terminateCancelsALoad()
{
    QVERIFY(writeFile(path("rec.ampora"), sixtySeconds()));
    SwapFile swap;
    CancellingFeedback feedback(&swap);
    swap.setFeedback(&feedback);
    Records series(2);
    QVERIFY(!swap.read(path("rec.ampora"), 10, series));
    QVERIFY(swap.aborted());
    QVERIFY(series.isEmpty());
    // No progress is reported after the cancel, yet loadFinished still runs.
    QCOMPARE(feedback.progressCalls, 0);
    QVERIFY(feedback.finished);
}

void TestSwapFile::renameSaveAndRemove()
{
    SwapFile swap;
    QVERIFY(swap.create(path("tab.tmp")));
    QSignalSpy errors(&swap, &SwapFile::swapFileError);

    // rename moves the file, then save moves it again. Both old names are gone, and the 512-byte
    // header sits under the last name.
    QVERIFY(swap.rename(path("first.ampora")));
    QVERIFY(swap.save(path("second.ampora")));
    QCOMPARE(swap.fileName(), path("second.ampora"));
    QVERIFY(!QFile::exists(path("tab.tmp")));
    QVERIFY(!QFile::exists(path("first.ampora")));
    QCOMPARE(readFile(path("second.ampora")).size(), 512);

    // The first remove deletes the current file; the second finds nothing and emits RemoveFailed.
    QVERIFY(swap.remove());
    QVERIFY(!QFile::exists(path("second.ampora")));
    QCOMPARE(errors.count(), 0);
    QVERIFY(!swap.remove());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(SwapFile::RemoveFailed));
}

void TestSwapFile::renameOntoMissingFolderKeepsTheName()
{
    SwapFile swap;
    QVERIFY(swap.create(path("tab.tmp")));
    QSignalSpy errors(&swap, &SwapFile::swapFileError);
    // A failed rename emits SaveFailed and keeps both the old name and the file.
    QVERIFY(!swap.rename(path("missing/rec.ampora")));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(SwapFile::SaveFailed));
    QCOMPARE(swap.fileName(), path("tab.tmp"));
    QVERIFY(QFile::exists(path("tab.tmp")));
}

void TestSwapFile::moveAcrossFileSystems_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("copied") << false << false;
    QTest::newRow("copied over an older file") << false << true;
    QTest::newRow("cancelled") << true << true;
}

// A save to another file system copies; the original goes only after the
// whole copy is on disk, and a cancelled copy leaves both files as they were.
void TestSwapFile::moveAcrossFileSystems()
{
    QFETCH(bool, cancel);
    QFETCH(bool, targetExists);
    QTemporaryDir other(QStringLiteral("/dev/shm/ampora-XXXXXX"));
    struct stat here = {};
    struct stat there = {};
    // Comparing st_dev makes sure the two folders are on different devices; if not, or /dev/shm is
    // unusable, the test is skipped.
    if (!other.isValid() || ::stat(QFile::encodeName(m_dir->path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        QSKIP("no second file system at /dev/shm");
    SwapFile swap;
    QVERIFY(swap.create(path("tab.tmp")));
    const QByteArray records(5 << 20, '\x11'); // more than one chunk
    QFile grow(path("tab.tmp"));
    QVERIFY(grow.open(QIODevice::Append) && grow.write(records) == records.size());
    grow.close();
    const QByteArray original = readFile(path("tab.tmp"));
    const QString target = other.filePath(QStringLiteral("rec.ampora"));
    if (targetExists) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    }

    QList<qint64> seen;
    // The callback gets bytes done and the total, and returning false cancels. It cancels at the
    // first nonzero progress when cancel is set, and also whenever the total differs from the
    // source size.
    const bool moved = swap.moveTo(target, [&](qint64 done, qint64 total) {
        seen << done;
        return !(cancel && done > 0) && total == original.size();
    });
    // A cancelled move returns false and keeps the old name and source file; a finished one takes
    // the target name and deletes the source.
    QCOMPARE(moved, !cancel);
    QCOMPARE(QFile::exists(path("tab.tmp")), cancel);
    QCOMPARE(swap.fileName(), cancel ? path("tab.tmp") : target);
    if (cancel) {
        QCOMPARE(readFile(path("tab.tmp")), original);
        QCOMPARE(readFile(target), QByteArray("old"));
        QCOMPARE(QDir(other.path()).entryList(QDir::Files).size(), 1); // no half copy left
    } else {
        QCOMPARE(readFile(target), original);
        // The last progress call reports the whole size.
        QCOMPARE(seen.last(), qint64(original.size()));
    }
}

void TestSwapFile::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Codes 1 to 9 each have their own text; 0, 10 and -1 all fall back to the same generic text.
    QTest::newRow("1") << 1 << "Wrong file version";
    QTest::newRow("2") << 2 << "The file is corrupted or in the wrong format";
    QTest::newRow("3") << 3 << "Can't create output file";
    QTest::newRow("4") << 4 << "Can't save file";
    QTest::newRow("5") << 5 << "Can't remove file";
    QTest::newRow("6") << 6 << "Failed to write to file";
    QTest::newRow("7") << 7 << "Failed to read file";
    QTest::newRow("8") << 8 << "Wrong read length";
    QTest::newRow("9") << 9 << "File mapping error";
    QTest::newRow("0") << 0 << "Internal file error";
    QTest::newRow("10") << 10 << "Internal file error";
    QTest::newRow("-1") << -1 << "Internal file error";
}

void TestSwapFile::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(SwapFile::errorText(code), text);
}

QTEST_MAIN(TestSwapFile)
#include "tst_swapfile.moc"
