// SPDX-License-Identifier: GPL-3.0-or-later
// A recording and its kept summary: kept at a run's end and after a build,
// taken at the next open when its checks pass, rebuilt when they do not,
// and following the file when a save moves it.
#include "base/helpers.h"
#include "recording/recording.h"
#include "recording/recordreader.h"
#include "recording/statistics.h"
#include "recording/summarystore.h"
#include "recording/swapfile.h"
#include "recordingfixture.h"
#include "support/recordingbytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {
constexpr int kRate = 1000;
constexpr int kSets = 10; // samples per packet
constexpr qint64 kRecords = 5 * 8 * 1024 + 333; // three levels, each with a partial bucket
// Each record takes three 8-byte doubles for two channels. This size is used to find the offset of
// the last record.
constexpr qint64 kRecordBytes = 3 * 8;

// The live runs record channels 0 and 1 at 1000 samples a second.
RunParameters run()
{
    RunParameters p;
    p.rate = kRate;
    p.channels = {0, 1};
    return p;
}

// A voltage and a current that wander, as a unit's would.
QMap<int, QList<double>> packet(quint64 first)
{
    QMap<int, QList<double>> values;
    // Each call covers sample indexes first..first+9. Channel 1 gets an extra 0.25 wherever index
    // % 7 == 3.
    for (int j = 0; j < kSets; ++j) {
        const double i = double(first + quint64(j));
        values[0] << 13.8 + 0.1 * std::sin(i * 0.0017);
        values[1] << 1.5 + std::sin(i * 0.00031) + (quint64(i) % 7 == 3 ? 0.25 : 0);
    }
    return values;
}

// Builds count records of the same two channels, for files written straight to disk, each stamped
// with time i / kRate.
Records wavy(qint64 count)
{
    Records records(2);
    for (qint64 i = 0; i < count; ++i) {
        const double values[2] = {12 + std::sin(i * 0.0013), 0.5 + 0.4 * std::sin(i * 0.00021)};
        records.addRecord(double(i) / kRate, values, 2);
    }
    return records;
}

// Opens without truncating, so only the bytes at offset change. An offset equal to the file size
// appends.
bool patchBytes(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(bytes) == bytes.size();
}

// Returns the double's bytes in the machine's own order, the same order writeRecording stores
// records in.
QByteArray doubleBytes(double value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Uses qFatal rather than QVERIFY because QVERIFY can only return from a void function. A failed
// build aborts the whole test run.
Summary freshlyBuilt(const QString& path)
{
    RecordReader reader;
    Summary summary;
    QString error;
    if (!reader.open(path) || !Summary::build(reader, energyPairs(reader), &summary, &error))
        qFatal("cannot build the summary of %s: %s", qPrintable(path), qPrintable(error));
    return summary;
}

// Bucket for bucket, every level: the bytes a kept summary is made of.
void compareBuckets(const Summary& got, const Summary& want)
{
    // Two summaries match when their record counts and both serialised parts agree. got must carry
    // its finest level before its bytes are compared.
    QByteArray gotHead, gotBase, wantHead, wantBase;
    QVERIFY(got.hasFinestLevel());
    QVERIFY(got.toBytes(&gotHead, &gotBase));
    QVERIFY(want.toBytes(&wantHead, &wantBase));
    QCOMPARE(got.recordCount(), want.recordCount());
    QCOMPARE(gotHead, wantHead);
    QCOMPARE(gotBase, wantBase);
}

// Gives the store's current verdict on path's kept entry. A file that cannot be opened counts as
// Changed.
SummaryStore::Verdict keptVerdict(const QString& folder, const QString& path)
{
    RecordReader reader;
    Summary kept;
    if (!reader.open(path))
        return SummaryStore::Verdict::Changed;
    return SummaryStore(folder).load(reader, path, energyPairs(reader), &kept);
}
} // namespace

class TestKeptSummary : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test. It sets the mode flags these recordings need and removes the cache
    // folder, so each test starts with nothing kept while m_dir is shared by all of them.
    void init()
    {
        Helpers::powerMode = true;
        Helpers::power600Mode = false;
        QVERIFY(m_dir.isValid());
        m_cache = m_dir.filePath(QStringLiteral("cache"));
        QDir(m_cache).removeRecursively();
    }

    // What a run summed as its records arrived is what a build from the
    // file makes, and it is what the next open takes, at once.
    void runEndKeepsWhatABuildMakes()
    {
        const QString path = m_dir.filePath(QStringLiteral("run.tmp"));
        {
            // The recording lives in its own scope, so it is destroyed before the file is opened
            // again below.
            Recording recording;
            recording.setSummaryFolder(m_cache);
            QSignalSpy kept(&recording, &Recording::summaryKept);
            QVERIFY(recording.start(run(), path));
            // kRecords is not a multiple of kSets, so the last packet starts at 41290 and the
            // packets cover 41300 samples.
            for (quint64 n = 0; n < quint64(kRecords); n += kSets)
                recording.addPacket(n, packet(n));
            QVERIFY(recording.finish(Recording::End::Stopped));
            // The summary is kept after finish returns, so the test waits for summaryKept. The
            // signal's first argument reports success.
            QVERIFY(kept.wait(20000));
            QCOMPARE(kept.first().first().toBool(), true);
        }
        const Summary fresh = freshlyBuilt(path);
        Recording opened;
        opened.setSummaryFolder(m_cache);
        QVERIFY(opened.open(path));
        opened.loadSummary();
        QVERIFY(opened.summaryReady());
        // A value of -1 here, with summaryReady already true, shows the summary was taken as kept
        // rather than built.
        QCOMPARE(opened.buildPercent(), -1);
        compareBuckets(opened.summary(), fresh);
    }

    void openTakesOrRebuilds_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("taken");

        // "none" leaves everything as kept. Each other row defeats one check: the file grows, the
        // header changes, the last record changes, or the kept entry's bytes or version field
        // change.
        QTest::newRow("kept and unchanged") << "none" << true;
        QTest::newRow("nothing kept") << "nothing kept" << false;
        QTest::newRow("recording grew") << "size" << false;
        QTest::newRow("header changed") << "header" << false;
        QTest::newRow("last record changed") << "last record" << false;
        QTest::newRow("summary damaged") << "damaged" << false;
        QTest::newRow("other version") << "version" << false;
    }

    // A kept summary is taken only when its checks pass; otherwise the
    // summary is built in the background and kept, and the next open
    // takes that.
    void openTakesOrRebuilds()
    {
        QFETCH(QString, change);
        QFETCH(bool, taken);
        const QString path = m_dir.filePath(QStringLiteral("wavy.ampora"));
        QVERIFY(writeRecording(path, powerHeader(SwapFileHeader::kPower500, {0, 1}, 10), wavy(kRecords)));
        if (change != QLatin1String("nothing kept")) {
            RecordReader reader;
            QVERIFY(reader.open(path));
            QVERIFY(SummaryStore(m_cache).save(reader, path, freshlyBuilt(path)));
        }
        // entry is the kept file that the "damaged" and "version" rows patch.
        QString entry;
        {
            RecordReader reader;
            QVERIFY(reader.open(path));
            entry = SummaryStore(m_cache).entryOf(reader);
        }
        if (change == QLatin1String("size"))
            QVERIFY(patchBytes(path, QFileInfo(path).size(), doubleBytes(kRecords) + doubleBytes(1) + doubleBytes(2)));
        else if (change == QLatin1String("header"))
            QVERIFY(patchBytes(path, 22, QByteArray("\1", 1)));
        else if (change == QLatin1String("last record"))
            QVERIFY(patchBytes(path, 512 + (kRecords - 1) * kRecordBytes + 8, doubleBytes(42)));
        else if (change == QLatin1String("damaged"))
            QVERIFY(patchBytes(entry, QFileInfo(entry).size() - 50, "\x55\xAA"));
        else if (change == QLatin1String("version"))
            QVERIFY(patchBytes(entry, 24, QByteArray("\2\0\0\0", 4)));

        // fresh is built after the change, so it matches the file as it now stands.
        const Summary fresh = freshlyBuilt(path);
        Recording recording;
        recording.setSummaryFolder(m_cache);
        QSignalSpy kept(&recording, &Recording::summaryKept);
        QVERIFY(recording.open(path));
        recording.loadSummary();
        QCOMPARE(recording.summaryReady(), taken);
        // When the kept summary is not taken, the build runs in the background. summaryKept
        // signals that the build finished and was stored.
        if (!taken) {
            QVERIFY(kept.wait(20000));
            QCOMPARE(kept.first().first().toBool(), true);
            QVERIFY(recording.summaryReady());
        }
        compareBuckets(recording.summary(), fresh);
        // Either way, the next open takes what is now kept.
        QCOMPARE(keptVerdict(m_cache, path), SummaryStore::Verdict::Taken);
    }

    void longRecordingDrawsFromCoarserLevelsFirst_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("finest level follows") << false;
        QTest::newRow("finest level damaged: rebuilt") << true;
    }

    // A long recording's kept summary is taken at once without its finest
    // level, which follows; when that turns out damaged the coarser levels
    // serve until a build replaces them.
    void longRecordingDrawsFromCoarserLevelsFirst()
    {
        QFETCH(bool, damaged);
        const QString path = m_dir.filePath(QStringLiteral("long.ampora"));
        QVERIFY(writeRecording(path, powerHeader(SwapFileHeader::kPower500, {0, 1}, 10), wavy(kRecords)));
        const Summary fresh = freshlyBuilt(path);
        {
            RecordReader reader;
            QVERIFY(reader.open(path));
            SummaryStore store(m_cache);
            QVERIFY(store.save(reader, path, fresh));
            // Overwrites one byte 50 from the end of the entry. The coarser levels still load, as
            // the checks below show.
            if (damaged)
                QVERIFY(patchBytes(store.entryOf(reader), QFileInfo(store.entryOf(reader)).size() - 50, "\x55"));
        }
        Recording recording;
        recording.setSummaryFolder(m_cache);
        // With a limit of 1000 records, the 41293-record file counts as long, so the kept summary
        // is taken first without its finest level.
        recording.setWholeSummaryRecords(1000);
        QSignalSpy changed(&recording, &Recording::summaryChanged);
        QSignalSpy kept(&recording, &Recording::summaryKept);
        QVERIFY(recording.open(path));
        recording.loadSummary();
        QVERIFY(recording.summaryReady());
        QVERIFY(!recording.summary().hasFinestLevel());
        // The coarser levels alone already give the full record count and the last time.
        QCOMPARE(recording.summary().recordCount(), kRecords);
        QCOMPARE(recording.summary().lastTime(), fresh.lastTime());
        QTRY_VERIFY_WITH_TIMEOUT(recording.summary().hasFinestLevel(), 20000);
        QVERIFY(recording.summaryReady());
        compareBuckets(recording.summary(), fresh);
        // A damaged finest level makes the recording rebuild and keep exactly once. An intact one
        // leads to no keep at all.
        if (damaged) {
            QTRY_COMPARE_WITH_TIMEOUT(kept.count(), 1, 20000);
            QCOMPARE(kept.first().first().toBool(), true);
        } else {
            QCOMPARE(kept.count(), 0);
        }
        QCOMPARE(keptVerdict(m_cache, path), SummaryStore::Verdict::Taken);
    }

    // A save moves the file: its kept summary goes with it and is not
    // pruned as that of a recording gone.
    void keptSummaryFollowsASave()
    {
        const QString path = m_dir.filePath(QStringLiteral("to save.tmp"));
        const QString saved = m_dir.filePath(QStringLiteral("saved.ampora"));
        Recording recording;
        recording.setSummaryFolder(m_cache);
        QSignalSpy kept(&recording, &Recording::summaryKept);
        QVERIFY(recording.start(run(), path));
        for (quint64 n = 0; n < 20000; n += kSets)
            recording.addPacket(n, packet(n));
        QVERIFY(recording.finish(Recording::End::Stopped));
        QVERIFY(kept.wait(20000));
        // saveAs moves the file, so the old path is gone afterwards.
        QVERIFY(recording.saveAs(saved));
        QVERIFY(!QFileInfo::exists(path));
        // prune drops the entries of recordings no longer present. The saved file's entry must
        // survive it.
        SummaryStore(m_cache).prune();
        QCOMPARE(keptVerdict(m_cache, saved), SummaryStore::Verdict::Taken);

        Recording opened;
        opened.setSummaryFolder(m_cache);
        QVERIFY(opened.open(saved));
        opened.loadSummary();
        QVERIFY(opened.summaryReady());
        compareBuckets(opened.summary(), freshlyBuilt(saved));
    }

    // What a crash left is summarised anew, whatever was kept of it; a
    // discarded recording takes its kept summary along.
    void recoveredIsRebuiltDiscardedIsForgotten()
    {
        const QString path = m_dir.filePath(QStringLiteral("left.tmp"));
        QVERIFY(writeRecording(path, powerHeader(SwapFileHeader::kPower500, {0, 1}, 10), wavy(kRecords)));
        {
            RecordReader reader;
            QVERIFY(reader.open(path));
            QVERIFY(SummaryStore(m_cache).save(reader, path, freshlyBuilt(path)));
        }
        Recording recording;
        recording.setSummaryFolder(m_cache);
        QSignalSpy kept(&recording, &Recording::summaryKept);
        QVERIFY(recording.open(path));
        // buildSummary ignores the kept entry and builds anew, so nothing is ready until the build
        // ends.
        recording.buildSummary();
        QVERIFY(!recording.summaryReady());
        QVERIFY(kept.wait(20000));
        compareBuckets(recording.summary(), freshlyBuilt(path));
        QCOMPARE(keptVerdict(m_cache, path), SummaryStore::Verdict::Taken);

        // discard deletes the file together with its kept entry, leaving no .summary file in the
        // cache.
        QVERIFY(recording.discard());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(m_cache).entryList({QStringLiteral("*.summary")}, QDir::Files).size(), 0);
    }

private:
    // One temporary folder serves all tests, and init clears only its cache subfolder.
    QTemporaryDir m_dir;
    QString m_cache;
};

QTEST_GUILESS_MAIN(TestKeptSummary)
#include "tst_keptsummary.moc"
