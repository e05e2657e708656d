// SPDX-License-Identifier: GPL-3.0-or-later
// A recording's life with no widget in the process: its run, its file, the
// counter's faults, a deleted file, a save across file systems.
#include "base/helpers.h"
#include "recording/recording.h"
#include "recording/swapfile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
constexpr int kRate = 1000;
constexpr int kSets = 10; // samples per packet

RunParameters run()
{
    RunParameters p;
    p.rate = kRate;
    p.channels = {0, 1};
    return p;
}

// The values of a packet whose first sample has run index first: each
// channel's value is the index, so a record's time tells what it must hold.
QMap<int, QList<double>> packet(quint64 first)
{
    QMap<int, QList<double>> values;
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < kSets; ++j)
            values[k] << double(first + quint64(j)) + k;
    }
    return values;
}

// Every record of the file at path: time and values.
QList<QList<double>> recordsOf(const QString& path)
{
    QFile file(path);
    QList<QList<double>> rows;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(SwapFile::kBlockSize))
        return rows;
    const QByteArray bytes = file.readAll();
    const auto* d = reinterpret_cast<const double*>(bytes.constData());
    for (qsizetype i = 0; i + 3 <= bytes.size() / qsizetype(sizeof(double)); i += 3)
        rows << QList<double>{d[i], d[i + 1], d[i + 2]};
    return rows;
}

// Each record at its own index's time, holding what was sent for it.
bool holdsEverySample(const QList<QList<double>>& rows, int count)
{
    if (rows.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (rows[i][0] != double(i) / kRate || rows[i][1] != double(i) || rows[i][2] != double(i) + 1)
            return false;
    }
    return true;
}
} // namespace

class TestRecordingLife : public QObject
{
    Q_OBJECT

private slots:
    void init() { Helpers::powerMode = true; }

    void startWritesTheHeaderFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        Recording recording;
        QVERIFY(recording.start(run(), path));
        QVERIFY(recording.isRunning());
        const SwapFileHeader header = SwapFile::readHeader(path);
        QCOMPARE(int(header.channelCount), 2);
        QCOMPARE(int(header.period), 10);

        // Never over another file, never without its folder: no run, nothing touched.
        Recording again;
        QVERIFY(!again.start(run(), path));
        QVERIFY(!again.isRunning());
        QCOMPARE(QFileInfo(path).size(), qint64(SwapFile::kBlockSize));
        Recording nowhere;
        QVERIFY(!nowhere.start(run(), dir.filePath(QStringLiteral("missing/run.tmp"))));
        QVERIFY(!nowhere.errorString().isEmpty());
    }

    void everySampleReachesTheFileAndStays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        {
            Recording recording;
            QSignalSpy ended(&recording, &Recording::ended);
            QVERIFY(recording.start(run(), path));
            for (quint64 n = 0; n < 3000; n += kSets)
                recording.addPacket(n, packet(n));
            QVERIFY(recording.finish(Recording::End::Stopped));
            QCOMPARE(ended.count(), 1);
            QCOMPARE(recording.duration(), 2.999);
            QVERIFY(!recording.isSaved());
        }
        // The recording is gone, its unsaved file is not.
        QVERIFY(holdsEverySample(recordsOf(path), 3000));
    }

    // Counters 200 ahead and 500 behind for one packet each are garbled
    // ones: every sample keeps its own time and nothing counts as lost.
    void garbledCountersKeepEverySampleInPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        Recording recording;
        QVERIFY(recording.start(run(), path));
        for (quint64 n = 0; n < 2000; n += kSets) {
            const quint64 counter = n == 500 ? n + 200 : n == 1200 ? n - 500 : n;
            recording.addPacket(counter, packet(n));
        }
        QVERIFY(recording.finish(Recording::End::Stopped));
        QCOMPARE(recording.lostSamples(), quint64(0));
        QCOMPARE(recording.counterGlitches(), quint64(2));
        QVERIFY(holdsEverySample(recordsOf(path), 2000));
    }

    // A clean-up script deletes the run's file: the open descriptor still
    // holds it, and the file is made again with every record.
    void deletedFileIsMadeAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        Recording recording;
        QSignalSpy trouble(&recording, &Recording::fileTrouble);
        QSignalSpy written(&recording, &Recording::written);
        QVERIFY(recording.start(run(), path));
        quint64 n = 0;
        for (; n < 1000; n += kSets)
            recording.addPacket(n, packet(n));
        QTRY_VERIFY_WITH_TIMEOUT(written.count() > 0, 5000);
        QVERIFY(QFile::remove(path));
        for (; n < 2000; n += kSets)
            recording.addPacket(n, packet(n));
        QTRY_COMPARE_WITH_TIMEOUT(trouble.count(), 1, 5000);
        QVERIFY(trouble.at(0).at(0).toString().contains(QStringLiteral("made again")));
        QVERIFY(recording.finish(Recording::End::Stopped));
        QVERIFY(holdsEverySample(recordsOf(path), 2000));
    }

    // Saving during a run onto another file system: what arrives while the
    // copy runs waits in memory and goes to the saved file.
    void saveDuringTheRunKeepsEveryRecord()
    {
        QTemporaryDir dir;
        QTemporaryDir other(QStringLiteral("/dev/shm/ampora-XXXXXX"));
        if (!other.isValid())
            QSKIP("no /dev/shm here");
        struct stat a, b;
        QVERIFY(::stat(QFile::encodeName(dir.path()).constData(), &a) == 0);
        QVERIFY(::stat(QFile::encodeName(other.path()).constData(), &b) == 0);
        if (a.st_dev == b.st_dev)
            QSKIP("the temporary folder is on the same file system as /dev/shm");
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        const QString target = other.filePath(QStringLiteral("saved.ampora"));
        Recording recording;
        QSignalSpy written(&recording, &Recording::written);
        QVERIFY(recording.start(run(), path));
        quint64 n = 0;
        for (; n < 1000; n += kSets)
            recording.addPacket(n, packet(n));
        QTRY_VERIFY_WITH_TIMEOUT(written.count() > 0, 5000);
        for (; n < 1500; n += kSets)
            recording.addPacket(n, packet(n)); // not yet written
        const bool saved = recording.saveAs(target, [&](const std::function<bool(const Progress&)>& work) {
            // Packets go on arriving while the copy runs.
            for (; n < 2500; n += kSets)
                recording.addPacket(n, packet(n));
            return work([](qint64, qint64) { return true; });
        });
        QVERIFY(saved);
        QVERIFY(recording.isSaved());
        QVERIFY(recording.isRunning());
        QVERIFY(!QFile::exists(path));
        for (; n < 3000; n += kSets)
            recording.addPacket(n, packet(n));
        QVERIFY(recording.finish(Recording::End::Stopped));
        QVERIFY(holdsEverySample(recordsOf(target), 3000));
    }

    // Only the user's word deletes: discard. A refused run's header-only
    // file goes with it.
    void onlyDiscardAndAbandonDelete()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        Recording refused;
        QVERIFY(refused.start(run(), path));
        refused.abandon();
        QVERIFY(!QFile::exists(path));

        Recording recording;
        QVERIFY(recording.start(run(), path));
        recording.addPacket(0, packet(0));
        QVERIFY(!recording.discard()); // not while it runs
        QVERIFY(recording.finish(Recording::End::Stopped));
        QVERIFY(QFile::exists(path));
        QVERIFY(recording.discard());
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestRecordingLife)
#include "tst_recordinglife.moc"
