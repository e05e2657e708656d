// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/summary.h"

#include "recording/bucketsums.h"
#include "recordingfixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr int kValues = 3;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const QList<Summary::Pair> kPairs = {{0, 1}};

// 1 kHz records of three wavy values, with the holes a file from elsewhere
// may have: a non-finite value now and then and one record without a time.
// The third value may come only from record lateStart on.
Records makeRecords(qint64 count, qint64 lateStart = 0)
{
    Records records(kValues);
    records.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        // Record 0 holds {12, 0.5, -3}; value 2 steps by one from -3 to 93 and wraps every 97
        // records, so the min and max of most spans are small whole numbers.
        double values[kValues] = {12 + std::sin(i * 0.0013), 0.5 + 0.4 * std::sin(i * 0.00021), -3.0 + (i % 97)};
        // Value 1 is NaN at records 7, 5010, 10013 and so on, so value counts differ from record
        // counts and those records add no product.
        if (i % 5003 == 7)
            values[1] = kNaN;
        if (i < lateStart)
            values[2] = kNaN;
        // Value 0 is infinite at record 12345 only; it must stay out of min, max and sums, not
        // become a maximum.
        if (i == 12345)
            values[0] = kInf;
        // Record 3000 has a NaN time; directTotals never looks at times, so that record still
        // counts.
        records.addRecord(i == 3000 ? kNaN : i * 0.001, values, kValues);
    }
    return records;
}

// The totals worked out record by record, apart from the code under test.
Summary::Totals directTotals(const Records& records, qint64 first, qint64 last)
{
    // Each channel starts from a bucket holding +infinity, -infinity and zeros, so the first
    // finite value in the span sets min and max; a channel with no finite value keeps them.
    Summary::Totals totals;
    totals.channels.assign(kValues, Summary::Bucket{kInf, -kInf, 0, 0, 0});
    // Sums are taken around the first finite value of the whole recording.
    totals.shifts.assign(kValues, kNaN);
    // Scans every record, not just the span: the shifts come out as 12 for value 0, 0.5 for value
    // 1 and -3 for value 2, or 72 when lateStart is 2500, since -3 + 2500 % 97 = 72.
    for (qint64 i = 0; i < records.count(); ++i) {
        for (int k = 0; k < kValues; ++k) {
            if (std::isnan(totals.shifts[size_t(k)]) && std::isfinite(records.value(i, k)))
                totals.shifts[size_t(k)] = records.value(i, k);
        }
    }
    totals.products.assign(1, 0.0);
    totals.productCounts.assign(1, 0);
    // count takes every record of the span whatever its values, while each channel counts only its
    // finite values.
    for (qint64 i = first; i < last; ++i) {
        ++totals.count;
        for (int k = 0; k < kValues; ++k) {
            const double v = records.value(i, k);
            if (!std::isfinite(v))
                continue;
            // Sums and squares are of v minus the shift; with shift 12, a value of 12.5 adds 0.5
            // to sum and 0.25 to sumSquares.
            const double d = v - totals.shifts[size_t(k)];
            Summary::Bucket& b = totals.channels[size_t(k)];
            b.min = std::min(b.min, v);
            b.max = std::max(b.max, v);
            b.sum += d;
            b.sumSquares += d * d;
            ++b.count;
        }
        // The product needs both values finite, so records 7 and 12345 add nothing to it and are
        // not counted in productCounts.
        if (std::isfinite(records.value(i, 0)) && std::isfinite(records.value(i, 1))) {
            totals.products[0] += records.value(i, 0) * records.value(i, 1);
            ++totals.productCounts[0];
        }
    }
    return totals;
}

bool near(double a, double b)
{
    // Tolerance is 1e-9 relative to b, but an absolute 1e-9 when |b| is below 1; for b = 2e6 a
    // difference of up to 2e-3 passes.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

void compareTotals(const Summary::Totals& got, const Summary::Totals& want)
{
    // Counts, min, max and shifts must match exactly, since none depends on the order of adding;
    // sums go through near() because buckets add them in another order than the record-by-record
    // loop.
    QCOMPARE(got.count, want.count);
    QCOMPARE(got.channels.size(), want.channels.size());
    QCOMPARE(got.shifts, want.shifts);
    for (size_t k = 0; k < want.channels.size(); ++k) {
        QCOMPARE(got.channels[k].count, want.channels[k].count);
        QCOMPARE(got.channels[k].min, want.channels[k].min);
        QCOMPARE(got.channels[k].max, want.channels[k].max);
        QVERIFY2(near(got.channels[k].sum, want.channels[k].sum), qPrintable(QString::number(k)));
        QVERIFY2(near(got.channels[k].sumSquares, want.channels[k].sumSquares), qPrintable(QString::number(k)));
    }
    QCOMPARE(got.productCounts, want.productCounts);
    // Only the first pair's product is checked; every caller uses kPairs, which has one pair.
    QVERIFY(near(got.products[0], want.products[0]));
}

} // namespace

// The slots share one recording and the summary built from it in initTestCase, which QtTest runs
// first; tests that need another file write it into m_dir.
class TestSummary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void totals_data();
    void totals();
    void liveAppendEqualsBuild();
    void envelopeLevel_data();
    void envelopeLevel();
    void tornLastRecordIsLeftOut_data();
    void tornLastRecordIsLeftOut();
    void buildFailures_data();
    void buildFailures();
    void cancelAndLongFile();
    void bucketSums_data();
    void bucketSums();

private:
    QTemporaryDir m_dir;
    QString m_path;
    Records m_records{kValues};
    // Built once from m_path; totals, envelopeLevel, liveAppendEqualsBuild and cancelAndLongFile
    // compare against it.
    Summary m_summary;
};

void TestSummary::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("wavy.ampora"));
    // Four levels, the top one a single bucket, and a partial bucket at the
    // end of each.
    m_records = makeRecords(9 * 8 * 1024 + 517);
    QVERIFY(writeRecording(m_path, powerHeader(SwapFileHeader::kPower500, {0, 1, 4}, 10), m_records));
    QString error;
    QVERIFY(Summary::build(m_path, kPairs, &m_summary, &error));
    QCOMPARE(m_summary.recordCount(), m_records.count());
    QCOMPARE(m_summary.levelCount(), 4);
}

void TestSummary::totals_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("rawRecords"); // at most, read from the file

    const qint64 n = 9 * 8 * 1024 + 517;
    QTest::newRow("empty") << qint64(100) << qint64(100) << qint64(0);
    QTest::newRow("one record") << qint64(5000) << qint64(5001) << qint64(1);
    QTest::newRow("inside one bucket") << qint64(1030) << qint64(2000) << qint64(970);
    // 2048 to 3072 is exactly one finest bucket, so no record is read.
    QTest::newRow("one whole bucket") << qint64(2048) << qint64(3072) << qint64(0);
    // 324 records from 700 up to 1024, and 368 from 69632 to 70000.
    QTest::newRow("across levels") << qint64(700) << qint64(70000) << qint64(324 + 368);
    // The whole file, its partial last bucket included, comes from the summary with no reads.
    QTest::newRow("whole file") << qint64(0) << n << qint64(0);
    // 40000 = 39 * 1024 + 64, so at most the last 64 records are read.
    QTest::newRow("from the start") << qint64(0) << qint64(40000) << qint64(64);
    QTest::newRow("to the end") << qint64(12345) << n << qint64(1023);
    QTest::newRow("last record") << n - 1 << n << qint64(1);
}

void TestSummary::totals()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, rawRecords);

    qint64 raw = 0;
    // Reads edge records from m_records, adding each through addTo and tallying them in raw; it
    // refuses any range of a whole bucket or more and any range outside [first, last).
    const auto readRaw = [&](qint64 a, qint64 b, Summary::Totals& totals) {
        // Edges only: never a whole bucket's worth.
        if (b - a >= Summary::kBaseRecords || a < first || b > last)
            return false;
        raw += b - a;
        for (qint64 i = a; i < b; ++i)
            m_summary.addTo(&totals, m_records.data() + i * m_records.doubles() + 1);
        return true;
    };
    Summary::Totals totals;
    QVERIFY(m_summary.totals(first, last, readRaw, &totals));
    // The row gives the most the summary may read, so raw may come out lower.
    QVERIFY2(raw <= rawRecords, qPrintable(QString::number(raw)));
    compareTotals(totals, directTotals(m_records, first, last));
}

void TestSummary::liveAppendEqualsBuild()
{
    // A run appends about a second of records at a time, and now and then one.
    Summary live(kValues, kPairs);
    Records chunk(kValues);
    for (qint64 i = 0; i < m_records.count(); ++i) {
        const double* record = m_records.data() + i * m_records.doubles();
        // At i = 0, 7919, 15838 and so on the pending chunk goes first, keeping records in order,
        // then the single record; at i = 0 that chunk is empty.
        if (i % 7919 == 0) {
            live.append(chunk);
            chunk.clear();
            live.append(record[0], record + 1);
            continue;
        }
        chunk.addRecord(record[0], record + 1, kValues);
        if (chunk.count() == 1000) {
            live.append(chunk);
            chunk.clear();
        }
        // Mid-run the partial buckets of every level are current too.
        if (i == 50000) {
            live.append(chunk);
            chunk.clear();
            Summary::Totals totals;
            // The empty raw reader makes the live summary answer 0 to 50001 from its own levels;
            // 50001 = 48 * 1024 + 849 ends inside a bucket.
            QVERIFY(live.totals(0, i + 1, {}, &totals));
            compareTotals(totals, directTotals(m_records, 0, i + 1));
        }
    }
    live.append(chunk);

    QCOMPARE(live.recordCount(), m_summary.recordCount());
    QCOMPARE(live.levelCount(), m_summary.levelCount());
    QCOMPARE(live.firstTime(), m_summary.firstTime());
    QCOMPARE(live.lastTime(), m_summary.lastTime());
    const qint64 n = m_records.count();
    // Spans starting at bucket edges of levels 0, 1 and 2 as envelopeLevel_data sizes them.
    for (qint64 first : {qint64(0), qint64(8192), qint64(65536)}) {
        Summary::Totals fromLive, fromBuild;
        QVERIFY(live.totals(first, n, {}, &fromLive));
        QVERIFY(m_summary.totals(first, n, {}, &fromBuild));
        compareTotals(fromLive, fromBuild);
    }
    for (int k = 0; k < kValues; ++k) {
        const auto a = live.envelope(k, 0, 100, 1);
        const auto b = m_summary.envelope(k, 0, 100, 1);
        QCOMPARE(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].start, b[i].start);
            QCOMPARE(a[i].end, b[i].end);
            QCOMPARE(a[i].min, b[i].min);
            QCOMPARE(a[i].max, b[i].max);
        }
    }
    // The live summary's memory must stay under twice that of the built one.
    QVERIFY(live.memoryBytes() < 2 * m_summary.memoryBytes());
}

void TestSummary::envelopeLevel_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("minPoints");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("bucketSeconds"); // of a whole bucket of the chosen level

    // 74245 records: 73 level-0 buckets, 10 of level 1, 2 of level 2, 1 of level 3.
    QTest::newRow("whole, coarsest") << 0.0 << 75.0 << 2 << 2 << 65.536;
    QTest::newRow("whole, level 1") << 0.0 << 75.0 << 3 << 10 << 8.192;
    QTest::newRow("whole, level 0") << 0.0 << 75.0 << 11 << 73 << 1.024;
    // Asking for more points than the finest level has still gives its 73.
    QTest::newRow("more than there are") << 0.0 << 75.0 << 5000 << 73 << 1.024;
    // 9 to 12 s lies inside the level-1 bucket starting at 8.192, one point, so level 0 gives the
    // buckets starting at 8.192, 9.216, 10.24 and 11.264.
    QTest::newRow("span inside a level-1 bucket") << 9.0 << 12.0 << 2 << 4 << 1.024;
    // The last record of the first level-1 bucket and the first of the second, so two level-1
    // points suffice.
    QTest::newRow("span at a bucket edge") << 8.191 << 8.192 << 2 << 2 << 8.192;
    // Past the last record at 74.244 s; no points, so bucketSeconds goes unused.
    QTest::newRow("past the end") << 80.0 << 90.0 << 1 << 0 << 0.0;
}

void TestSummary::envelopeLevel()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, minPoints);
    QFETCH(int, points);
    QFETCH(double, bucketSeconds);

    for (int k = 0; k < kValues; ++k) {
        const QVector<Summary::EnvelopePoint> envelope = m_summary.envelope(k, from, to, minPoints);
        QCOMPARE(envelope.size(), points);
        if (envelope.isEmpty())
            continue;
        // A point spans the times of its first and last record, 1 ms apart: a level-0 bucket runs
        // from 0.000 to 1.023, hence 1.024 - 0.001.
        QVERIFY(near(envelope.first().end - envelope.first().start, bucketSeconds - 0.001));
        QVERIFY(envelope.first().start <= from + bucketSeconds);
        // The extremes are those of the records the points span.
        for (const Summary::EnvelopePoint& point : envelope) {
            // Turns times back into record indices; end is inclusive, hence the + 1 on b.
            const qint64 a = qint64(std::llround(point.start * 1000));
            const qint64 b = qint64(std::llround(point.end * 1000)) + 1;
            const Summary::Totals want = directTotals(m_records, a, b);
            QCOMPARE(point.min, want.channels[size_t(k)].min);
            QCOMPARE(point.max, want.channels[size_t(k)].max);
        }
    }
}

void TestSummary::tornLastRecordIsLeftOut_data()
{
    QTest::addColumn<QByteArray>("tail");
    // A crash may tear the last record, or leave blocks the file system
    // allocated but never wrote: records of zeros, or of garbage.
    QTest::newRow("torn record") << QByteArray(20, '\x7f');
    QTest::newRow("zero-filled") << QByteArray(2500 * 32, '\0');
    // Bytes of 0xff read as doubles are NaN, so these records carry neither time nor values.
    QTest::newRow("NaN-filled") << QByteArray(700 * 32, '\xff');
}

void TestSummary::tornLastRecordIsLeftOut()
{
    QFETCH(QByteArray, tail);
    const QString path = m_dir.filePath(QStringLiteral("torn.ampora"));
    const Records records = makeRecords(3000);
    QVERIFY(writeRecording(path, powerHeader(SwapFileHeader::kPower500, {0, 1, 4}, 10), records, tail));
    Summary summary;
    QString error;
    QVERIFY(Summary::build(path, kPairs, &summary, &error));
    // Each tail is dropped whole: exactly the 3000 written records, the last at 2.999 s.
    QCOMPARE(summary.recordCount(), 3000);
    QCOMPARE(summary.lastTime(), 2.999);
    Summary::Totals totals;
    QVERIFY(summary.totals(0, 3000, {}, &totals));
    compareTotals(totals, directTotals(records, 0, 3000));
}

void TestSummary::buildFailures_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<QString>("error");

    SwapFileHeader newer = powerHeader(SwapFileHeader::kPower500, {0, 1}, 10);
    newer.version = SwapFileHeader::kVersion + 1;
    SwapFileHeader tooWide = powerHeader(SwapFileHeader::kPower500, {0, 1}, 10);
    tooWide.channelCount = 40;
    const auto block = [](const SwapFileHeader& header) {
        // Pads the header with zeros to 512 bytes; the file holds no records.
        QByteArray bytes(512, '\0');
        bytes.replace(0, SwapFileHeader::kSize, header.toBytes());
        return bytes;
    };
    QTest::newRow("missing") << QByteArray() << QStringLiteral("Failed to read file");
    QTest::newRow("newer version") << block(newer) << QStringLiteral("Wrong file version");
    QTest::newRow("channel count") << block(tooWide) << QStringLiteral("The file is corrupted or in the wrong format");
    QTest::newRow("short header") << QByteArray(100, '\1') << QStringLiteral("The file is corrupted or in the wrong format");
}

void TestSummary::buildFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(QStringLiteral("bad.ampora"));
    // Removes the previous row's file, so that the missing row has none.
    QFile::remove(path);
    if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // Build must fail here; the test checks only its result and the start of its message.
    Summary summary(2, {});
    QString message;
    QVERIFY(!Summary::build(path, {}, &summary, &message));
    QVERIFY2(message.startsWith(error), qPrintable(message));
}

void TestSummary::cancelAndLongFile()
{
    // Many reads, so the pass asks more than once; the third value comes
    // only in the third bucket, so the first ones are summed in order.
    const QString path = m_dir.filePath(QStringLiteral("long.ampora"));
    // Value 2 is NaN up to record 2500, so its first finite value, 72, becomes its shift.
    const Records records = makeRecords(800000, 2500);
    QVERIFY(writeRecording(path, powerHeader(SwapFileHeader::kPower500, {0, 1, 4}, 10), records));
    int asked = 0;
    Summary summary = m_summary;
    QString error;
    // Progress returns false once half is done, so the build stops; asked >= 2 shows it asked more
    // than once.
    QVERIFY(!Summary::build(path, kPairs, &summary, &error, [&](qint64 done, qint64 total) {
        ++asked;
        return done < total / 2;
    }));
    QCOMPARE(error, QStringLiteral("Cancelled"));
    QVERIFY(asked >= 2);
    // The cancelled build left the copy of m_summary as it was.
    QCOMPARE(summary.recordCount(), m_summary.recordCount());

    qint64 lastDone = -1;
    // Returning total == 800000 also checks that progress reports the file's record count as the
    // total.
    QVERIFY(Summary::build(path, kPairs, &summary, &error, [&](qint64 done, qint64 total) {
        lastDone = done;
        return total == 800000;
    }));
    // The last progress call reports all 800000 records done.
    QCOMPARE(lastDone, 800000);
    QCOMPARE(summary.recordCount(), 800000);
    // Every read's records counted once, in order.
    Summary::Totals totals;
    QVERIFY(summary.totals(0, 800000, {}, &totals));
    compareTotals(totals, directTotals(records, 0, 800000));
    QCOMPARE(summary.lastTime(), records.time(799999));
}

void TestSummary::bucketSums_data()
{
    QTest::addColumn<int>("values");
    QTest::addColumn<QList<Summary::Pair>>("pairs");
    QTest::addColumn<int>("lanes");

    for (int lanes : {2, 4}) {
        // Every value count BucketSums supports, each with two and with four lanes.
        for (int values = 1; values <= BucketSums::kMaxValues; ++values) {
            // Pairs in either order and apart, as the recorded channels fall.
            QList<QList<Summary::Pair>> choices = {{}};
            if (values >= 2)
                choices.append({{values - 1, 0}});
            if (values >= 4)
                choices.append({{0, 1}, {values - 1, 2}});
            for (const QList<Summary::Pair>& pairs : choices) {
                QTest::addRow("%d values, %d pairs, %d lanes", values, int(pairs.size()), lanes)
                    << values << pairs << lanes;
            }
        }
    }
}

void TestSummary::bucketSums()
{
    QFETCH(int, values);
    QFETCH(QList<Summary::Pair>, pairs);
    QFETCH(int, lanes);
    // Rows asking for more lanes than the processor has are skipped.
    if (lanes > BucketSums::widestLanes())
        QSKIP("the processor has fewer lanes");

    // Every position its own values, so a lane mixed up shows.
    Records records(values);
    std::vector<double> shifts;
    for (int k = 0; k < values; ++k)
        shifts.push_back(10.0 * k);
    // One finest bucket of records, all finite, so every count is kBaseRecords.
    for (qint64 i = 0; i < Summary::kBaseRecords; ++i) {
        double record[BucketSums::kMaxValues];
        for (int k = 0; k < values; ++k)
            record[k] = 10.0 * k + std::sin(i * (0.01 + 0.003 * k)) + (i % (7 + k)) * 0.25;
        records.addRecord(1e6 + i * 0.5, record, values);
    }
    const BucketSums::Function sum = BucketSums::function(values, int(pairs.size()), lanes);
    QVERIFY(sum);
    // PerValue slots for each value, then a product and its count for each pair; one value and one
    // pair need PerValue + 2.
    std::vector<double> stats(size_t(values * BucketSums::PerValue + 2 * pairs.size()));
    // sum is given the records as stored, time first, with one shift per value and the pairs.
    sum(records.data(), shifts.data(), pairs.constData(), stats.data());

    for (int k = 0; k < values; ++k) {
        const double* s = stats.data() + k * BucketSums::PerValue;
        double min = kInf, max = -kInf, sum = 0, squares = 0;
        for (qint64 i = 0; i < records.count(); ++i) {
            const double v = records.value(i, k);
            min = std::min(min, v);
            max = std::max(max, v);
            sum += v - shifts[size_t(k)];
            squares += (v - shifts[size_t(k)]) * (v - shifts[size_t(k)]);
        }
        QCOMPARE(s[BucketSums::Min], min);
        QCOMPARE(s[BucketSums::Max], max);
        QVERIFY2(near(s[BucketSums::Sum], sum), qPrintable(QString::number(k)));
        QVERIFY2(near(s[BucketSums::SumSquares], squares), qPrintable(QString::number(k)));
        QCOMPARE(s[BucketSums::Count], double(Summary::kBaseRecords));
    }
    const double* products = stats.data() + values * BucketSums::PerValue;
    for (int p = 0; p < pairs.size(); ++p) {
        double want = 0;
        for (qint64 i = 0; i < records.count(); ++i)
            want += records.value(i, pairs[p].voltage) * records.value(i, pairs[p].current);
        QVERIFY2(near(products[2 * p], want), qPrintable(QString::number(p)));
        // Each pair's count follows its product, as a double.
        QCOMPARE(products[2 * p + 1], double(Summary::kBaseRecords));
    }
}

// Builds a main that runs the slots in declaration order under a QCoreApplication, no GUI needed.
QTEST_GUILESS_MAIN(TestSummary)
#include "tst_summary.moc"
