// SPDX-License-Identifier: GPL-3.0-or-later
// The HID link against the simulated unit.
#include "base/helpers.h"
#include "device/hiddevice.h"
#include "protocol/packet.h"
#include "sim/simulatedunit.h"

#include <QBuffer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

using sim::Bus;
using sim::Model;

// Lets the simulator's Model enum travel in a QVariant, as queued signal arguments and test data
// need.
Q_DECLARE_METATYPE(Model)

namespace {
// Serials of the two simulated units; the tests expect the first four characters of kUnit500,
// "5002", back as the model code.
const char kUnit500[] = "500212345678";
const char kUnit600[] = "500398765432";

// Starts-with search over the bus's event log: rfind from position 0 matches only at the front, so
// "open 0483:a1de 4001" matches an open of any serial beginning 4001.
bool hasEvent(const std::string& prefix)
{
    const auto events = Bus::instance().events();
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

QByteArray bytesOf(const sim::WriteBuffer& buffer)
{
    // Copies the simulated write buffer so it can be compared with a QByteArray; the size is cast
    // to int.
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), int(buffer.size()));
}

// The device node the link derives from the simulated unit's path, under root.
QString nodeOfFirstUnit(const QString& root)
{
    // Product id 0 lists every product of the vendor; only the first record's path is used, and an
    // empty bus yields an empty string.
    hid_device_info* list = hid_enumerate(HidDevice::kVendorId, 0);
    const QString node = list ? DeviceNode::nodeForPath(list->path, root) : QString();
    hid_free_enumeration(list);
    return node;
}

bool makeNode(const QString& node, QFile::Permissions permissions)
{
    QFile file(node);
    // Creates the parent folders, then an empty file, then its permissions, stopping at the first
    // step that fails.
    return QDir().mkpath(QFileInfo(node).path()) && file.open(QIODevice::WriteOnly) && file.setPermissions(permissions);
}

// The check as a user without privileges sees it: root may open anything.
DeviceNode::Access accessAsOrdinaryUser(const QString& node)
{
    // Without root the check runs here; as root it runs in a forked child that takes the kNobody
    // group and user, group first, since a process that has given up root can no longer change its
    // group.
    if (geteuid() != 0)
        return DeviceNode::diagnose(node).access;
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(99);
        // The child hands the Access value back as its exit status, so each value must fit in
        // 0..255; a child that did not exit normally reads as Unknown.
        _exit(int(DeviceNode::diagnose(node).access));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? DeviceNode::Access(WEXITSTATUS(status)) : DeviceNode::Access::Unknown;
}
} // namespace

class TestHidDevice : public QObject
{
    Q_OBJECT

private:
    // The singleton link under test, replaced by freshLink before each test.
    HidDevice* m_hid = nullptr;

    // A fresh link whose timers do not run: each test drives the steps itself.
    HidDevice* freshLink()
    {
        // Deleting the singleton makes the next device() call build a new link, so no handle,
        // reader or signal carries over from the previous test.
        delete HidDevice::device();
        m_hid = HidDevice::device();
        // Stopping the timers leaves every search, check and read step to the test, which makes
        // each step's signals countable.
        m_hid->stop();
        return m_hid;
    }

    std::shared_ptr<sim::SimulatedUnit> singleUnit(Model model = Model::Power500, const char* serial = kUnit500)
    {
        // clearEvents runs after addUnit so the unit's own attach event cannot satisfy a later
        // hasEvent check.
        Bus::instance().clear();
        auto unit = Bus::instance().addUnit(model, serial);
        Bus::instance().clearEvents();
        return unit;
    }

private slots:
    void init()
    {
        // Any warning fails the test unless an ignoreMessage in that test expects it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Bus::instance().reset();
        // The mode flags are global and choose the write framing, so each test starts from logger
        // mode.
        Helpers::powerMode = false;
        Helpers::power600Mode = false;
        freshLink();
    }

    void cleanupTestCase()
    {
        // Deletes the link made by the last init.
        delete HidDevice::device();
    }

    void opensSupportedUnitAndSignalsOnce()
    {
        auto unit = singleUnit();
        QSignalSpy connected(m_hid, &HidDevice::deviceConnected);
        QVERIFY(m_hid->searchDevice(true));
        QCOMPARE(connected.count(), 1);
        QVERIFY(m_hid->isOpen());
        QCOMPARE(m_hid->serialNumber(), QString::fromLatin1(kUnit500));
        QCOMPARE(m_hid->modelCode(), QStringLiteral("5002"));
        QVERIFY(!m_hid->bootloaderMode());
        // Open events read "open vendor:product serial" with the ids in lowercase hex.
        QVERIFY(hasEvent("open 0483:a1de 500212345678"));

        // An open link is only checked for presence.
        QVERIFY(m_hid->checkTimerTick());
        // A second search on an open link neither reopens it nor signals again.
        QVERIFY(m_hid->searchDevice(true));
        QCOMPARE(connected.count(), 1);
    }

    void firstQualifyingRecordWins_data()
    {
        // Each row lists devices in the order they are added to the bus; opened is the serial the
        // link should end up on, empty when nothing qualifies.
        QTest::addColumn<QStringList>("bus");
        QTest::addColumn<QString>("opened");
        QTest::newRow("500 before 600") << QStringList{"unit500", "unit600"} << kUnit500;
        QTest::newRow("600 before 500") << QStringList{"unit600", "unit500"} << kUnit600;
        QTest::newRow("foreign devices first") << QStringList{"foreign", "unsupported", "unit600"} << kUnit600;
        // Same vendor and product ids as a unit, but a serial the link does not accept.
        QTest::newRow("only unsupported serial") << QStringList{"unsupported"} << QString();
        QTest::newRow("only another vendor") << QStringList{"foreign"} << QString();
        QTest::newRow("nothing attached") << QStringList{} << QString();
    }
    void firstQualifyingRecordWins()
    {
        QFETCH(QStringList, bus);
        QFETCH(QString, opened);
        Bus::instance().clear();
        // Devices are added in row order, so enumeration follows the list and the first qualifying
        // record must win.
        for (const QString& device : bus) {
            if (device == QLatin1String("unit500"))
                Bus::instance().addUnit(Model::Power500, kUnit500);
            else if (device == QLatin1String("unit600"))
                Bus::instance().addUnit(Model::Power600, kUnit600);
            else if (device == QLatin1String("unsupported"))
                Bus::instance().addDevice(0x0483, 0xA1DE, "400100000001");
            else
                Bus::instance().addDevice(0x046d, 0xc52b, "5002FOREIGN");
        }
        QSignalSpy connected(m_hid, &HidDevice::deviceConnected);
        m_hid->searchDevice(true);
        QCOMPARE(m_hid->isOpen(), !opened.isEmpty());
        QCOMPARE(m_hid->serialNumber(), opened);
        QCOMPARE(connected.count(), opened.isEmpty() ? 0 : 1);
        // Neither the unaccepted serial nor the other vendor may be opened at all, not even tried
        // and closed again.
        QVERIFY(!hasEvent("open 0483:a1de 4001"));
        QVERIFY(!hasEvent("open 046d"));
    }

    void unplugSignalsExactlyOnceAndReplugReconnects()
    {
        auto unit = singleUnit();
        QVERIFY(m_hid->searchDevice(true));
        // The spies start after the first open, so only the unplug and the replug are counted.
        QSignalSpy connected(m_hid, &HidDevice::deviceConnected);
        QSignalSpy disconnected(m_hid, &HidDevice::deviceDisconnected);

        unit->unplug();
        // With no read step running, the presence check alone sees the removal and returns false.
        QVERIFY(!m_hid->checkTimerTick());
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!m_hid->isOpen());
        QVERIFY(hasEvent("close 0483:a1de 500212345678"));
        m_hid->checkTimerTick();
        // Further ticks after the removal signal nothing more.
        QCOMPARE(disconnected.count(), 1);

        unit->plug();
        // The same tick that finds the unit again reopens it.
        QVERIFY(m_hid->checkTimerTick());
        QCOMPARE(connected.count(), 1);
        QVERIFY(m_hid->isOpen());
    }

    void unsupportedDeviceDoesNotKeepLinkAlive()
    {
        auto unit = singleUnit();
        // A device with the same ids but an unaccepted serial, and a device of another vendor,
        // stay on the bus: the presence check must look for the opened unit, not for any device.
        Bus::instance().addDevice(0x0483, 0xA1DE, "499900000001");
        Bus::instance().addDevice(0x046d, 0xc52b, "5003OTHERVENDOR");
        QVERIFY(m_hid->searchDevice(true));
        QSignalSpy disconnected(m_hid, &HidDevice::deviceDisconnected);

        unit->unplug();
        m_hid->checkTimerTick();
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!m_hid->isOpen());
        // Neither leftover device is opened in the unit's place.
        m_hid->checkTimerTick();
        QVERIFY(!m_hid->isOpen());
    }

    void bootloaderIsOpenedSilently()
    {
        auto unit = singleUnit();
        unit->enterBootloader();
        QSignalSpy connected(m_hid, &HidDevice::deviceConnected);
        QVERIFY(m_hid->searchDevice(true));
        QVERIFY(m_hid->isOpen());
        QVERIFY(m_hid->bootloaderMode());
        // The bootloader is opened without deviceConnected.
        QCOMPARE(connected.count(), 0);
        QVERIFY(hasEvent("open 0483:a1da"));
        // A bootloader keeps the link alive.
        QVERIFY(m_hid->checkTimerTick());
    }

    // A bootloader that lists no serial number is no sign of a missing
    // permission: it is opened like any other.
    void bootloaderWithoutSerialIsOpened()
    {
        Bus::instance().clear();
        Bus::instance().addDevice(0x0483, 0xa1da, "");
        QSignalSpy failed(m_hid, &HidDevice::deviceOpenFailed);
        QVERIFY(m_hid->searchDevice(true));
        QVERIFY(m_hid->isOpen());
        QVERIFY(m_hid->bootloaderMode());
        QCOMPARE(failed.count(), 0);
    }

    void unitThatCannotBeOpenedIsReportedOnce()
    {
        singleUnit();
        // The unit is now listed without its strings.
        Bus::instance().setNoPermission(true);
        QSignalSpy connected(m_hid, &HidDevice::deviceConnected);
        QSignalSpy failed(m_hid, &HidDevice::deviceOpenFailed);
        // This covers one warning; with the failOnWarning from init, the second search must stay
        // silent.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open")));
        QVERIFY(m_hid->searchDevice(true));
        QVERIFY(m_hid->searchDevice(true));
        QVERIFY(!m_hid->isOpen());
        QCOMPARE(connected.count(), 0);
        // Two searches give only one failure report.
        QCOMPARE(failed.count(), 1);
        QVERIFY(!hasEvent("open ")); // a unit listed without its strings is not even tried

        Bus::instance().setNoPermission(false);
        // Once the strings are readable again, the same link opens the unit.
        QVERIFY(m_hid->searchDevice(true));
        QCOMPARE(connected.count(), 1);
    }

    void readerRunsExactlyWhileAHandleIsOpen()
    {
        auto unit = singleUnit();
        // A reboot delay of zero lets the unit come back right after the upload.
        unit->setRebootDelayMs(0);
        QSignalSpy connected(m_hid, &HidDevice::deviceConnected);
        QSignalSpy disconnected(m_hid, &HidDevice::deviceDisconnected);
        QVERIFY(m_hid->searchDevice(true));
        // The reader runs as soon as a handle is open.
        QVERIFY(m_hid->isReading());

        // A failed read is the removal, at once and once.
        unit->unplug();
        // The timers are stopped, so each try calls the read step itself until a failed read
        // closes the link.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     m_hid->hidRead();
                                     return !m_hid->isOpen();
                                 }()),
                                 5000);
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!m_hid->isReading());
        m_hid->hidRead();
        m_hid->checkTimerTick();
        QCOMPARE(disconnected.count(), 1);

        unit->plug();
        QVERIFY(m_hid->checkTimerTick());
        QVERIFY(m_hid->isReading());
        // This spy was made before the first open, so the first open and the reopen make two.
        QCOMPARE(connected.count(), 2);

        // Through an upload and back: the reader follows every handle.
        Helpers::powerMode = true;
        // An image of 100 bytes; the unit must receive every one of them.
        QByteArray image(100, '\x5a');
        QBuffer buffer(&image);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(m_hid->update(&buffer));
        QCOMPARE(unit->receivedImage().size(), size_t(100));
        // After the upload the unit reboots into its firmware, and the link must reopen it out of
        // bootloader mode.
        QTRY_VERIFY_WITH_TIMEOUT(m_hid->isOpen() && !m_hid->bootloaderMode(), 5000);
        QVERIFY(m_hid->isReading());
        m_hid->stop();
        // stop ends the reader along with the timers.
        QVERIFY(!m_hid->isReading());
    }

    void everyReportIsDeliveredInOrderThroughAStall()
    {
        auto unit = singleUnit();
        Helpers::powerMode = true;
        unit->setMaxSetsPerRecord(1);
        QVERIFY(m_hid->searchDevice(true));
        QList<quint32> indices;
        connect(m_hid, &HidDevice::packetReceived, this, [&](quint8* data, int) {
            // Reports with 0x07 in byte 0 and 0x01 in byte 2 carry a 24-bit big-endian index in
            // bytes 3..5; bytes 00 02 57 give 599, the last index the loop waits for.
            if (data[0] == 0x07 && data[2] == 0x01)
                indices.append((quint32(data[3]) << 16) | (quint32(data[4]) << 8) | data[5]);
        });
        m_hid->sendCommand(QStringLiteral("LOG1000C01\n"));
        // Far longer than the HID library's queue of 30 reports lasts.
        QThread::msleep(400);
        // Reading starts only after the stall, draining whatever queued meanwhile, until 600
        // indices have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     m_hid->hidRead();
                                     return indices.size() >= 600;
                                 }()),
                                 10000);
        m_hid->sendCommand(QStringLiteral("LOGSTOP\n"));
        // Every index must appear once, in order from 0, with no gap.
        for (int i = 0; i < indices.size(); ++i)
            QCOMPARE(indices[i], quint32(i));
        // Neither the simulated unit nor the link's reader may have dropped a report.
        QCOMPARE(unit->droppedReports(), quint64(0));
        QCOMPARE(m_hid->readerOverflows(), quint64(0));
    }

    void bootloaderThatLeftIsReplacedByTheRestartedUnit()
    {
        auto unit = singleUnit();
        unit->setRebootDelayMs(0);
        // The unit starts in bootloader mode, so the search opens the bootloader.
        unit->enterBootloader();
        QVERIFY(m_hid->searchDevice(true));
        QVERIFY(m_hid->bootloaderMode());

        // The bootloader starts the firmware behind the link's back.
        std::unique_ptr<hid_device, void (*)(hid_device*)> other(
            hid_open(HidDevice::kVendorId, HidDevice::kBootloaderProductId, nullptr), hid_close);
        // The second handle is closed by hid_close when the pointer leaves scope.
        QVERIFY(other);
        // A full-sized report whose remaining bytes are zero; hid_write must accept all kWriteSize
        // bytes.
        unsigned char close[HidDevice::kWriteSize] = {0, 6, 0};
        QCOMPARE(hid_write(other.get(), close, sizeof close), HidDevice::kWriteSize);
        // Waits until the unit has left the bootloader and attached again under the product id it
        // has as a unit.
        QTRY_VERIFY_WITH_TIMEOUT(!unit->isBootloader() && hasEvent("attach 0483:a1de"), 5000);

        QSignalSpy connected(m_hid, &HidDevice::deviceConnected);
        QSignalSpy disconnected(m_hid, &HidDevice::deviceDisconnected);
        QVERIFY(m_hid->checkTimerTick()); // no read step ran: the check alone must see it
        // The switch counts as a disconnect of the bootloader followed by a connect of the unit.
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(connected.count(), 1);
        QVERIFY(m_hid->isOpen());
        QVERIFY(!m_hid->bootloaderMode());
        QCOMPARE(m_hid->serialNumber(), QString::fromLatin1(kUnit500));
        // A command after the switch must go to the new handle: the trace's last entry is its
        // text.
        QCOMPARE(m_hid->sendCommand(QStringLiteral("PSW1\r\n")), HidDevice::kWriteSize);
        const auto trace = unit->trace();
        QCOMPARE(QString::fromStdString(trace.back()), QStringLiteral("text \"PSW1\\r\\n\""));
    }

    void permissionReasons_data()
    {
        QTest::addColumn<bool>("noPermission"); // else listed with its serial, open refused
        QTest::addColumn<QString>("node");      // "missing", "open" or "held"
        // The expected DeviceNode::Access, stored as an int.
        QTest::addColumn<int>("access");
        QTest::addColumn<QString>("reason");
        using A = DeviceNode::Access;
        QTest::newRow("no strings, node not there") << true << "missing" << int(A::NoPermission)
                                                    << "this user has no permission to open it";
        QTest::newRow("no strings, node open to us") << true << "open" << int(A::InUse)
                                                     << "it is in use by another program";
        // The reason names the holding program and goes on with its process id, hence startsWith
        // below.
        QTest::newRow("refused, node held by another program") << false << "held" << int(A::InUse)
                                                               << "it is in use by another program, sleep (process ";
        QTest::newRow("refused, nothing known") << false << "missing" << int(A::Unknown)
                                                << "the system refused to open it";
    }
    void permissionReasons()
    {
        QFETCH(bool, noPermission);
        QFETCH(QString, node);
        QFETCH(int, access);
        QFETCH(QString, reason);
        singleUnit();
        QTemporaryDir root;
        m_hid->setDeviceNodeRoot(root.path());
        // The node path the link would check, derived from the first listed unit under the
        // temporary root.
        const QString path = nodeOfFirstUnit(root.path());
        // For "open" and "held" the node exists and the test user may read and write it.
        if (node != QLatin1String("missing"))
            QVERIFY(makeNode(path, QFile::ReadOwner | QFile::WriteOwner));
        QProcess holder;
        // The guard kills the sleep on every way out of the test, including a failed check
        // returning early.
        const auto stopHolder = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished();
        });
        if (node == QLatin1String("held")) {
            // sleep holds the node open as its standard input for 30 s, so diagnose can name it as
            // the holder.
            holder.setStandardInputFile(path);
            holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(holder.waitForStarted());
        }
        // Exactly one failure kind is active: no strings in the listing, or strings with the open
        // refused.
        Bus::instance().setNoPermission(noPermission);
        Bus::instance().setOpenDenied(!noPermission);

        QSignalSpy failed(m_hid, &HidDevice::deviceOpenFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open")));
        QVERIFY(m_hid->searchDevice(true));
        QVERIFY(m_hid->searchDevice(true));
        QCOMPARE(failed.count(), 1);
        // Without strings no serial is known, so the signal carries an empty one.
        QCOMPARE(failed.first().at(0).toString(), noPermission ? QString() : QString::fromLatin1(kUnit500));
        const QString told = failed.first().at(1).toString();
        QVERIFY2(told.startsWith(reason), qPrintable(told));
        // openFailure keeps the Access found for the last failure.
        QCOMPARE(int(m_hid->openFailure()), access);
        QVERIFY(!told.contains(QStringLiteral("not implemented")));
    }

    void nodeWithoutAccessIsNoPermission()
    {
        // Under /tmp, not the test's own folder: the ordinary user must be able
        // to reach the node, and a checkout may sit below a private folder.
        QTemporaryDir root(QStringLiteral("/tmp/ampora-node-XXXXXX"));
        QVERIFY(root.isValid());
        // The temporary folder is opened for reading and traversal by others so the unprivileged
        // user can reach the node.
        QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther));
        const QString node = DeviceNode::nodeForPath("0001:000a:00", root.path());
        // nodeForPath reads the bus and device numbers from the path as hex and writes each as
        // three decimal digits: 0001 and 000a give 001/010.
        QCOMPARE(node, root.path() + QStringLiteral("/001/010"));
        // No permission bits at all, so the unprivileged user cannot open the node.
        QVERIFY(makeNode(node, {}));
        QVERIFY(QFile::setPermissions(QFileInfo(node).path(), QFile::ReadOwner | QFile::WriteOwner
                                                               | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        // A node that exists but cannot be opened reads as NoPermission; once others may read and
        // write it, the same check reports InUse.
        QCOMPARE(accessAsOrdinaryUser(node), DeviceNode::Access::NoPermission);
        QVERIFY(QFile::setPermissions(node, QFile::ReadOther | QFile::WriteOther));
        QCOMPARE(accessAsOrdinaryUser(node), DeviceNode::Access::InUse);
        // No process holds the node, so no holder is named.
        QCOMPARE(DeviceNode::diagnose(node).holder, QString()); // nobody else holds it

        QCOMPARE(DeviceNode::nodeForPath("1-2.3:1.0"), QString()); // not a path with a device address
        // Without a root argument the node lies under /dev/bus/usb.
        QCOMPARE(DeviceNode::nodeForPath("0003:0002:00"), QStringLiteral("/dev/bus/usb/003/002"));
    }

    void readStepDrainsEveryQueuedReport()
    {
        auto unit = singleUnit();
        Helpers::powerMode = true;
        QVERIFY(m_hid->searchDevice(true));
        // Five status requests, each drawing one answer report.
        for (int i = 0; i < 5; ++i)
            m_hid->sendPacket(PowerPacket::statusRequest());
        // Waits until the unit has taken all five writes, so all five answers can be queued before
        // the first read.
        QVERIFY(QTest::qWaitFor([&] { return unit->writes().size() == 5; }, 5000));

        QList<QByteArray> received;
        connect(m_hid, &HidDevice::packetReceived, this,
                [&](quint8* data, int length) { received.append(QByteArray(reinterpret_cast<char*>(data), length)); });
        // One read step may deliver several reports; the loop keeps reading until all five have
        // arrived.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     m_hid->hidRead();
                                     return received.size() == 5;
                                 }()),
                                 5000);
        for (const QByteArray& report : received) {
            // Each answer is handed over whole at 64 bytes, starting with 0x07 and with 0x0C in
            // byte 2.
            QCOMPARE(report.size(), 64);
            QCOMPARE(quint8(report[0]), quint8(0x07));
            QCOMPARE(quint8(report[2]), quint8(0x0C));
        }
    }

    void nestedEventLoopInHandOverDoesNotDeadlock()
    {
        auto unit = singleUnit();
        Helpers::powerMode = true;
        QVERIFY(m_hid->searchDevice(true));
        for (int i = 0; i < 3; ++i)
            m_hid->sendPacket(PowerPacket::statusRequest());

        int received = 0;
        connect(m_hid, &HidDevice::packetReceived, this, [&](quint8*, int) {
            // Only the first delivery runs the nested loop, so the handler does not recurse
            // without end.
            if (++received == 1) {
                // Like a modal box: the read timer fires inside this call.
                QEventLoop loop;
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
                QTimer readTimer;
                // The timer calls hidRead again while the first call is still delivering; the test
                // passes if all three reports still arrive within 5 s.
                connect(&readTimer, &QTimer::timeout, m_hid, &HidDevice::hidRead);
                readTimer.start(1);
                loop.exec();
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     m_hid->hidRead();
                                     return received == 3;
                                 }()),
                                 5000);
    }

    void receiverClosingTheLinkEndsTheReadStep()
    {
        auto unit = singleUnit();
        Helpers::powerMode = true;
        QVERIFY(m_hid->searchDevice(true));
        for (int i = 0; i < 3; ++i)
            m_hid->sendPacket(PowerPacket::statusRequest());
        // Gives the three answers time to queue before the first read.
        QTest::qWait(20);

        int received = 0;
        connect(m_hid, &HidDevice::packetReceived, this, [&](quint8*, int) {
            ++received;
            m_hid->disconnectDevice();
        });
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     m_hid->hidRead();
                                     return received > 0;
                                 }()),
                                 5000);
        // The read step must stop at the closed link, though two more reports were queued.
        QCOMPARE(received, 1);
    }

    void writeFramings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QByteArray>("expected");

        // A device-info packet with byte 5 set, built the same way again in writeFramings.
        Packet info(Descriptors::kDeviceInfo);
        info.set(5, static_cast<unsigned char>(0xAB));
        const QByteArray infoBytes = info.toByteArray();
        // The status request as expected on the wire: three bytes and 61 zeros make 64.
        const QByteArray status = QByteArray::fromHex("07400c") + QByteArray(61, '\0');

        // Logger mode puts a zero report number before the packet; the model modes send the packet
        // first and pad one zero after it, 65 bytes either way.
        QTest::newRow("logger packet: unnumbered report")
            << 0 << "packet" << (QByteArray(1, '\0') + infoBytes);
        QTest::newRow("model 500 packet: first byte is the report number")
            << 1 << "packet" << (infoBytes + QByteArray(1, '\0'));
        QTest::newRow("model 600 packet") << 2 << "packet" << (infoBytes + QByteArray(1, '\0'));
        QTest::newRow("power packet in logger mode") << 0 << "power" << (status + QByteArray(1, '\0'));
        QTest::newRow("power packet in model 500 mode") << 1 << "power" << (status + QByteArray(1, '\0'));
        // Text framing: 0x07, the length 6, the text, and zeros up to 65 bytes: 2 + 6 + 57.
        QTest::newRow("text command")
            << 1 << "POWER\n" << (QByteArray::fromHex("0706") + "POWER\n" + QByteArray(57, '\0'));
        const QString longest(63, QLatin1Char('X'));
        // 63 characters fill the write exactly, 2 + 63 = 65, leaving no padding; 0x3f is 63.
        QTest::newRow("63 characters")
            << 1 << longest << (QByteArray::fromHex("073f") + longest.toLatin1());
    }
    void writeFramings()
    {
        QFETCH(int, mode);
        QFETCH(QString, what);
        QFETCH(QByteArray, expected);
        auto unit = singleUnit();
        QVERIFY(m_hid->searchDevice(true));
        // The flags change after the open; the framing follows them at send time.
        Helpers::powerMode = mode == 1;
        Helpers::power600Mode = mode == 2;

        int result = 0;
        if (what == QLatin1String("packet")) {
            Packet info(Descriptors::kDeviceInfo);
            info.set(5, static_cast<unsigned char>(0xAB));
            result = m_hid->sendPacket(info);
        } else if (what == QLatin1String("power")) {
            result = m_hid->sendPacket(PowerPacket::statusRequest());
        } else {
            result = m_hid->sendCommand(what);
        }
        // sendPacket and sendCommand return the bytes written, 65 for every framing here.
        QCOMPARE(result, 65);
        const auto writes = unit->writes();
        QCOMPARE(writes.size(), size_t(1));
        QCOMPARE(bytesOf(writes.front().bytes), expected);
    }

    void refusedWritesSendNothing()
    {
        auto unit = singleUnit();
        // Without an open link nothing is written and 0 is returned.
        QCOMPARE(m_hid->sendCommand(QStringLiteral("POWER\n")), 0); // no link yet
        QCOMPARE(m_hid->sendPacket(PowerPacket::statusRequest()), 0);
        QVERIFY(m_hid->searchDevice(true));
        // An empty command is not sent and returns 0.
        QCOMPARE(m_hid->sendCommand(QString()), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sendCommand.*refused")));
        // 64 characters no longer fit beside the two header bytes, so the command is refused with
        // a warning and a negative result.
        QVERIFY(m_hid->sendCommand(QString(64, QLatin1Char('X'))) < 0);
        // None of the refused writes reached the unit.
        QVERIFY(unit->writes().empty());
    }
};

QTEST_GUILESS_MAIN(TestHidDevice)
#include "tst_hiddevice.moc"
