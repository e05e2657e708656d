// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/unsavedrecordings.h"

#include "support/recordingbytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 kRecordBytes = 4 * 8; // three channels

// count records at 10 Hz, then the tail; started at minute m of the day.
QByteArray recording(int count, int minute, const QByteArray& tail = {})
{
    RecordingFixture fixture;
    fixture.kind = 1;
    fixture.channels = QList<int>() << 0 << 1 << 6;
    fixture.period = 1000;
    fixture.startTime = 1765548000000 + minute * 60000LL;
    return fixture.bytes(count) + tail;
}

const UnsavedRecording* byName(const QList<UnsavedRecording>& found, const QString& name)
{
    for (const UnsavedRecording& recording : found) {
        if (QFileInfo(recording.path).fileName() == name)
            return &recording;
    }
    return nullptr;
}

} // namespace

// What a start finds among the unsaved recordings: the files a crashed run
// left, whatever else a user or a script put there.
class TestUnsavedRecordings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordingsLeftByACrash();
    void linksAndSpecialFilesArePassedOver();
    void lockedByARunningRecording();

private:
    QString unsaved(const QString& name) const { return m_unsaved.filePath(name); }

    QTemporaryDir m_dir;
    QDir m_unsaved;
    QDir m_elsewhere;
};

void TestUnsavedRecordings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("unsaved")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere")));
    m_unsaved.setPath(m_dir.filePath(QStringLiteral("unsaved")));
    m_elsewhere.setPath(m_dir.filePath(QStringLiteral("elsewhere")));
}

void TestUnsavedRecordings::recordingsLeftByACrash()
{
    QByteArray nanLast = recording(12, 3);
    putDouble(nanLast, 512 + 11 * kRecordBytes, kNaN);
    QByteArray newer = recording(5, 6);
    putLittleEndian(newer, 0, 5, 4);
    QVERIFY(writeBytes(unsaved("Torn.tmp"), recording(30, 1, "torn")));
    QVERIFY(writeBytes(unsaved("Zero tail.tmp"), recording(20, 2, QByteArray(100 * kRecordBytes, '\0'))));
    QVERIFY(writeBytes(unsaved("NaN last.tmp"), nanLast));
    QVERIFY(writeBytes(unsaved("Header only.tmp"), recording(0, 4)));
    QVERIFY(writeBytes(unsaved("Garbage.tmp"), QByteArray(700, '\xA5')));
    QVERIFY(writeBytes(unsaved("Newer.tmp"), newer));
    QVERIFY(writeBytes(unsaved("notes.txt"), "not a recording"));

    const QList<UnsavedRecording> found = UnsavedRecordings::find(m_unsaved.path());
    QCOMPARE(found.size(), 6);

    const struct
    {
        const char* name;
        qint64 records;
        double length;
        bool canOpen;
        const char* problem;
    } cases[] = {
        {"Torn.tmp", 30, 2.9, true, ""},
        // A crash left blocks of zeros, or a last record without a time:
        // what came before is offered, at its own length.
        {"Zero tail.tmp", 20, 1.9, true, ""},
        {"NaN last.tmp", 11, 1.0, true, ""},
        {"Header only.tmp", 0, 0.0, false, ""},
        {"Garbage.tmp", 0, 0.0, false, "The file is corrupted or in the wrong format"},
        {"Newer.tmp", 0, 0.0, false, "Wrong file version"},
    };
    for (const auto& c : cases) {
        const UnsavedRecording* recording = byName(found, QLatin1String(c.name));
        QVERIFY2(recording, c.name);
        QCOMPARE(recording->records, c.records);
        QCOMPARE(recording->length, c.length);
        QCOMPARE(recording->canOpen(), c.canOpen);
        QCOMPARE(recording->problem, QLatin1String(c.problem));
    }
    const UnsavedRecording* torn = byName(found, QStringLiteral("Torn.tmp"));
    QCOMPARE(torn->channels, (QList<int>{0, 1, 6}));
    QCOMPARE(torn->deviceKind, 1);
    QCOMPARE(torn->started.toMSecsSinceEpoch(), 1765548060000);
    // Cut to its last whole record; the zero-filled tail stays for the user.
    QCOMPARE(QFileInfo(torn->path).size(), 512 + 30 * kRecordBytes);
    QCOMPARE(QFileInfo(unsaved("Zero tail.tmp")).size(), 512 + 120 * kRecordBytes);
    // Oldest first.
    QCOMPARE(QFileInfo(found.first().path).fileName(), QStringLiteral("Torn.tmp"));

    for (const auto& c : cases)
        QVERIFY(QFile::remove(unsaved(QLatin1String(c.name))));
    QVERIFY(QFile::remove(unsaved("notes.txt")));
}

// A FIFO would hang every start; a link to a file elsewhere would have that
// file cut. Neither is a recording this program left.
void TestUnsavedRecordings::linksAndSpecialFilesArePassedOver()
{
    const QString fifo = m_elsewhere.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(unsaved("Fifo.tmp")).constData(), 0600), 0);
    const QString someonesFile = m_elsewhere.filePath(QStringLiteral("someone's.ampora"));
    const QByteArray torn = recording(10, 1, "torn");
    QVERIFY(writeBytes(someonesFile, torn));
    QVERIFY(QFile::link(fifo, unsaved("Link to fifo.tmp")));
    QVERIFY(QFile::link(someonesFile, unsaved("Link to file.tmp")));
    QVERIFY(QFile::link(m_elsewhere.path(), unsaved("Link to folder.tmp")));
    QVERIFY(m_unsaved.mkdir(QStringLiteral("Folder.tmp")));
    QVERIFY(writeBytes(unsaved("Real.tmp"), recording(10, 2)));

    const QList<UnsavedRecording> found = UnsavedRecordings::find(m_unsaved.path());
    QCOMPARE(found.size(), 1);
    QCOMPARE(QFileInfo(found.first().path).fileName(), QStringLiteral("Real.tmp"));
    QFile file(someonesFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), torn);

    for (const char* name : {"Fifo.tmp", "Link to fifo.tmp", "Link to file.tmp", "Link to folder.tmp", "Real.tmp"})
        QVERIFY(QFile::remove(unsaved(QLatin1String(name))));
    QVERIFY(m_unsaved.rmdir(QStringLiteral("Folder.tmp")));
}

// A running recording holds its file locked: it is not left by a crash, and
// its torn last record is one being written, not one to cut.
void TestUnsavedRecordings::lockedByARunningRecording()
{
    const QString path = unsaved(QStringLiteral("Running.tmp"));
    QVERIFY(writeBytes(path, recording(10, 1, "half")));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QVERIFY(UnsavedRecordings::find(m_unsaved.path()).isEmpty());
    QCOMPARE(QFileInfo(path).size(), 512 + 10 * kRecordBytes + 4);

    // The run ended without its tab's close: the file is offered.
    ::close(fd);
    const QList<UnsavedRecording> found = UnsavedRecordings::find(m_unsaved.path());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().records, 10);
    QVERIFY(QFile::remove(path));
}

QTEST_GUILESS_MAIN(TestUnsavedRecordings)
#include "tst_unsavedrecordings.moc"
