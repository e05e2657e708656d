// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/runguard.h"
#include "base/settings.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

// Tests of single-instance locking and of the per-user settings location; QTest runs the private
// slots in order, with initTestCase first, so every settings check sees the application name set
// there.
class TestShell : public QObject
{
    Q_OBJECT

private:
    // The helper binary is looked up beside the test executable; startProbe passes it the lock key
    // and a mode word.
    static QString probePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/runguard_probe"); }

    // Runs the probe and waits until it has printed its verdict.
    static QString startProbe(QProcess& process, const QString& key, const QString& mode)
    {
        process.start(probePath(), {key, mode});
        // Each wait gives up after 10 s and yields "no answer", so a probe that never starts or
        // never speaks fails the comparison instead of hanging; only the first output line is
        // read, so the verdict must come first.
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
            return QStringLiteral("no answer");
        return QString::fromLatin1(process.readLine()).trimmed();
    }

    // A fresh UUID per test keeps locks left by an earlier or crashed run from matching; Id128
    // gives the 32 hex digits without braces or dashes.
    static QString uniqueKey() { return QStringLiteral("ampora-test-") + QUuid::createUuid().toString(QUuid::Id128); }

private slots:
    void initTestCase()
    {
        // The expected paths in settingsLocation and the ini name in
        // settingsFileFollowsApplicationName are both derived from this name.
        QCoreApplication::setApplicationName(QStringLiteral("Quenlor Ampora"));
    }

    void keyHash_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << QStringLiteral("quenlor-ampora-single-instance");
        // An empty key and a non-Latin key must still hash to the same 40-digit form.
        QTest::newRow("empty") << QString();
        QTest::newRow("non-latin") << QStringLiteral("Українська ключ");
    }
    void keyHash()
    {
        QFETCH(QString, key);
        // Forty lowercase hex digits is the length of a SHA-1 digest written out.
        const QRegularExpression hex(QStringLiteral("^[0-9a-f]{40}$"));
        const QString memLock = generateKeyHash(key, QStringLiteral("_memLockKey"));
        const QString shared = generateKeyHash(key, QStringLiteral("_sharedmemKey"));
        QVERIFY(hex.match(memLock).hasMatch());
        QVERIFY(hex.match(shared).hasMatch());
        // The two salts must give two distinct names for one key.
        QVERIFY(memLock != shared);
    }

    void keyHashIsSha1OfKeyAndSalt()
    {
        // SHA-1("abc"), with the key and salt simply concatenated.
        QCOMPARE(generateKeyHash(QStringLiteral("a"), QStringLiteral("bc")),
                 QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    }

    void settingsLocation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ini") << QStringLiteral("Quenlor Ampora.ini");
        QTest::newRow("json") << QStringLiteral("settings.json");
        QTest::newRow("empty") << QString();
    }
    void settingsLocation()
    {
        QFETCH(QString, name);
        const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        QCOMPARE(Settings::localDataDir(), home + QStringLiteral("/Quenlor/Quenlor Ampora/"));
        // The name is appended to the folder as it stands, so an empty name yields the folder
        // itself with its trailing slash.
        QCOMPARE(Settings::localDataPath(name), Settings::localDataDir() + name);
    }

    void settingsFileFollowsApplicationName()
    {
        {
            // The inner scope ends the Settings object before the existence check, so its value
            // has reached the file by then.
            Settings settings;
            settings.setValue(QStringLiteral("Options/probe"), 42);
            QCOMPARE(settings.fileName(), Settings::localDataPath(QStringLiteral("Quenlor Ampora.ini")));
        }
        QVERIFY(QFile::exists(Settings::localDataPath(QStringLiteral("Quenlor Ampora.ini"))));
        // A second object must read the value back from the file written above.
        Settings reread;
        QCOMPARE(reread.value(QStringLiteral("Options/probe")).toInt(), 42);
    }

    void languageTable()
    {
        // Both lists are read by index, so a name and its code sit at the same position.
        QCOMPARE(Settings::languageNames(), (QStringList{QStringLiteral("English"), QStringLiteral("Українська")}));
        QCOMPARE(Settings::languageCodes(), (QStringList{QStringLiteral("en"), QStringLiteral("uk")}));
    }

    void guardInOneProcess()
    {
        const QString key = uniqueKey();
        RunGuard first(key);
        QVERIFY(!first.isAnotherRunning());
        QVERIFY(first.tryToRun());
        QVERIFY(!first.isAnotherRunning()); // its own segment does not count

        // A second guard on the same key in the same process is refused while the first holds it,
        // and release must free the key while the first guard object still exists.
        RunGuard second(key);
        QVERIFY(second.isAnotherRunning());
        QVERIFY(!second.tryToRun());

        first.release();
        QVERIFY(!second.isAnotherRunning());
        QVERIFY(second.tryToRun());
    }

    void secondProcessIsRefused()
    {
        const QString key = uniqueKey();
        QProcess holder;
        // The "hold" probe keeps running with the lock taken until its standard input is closed
        // below.
        QCOMPARE(startProbe(holder, key, QStringLiteral("hold")), QStringLiteral("run"));

        QProcess second;
        QCOMPARE(startProbe(second, key, QStringLiteral("try")), QStringLiteral("blocked"));
        QVERIFY(second.waitForFinished(10000));

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        // Exit code 0 shows the holder ended normally once its input closed, leaving the key free
        // for the third probe.
        QCOMPARE(holder.exitCode(), 0);

        QProcess third;
        QCOMPARE(startProbe(third, key, QStringLiteral("try")), QStringLiteral("run"));
        QVERIFY(third.waitForFinished(10000));
    }

    void crashedInstanceDoesNotBlock()
    {
        const QString key = uniqueKey();
        QProcess crashed;
        // The "crash" probe takes the lock and then dies without releasing it; the next process
        // must still be allowed to run.
        QCOMPARE(startProbe(crashed, key, QStringLiteral("crash")), QStringLiteral("run"));
        QVERIFY(crashed.waitForFinished(10000));

        QProcess next;
        QCOMPARE(startProbe(next, key, QStringLiteral("try")), QStringLiteral("run"));
        QVERIFY(next.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
