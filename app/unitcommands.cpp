// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unitcommands.h"

#include "app/recordcommand.h"

#include "app/commandline.h"
#include "app/dbusservice.h"
#include "base/jsontext.h"
#include "device/devicenode.h"
#include "device/hiddevice.h"
#include "protocol/packet.h"
#include "protocol/powerdatapacket.h"
#include "protocol/powerunit.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {
// The unit answers within milliseconds; a second covers a busy bus.
constexpr int kAnswerWaitMs = 3000;
// One presence check of the link and a little more.
constexpr int kOpenWaitMs = HidDevice::kCheckPeriodMs + 3000;

using CommandOutput::fail;
using CommandOutput::print;

QString modelOf(const QString& serial)
{
    // The model is told only by the serial's leading code. A serial matching neither code falls
    // through to the translated phrase below. That includes the empty serial that list passes for
    // a device reporting none.
    if (serial.startsWith(PowerUnit::kModel500Code))
        return QStringLiteral("Kelvane Power 500");
    if (serial.startsWith(PowerUnit::kModel600Code))
        return QStringLiteral("Kelvane Power 600");
    return UnitCommands::tr("unsupported unit");
}

// Copies everything after the first two bytes, up to Packet::kSize, so data must hold that many
// bytes whatever the report's length. The text stops at the first carriage return, or at the first
// NUL when there is none, and is trimmed. askOutput then compares it with "ON" and "OFF".
QString answerText(const unsigned char* data)
{
    // A text answer begins where the descriptor would be.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 2, Packet::kSize - 2);
    const int end = bytes.indexOf('\r');
    return QString::fromLatin1(bytes.left(end < 0 ? bytes.indexOf('\0') : end)).trimmed();
}
// The window, when it runs and holds a unit: then it answers for the unit.
std::unique_ptr<QDBusInterface> windowHoldingUnit()
{
    // The window's interface is returned only when the session bus is up, the window's service is
    // registered, and its Status reply is valid with "connected" true. In every other case the
    // result is null, and the caller opens the unit over HID itself.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QLatin1String(DBusService::kServiceName)))
        return nullptr;
    auto window = std::make_unique<QDBusInterface>(QLatin1String(DBusService::kServiceName),
                                                   QLatin1String(DBusService::kObjectPath),
                                                   QLatin1String(DBusService::kInterface), bus);
    // This Status call only decides whether to hand the interface back. The callers that need the
    // values call Status again.
    const QDBusReply<QVariantMap> status = window->call(QStringLiteral("Status"));
    if (!status.isValid() || !status.value().value(QStringLiteral("connected")).toBool())
        return nullptr;
    return window;
}

QString windowStatusText(const QVariantMap& status)
{
    // 'g' with FloatingPointShortest prints the fewest digits that read back to the same double.
    // For example, 230.0 prints as "230" and 0.1 as "0.1".
    const auto number = [&status](const char* key) {
        return QString::number(status.value(QLatin1String(key)).toDouble(), 'g', QLocale::FloatingPointShortest);
    };
    const QString serial = status.value(QStringLiteral("serial")).toString();
    QString text = UnitCommands::tr("%1 %2: output %3").arg(modelOf(serial), serial,
                                                            status.value(QStringLiteral("output")).toBool()
                                                                ? UnitCommands::tr("on") : UnitCommands::tr("off"));
    // The measurements join only when the map holds "output_v". The other five keys are read
    // without a check, and any missing one prints as 0, since an invalid QVariant converts to 0.
    if (status.contains(QStringLiteral("output_v")))
        text += UnitCommands::tr(", %1V %2A; mains %3V %4Hz; inside %5°C, outside %6°C")
                    .arg(number("output_v"), number("output_a"), number("mains_v"), number("mains_hz"),
                         number("inside_c"), number("outside_c"));
    if (status.value(QStringLiteral("running")).toBool())
        text += UnitCommands::tr("; recording");
    // The suffix marks that the figures came over D-Bus from the window, not from the unit over
    // HID.
    return text + UnitCommands::tr(" (from the window)");
}
} // namespace

void CommandOutput::print(FILE* stream, const QString& text)
{
    // The bytes are written unbuffered by Qt and flushed at once. Each followed status line
    // therefore reaches a pipe as it is printed, not when the stream's buffer fills.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int CommandOutput::fail(const QString& reason)
{
    // Returning 1 lets a command end with "return fail(...)", giving both its stderr line and its
    // exit status in one step.
    print(stderr, QStringLiteral("ampora: %1\n").arg(reason));
    return 1;
}

// Returns true whenever a window holds a unit, even when the second Status call fails; serial is
// then set empty. The pointer must not be null, as it is written unconditionally.
bool UnitCommands::windowHoldsUnit(QString* serial)
{
    const std::unique_ptr<QDBusInterface> window = windowHoldingUnit();
    if (!window)
        return false;
    const QDBusReply<QVariantMap> status = window->call(QStringLiteral("Status"));
    *serial = status.isValid() ? status.value().value(QStringLiteral("serial")).toString() : QString();
    return true;
}

UnitCommands::UnitCommands(HidDevice* device)
    : m_device(device)
{
}

int UnitCommands::list()
{
    hid_init();
    // A product id of 0 makes hid_enumerate match every product of the vendor. The loop then keeps
    // only the unit's own product id and its bootloader's.
    hid_device_info* devices = hid_enumerate(HidDevice::kVendorId, 0);
    int found = 0;
    for (const hid_device_info* d = devices; d; d = d->next) {
        const bool bootloader = d->product_id == HidDevice::kBootloaderProductId;
        if (d->product_id != HidDevice::kProductId && !bootloader)
            continue;
        ++found;
        const QString serial = d->serial_number ? QString::fromWCharArray(d->serial_number) : QString();
        QString access;
        // Opening and at once closing the device is the test of access. When it fails, the device
        // node behind the path is diagnosed so the line gives a reason in words.
        if (hid_device* handle = hid_open_path(d->path)) {
            hid_close(handle);
            access = tr("can be opened");
        } else {
            const DeviceNode::Diagnosis diagnosis = DeviceNode::diagnose(DeviceNode::nodeForPath(QByteArray(d->path)));
            access = tr("cannot be opened: %1").arg(HidDevice::openFailureReason(diagnosis));
        }
        const QString model = bootloader ? tr("%1 in its bootloader").arg(modelOf(serial)) : modelOf(serial);
        print(stdout, QStringLiteral("%1\t%2\t%3\n").arg(serial.isEmpty() ? QStringLiteral("-") : serial, model, access));
    }
    hid_free_enumeration(devices);
    // Finding nothing still exits 0. Only the note on standard error tells that no unit is
    // attached.
    if (found == 0)
        print(stderr, tr("ampora: no unit is attached\n"));
    return 0;
}

// Waits in a local event loop until the device connects, is refused, or kOpenWaitMs passes. The
// refusal handler records its reason in refused.
bool UnitCommands::open(QString* error)
{
    QString refused;
    QEventLoop loop;
    QObject::connect(m_device, &HidDevice::deviceConnected, &loop, &QEventLoop::quit);
    QObject::connect(m_device, &HidDevice::deviceOpenFailed, &loop, [&](const QString& serial, const QString& reason) {
        refused = tr("the unit %1 cannot be opened: %2").arg(serial, reason);
        loop.quit();
    });
    QTimer::singleShot(kOpenWaitMs, &loop, &QEventLoop::quit);
    m_device->searchDevice(true);
    // The loop runs only when searchDevice neither opened the unit nor reported a refusal before
    // returning. A quit sent while the loop was not yet running would not end it, and it would
    // wait out the whole timeout.
    if (!m_device->isOpen() && refused.isEmpty())
        loop.exec();
    if (m_device->isOpen())
        return true;
    *error = refused.isEmpty() ? tr("no unit is attached") : refused;
    return false;
}

// Waits for a report that wanted accepts; reports of no interest pass.
bool UnitCommands::waitFor(const std::function<bool(const unsigned char*, int)>& wanted, QString* error)
{
    // got makes only the first accepted report count. This matters because wanted stores what it
    // saw, and a second match arriving before the loop stops would overwrite it.
    bool got = false;
    QEventLoop loop;
    const QMetaObject::Connection received =
        QObject::connect(m_device, &HidDevice::packetReceived, &loop, [&](quint8* data, int length) {
            // Reports shorter than three bytes never reach wanted, because the predicates read
            // data[0] and data[2].
            if (!got && length >= 3 && wanted(data, length)) {
                got = true;
                loop.quit();
            }
        });
    // A disconnect ends the wait early instead of waiting out kAnswerWaitMs. The error then tells
    // the two cases apart by whether the device is still open.
    const QMetaObject::Connection gone = QObject::connect(m_device, &HidDevice::deviceDisconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(kAnswerWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(received);
    QObject::disconnect(gone);
    if (!got)
        *error = m_device->isOpen() ? tr("the unit did not answer") : tr("the unit went away");
    return got;
}

bool UnitCommands::askOutput(bool* on, QString* error)
{
    QString answer;
    // The unit's answer arrives as a text report under the power descriptor. Other reports,
    // including other texts, are passed over.
    m_device->sendCommand(QStringLiteral("POWER\n"));
    return waitFor(
        [&](const unsigned char* data, int) {
            if (data[0] != Descriptors::kPower || !Descriptors::isPowerText(data[2]))
                return false;
            answer = answerText(data);
            *on = answer == QLatin1String("ON");
            return answer == QLatin1String("ON") || answer == QLatin1String("OFF");
        },
        error);
}

bool UnitCommands::askStatus(QJsonObject* values, QString* text, QString* error)
{
    bool on = false;
    // The output state comes first, from its own exchange, because the status report below is not
    // read for it.
    if (!askOutput(&on, error))
        return false;
    QByteArray report;
    m_device->sendPacket(PowerPacket::statusRequest());
    if (!waitFor(
            [&](const unsigned char* data, int length) {
                if (data[0] != Descriptors::kPower || data[2] != Descriptors::kPowerData)
                    return false;
                // The first power-data report is copied into report, so it can be parsed after the
                // wait has ended.
                report = QByteArray(reinterpret_cast<const char*>(data), length);
                return true;
            },
            error))
        return false;
    PowerPacket packet(reinterpret_cast<const unsigned char*>(report.constData()), int(report.size()));
    PowerDataPacket status(packet);
    // The 600 model is known from the attached device's serial. Only it gets the three further USB
    // ports, both in this text and in statusValues' JSON.
    const bool model600 = m_device->serialNumber().startsWith(PowerUnit::kModel600Code);
    *values = statusValues(status, m_device->serialNumber(), on);
    QString usb = tr("USB1 %1, %2").arg(status.getData(14), status.getData(15));
    if (model600) {
        usb += tr("; USB2 %1, %2; USB3 %3, %4; USB4 %5, %6")
                   .arg(status.getData(16), status.getData(17), status.getData(18), status.getData(19),
                        status.getData(20), status.getData(21));
    }
    *text = tr("%1 %2: output %3, %4 %5; total %6 %7; mains %8 %9; inside %10, outside %11; fan %12; %13")
                .arg(modelOf(m_device->serialNumber()), m_device->serialNumber(), on ? tr("on") : tr("off"),
                     status.getData(3), status.getData(4), status.getData(9), status.getData(10), status.getData(5),
                     status.getData(6))
                .arg(status.tin(), status.tout(), status.getData(2), usb);
    return true;
}

QJsonObject UnitCommands::statusValues(const PowerDataPacket& status, const QString& serial, bool on)
{
    // Raw integers are scaled by unit. A raw output voltage of 123 becomes 12.3, and a USB current
    // of 245 becomes 2.45. Fields passed through double() keep the value the packet reports.
    const auto tenths = [](int value) { return value / 10.0; };
    const auto hundredths = [](int value) { return value / 100.0; };
    QJsonObject values{
        {QStringLiteral("serial"), serial},
        {QStringLiteral("model"), modelOf(serial)},
        {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("output"), on},
        {QStringLiteral("output_v"), tenths(status.outputVoltage())},
        {QStringLiteral("output_a"), tenths(status.outputCurrent())},
        {QStringLiteral("total_a"), tenths(status.totalCurrent())},
        {QStringLiteral("total_w"), double(status.totalPower())},
        {QStringLiteral("mains_v"), double(status.mainsVoltage())},
        {QStringLiteral("mains_hz"), tenths(status.mainsFrequency())},
        {QStringLiteral("inside_c"), double(status.tempInside())},
        {QStringLiteral("outside_c"), double(status.tempOutside())},
        {QStringLiteral("fan_percent"), double(status.fanSpeed())},
        {QStringLiteral("usb1_v"), tenths(status.usb1Voltage())},
        {QStringLiteral("usb1_a"), hundredths(status.usb1Current())},
        {QStringLiteral("firmware"), status.version()},
    };
    if (serial.startsWith(PowerUnit::kModel600Code)) {
        values.insert(QStringLiteral("usb2_v"), tenths(status.usb2Voltage()));
        values.insert(QStringLiteral("usb2_a"), hundredths(status.usb2Current()));
        values.insert(QStringLiteral("usb3_v"), tenths(status.usb3Voltage()));
        values.insert(QStringLiteral("usb3_a"), hundredths(status.usb3Current()));
        values.insert(QStringLiteral("usb4_v"), tenths(status.usb4Voltage()));
        values.insert(QStringLiteral("usb4_a"), hundredths(status.usb4Current()));
    }
    return values;
}

int UnitCommands::status(bool follow, double intervalSeconds, bool json)
{
    // When a window holds the unit, every line comes from its Status call over D-Bus. Without
    // follow, one line is printed and the command returns 0. With follow, the loop ends only by a
    // failure, which returns 1.
    if (std::unique_ptr<QDBusInterface> window = windowHoldingUnit()) {
        QElapsedTimer clock;
        clock.start();
        for (qint64 line = 0;; ++line) {
            const QDBusReply<QVariantMap> status = window->call(QStringLiteral("Status"));
            if (!status.isValid())
                return fail(tr("the window did not answer: %1").arg(status.error().message()));
            print(stdout, (json ? QString::fromUtf8(compactJson(QJsonObject::fromVariantMap(status.value())))
                                : windowStatusText(status.value()))
                              + QLatin1Char('\n'));
            if (!follow)
                return 0;
            const qint64 due = qint64((line + 1) * intervalSeconds * 1000);
            QEventLoop wait;
            QTimer::singleShot(int(std::max<qint64>(0, due - clock.elapsed())), &wait, &QEventLoop::quit);
            wait.exec();
        }
    }
    // Reached only when windowHoldingUnit gave null; then the unit is opened here through
    // HidDevice.
    UnitCommands unit(HidDevice::device());
    QString error;
    if (!unit.open(&error))
        return fail(error);
    QElapsedTimer clock;
    clock.start();
    for (qint64 line = 0;; ++line) {
        QJsonObject values;
        QString text;
        if (!unit.askStatus(&values, &text, &error))
            return fail(error);
        print(stdout, (json ? QString::fromUtf8(compactJson(values)) : text) + QLatin1Char('\n'));
        if (!follow)
            return 0;
        // Paced by the clock, so the lines keep the interval however long an answer took.
        const qint64 due = qint64((line + 1) * intervalSeconds * 1000);
        QEventLoop wait;
        QTimer::singleShot(int(std::max<qint64>(0, due - clock.elapsed())), &wait, &QEventLoop::quit);
        wait.exec();
    }
}

int UnitCommands::output(bool on)
{
    if (std::unique_ptr<QDBusInterface> window = windowHoldingUnit()) {
        // The window switches its own link's output. A failed D-Bus reply is reported with the
        // bus's own message.
        const QDBusReply<void> reply = window->call(QStringLiteral("SetOutput"), on);
        if (!reply.isValid())
            return fail(tr("the window did not switch the output: %1").arg(reply.error().message()));
        print(stdout, tr("Output %1 (through the window)\n").arg(on ? tr("on") : tr("off")));
        return 0;
    }
    UnitCommands unit(HidDevice::device());
    QString error;
    if (!unit.open(&error))
        return fail(error);
    // PSW1 switches the output on and PSW0 switches it off. Both end in CR LF, unlike the POWER
    // question.
    unit.m_device->sendCommand(on ? QStringLiteral("PSW1\r\n") : QStringLiteral("PSW0\r\n"));
    // The unit says nothing to a switch; its answer to the next question shows it was heard.
    bool now = !on;
    if (!unit.askOutput(&now, &error))
        return fail(error);
    // The switch was sent, but the unit reports the old state; that counts as a failure with exit
    // status 1.
    if (now != on)
        return fail(tr("the unit did not switch its output %1").arg(on ? tr("on") : tr("off")));
    print(stdout, tr("Output %1\n").arg(on ? tr("on") : tr("off")));
    return 0;
}

// The window marks its running recording, or the one it shows.
int UnitCommands::mark(const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Unlike status and output, mark needs only that the window's service is registered, not that
    // it holds a unit.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QLatin1String(DBusService::kServiceName)))
        return fail(tr("no window runs to mark its recording"));
    QDBusInterface window(QLatin1String(DBusService::kServiceName), QLatin1String(DBusService::kObjectPath),
                          QLatin1String(DBusService::kInterface), bus);
    const QDBusReply<void> reply = window.call(QStringLiteral("Mark"), text);
    if (!reply.isValid())
        return fail(reply.error().message());
    return 0;
}

// Apart from the commands that only read recordings, so that a program
// made for those alone loads nothing of the unit's link.
void CommandLine::enableUnitCommands()
{
    // The hook stays unset until this runs, so unitCommand is reachable only after it.
    s_unitCommand = &CommandLine::unitCommand;
}

int CommandLine::unitCommand(const QString& command)
{
    // Each of record, mark, list and output checks its own arguments. Every other command name
    // falls through to the status options at the end.
    const QString usage = usageOf(command);
    const QStringList arguments = m_arguments.mid(1);
    if (command == QLatin1String("record")) {
        RecordCommand::Options options;
        QString problem;
        if (!RecordCommand::parse(arguments, &options, &problem))
            return usageError(problem, usage);
        return RecordCommand::run(options);
    }
    if (command == QLatin1String("mark")) {
        // A text that starts with '-' is refused, so an option typed after mark is not taken as
        // the mark's text.
        if (arguments.size() != 1 || arguments.first().startsWith(QLatin1Char('-')))
            return usageError(tr("mark takes one text"), usage);
        return UnitCommands::mark(arguments.first());
    }
    if (command == QLatin1String("list")) {
        if (!arguments.isEmpty())
            return usageError(tr("list takes no arguments"), usage);
        return UnitCommands::list();
    }
    if (command == QLatin1String("output")) {
        if (arguments.size() != 1 || (arguments.first() != QLatin1String("on") && arguments.first() != QLatin1String("off")))
            return usageError(tr("output takes on or off"), usage);
        return UnitCommands::output(arguments.first() == QLatin1String("on"));
    }
    bool follow = false;
    bool json = false;
    double interval = 1;
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        QString value;
        const int equals = argument.indexOf(QLatin1Char('='));
        // Only a "--name=value" argument is split. For example, "--interval=2" gives argument
        // "--interval" and value "2".
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
        }
        // A flag given with "=" is refused. For example, "--json=1" truncates to "--json", has
        // equals above zero, and ends as an unknown option.
        if ((argument == QLatin1String("--follow") || argument == QLatin1String("--json")) && equals < 0) {
            (argument == QLatin1String("--json") ? json : follow) = true;
        } else if (argument == QLatin1String("--interval")) {
            if (equals < 0) {
                // In the two-word form "--interval 2", the next argument is consumed as the value.
                if (i + 1 >= arguments.size())
                    return usageError(tr("%1 needs a value").arg(argument), usage);
                value = arguments.at(++i);
            }
            // The interval must parse and be at least 0.1 s, so a followed status is asked for no
            // more often than every 100 ms.
            if (!parseSeconds(value, &interval) || interval < 0.1)
                return usageError(tr("--interval needs a number of seconds of at least 0.1, not \"%1\"").arg(value), usage);
        } else {
            return usageError(tr("unknown option \"%1\"").arg(argument), usage);
        }
    }
    return UnitCommands::status(follow, interval, json);
}
