// SPDX-License-Identifier: GPL-3.0-or-later
// Markers and conditions on a recording with no widget in the process: the
// marks a condition sets, the stop it makes, and the markers' companion file
// through save, reopening, a crash and discard.
#include "base/helpers.h"
#include "recording/markers.h"
#include "recording/recording.h"
#include "recording/recordreader.h"
#include "recording/swapfile.h"
#include "recording/unsavedrecordings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kRate = 100;
constexpr int kSets = 10;

RunParameters run()
{
    RunParameters p;
    p.rate = kRate;
    p.channels = {0, 1};
    return p;
}

// Channel 1 rises by 0.01 per sample (sample n holds n / 100); channel 0 is 13.8.
QMap<int, QList<double>> packet(quint64 first)
{
    QMap<int, QList<double>> values;
    for (int j = 0; j < kSets; ++j) {
        values[0] << 13.8;
        values[1] << double(first + quint64(j)) / 100.0;
    }
    return values;
}

Condition parsed(const QString& text)
{
    return *Condition::parse(text, Condition::Mark);
}
} // namespace

class TestMarkers : public QObject
{
    Q_OBJECT

private slots:
    void init() { Helpers::powerMode = true; }

    void listKeepsTimeOrderAndFindsByTextOrNumber()
    {
        MarkerList list;
        QCOMPARE(list.add(5, QStringLiteral("load on")), 0);
        QCOMPARE(list.add(1, QStringLiteral("start\nof test")), 0);
        QCOMPARE(list.add(5, QStringLiteral("second at 5")), 2);
        QCOMPARE(list.at(0).text, QStringLiteral("start of test"));
        QCOMPARE(list.find(QStringLiteral("@load on")), 1);
        QCOMPARE(list.find(QStringLiteral("@second")), 2); // a beginning will do
        QCOMPARE(list.find(QStringLiteral("3")), 2);
        QCOMPARE(list.find(QStringLiteral("@3")), 2);
        QCOMPARE(list.find(QStringLiteral("4")), -1);
        QCOMPARE(list.find(QStringLiteral("@nothing")), -1);
        QCOMPARE(list.add(0, QString(500, QLatin1Char('x'))), 0);
        QCOMPARE(list.at(0).text.size(), MarkerList::kMaxText);
    }

    // The companion is the markers' only home; one from other hands is read
    // with what it holds that a recording could, and a broken one is refused.
    void companionIsCheckedWhenRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.ampora"));
        QFile companion(MarkerList::companionPath(path));
        QVERIFY(companion.open(QIODevice::WriteOnly));
        companion.write(R"({"format":1,"markers":[{"time":2.5,"text":"ok"},{"time":-1,"text":"before"},)"
                        R"({"time":"x","text":"no time"},{"time":1e300,"text":"beyond"}]})");
        companion.close();
        MarkerList list;
        QVERIFY(list.load(path));
        QCOMPARE(list.items(), (QList<Marker>{{2.5, QStringLiteral("ok")}}));

        QVERIFY(companion.open(QIODevice::WriteOnly | QIODevice::Truncate));
        companion.write("{\"format\":1,\"mark");
        companion.close();
        QString error;
        QVERIFY(!list.load(path, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(list.isEmpty());

        QVERIFY(QFile::remove(companion.fileName()));
        QVERIFY(list.load(path)); // none: no markers
    }

    // A marker set by a condition lies on the first sample that met it, with
    // the condition's text; a stop condition ends the run there.
    void conditionsMarkAndStopOnTheirSample()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        Recording recording;
        recording.setConditions({parsed(QStringLiteral("mark if 1>0.5")), parsed(QStringLiteral("until 1>0.8 for 0.1"))});
        QSignalSpy met(&recording, &Recording::conditionMet);
        QSignalSpy ended(&recording, &Recording::ended);
        QVERIFY(recording.start(run(), path));
        for (quint64 n = 0; n < 200 && recording.isRunning(); n += kSets)
            recording.addPacket(n, packet(n));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).value<Recording::End>(), Recording::End::Condition);
        QCOMPARE(recording.stopCondition()->text(), QStringLiteral("until 1>0.8 for 0.1"));
        QCOMPARE(met.count(), 2);
        // 0.51 is sample 51; above 0.8 from sample 81, held 10 steps: 91.
        QCOMPARE(recording.markers().items(),
                 (QList<Marker>{{0.51, QStringLiteral("mark if 1>0.5")}, {0.91, QStringLiteral("until 1>0.8 for 0.1")}}));
        // The packet that held the stop's sample is kept whole, nothing after it.
        QCOMPARE(recording.duration(), 0.99);
        MarkerList stored;
        QVERIFY(stored.load(path));
        QCOMPARE(stored.items(), recording.markers().items());
    }

    void conditionOnAChannelNotRecordedIsRefusedBeforeStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        Recording recording;
        recording.setConditions({parsed(QStringLiteral("until 5>60"))});
        QVERIFY(!recording.start(run(), path));
        QVERIFY(recording.errorString().contains(QLatin1String("channel 5")));
        QVERIFY(!QFile::exists(path));
    }

    // The recording file holds the header and the records only, whatever
    // the markers: every reader that knows the format reads it as before.
    void recordingFileKeepsItsLayout()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        Recording recording;
        QVERIFY(recording.start(run(), path));
        for (quint64 n = 0; n < 100; n += kSets)
            recording.addPacket(n, packet(n));
        recording.addMarker(0.25, QStringLiteral("load on"));
        QVERIFY(recording.finish(Recording::End::Stopped));
        recording.addMarker(0.75, QStringLiteral("load off"));
        QCOMPARE(QFile(path).size(), qint64(SwapFile::kBlockSize + 100 * 3 * sizeof(double)));
        RecordReader reader;
        QVERIFY(reader.open(path));
        QVERIFY(reader.audit().isClean());
        QCOMPARE(reader.recordCount(), qint64(100));
        QCOMPARE(reader.endTime(), 0.99);
    }

    // Save (a rename, and onto the same name again), reopening, discard.
    void markersTravelWithTheRecording()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.tmp"));
        const QString saved = dir.filePath(QStringLiteral("saved.ampora"));
        {
            Recording recording;
            QVERIFY(recording.start(run(), path));
            recording.addPacket(0, packet(0));
            recording.addMarker(0.05, QStringLiteral("load on"));
            QVERIFY(recording.finish(Recording::End::Stopped));
            QVERIFY(recording.saveAs(saved));
            QVERIFY(!QFile::exists(MarkerList::companionPath(path)));
            QVERIFY(recording.saveAs(saved));
        }
        Recording reopened;
        QVERIFY(reopened.open(saved));
        QCOMPARE(reopened.markers().items(), (QList<Marker>{{0.05, QStringLiteral("load on")}}));
        QVERIFY(reopened.setMarkerText(0, QStringLiteral("load 2 A")));
        QVERIFY(reopened.removeMarker(0));
        QVERIFY(!QFile::exists(MarkerList::companionPath(saved))); // no markers, no companion
        reopened.addMarker(0.02, QStringLiteral("again"));
        QVERIFY(reopened.discard());
        QVERIFY(!QFile::exists(saved));
        QVERIFY(!QFile::exists(MarkerList::companionPath(saved)));
    }

    // A run that never reached its end (the program died): the recovered
    // recording opens with the markers set before the crash.
    void markersSurviveACrash()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Capture 1.tmp"));
        {
            Recording recording;
            recording.setConditions({parsed(QStringLiteral("mark if 1>0.3"))});
            QSignalSpy written(&recording, &Recording::written);
            QVERIFY(recording.start(run(), path));
            for (quint64 n = 0; n < 50; n += kSets)
                recording.addPacket(n, packet(n));
            recording.addMarker(0.1, QStringLiteral("by hand"));
            QTRY_VERIFY_WITH_TIMEOUT(written.count() > 0, 5000);
            // Destroyed while running: nothing ends it, as after a crash.
        }
        const QList<UnsavedRecording> found = UnsavedRecordings::find(dir.path());
        QCOMPARE(found.size(), 1); // the companion is not taken for a recording
        Recording recovered;
        QVERIFY(recovered.open(found.first().path));
        QCOMPARE(recovered.markers().items(),
                 (QList<Marker>{{0.1, QStringLiteral("by hand")}, {0.31, QStringLiteral("mark if 1>0.3")}}));
    }
};

QTEST_GUILESS_MAIN(TestMarkers)
#include "tst_markers.moc"
