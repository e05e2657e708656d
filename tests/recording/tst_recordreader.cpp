// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recordreader.h"

#include "recordingfixture.h"
#include "support/recordingbytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace {

// These are the unusable times in the fixtures. The reader is expected to pass over NaN, infinite,
// negative and far too large times, and times that do not rise past the last one kept.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// This matches the two channels of header(). Each record is then a time plus two values, 3 doubles
// or 24 bytes, which the truncation sizes below (512 + n * 24) rest on.
constexpr int kValues = 2;

using Times = QList<double>;

// Records at the given times; value k of a record is its index + k / 10.
Records recordsAt(const Times& times)
{
    // Record i holds i and i + 0.1, so any record a read delivers can be traced back to its
    // position in the file.
    Records records(kValues);
    for (int i = 0; i < times.size(); ++i) {
        // readSpans compares the first value, i, with the index of the delivered time. The second
        // value only fills the record.
        const double values[kValues] = {double(i), i + 0.1};
        records.addRecord(times[i], values, kValues);
    }
    return records;
}

// Times 0, 0.01, ... of count records at 100 Hz.
Times rising(int count, double from = 0)
{
    Times times;
    for (int i = 0; i < count; ++i)
        times << from + i * 0.01;
    return times;
}

class TimeSink : public RecordSink
{
public:
    // Times and first values are kept in two parallel lists. A record with no values adds NaN so
    // the lists stay aligned.
    void addRecord(double time, const double* values, int count) override
    {
        times << time;
        firstValues << (count > 0 ? values[0] : kNaN);
    }
    Times times;
    QList<double> firstValues;
};

// This is the header every written fixture uses: a power device with channels 0 and 1 and period
// 100.
SwapFileHeader header()
{
    return powerHeader(SwapFileHeader::kPower500, {0, 1}, 100);
}

} // namespace

class TestRecordReader : public QObject
{
    Q_OBJECT

private slots:
    // init runs before each test function. m_dir is made once for the object, so files from
    // earlier tests and rows stay in it.
    void init();
    void refusedFiles_data();
    void refusedFiles();
    void linksAndSpecialFiles();
    void headerFacts();
    void usableEnd_data();
    void usableEnd();
    void search_data();
    void search();
    void readSpans_data();
    void readSpans();
    void readIndexes_data();
    void readIndexes();
    void cutShortWhileRead();
    void cutShortBetweenCalls();
    void cancel();
    void attachedWhileWritten();
    void audit();

private:
    // This writes the header, the records at times, and tail as raw bytes after the records. It
    // aborts the whole run through qFatal, since a test cannot go on without its file.
    QString write(const QString& name, const Times& times, const QByteArray& tail = {});

    // One directory is shared by every test, and some file names, such as cut.ampora, are used by
    // more than one test.
    QTemporaryDir m_dir;
};

void TestRecordReader::init()
{
    // The test fails here rather than later on paths in a directory that was never made.
    QVERIFY(m_dir.isValid());
}

QString TestRecordReader::write(const QString& name, const Times& times, const QByteArray& tail)
{
    const QString path = m_dir.filePath(name);
    if (!writeRecording(path, header(), recordsAt(times), tail))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestRecordReader::refusedFiles_data()
{
    // A null array means no file is written at all. QByteArray("") is empty but not null, so it
    // writes a zero-length file and expects TooShort rather than NotFound.
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    QTest::addColumn<int>("failure");

    // This builds a 512-byte first block: the serialized header, then zeros. Each header row
    // changes one field of a header that otherwise opens.
    const auto block = [](const SwapFileHeader& h) {
        QByteArray bytes(512, '\0');
        bytes.replace(0, SwapFileHeader::kSize, h.toBytes());
        return bytes;
    };
    SwapFileHeader newer = header();
    newer.version = SwapFileHeader::kVersion + 1;
    SwapFileHeader wide = header();
    wide.channelCount = 9;
    SwapFileHeader wideLogger = header();
    wideLogger.deviceKind = SwapFileHeader::kLogger;
    wideLogger.channelCount = 4;
    SwapFileHeader noPeriod = header();
    noPeriod.period = 0;
    SwapFileHeader badList = header();
    badList.channelList[1] = 8;
    SwapFileHeader unknownKind = header();
    unknownKind.deviceKind = 7;

    using F = RecordReader::Failure;
    QTest::newRow("missing") << QByteArray() << int(F::NotFound);
    QTest::newRow("empty") << QByteArray("") << int(F::TooShort);
    // 511 bytes is one short of the block. It gives TooShort, not Corrupt, so the size is judged
    // before the header fields.
    QTest::newRow("one byte short") << block(header()).left(511) << int(F::TooShort);
    QTest::newRow("newer version") << block(newer) << int(F::WrongVersion);
    QTest::newRow("nine channels") << block(wide) << int(F::Corrupt);
    QTest::newRow("logger of four") << block(wideLogger) << int(F::Corrupt);
    QTest::newRow("period 0") << block(noPeriod) << int(F::Corrupt);
    QTest::newRow("channel 8 listed") << block(badList) << int(F::Corrupt);
    QTest::newRow("unknown kind") << block(unknownKind) << int(F::Corrupt);
    // 4096 bytes is enough for a block, but the header in it is not valid.
    QTest::newRow("garbage") << QByteArray(4096, '\xA5') << int(F::Corrupt);
}

void TestRecordReader::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, failure);
    const QString path = m_dir.filePath(QStringLiteral("refused.ampora"));
    // Every row uses one file name in the persistent m_dir. Without this removal, the "missing"
    // row would find the previous row's file.
    QFile::remove(path);
    if (!bytes.isNull())
        QVERIFY(writeBytes(path, bytes));
    RecordReader reader;
    QVERIFY(!reader.open(path));
    QCOMPARE(int(reader.failure()), failure);
    QVERIFY(!reader.isOpen());
    // The error string begins with the fixed text for its failure, so a caller can match on it.
    QVERIFY(reader.errorString().startsWith(RecordReader::errorText(reader.failure())));
    // Nothing is read from a reader that is not open.
    QCOMPARE(reader.recordCount(), 0);
    TimeSink sink;
    // A reader that is not open delivers nothing, and readIndexes returns false.
    QVERIFY(!reader.readIndexes(0, 10, sink));
    QVERIFY(sink.times.isEmpty());
}

// A FIFO would block an open for reading until a writer comes; a link may
// lead anywhere. Neither may hang or mislead a reader.
void TestRecordReader::linksAndSpecialFiles()
{
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString target = write(QStringLiteral("target.ampora"), rising(3));
    const QString toFile = m_dir.filePath(QStringLiteral("to-file.ampora"));
    const QString toFifo = m_dir.filePath(QStringLiteral("to-fifo.ampora"));
    QVERIFY(QFile::link(target, toFile));
    QVERIFY(QFile::link(fifo, toFifo));

    using F = RecordReader::Failure;
    // A link to a regular file opens only when links are followed. A FIFO is refused whether it is
    // reached directly or through a link, in either mode. A directory and a character device are
    // refused too.
    const struct
    {
        QString path;
        bool followLinks;
        F failure;
    } cases[] = {
        {fifo, true, F::NotRegular},        {toFifo, true, F::NotRegular}, {toFifo, false, F::NotRegular},
        {toFile, false, F::NotRegular},     {m_dir.path(), true, F::NotRegular},
        {QStringLiteral("/dev/null"), true, F::NotRegular},
        {toFile, true, F::None},
    };
    for (const auto& c : cases) {
        RecordReader reader;
        QCOMPARE(reader.open(c.path, c.followLinks), c.failure == F::None);
        QCOMPARE(reader.failure(), c.failure);
    }
    RecordReader followed;
    // open with no second argument follows the link.
    QVERIFY(followed.open(toFile));
    QCOMPARE(followed.recordCount(), 3);
}

void TestRecordReader::headerFacts()
{
    SwapFileHeader h = powerHeader(SwapFileHeader::kPower600, {0, 1, 13}, 10);
    // A non-default value shows that the header read back is the one written.
    h.temperatureScale = 1;
    QByteArray bytes(512, '\0');
    bytes.replace(0, SwapFileHeader::kSize, h.toBytes());
    // The start time is written as 8 little-endian bytes inside the header block, at the offset
    // the reader takes it from.
    putLittleEndian(bytes, RecordReader::kStartTimeOffset, 1765548187000, 8);
    // These are three whole 32-byte records and 5 leftover bytes, which gives recordCount 3 and
    // tornBytes 5.
    bytes += QByteArray(3 * 32 + 5, '\0');
    const QString path = m_dir.filePath(QStringLiteral("facts.ampora"));
    QVERIFY(writeBytes(path, bytes));

    RecordReader reader;
    QVERIFY(reader.open(path));
    QCOMPARE(reader.failure(), RecordReader::Failure::None);
    QCOMPARE(reader.startTime(), 1765548187000);
    QCOMPARE(reader.channelOrder(), (QList<int>{0, 1, 13}));
    QCOMPARE(reader.values(), 3);
    // doubles counts the time along with the three values: 1 + 3 = 4. At 8 bytes each, a record
    // takes 32 bytes.
    QCOMPARE(reader.doubles(), 4);
    QCOMPARE(reader.recordBytes(), 32);
    QCOMPARE(reader.period(), 10);
    QCOMPARE(reader.rate(), 1000.0);
    QVERIFY(reader.isPower());
    QCOMPARE(reader.header().temperatureScale, 1);
    QCOMPARE(reader.recordCount(), 3);
    QCOMPARE(reader.tornBytes(), 5);

    // Moved, the reader goes on with the file; the one moved from is closed.
    RecordReader moved(std::move(reader));
    QVERIFY(moved.isOpen());
    QVERIFY(!reader.isOpen());
    QCOMPARE(moved.recordCount(), 3);
}

void TestRecordReader::usableEnd_data()
{
    QTest::addColumn<Times>("times");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<double>("endTime");
    QTest::addColumn<qint64>("records"); // up to and including the last usable one

    // This is a zero-filled tail after the run, as a preallocated or partly flushed file may hold.
    Times zeroTail = rising(100);
    for (int i = 0; i < 5000; ++i)
        zeroTail << 0.0;
    Times garbledTail = rising(100);
    garbledTail << kNaN << -1.0 << kInf << 1e300 << kNaN;
    Times middle = rising(100);
    for (int i = 40; i < 60; ++i)
        middle[i] = kNaN;

    // rising(100) ends at 99 * 0.01 = 0.99, the last of 100 usable records.
    QTest::newRow("sound") << rising(100) << QByteArray() << 0.99 << qint64(100);
    // 17 bytes is less than one 24-byte record, so it counts as torn and adds no record.
    QTest::newRow("torn last record") << rising(100) << QByteArray(17, '\x7f') << 0.99 << qint64(100);
    QTest::newRow("NaN last") << (rising(100) << kNaN) << QByteArray() << 0.99 << qint64(100);
    QTest::newRow("zero-filled tail") << zeroTail << QByteArray() << 0.99 << qint64(100);
    QTest::newRow("garbled tail") << garbledTail << QByteArray() << 0.99 << qint64(100);
    QTest::newRow("unusable in the middle") << middle << QByteArray() << 0.99 << qint64(100);
    QTest::newRow("one record at 0") << Times{0.0} << QByteArray() << 0.0 << qint64(1);
    // The first 0 is usable, but the zeros after it do not rise past it. Count stays 1 and end
    // stays 0.
    QTest::newRow("all zero") << Times{0.0, 0.0, 0.0} << QByteArray() << 0.0 << qint64(1);
    // With no usable time, lastUsable returns false and reports count 0 and time 0.
    QTest::newRow("no usable time") << Times{kNaN, -5.0, kInf} << QByteArray() << 0.0 << qint64(0);
    // 20 bytes is less than one record, so the file holds no record at all.
    QTest::newRow("no record") << Times{} << QByteArray(20, '\0') << 0.0 << qint64(0);
}

void TestRecordReader::usableEnd()
{
    QFETCH(Times, times);
    QFETCH(QByteArray, tail);
    QFETCH(double, endTime);
    QFETCH(qint64, records);

    RecordReader reader;
    QVERIFY(reader.open(write(QStringLiteral("end.ampora"), times, tail)));
    // recordCount counts every whole record, usable or not, for example 5100 for the zero-filled
    // tail.
    QCOMPARE(reader.recordCount(), times.size());
    // Starting at -1 proves that lastUsable sets both outputs even when it returns false, since 0
    // is expected then.
    double time = -1;
    qint64 count = -1;
    QCOMPARE(reader.lastUsable(&time, &count), records > 0);
    QCOMPARE(count, records);
    QCOMPARE(time, endTime);
    QCOMPARE(reader.endTime(), endTime);
    // Reads end there too.
    TimeSink sink;
    // Reading every index stops at the last usable record, so a zero tail or garbled tail is never
    // delivered.
    QVERIFY(reader.readIndexes(0, reader.recordCount(), sink));
    if (records > 0)
        QCOMPARE(sink.times.last(), endTime);
    else
        QVERIFY(sink.times.isEmpty());
}

void TestRecordReader::search_data()
{
    QTest::addColumn<Times>("times");
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("after");
    QTest::addColumn<qint64>("index");

    // 0 .. 0.99, with 0.40 .. 0.59 unusable and a zero-filled tail.
    Times times = rising(100);
    // Indexes 40 to 59 alternate between -1 at even and NaN at odd, then 300 zeros follow as a
    // tail.
    for (int i = 40; i < 60; ++i)
        times[i] = i % 2 ? kNaN : -1.0;
    for (int i = 0; i < 300; ++i)
        times << 0.0;
    // search gives the first usable index whose time is at least t, or above t when after is set.
    // Past the last usable record it gives 100, one beyond it, not recordCount (400).
    QTest::newRow("before all") << times << -3.0 << false << qint64(0);
    QTest::newRow("on the first") << times << 0.0 << false << qint64(0);
    QTest::newRow("after the first") << times << 0.0 << true << qint64(1);
    // 0.125 lies between 0.12 at index 12 and 0.13 at index 13, so the answer is 13.
    QTest::newRow("between two") << times << 0.125 << false << qint64(13);
    QTest::newRow("on one, after") << times << 0.13 << true << qint64(14);
    // 0.45 falls in the unusable run, so the next usable time is 0.60 at index 60.
    QTest::newRow("in the unusable") << times << 0.45 << false << qint64(60);
    QTest::newRow("just before them") << times << 0.39 << true << qint64(60);
    QTest::newRow("on the last") << times << 0.99 << false << qint64(99);
    QTest::newRow("after the last") << times << 0.99 << true << qint64(100);
    QTest::newRow("far beyond") << times << 1e9 << false << qint64(100);
    // A NaN t is treated like a time beyond the end.
    QTest::newRow("NaN") << times << kNaN << false << qint64(100);
    QTest::newRow("no usable time") << Times{kNaN, kNaN, kNaN} << 0.0 << false << qint64(0);
    // The first usable record is index 2, at 1.0, which is at least 0.5.
    QTest::newRow("unusable first") << (Times{kNaN, kNaN} << rising(5, 1)) << 0.5 << false << qint64(2);
}

void TestRecordReader::search()
{
    QFETCH(Times, times);
    QFETCH(double, t);
    QFETCH(bool, after);
    QFETCH(qint64, index);

    RecordReader reader;
    QVERIFY(reader.open(write(QStringLiteral("search.ampora"), times)));
    QCOMPARE(reader.search(t, after), index);
}

void TestRecordReader::readSpans_data()
{
    QTest::addColumn<Times>("times");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<Times>("read");

    // Index by index: 2 is NaN, 4 is negative, 6 is 0.04 below the 0.05 before it, 8 repeats 0.06,
    // and 10 and 11 are a zero tail.
    const Times holes{0.0, 0.01, kNaN, 0.03, -1.0, 0.05, 0.04, 0.06, 0.06, 0.07, 0.0, 0.0};
    // Infinite bounds read every kept time once, in file order.
    QTest::newRow("whole") << holes << -kInf << kInf << Times{0.0, 0.01, 0.03, 0.05, 0.06, 0.07};
    QTest::newRow("inner, bounds included") << holes << 0.01 << 0.05 << Times{0.01, 0.03, 0.05};
    // Bounds that fall between records select only the records inside them.
    QTest::newRow("between records") << holes << 0.015 << 0.055 << Times{0.03, 0.05};
    QTest::newRow("one record") << holes << 0.07 << 0.07 << Times{0.07};
    QTest::newRow("none in the span") << holes << 0.031 << 0.049 << Times{};
    // Reversed, empty or NaN spans still make read return true, but they deliver nothing.
    QTest::newRow("reversed") << holes << 0.05 << 0.01 << Times{};
    QTest::newRow("after the end") << holes << 1.0 << 2.0 << Times{};
    QTest::newRow("NaN bound") << holes << kNaN << 1.0 << Times{};
}

void TestRecordReader::readSpans()
{
    QFETCH(Times, times);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(Times, read);

    RecordReader reader;
    QVERIFY(reader.open(write(QStringLiteral("spans.ampora"), times)));
    TimeSink sink;
    QVERIFY(reader.read(from, to, sink));
    QCOMPARE(sink.times, read);
    // Each time arrives with its own record's values.
    for (int i = 0; i < sink.times.size(); ++i)
        QCOMPARE(times.indexOf(sink.times[i]), int(sink.firstValues[i]));
}

void TestRecordReader::readIndexes_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<Times>("read");

    // The range is first inclusive, last exclusive, and 100 is clamped to the 7 records.
    QTest::newRow("all") << qint64(0) << qint64(100) << Times{0.0, 0.01, 0.03, 0.04};
    // Indexes 2 and 3 are read: the NaN is skipped, and 4 (0.04) lies outside the range.
    QTest::newRow("from the hole") << qint64(2) << qint64(4) << Times{0.03};
    QTest::newRow("empty") << qint64(3) << qint64(3) << Times{};
    QTest::newRow("reversed") << qint64(4) << qint64(1) << Times{};
    // A negative first is clamped to 0, so indexes 0 and 1 are read.
    QTest::newRow("negative") << qint64(-10) << qint64(2) << Times{0.0, 0.01};
    // The zeros after 0.04 are tail, so this range delivers nothing.
    QTest::newRow("in the zero tail") << qint64(5) << qint64(7) << Times{};
}

void TestRecordReader::readIndexes()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(Times, read);

    RecordReader reader;
    QVERIFY(reader.open(write(QStringLiteral("indexes.ampora"), {0.0, 0.01, kNaN, 0.03, 0.04, 0.0, 0.0})));
    TimeSink sink;
    QVERIFY(reader.readIndexes(first, last, sink));
    QCOMPARE(sink.times, read);
}

// Another program cuts the file while a read runs: the read ends with what
// it had, it does not kill the process.
void TestRecordReader::cutShortWhileRead()
{
    // 100000 records at 24 bytes each is 2.4 MB.
    const int count = 100000; // 2.4 MB: more than one read
    const QString path = write(QStringLiteral("cut.ampora"), rising(count));
    RecordReader reader;
    QVERIFY(reader.open(path));
    TimeSink sink;
    bool cut = false;
    // The first progress report after any record cuts the file to the header plus ten records, 512
    // + 240 = 752 bytes. Returning true never cancels.
    const Progress cutting = [&](qint64 done, qint64) {
        if (done > 0 && !cut)
            cut = ::truncate(QFile::encodeName(path).constData(), 512 + 10 * 24) == 0;
        return true;
    };
    // The read fails with CutShort, but the sink keeps what reached it before the cut.
    QVERIFY(!reader.readIndexes(0, count, sink, cutting));
    QVERIFY(cut);
    QCOMPARE(reader.failure(), RecordReader::Failure::CutShort);
    QVERIFY(!sink.times.isEmpty());
    QVERIFY(sink.times.size() < count);
    // The last time equals (size - 1) * 0.01, so what arrived is a gapless run from index 0.
    QCOMPARE(sink.times.last(), sink.times.size() * 0.01 - 0.01);
    // The count follows the file's new size without reopening it.
    QCOMPARE(reader.recordCount(), 10);
}

void TestRecordReader::cutShortBetweenCalls()
{
    const QString path = write(QStringLiteral("cut.ampora"), rising(1000));
    RecordReader reader;
    QVERIFY(reader.open(path));
    QCOMPARE(reader.endTime(), 9.99);
    // This leaves 100 whole records plus 7 torn bytes. Every later call sees the new size.
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), 512 + 100 * 24 + 7), 0);

    QCOMPARE(reader.recordCount(), 100);
    QCOMPARE(reader.tornBytes(), 7);
    QCOMPARE(reader.endTime(), 0.99);
    // 5.0 lies past what remains, so search gives 100, one past the last usable record.
    QCOMPARE(reader.search(5.0), 100);
    QVERIFY(std::isnan(reader.timeAt(500)));
    // The buffer holds 3 doubles for each of 1000 records. readRecords fails because only 100
    // records remain.
    std::vector<double> buffer(3 * 1000);
    QVERIFY(!reader.readRecords(0, 1000, buffer.data()));
    TimeSink sink;
    // Reading by time still delivers all that remains: 0 to 0.99, which is 100 records.
    QVERIFY(reader.read(0, 100, sink));
    QCOMPARE(sink.times.size(), 100);

    // Cut below the header: nothing to read, and still no crash.
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), 100), 0);
    // Below the 512-byte header, no record is counted.
    QCOMPARE(reader.recordCount(), 0);
    QCOMPARE(reader.endTime(), 0.0);
    TimeSink none;
    QVERIFY(reader.read(-kInf, kInf, none));
    QVERIFY(none.times.isEmpty());
    QCOMPARE(reader.audit().records, 0);
}

void TestRecordReader::cancel()
{
    RecordReader reader;
    QVERIFY(reader.open(write(QStringLiteral("cancel.ampora"), rising(100000))));
    TimeSink sink;
    qint64 total = -1;
    // Progress returns true only at the first report, when done is 0, so the next report stops the
    // read.
    QVERIFY(!reader.read(-kInf, kInf, sink, [&](qint64 done, qint64 all) {
        total = all;
        return done == 0;
    }));
    QCOMPARE(reader.failure(), RecordReader::Failure::Cancelled);
    // all reports the total record count, not a byte count.
    QCOMPARE(total, 100000);
    QVERIFY(sink.times.size() > 0 && sink.times.size() < 100000);
    // The next read starts afresh.
    TimeSink again;
    // The bounds are inclusive, so 0.00 to 0.50 is 51 records.
    QVERIFY(reader.read(0, 0.5, again));
    QCOMPARE(reader.failure(), RecordReader::Failure::None);
    QCOMPARE(again.times.size(), 51);
}

// A running recording is read through its writer's descriptor; the reader
// sees what the writer says is whole, and the file as it grows.
void TestRecordReader::attachedWhileWritten()
{
    const QString path = write(QStringLiteral("growing.ampora"), rising(10));
    // The descriptor is opened for reading and writing in append mode, so the ::write below adds
    // after the ten records already there.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    QVERIFY(fd >= 0);
    RecordReader reader;
    // attach reads through the given descriptor rather than a path.
    QVERIFY(reader.attach(fd));
    QCOMPARE(reader.recordCount(), 10);
    // The limit caps recordCount at what the writer calls whole: 8 of 10, with the end at the
    // eighth time, 0.07.
    reader.setRecordLimit(8);
    QCOMPARE(reader.recordCount(), 8);
    QCOMPARE(reader.endTime(), 0.07);

    const Records more = recordsAt(rising(5, 0.10));
    // 5 records of 3 doubles each make 120 bytes, written in the same layout the file uses.
    const qint64 bytes = more.count() * more.doubles() * qint64(sizeof(double));
    QCOMPARE(::write(fd, more.data(), size_t(bytes)), ssize_t(bytes));
    // -1 lifts the limit, and the count follows the file: 10 + 5 = 15, ending at 0.14.
    reader.setRecordLimit(-1);
    QCOMPARE(reader.recordCount(), 15);
    QCOMPARE(reader.endTime(), 0.14);
    // The lender closing its descriptor does not end the reader's.
    ::close(fd);
    TimeSink sink;
    // The five appended records are still read after ::close, through the reader's own descriptor.
    QVERIFY(reader.read(0.1, 0.2, sink));
    QCOMPARE(sink.times, rising(5, 0.10));
}

void TestRecordReader::audit()
{
    Records records = recordsAt({0.0, 0.01, kNaN, 0.03, 0.02, 0.04, 1e12});
    const double bad[kValues] = {kNaN, kInf};
    // This is an eighth record at 0.05 holding NaN and infinity. Its time is not counted bad even
    // though it comes after 1e12.
    records.addRecord(0.05, bad, kValues);
    const QString path = m_dir.filePath(QStringLiteral("audit.ampora"));
    QVERIFY(writeRecording(path, header(), records, QByteArray(9, '\1')));
    RecordReader reader;
    QVERIFY(reader.open(path));
    const RecordReader::Audit audit = reader.audit();
    QCOMPARE(audit.records, 8);
    QCOMPARE(audit.badTimes, 3); // NaN, 0.02 after 0.03, 1e12 beyond any run
    // Bad values are counted one by one: the eighth record's two values make 2.
    QCOMPARE(audit.badValues, 2);
    QCOMPARE(audit.tornBytes, 9);
    // The file stays readable with bad times, bad values and torn bytes, while isClean turns
    // false.
    QVERIFY(audit.readable);
    QVERIFY(!audit.isClean());

    RecordReader clean;
    QVERIFY(clean.open(write(QStringLiteral("clean.ampora"), rising(50))));
    // rising(50) with no tail has only good times, finite values and no torn bytes.
    QVERIFY(clean.audit().isClean());
}

QTEST_GUILESS_MAIN(TestRecordReader)
#include "tst_recordreader.moc"
