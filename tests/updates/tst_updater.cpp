// SPDX-License-Identifier: GPL-3.0-or-later
// The update checker against a real HTTPS server on loopback and the
// simulated unit.
#include "base/settings.h"
#include "device/hiddevice.h"
#include "support/httpsserver.h"
#include "sim/simulatedunit.h"
#include "updates/downloader.h"
#include "updates/updater.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using sim::Bus;
using sim::Model;

// Registers Model so it can be a QTest data column.
Q_DECLARE_METATYPE(Model)

namespace {
// Start-up check delay used by these tests.
constexpr int kFirstCheckDelayMs = 50;

// Smallest answer the checker reads: a version and an info text inside an update element.
QByteArray versionDocument(const QByteArray& version)
{
    return "<update><VERSION>" + version + "</VERSION><INFO>notes</INFO></update>";
}

// Reads a key from the Update group of Settings.
QVariant stored(const QString& key)
{
    return Settings().value(QStringLiteral("Update/") + key);
}
} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    HttpsServer m_server;

    // The start-up check comes after kFirstCheckDelayMs instead of 5 s.
    std::unique_ptr<Updater> updater()
    {
        // No parent, and the short first-check delay.
        auto updater = std::make_unique<Updater>(nullptr, kFirstCheckDelayMs);
        updater->softwareDownloader()->addCaCertificates({m_server.certificate()});
        // Both downloaders must accept the loopback server's certificate, or every check would
        // fail in the TLS handshake.
        updater->firmwareDownloader()->addCaCertificates({m_server.certificate()});
        return updater;
    }

    void attach(Model model, const char* serial)
    {
        // The bus holds exactly one unit with the given serial. Stopping and searching again makes
        // the link open it, which the serial comparison confirms.
        Bus::instance().clear();
        Bus::instance().addUnit(model, serial);
        HidDevice* hid = HidDevice::device();
        hid->stop();
        QVERIFY(hid->searchDevice(true));
        QCOMPARE(hid->serialNumber(), QString::fromLatin1(serial));
    }

    bool checkFirmware(Updater& updater, const QString& argument)
    {
        QSignalSpy answered(&updater, &Updater::newFWAvailable);
        updater.on_checkUpdatesFW(argument);
        // True only if one answer came within 20 s and it said "new".
        return answered.wait(20000) && answered.count() == 1 && answered.first().first().toBool();
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Ampora"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.6"));
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_server.start(m_dir.path()), "no loopback HTTPS server (openssl missing?)");
    }

    void init()
    {
        // Any warning fails the test unless a test ignores it first.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Settings settings;
        // Clearing Settings removes stored versions and check times from earlier tests.
        settings.clear();
        settings.setValue(QStringLiteral("Update/server"), m_server.url().toString());
        // Keep the start-up software check out of the tests that are not about it.
        settings.setValue(QStringLiteral("Update/software"), QDateTime::currentMSecsSinceEpoch());
    }

    void cleanupTestCase()
    {
        delete HidDevice::device();
    }

    void softwareVersions_data()
    {
        QTest::addColumn<QByteArray>("reported");
        QTest::addColumn<bool>("newer");
        // Expected newer than 1.0.6, although as text "1.0.10" sorts before "1.0.6".
        QTest::newRow("newer patch, two digits") << QByteArray("1.0.10") << true;
        QTest::newRow("equal") << QByteArray("1.0.6") << false;
        QTest::newRow("older") << QByteArray("0.9.999") << false;
        QTest::newRow("two parts") << QByteArray("1.1") << false;
        QTest::newRow("newer major") << QByteArray("2.0.0") << true;
    }

    void softwareVersions()
    {
        QFETCH(QByteArray, reported);
        QFETCH(bool, newer);
        m_server.setRoute(QStringLiteral("/getsoftware"), {versionDocument(reported)});
        // Removing the last-check time lets this check run.
        Settings().remove(QStringLiteral("Update/software"));
        auto checker = updater();
        QSignalSpy answered(checker.get(), &Updater::newSWAvailable);
        checker->on_checkUpdatesSW();
        QVERIFY(answered.wait(20000));
        QCOMPARE(answered.first().first().toBool(), newer);
        // The request names the application and operating system in its query.
        QCOMPARE(m_server.requests().last(), QStringLiteral("/getsoftware?model=ampora&os=linux"));
        QCOMPARE(stored(QStringLiteral("sw-version")).toString(), QString::fromLatin1(reported));
        QCOMPARE(stored(QStringLiteral("has-new-sw")).toBool(), newer);
        // A finished check uses up the day, so no further software check is needed.
        QVERIFY(!checker->needCheckForUpdate(QString()));
    }

    void firmwareRiseIsNewOnlyOnce()
    {
        attach(Model::Power500, "500212345678");
        m_server.setRoute(QStringLiteral("/getfirmware"), {versionDocument("2.0.1")});
        auto checker = updater();
        // 2.0.1 is new the first time it is seen; the repeated check sees the same version as not
        // new and clears the stored flag.
        QVERIFY(checkFirmware(*checker, QString()));
        QCOMPARE(stored(QStringLiteral("fw-version")).toString(), QStringLiteral("2.0.1"));
        QCOMPARE(stored(QStringLiteral("has-new-fw")).toBool(), true);
        QVERIFY(!checkFirmware(*checker, QString()));
        QCOMPARE(stored(QStringLiteral("has-new-fw")).toBool(), false);
        // The check time is stored under a key that includes the unit's serial.
        QVERIFY(stored(QStringLiteral("firmware_500212345678")).toLongLong() > 0);
    }

    void firmwareQueryNamesAttachedUnit_data()
    {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("modelName");
        QTest::addColumn<QString>("revision");
        QTest::newRow("600") << Model::Power600 << QByteArray("500398765432") << "kelvanepower600" << "1";
        QTest::newRow("500") << Model::Power500 << QByteArray("500212345678") << "kelvanepower" << "1";
    }

    void firmwareQueryNamesAttachedUnit()
    {
        QFETCH(Model, model);
        QFETCH(QByteArray, serial);
        QFETCH(QString, modelName);
        QFETCH(QString, revision);
        attach(model, serial.constData());
        m_server.setRoute(QStringLiteral("/getfirmware"), {versionDocument("1.0.0")});
        auto checker = updater();
        // The argument is given a different serial on purpose, so any sign of it in the query
        // would show.
        checkFirmware(*checker, QStringLiteral("000000042")); // the argument does not enter the query
        const QUrl asked(m_server.requests().last());
        QCOMPARE(asked.path(), QStringLiteral("/getfirmware"));
        const QUrlQuery query(asked);
        // Items are compared in this exact order.
        QCOMPARE(query.queryItems(), (QList<QPair<QString, QString>>{
                                         {QStringLiteral("app"), QStringLiteral("ampora")},
                                         {QStringLiteral("model"), modelName},
                                         {QStringLiteral("revision"), revision},
                                         {QStringLiteral("sn"), QString::fromLatin1(serial)},
                                         {QStringLiteral("os"), QStringLiteral("win")}}));
    }

    // A failed request answers "nothing new", overwrites the version and
    // waits its day like any other check.
    void failedCheckWaitsItsDay()
    {
        // The server answers with status 500 and an HTML body.
        m_server.setRoute(QStringLiteral("/getsoftware"), {"<html>down</html>", "text/html", 500});
        Settings().remove(QStringLiteral("Update/software"));
        // A stored version is set beforehand so its replacement by an empty string can be seen.
        Settings().setValue(QStringLiteral("Update/sw-version"), QStringLiteral("9.9.9"));
        auto checker = updater();
        QSignalSpy answered(checker.get(), &Updater::newSWAvailable);
        checker->on_checkUpdatesSW();
        QVERIFY(answered.wait(20000));
        QCOMPARE(answered.first().first().toBool(), false);
        QCOMPARE(stored(QStringLiteral("sw-version")).toString(), QString());
        QVERIFY(!checker->needCheckForUpdate(QString()));
    }

    // Answers that froze or crashed the application: each check ends as
    // failed, and the next check is answered.
    void brokenAnswersEndTheCheck_data()
    {
        QTest::addColumn<bool>("firmware");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("logged");
        // deep nests 100,000 levels before a valid VERSION; huge has 200,000 levels and no update
        // element.
        const QByteArray deep = "<update>" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000)
                                + "<VERSION>9.9.9</VERSION></update>";
        const QByteArray huge = QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000);
        QTest::newRow("software, 100 000 levels") << false << deep << false << "nested deeper than 32 levels";
        QTest::newRow("software, 200 000 levels") << false << huge << false << "larger than expected";
        // stall makes the server never finish the body; only the 1500 ms info timeout below ends
        // the check.
        QTest::newRow("software, never ends") << false << QByteArray("<update>") << true << "took too long";
        QTest::newRow("firmware at connection, 100 000 levels") << true << deep << false << "nested deeper than 32 levels";
    }

    void brokenAnswersEndTheCheck()
    {
        QFETCH(bool, firmware);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(QString, logged);
        attach(Model::Power500, "500212345678");
        const QString path = firmware ? QStringLiteral("/getfirmware") : QStringLiteral("/getsoftware");
        m_server.setRoute(path, {body, "application/xml", 200, stall});
        auto checker = updater();
        Downloader* downloader = firmware ? checker->firmwareDownloader() : checker->softwareDownloader();
        Downloader::Limits limits;
        // A 1.5 s limit lets the stalled row fail well within the 20 s wait.
        limits.infoTimeoutMs = 1500;
        downloader->setLimits(limits);
        const auto signal = firmware ? &Updater::newFWAvailable : &Updater::newSWAvailable;
        // The firmware check is started by a unit connection with its serial, the software check
        // directly.
        const auto check = [&] {
            if (firmware)
                checker->on_deviceConnected(QStringLiteral("500212345678"));
            else
                checker->on_checkUpdatesSW();
        };
        QSignalSpy answered(checker.get(), signal);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        // Removing the last-check time lets the broken check run at all.
        Settings().remove(firmware ? QStringLiteral("Update/firmware_500212345678") : QStringLiteral("Update/software"));
        check();
        QVERIFY(answered.wait(20000));
        QCOMPARE(answered.last().first().toBool(), false);
        QVERIFY(!downloader->error().isEmpty());
        QCOMPARE(stored(firmware ? QStringLiteral("fw-version") : QStringLiteral("sw-version")).toString(), QString());
        // The failed check still uses up the day.
        QVERIFY(!checker->needCheckForUpdate(firmware ? QStringLiteral("500212345678") : QString()));

        m_server.setRoute(path, {versionDocument("2.0.0")});
        // The time is removed again so a valid answer can prove the checker is not left stuck.
        Settings().remove(firmware ? QStringLiteral("Update/firmware_500212345678") : QStringLiteral("Update/software"));
        check();
        QVERIFY(answered.wait(20000));
        QCOMPARE(answered.last().first().toBool(), true);
    }

    // The start-up check runs once; within the day a new start asks nothing.
    void softwareChecksAtMostOnceADay()
    {
        m_server.setRoute(QStringLiteral("/getsoftware"), {versionDocument("1.0.7")});
        Settings().remove(QStringLiteral("Update/software"));
        const int before = m_server.requests().size();
        {
            // Scoped so the first updater is destroyed after its start-up check has answered on
            // its own.
            auto first = updater();
            QSignalSpy answered(first.get(), &Updater::newSWAvailable);
            QVERIFY(answered.wait(20000));
        }
        QCOMPARE(m_server.requests().size(), before + 1);
        auto second = updater();
        // Waits past the second updater's start-up delay; it must have sent no request within the
        // day.
        QTest::qWait(kFirstCheckDelayMs + 500);
        QCOMPARE(m_server.requests().size(), before + 1);
    }

    // The caller's serial (a logger's nine digits, or the unit's own) keys
    // the once-a-day test.
    void firmwareChecksAtMostOnceADayPerUnit_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::newRow("unit serial") << "500398765432";
        QTest::newRow("logger serial") << "000012345";
    }

    void firmwareChecksAtMostOnceADayPerUnit()
    {
        QFETCH(QString, serial);
        attach(Model::Power600, "500398765432");
        m_server.setRoute(QStringLiteral("/getfirmware"), {versionDocument("1.0.0")});
        auto checker = updater();
        const int before = m_server.requests().size();
        QSignalSpy answered(checker.get(), &Updater::newFWAvailable);
        // The second connection within the day must neither ask the server nor emit an answer.
        checker->on_deviceConnected(serial);
        QVERIFY(answered.wait(20000));
        checker->on_deviceConnected(serial);
        QTest::qWait(500);
        QCOMPARE(answered.count(), 1);
        QCOMPARE(m_server.requests().size(), before + 1);
    }

    void onlyWebLinksOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("web");
        // http and https links with a host are accepted; files, plain paths, other schemes, a
        // missing host and an empty link are not.
        QTest::newRow("https") << "https://updates.quenlor.example/ampora-1.0.7.deb" << true;
        QTest::newRow("http") << "http://updates.quenlor.example/a.deb" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("program") << "/usr/bin/xterm" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///a.deb" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyWebLinksOpen()
    {
        QFETCH(QString, link);
        // Parsed in StrictMode so malformed links stay invalid rather than being tolerated.
        QTEST(Updater::isWebLink(QUrl(link, QUrl::StrictMode)), "web");
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
