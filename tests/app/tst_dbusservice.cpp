// SPDX-License-Identifier: GPL-3.0-or-later
// The window's interface on a session bus of the test's own, driven from a
// second connection as a script would, against the simulated unit.
#include "app/dbusservice.h"
#include "app/mainwindow.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "recording/powerpanel.h"
#include "recording/recording.h"
#include "sim/simulatedunit.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using sim::Bus;

// The desktop's notification service, as far as the window uses it.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Every body passed to Notify, in arrival order; the test reads the first one.
    QStringList bodies;

public slots:
    // The parameter list matches the notification service's Notify method so that ExportAllSlots
    // exports it under that name. Only the body is kept, and the returned id is the running count,
    // so the first notification gets id 1.
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        bodies << body;
        return uint(bodies.size());
    }
};

// Each test gets a fresh settings file, simulated bus, window and service registered on the
// "window" connection, while every request goes out on the "client" connection, a separate peer on
// the same private bus.
class TestDBusService : public QObject
{
    Q_OBJECT

private:
    // The private bus daemon, started once in initTestCase and killed in cleanupTestCase.
    QProcess m_daemon;
    // The bus address, taken from the first line the daemon prints.
    QString m_address;
    std::unique_ptr<MainWindow> m_window;
    std::shared_ptr<sim::SimulatedUnit> m_unit;

    // The call goes out and its answer comes back through this thread's
    // event loop, which also serves the window: never a blocking call.
    QDBusMessage call(const QString& method, const QList<QVariant>& arguments = {})
    {
        // Addressed with the service's own name, path and interface constants, so only the method
        // name and arguments vary between calls.
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(DBusService::kServiceName),
                                                              QLatin1String(DBusService::kObjectPath),
                                                              QLatin1String(DBusService::kInterface), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = client().asyncCall(message);
        // The spy is created before isFinished is checked; an answer that arrived earlier is
        // caught by isFinished and a later one by the spy. The wait gives up after 10 s.
        QDBusPendingCallWatcher watcher(pending);
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        if (!watcher.isFinished())
            finished.wait(10000);
        return pending.reply();
    }

    // Looks up the named connection opened in initTestCase, so it is usable only between
    // initTestCase and cleanupTestCase.
    QDBusConnection client() { return QDBusConnection(QStringLiteral("client")); }

    // Converts the simulated unit's trace to a QStringList so that contains() matches whole lines,
    // not substrings.
    QStringList trace() const
    {
        QStringList lines;
        for (const std::string& line : m_unit->trace())
            lines << QString::fromStdString(line);
        return lines;
    }

private slots:
    // If the daemon cannot be started the whole test case is skipped rather than failed.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Quenlor Ampora"));
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted())
            QSKIP("no dbus-daemon here");
        // Waits until a complete line is available or a 10 s wait yields nothing; an empty read
        // then fails the QVERIFY below.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        // The window's desktop notifications go to the session bus: this one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        // Two named connections to one bus: the service and its caller are distinct peers, as with
        // a real script.
        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("window")).isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("client")).isConnected());
    }

    // The connections are closed before the daemon is killed.
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("window"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    void init()
    {
        // Removing the settings file keeps one test's settings from reaching the next; the update
        // server is then pointed at a loopback address.
        QFile::remove(Settings().fileName());
        Settings().setValue(QStringLiteral("Update/server"), QStringLiteral("https://127.0.0.1:9"));
        // The bus is reset before its unit is taken, so m_unit is the fresh unit this test's
        // window will find.
        Bus::instance().reset();
        m_unit = Bus::instance().unit();
        Helpers::isMeasuring = false;
        m_window = std::make_unique<MainWindow>();
        // Parented to the window, so it is destroyed with it and findChild can reach it in the
        // tests.
        auto* service = new DBusService(m_window.get());
        QString error;
        // On failure the reason from registerOn is shown in the test output.
        QVERIFY2(service->registerOn(QDBusConnection(QStringLiteral("window")), &error), qPrintable(error));
    }

    void cleanup()
    {
        // Both the name and the object are released, so the next init can register them again on
        // the same connection.
        QDBusConnection(QStringLiteral("window")).unregisterService(QLatin1String(DBusService::kServiceName));
        QDBusConnection(QStringLiteral("window")).unregisterObject(QLatin1String(DBusService::kObjectPath));
        m_window.reset();
        m_unit.reset();
    }

    // The exported introspection data must name the interface, its five methods and its two
    // signals.
    void isIntrospectable()
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(DBusService::kServiceName),
                                                              QLatin1String(DBusService::kObjectPath),
                                                              QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                              QStringLiteral("Introspect"));
        QDBusPendingCall pending = client().asyncCall(message);
        QDBusPendingCallWatcher watcher(pending);
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        QVERIFY(watcher.isFinished() || finished.wait(10000));
        const QString xml = pending.reply().arguments().value(0).toString();
        for (const char* part : {"<interface name=\"io.quenlor.Ampora1\">", "<method name=\"Status\">",
                                 "<method name=\"SetOutput\">", "<method name=\"StartRun\">", "<method name=\"StopRun\">", "<method name=\"Mark\">",
                                 "<signal name=\"RunStarted\">", "<signal name=\"RunFinished\">"})
            QVERIFY2(xml.contains(QLatin1String(part)), part);
    }

    // No device search is made here, so no unit is connected: Status still answers with a map, but
    // SetOutput fails.
    void withoutUnitCallsFail()
    {
        const QDBusMessage status = call(QStringLiteral("Status"));
        QCOMPARE(status.type(), QDBusMessage::ReplyMessage);
        // Before demarshalling the map arrives as a QDBusArgument, so its kind is checked through
        // currentType.
        QCOMPARE(status.arguments().value(0).value<QDBusArgument>().currentType(), QDBusArgument::MapType);
        const QDBusMessage output = call(QStringLiteral("SetOutput"), {false});
        QCOMPARE(output.type(), QDBusMessage::ErrorMessage);
        QVERIFY2(output.errorMessage().contains(QLatin1String("No unit")), qPrintable(output.errorMessage()));
    }

    void statusOutputAndRun()
    {
        // Connecting to the simulated unit is asynchronous; the tests go on only once powerMode is
        // set.
        QVERIFY(HidDevice::device()->searchDevice(true));
        QTRY_VERIFY_WITH_TIMEOUT(Helpers::powerMode, 10000);

        QDBusMessage reply = call(QStringLiteral("Status"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVariantMap status = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        QCOMPARE(status.value(QStringLiteral("connected")).toBool(), true);
        QCOMPARE(status.value(QStringLiteral("serial")).toString(), QStringLiteral("500200000001"));
        QCOMPARE(status.value(QStringLiteral("running")).toBool(), false);

        reply = call(QStringLiteral("SetOutput"), {false});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // Switching the output off must send the PSW0 line to the unit and then show in the power
        // panel.
        QTRY_VERIFY_WITH_TIMEOUT(trace().contains(QStringLiteral("text \"PSW0\\r\\n\"")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->powerPanel()->isPowerOn(), 10000);

        // The spies exist before StartRun, so signals emitted while call() spins the event loop
        // are counted.
        QSignalSpy started(m_window->findChild<DBusService*>(), &DBusService::runStarted);
        QSignalSpy finished(m_window->findChild<DBusService*>(), &DBusService::runFinished);
        // An interval of 100 and channels 0 and 1 reach the unit as LOG100C01.
        reply = call(QStringLiteral("StartRun"), {100, QVariant::fromValue(QList<int>{0, 1})});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(started.count() == 1 || started.wait(10000));
        QVERIFY(trace().contains(QStringLiteral("text \"LOG100C01\\n\"")));
        // A second StartRun while a run is in progress is refused.
        reply = call(QStringLiteral("StartRun"), {100, QVariant::fromValue(QList<int>{0})});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        reply = call(QStringLiteral("Mark"), {QStringLiteral("load on")});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The mark lands as the first marker of the running recording.
        QCOMPARE(m_window->runningRecording()->markers().at(0).text, QStringLiteral("load on"));

        reply = call(QStringLiteral("StopRun"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        // The finished signal carries the recording's file, a .tmp path.
        QVERIFY2(finished.first().value(0).toString().endsWith(QLatin1String(".tmp")),
                 qPrintable(finished.first().value(0).toString()));
        // With no run left, StopRun is an error.
        reply = call(QStringLiteral("StopRun"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }

    // Each run is told once at its start and once at its end, however it
    // ends: a refused one has no file, an unplugged one keeps its file.
    void everyRunFinishesOnce()
    {
        QVERIFY(HidDevice::device()->searchDevice(true));
        QTRY_VERIFY_WITH_TIMEOUT(Helpers::powerMode, 10000);
        auto* service = m_window->findChild<DBusService*>();
        QSignalSpy started(service, &DBusService::runStarted);
        QSignalSpy finished(service, &DBusService::runFinished);

        // With the unit refusing to log, StartRun still replies normally; the refused run is then
        // reported started and finished once, with an empty path.
        m_unit->setLogRefusal("BUSY");
        QCOMPARE(call(QStringLiteral("StartRun"), {100, QVariant::fromValue(QList<int>{0})}).type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.first().value(0).toString(), QString());

        // An empty refusal lets logging succeed again.
        m_unit->setLogRefusal("");
        QCOMPARE(call(QStringLiteral("StartRun"), {100, QVariant::fromValue(QList<int>{0, 1})}).type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 10000);
        // Waits until samples exist, so the run has data before the unit disappears.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->runningRecording() && m_window->runningRecording()->hasSamples(), 10000);
        // Pulling the unit must end the run on its own, without StopRun, and leave its .tmp file
        // on disk.
        m_unit->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->runningRecording(), 10000);
        QCOMPARE(finished.count(), 2);
        const QString file = finished.at(1).value(0).toString();
        QVERIFY2(file.endsWith(QLatin1String(".tmp")) && QFileInfo::exists(file), qPrintable(file));
    }

    // A condition that notifies reaches the desktop's notification service
    // with the condition's text.
    void conditionNotifiesTheDesktop()
    {
        // The fake is exported on the client connection under the standard name and path, so the
        // window's calls over the session bus reach it.
        FakeNotifications desktop;
        QDBusConnection bus = client();
        const QString path = QStringLiteral("/org/freedesktop/Notifications");
        const QString service = QStringLiteral("org.freedesktop.Notifications");
        QVERIFY(bus.registerObject(path, &desktop, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(service));
        QVERIFY(HidDevice::device()->searchDevice(true));
        QTRY_VERIFY_WITH_TIMEOUT(Helpers::powerMode, 10000);
        // The output voltage is 13.6 V or more on the simulated unit.
        m_window->setRunConditions({*Condition::parse(QStringLiteral("notify if 0>13"), 0)});
        QDBusMessage reply = call(QStringLiteral("StartRun"), {100, QVariant::fromValue(QList<int>{0, 1})});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.bodies.isEmpty(), 10000);
        // The notification body must carry the condition's source text.
        QVERIFY2(desktop.bodies.first().contains(QLatin1String("notify if 0>13")), qPrintable(desktop.bodies.first()));
        reply = call(QStringLiteral("StopRun"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The fake is a local object, so it is unregistered before it goes out of scope.
        bus.unregisterService(service);
        bus.unregisterObject(path);
    }
};

// Supplies main(): a QApplication-based event loop that runs every private slot of the class as a
// test.
QTEST_MAIN(TestDBusService)
#include "tst_dbusservice.moc"
