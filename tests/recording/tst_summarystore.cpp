// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/summarystore.h"

#include "recording/recordreader.h"
#include "recordingfixture.h"
#include "support/recordingbytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

using Verdict = SummaryStore::Verdict;
using Part = SummaryStore::Part;
const QList<Summary::Pair> kPairs = {{0, 1}};
constexpr int kValues = 3;
constexpr qint64 kRecordBytes = (kValues + 1) * 8;

// Wavy values with a hole now and then, at 1 kHz.
Records wavy(qint64 count, double from = 0)
{
    Records records(kValues);
    records.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        double values[kValues] = {12 + std::sin(i * 0.0013), 0.5 + 0.4 * std::sin(i * 0.00021), double(i % 97)};
        if (i % 5003 == 7)
            values[1] = std::nan("");
        records.addRecord(from + i * 0.001, values, kValues);
    }
    return records;
}

Summary built(const RecordReader& reader)
{
    Summary summary;
    QString error;
    if (!Summary::build(reader, kPairs, &summary, &error))
        qFatal("cannot build: %s", qPrintable(error));
    return summary;
}

void compareBytes(const Summary& got, const Summary& want)
{
    QByteArray gotHead, gotBase, wantHead, wantBase;
    QVERIFY(got.toBytes(&gotHead, &gotBase));
    QVERIFY(want.toBytes(&wantHead, &wantBase));
    QCOMPARE(gotHead, wantHead);
    QCOMPARE(gotBase, wantBase);
}

bool sameEnvelope(const QVector<Summary::EnvelopePoint>& a, const QVector<Summary::EnvelopePoint>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
        return p.start == q.start && p.end == q.end && p.min == q.min && p.max == q.max;
    });
}

bool appendBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

bool patchBytes(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(bytes) == bytes.size();
}

QByteArray doubleBytes(double value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Feeds a summary's totals the records it lacks, as the statistics do.
Summary::RawRange rawOf(const RecordReader& reader, const Summary& summary)
{
    return [&reader, &summary](qint64 first, qint64 last, Summary::Totals& totals) {
        std::vector<double> records(size_t((last - first) * reader.doubles()));
        if (!reader.readRecords(first, last - first, records.data()))
            return false;
        for (qint64 r = 0; r < last - first; ++r)
            summary.addTo(&totals, records.data() + r * reader.doubles() + 1);
        return true;
    };
}

} // namespace

class TestSummaryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keptEqualsBuilt();
    void withoutFinestLevel();
    void movedRecordingKeepsIt();
    void notTaken_data();
    void notTaken();
    void killedWriterLeavesNothingTaken();
    void prune();

private:
    QString recording(const QString& name, qint64 records);

    QTemporaryDir m_dir;
    QString m_cache;
    QString m_path;
};

void TestSummaryStore::init()
{
    QVERIFY(m_dir.isValid());
    m_cache = m_dir.filePath(QStringLiteral("cache"));
    QDir(m_cache).removeRecursively();
    // Four levels, with a partial bucket at the end of each.
    m_path = recording(QStringLiteral("wavy.ampora"), 9 * 8 * 1024 + 517);
}

QString TestSummaryStore::recording(const QString& name, qint64 records)
{
    const QString path = m_dir.filePath(name);
    const SwapFileHeader header = powerHeader(SwapFileHeader::kPower500, {0, 1, 4}, 10);
    if (!writeRecording(path, header, wavy(records)))
        qFatal("cannot write %s", qPrintable(path));
    // A start time, so that two recordings of one shape are told apart.
    if (!patchBytes(path, RecordReader::kStartTimeOffset, QByteArray::number(qHash(name)).left(8)))
        qFatal("cannot patch %s", qPrintable(path));
    return path;
}

void TestSummaryStore::keptEqualsBuilt()
{
    RecordReader reader;
    QVERIFY(reader.open(m_path));
    const Summary fresh = built(reader);
    QCOMPARE(fresh.levelCount(), 4);
    SummaryStore store(m_cache);
    Summary kept;
    QCOMPARE(store.load(reader, m_path, kPairs, &kept), Verdict::Missing);
    QString error;
    QVERIFY2(store.save(reader, m_path, fresh, &error), qPrintable(error));
    QVERIFY(QFileInfo::exists(store.entryOf(reader)));

    // Another store, as the next start would have, on another reader.
    RecordReader again;
    QVERIFY(again.open(m_path));
    QCOMPARE(SummaryStore(m_cache).load(again, m_path, kPairs, &kept), Verdict::Taken);
    QVERIFY(kept.hasFinestLevel());
    compareBytes(kept, fresh);
    QCOMPARE(kept.lastTime(), fresh.lastTime());
    QVERIFY(sameEnvelope(kept.envelope(2, 0, 1e9, 50), fresh.envelope(2, 0, 1e9, 50)));
}

// Only the coarser levels: the whole at a glance and the statistics of any
// span are the same, the records the finest level would give read from the
// file.
void TestSummaryStore::withoutFinestLevel()
{
    RecordReader reader;
    QVERIFY(reader.open(m_path));
    const Summary fresh = built(reader);
    SummaryStore store(m_cache);
    QVERIFY(store.save(reader, m_path, fresh));
    Summary coarse;
    QCOMPARE(store.load(reader, m_path, kPairs, &coarse, Part::WithoutFinestLevel), Verdict::Taken);
    QVERIFY(!coarse.hasFinestLevel());
    QCOMPARE(coarse.recordCount(), fresh.recordCount());
    QCOMPARE(coarse.firstTime(), fresh.firstTime());
    QVERIFY(sameEnvelope(coarse.envelope(0, 0, 1e9, 8), fresh.envelope(0, 0, 1e9, 8)));
    QVERIFY(!coarse.envelope(0, 0, 1e9, 8).isEmpty());
    const QList<QPair<qint64, qint64>> spans = {{0, fresh.recordCount()}, {700, 70000}, {8192, 16384}, {3, 5}};
    for (const auto& span : spans) {
        Summary::Totals want, got;
        QVERIFY(fresh.totals(span.first, span.second, rawOf(reader, fresh), &want));
        QVERIFY(coarse.totals(span.first, span.second, rawOf(reader, coarse), &got));
        QCOMPARE(got.count, want.count);
        for (int k = 0; k < kValues; ++k) {
            QCOMPARE(got.channels[size_t(k)].min, want.channels[size_t(k)].min);
            QCOMPARE(got.channels[size_t(k)].max, want.channels[size_t(k)].max);
            QCOMPARE(got.channels[size_t(k)].count, want.channels[size_t(k)].count);
            QVERIFY(std::abs(got.channels[size_t(k)].sum - want.channels[size_t(k)].sum) < 1e-6);
        }
        QCOMPARE(got.productCounts, want.productCounts);
    }
    // It takes no appends: it has no finest level to add them to.
    const double values[kValues] = {1, 2, 3};
    coarse.append(1e6, values);
    QCOMPARE(coarse.recordCount(), fresh.recordCount());
}

void TestSummaryStore::movedRecordingKeepsIt()
{
    RecordReader reader;
    QVERIFY(reader.open(m_path));
    SummaryStore store(m_cache);
    QVERIFY(store.save(reader, m_path, built(reader)));
    reader.close();
    const QString moved = m_dir.filePath(QStringLiteral("renamed.ampora"));
    QVERIFY(QFile::rename(m_path, moved));
    RecordReader there;
    QVERIFY(there.open(moved));
    Summary kept;
    QCOMPARE(store.load(there, moved, kPairs, &kept), Verdict::Taken);
    // Where it is now is what the pruning goes by.
    store.prune();
    QVERIFY(QFileInfo::exists(store.entryOf(there)));

    // Moved again by a save, which tells the store so.
    there.close();
    QVERIFY(QFile::rename(moved, m_path));
    QVERIFY(there.open(m_path));
    store.seenAt(there, m_path);
    store.prune();
    QVERIFY(QFileInfo::exists(store.entryOf(there)));
}

void TestSummaryStore::notTaken_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("verdict");

    QTest::newRow("recording grew") << "size" << int(Verdict::Changed);
    QTest::newRow("torn record added") << "torn" << int(Verdict::Changed);
    QTest::newRow("last record changed") << "last record" << int(Verdict::Changed);
    QTest::newRow("first record changed") << "first record" << int(Verdict::Missing);
    QTest::newRow("header changed") << "header" << int(Verdict::Missing);
    QTest::newRow("other pairs asked for") << "pairs" << int(Verdict::Changed);
    QTest::newRow("summary damaged") << "damaged head" << int(Verdict::Damaged);
    QTest::newRow("finest level damaged") << "damaged base" << int(Verdict::Damaged);
    QTest::newRow("summary cut short") << "cut" << int(Verdict::Damaged);
    QTest::newRow("summary of garbage") << "garbage" << int(Verdict::Damaged);
    QTest::newRow("other version") << "version" << int(Verdict::OtherVersion);
}

// Each kind of mismatch is found before anything kept is used; the caller
// builds anew and keeps that, which the next open takes.
void TestSummaryStore::notTaken()
{
    QFETCH(QString, change);
    QFETCH(int, verdict);

    SummaryStore store(m_cache);
    QString entry;
    {
        RecordReader reader;
        QVERIFY(reader.open(m_path));
        QVERIFY(store.save(reader, m_path, built(reader)));
        entry = store.entryOf(reader);
    }
    const qint64 records = 9 * 8 * 1024 + 517;
    const qint64 entrySize = QFileInfo(entry).size();
    QList<Summary::Pair> pairs = kPairs;
    if (change == QLatin1String("size"))
        QVERIFY(appendBytes(m_path, doubleBytes(100) + doubleBytes(1) + doubleBytes(2) + doubleBytes(3)));
    else if (change == QLatin1String("torn"))
        QVERIFY(appendBytes(m_path, "torn"));
    else if (change == QLatin1String("last record"))
        QVERIFY(patchBytes(m_path, 512 + (records - 1) * kRecordBytes + 8, doubleBytes(42)));
    else if (change == QLatin1String("first record"))
        QVERIFY(patchBytes(m_path, 512 + 8, doubleBytes(42)));
    else if (change == QLatin1String("header"))
        QVERIFY(patchBytes(m_path, 22, QByteArray("\1", 1)));
    else if (change == QLatin1String("pairs"))
        pairs = {{0, 1}, {2, 1}};
    else if (change == QLatin1String("damaged head"))
        QVERIFY(patchBytes(entry, 64 + 512 + 2 * kRecordBytes + 40, "\x55"));
    else if (change == QLatin1String("damaged base"))
        QVERIFY(patchBytes(entry, entrySize - 100, "\x55"));
    else if (change == QLatin1String("cut"))
        QVERIFY(QFile::resize(entry, entrySize / 2));
    else if (change == QLatin1String("garbage"))
        QVERIFY(writeBytes(entry, QByteArray(int(entrySize), '\xA5')));
    else if (change == QLatin1String("version"))
        QVERIFY(patchBytes(entry, 24, QByteArray("\2\0\0\0", 4)));

    RecordReader reader;
    QVERIFY(reader.open(m_path));
    Summary kept;
    const Summary untouched(7, {});
    kept = untouched;
    QCOMPARE(int(store.load(reader, m_path, pairs, &kept)), verdict);
    QCOMPARE(kept.values(), 7);

    Summary fresh;
    QString error;
    QVERIFY(Summary::build(reader, pairs, &fresh, &error));
    QVERIFY(store.save(reader, m_path, fresh));
    QCOMPARE(store.load(reader, m_path, pairs, &kept), Verdict::Taken);
    compareBytes(kept, fresh);
}

// A writer killed halfway through an entry leaves nothing that a load
// takes, and a kept entry stays whole until a new one replaces it.
void TestSummaryStore::killedWriterLeavesNothingTaken()
{
    RecordReader reader;
    QVERIFY(reader.open(m_path));
    const Summary fresh = built(reader);
    SummaryStore store(m_cache);
    QVERIFY(QDir().mkpath(m_cache));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        store.save(reader, m_path, fresh, nullptr, [](qint64 done, qint64) {
            if (done > 0)
                ::raise(SIGKILL);
            return true;
        });
        ::_exit(0); // not reached while the save asks its progress
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Nothing is taken; on a file system with unnamed temporary files
    // nothing is even left.
    Summary kept;
    QCOMPARE(store.load(reader, m_path, kPairs, &kept), Verdict::Missing);
    for (const QString& name : QDir(m_cache).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!name.endsWith(QLatin1String(".summary")), qPrintable(name));

    // Elsewhere a killed writer leaves its temporary file. Young, it may be
    // another writer's at work; old, it is a leftover.
    const QString leftover = QDir(m_cache).filePath(QFileInfo(store.entryOf(reader)).fileName() + QStringLiteral(".Xk3Jd9"));
    QVERIFY(writeBytes(leftover, QByteArray(100, '\1')));
    store.prune();
    QVERIFY(QFileInfo::exists(leftover));
    const struct timespec longAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 7200, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(leftover).constData(), longAgo, 0), 0);
    store.prune();
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(store.load(reader, m_path, kPairs, &kept), Verdict::Missing);

    // A kept entry stays what it was while a new one is being written.
    QVERIFY(store.save(reader, m_path, fresh));
    const pid_t second = ::fork();
    QVERIFY(second >= 0);
    if (second == 0) {
        store.save(reader, m_path, fresh, nullptr, [](qint64 done, qint64) {
            if (done > 0)
                ::raise(SIGKILL);
            return true;
        });
        ::_exit(0);
    }
    QCOMPARE(::waitpid(second, &status, 0), second);
    QCOMPARE(store.load(reader, m_path, kPairs, &kept), Verdict::Taken);
    compareBytes(kept, fresh);
}

void TestSummaryStore::prune()
{
    // Entries of about 40 kB, under a bound of 100 kB: the two used last stay.
    const qint64 records = 250000;
    QStringList paths;
    QStringList entries;
    SummaryStore store(m_cache, 100000);
    for (int i = 0; i < 4; ++i) {
        paths << recording(QStringLiteral("r%1.ampora").arg(i), records);
        RecordReader reader;
        QVERIFY(reader.open(paths.last()));
        QVERIFY(store.save(reader, paths.last(), built(reader)));
        entries << store.entryOf(reader);
        QVERIFY(QFileInfo(entries.last()).size() > 33000 && QFileInfo(entries.last()).size() < 50000);
        // Used in turn, a second apart as the file system counts.
        const struct timespec used[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 100 + i, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(entries.last()).constData(), used, 0), 0);
    }
    store.prune();
    QCOMPARE(QFileInfo::exists(entries[0]), false);
    QCOMPARE(QFileInfo::exists(entries[1]), false);
    QCOMPARE(QFileInfo::exists(entries[2]), true);
    QCOMPARE(QFileInfo::exists(entries[3]), true);

    // A recording that is gone takes its entry along.
    QVERIFY(QFile::remove(paths[2]));
    store.prune();
    QCOMPARE(QFileInfo::exists(entries[2]), false);
    QCOMPARE(QFileInfo::exists(entries[3]), true);
    QCOMPARE(QDir(m_cache).entryList(QDir::Files).size(), 2); // the entry and where its recording is
}

QTEST_GUILESS_MAIN(TestSummaryStore)
#include "tst_summarystore.moc"
