// SPDX-License-Identifier: GPL-3.0-or-later
// The lock against sleep, asked of a stand-in login manager on a private bus.
#include "recording/sleepinhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <poll.h>
#include <unistd.h>

namespace {

// Answers Inhibit as the login manager does: with the write end of a pipe
// whose closing ends the lock. The read end tells the test when that happens.
class StandInLoginManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~StandInLoginManager() override
    {
        if (m_readEnd >= 0)
            ::close(m_readEnd);
    }

    QStringList calls;
    bool refuse = false;

    // True once every holder of the lock has let it go.
    bool released() const
    {
        pollfd end{m_readEnd, POLLIN, 0};
        return m_readEnd >= 0 && ::poll(&end, 1, 0) == 1 && (end.revents & POLLHUP);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        calls << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
            return QDBusUnixFileDescriptor();
        }
        int ends[2];
        if (::pipe(ends) != 0)
            return QDBusUnixFileDescriptor();
        m_readEnd = ends[0];
        const QDBusUnixFileDescriptor lock(ends[1]); // holds its own copy
        ::close(ends[1]);
        return lock;
    }

private:
    int m_readEnd = -1;
};

// A bus of its own that lets the stand-in take the login manager's name.
const char kBusConfig[] = "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <listen>unix:tmpdir=/tmp</listen>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\"/>\n"
                          "    <allow receive_sender=\"*\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n";

} // namespace

class TestSleepInhibitor : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    int m_connections = 0;
    QDBusConnection m_service{QString()};
    std::unique_ptr<StandInLoginManager> m_manager;

    QDBusConnection connect(const QString& role)
    {
        return QDBusConnection::connectToBus(m_address, role + QString::number(++m_connections));
    }

    // The stand-in takes the login manager's name and path on the bus.
    bool standIn()
    {
        return m_service.registerObject(QStringLiteral("/org/freedesktop/login1"), m_manager.get(),
                                        QDBusConnection::ExportAllSlots)
               && m_service.registerService(QStringLiteral("org.freedesktop.login1"));
    }

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly) && config.write(kBusConfig) > 0);
        config.close();
        m_bus.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                             QStringLiteral("--config-file=") + config.fileName()});
        QVERIFY(m_bus.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void init()
    {
        m_service = connect(QStringLiteral("service"));
        m_manager = std::make_unique<StandInLoginManager>();
    }

    void cleanup()
    {
        m_service.unregisterService(QStringLiteral("org.freedesktop.login1"));
        m_service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        m_manager.reset();
    }

    void cleanupTestCase()
    {
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // The lock is held from acquire to release and is the kind that blocks sleep.
    void heldFromStartToStop()
    {
        QVERIFY(standIn());
        SleepInhibitor inhibitor(connect(QStringLiteral("client")));
        QSignalSpy settled(&inhibitor, &SleepInhibitor::settled);
        inhibitor.acquire(QStringLiteral("Recording"));
        QTRY_COMPARE(settled.count(), 1);
        QVERIFY(inhibitor.isHeld());
        QCOMPARE(m_manager->calls, QStringList{QStringLiteral("sleep:idle|tst_sleepinhibitor|Recording|block")});
        QVERIFY(!m_manager->released());

        inhibitor.acquire(QStringLiteral("Recording")); // a second start asks nothing more
        inhibitor.release();
        QTRY_VERIFY(m_manager->released());
        QCOMPARE(m_manager->calls.size(), 1);
    }

    void withoutALockTheRunGoesOn_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("refuse");
        QTest::newRow("refused") << true << true;
        QTest::newRow("no login manager") << false << false;
    }

    void withoutALockTheRunGoesOn()
    {
        QFETCH(bool, present);
        QFETCH(bool, refuse);
        m_manager->refuse = refuse;
        if (present)
            QVERIFY(standIn());
        SleepInhibitor inhibitor(connect(QStringLiteral("client")));
        QSignalSpy settled(&inhibitor, &SleepInhibitor::settled);
        inhibitor.acquire(QStringLiteral("Recording"));
        QTRY_COMPARE(settled.count(), 1);
        QCOMPARE(settled.at(0).at(0).toBool(), false);
        QVERIFY(!inhibitor.isHeld());
        inhibitor.release();
    }

    // A run that ends before the lock arrives lets it go as it comes.
    void stopBeforeTheAnswerReleasesIt()
    {
        QVERIFY(standIn());
        SleepInhibitor inhibitor(connect(QStringLiteral("client")));
        QSignalSpy settled(&inhibitor, &SleepInhibitor::settled);
        inhibitor.acquire(QStringLiteral("Recording"));
        inhibitor.release();
        QTRY_COMPARE(settled.count(), 1);
        QVERIFY(!inhibitor.isHeld());
        QTRY_VERIFY(m_manager->released());
    }
};

QTEST_GUILESS_MAIN(TestSleepInhibitor)
#include "tst_sleepinhibitor.moc"
