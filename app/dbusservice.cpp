// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dbusservice.h"

#include "app/mainwindow.h"
#include "app/unitcommands.h"
#include "base/helpers.h"
#include "device/hiddevice.h"
#include "plot/glwidget.h"
#include "protocol/powerdatapacket.h"
#include "recording/powerpanel.h"
#include "recording/recording.h"
#include "recording/swapfile.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>

#include <memory>

// Parented to the window, the service lives as long as the window does; the adaptor made here
// becomes the service's child, and its slots are what the bus offers once registerOn registers
// this object.
DBusService::DBusService(MainWindow* window)
    : QObject(window)
    , m_window(window)
{
    // StartRun takes a list of channel numbers, a type the bus can carry only once it is
    // registered.
    qDBusRegisterMetaType<QList<int>>();
    new DBusAdaptor(this);
    connect(window, &MainWindow::paketDataReceived, this, [this](PowerDataPacket& packet) {
        // Each status packet from the unit replaces the cached values, so status() reports the
        // latest one; before the first packet the cache is empty and only the live fields appear.
        m_lastStatus = UnitCommands::statusValues(packet, HidDevice::device()->serialNumber(),
                                                  m_window->powerPanel()->isPowerOn());
    });
    // Every run the window begins gets its own pair of watchers in followRun.
    connect(window, &MainWindow::runBegun, this, &DBusService::followRun);
}

bool DBusService::registerOn(QDBusConnection bus, QString* error)
{
    if (!bus.isConnected()) {
        *error = bus.lastError().message();
        return false;
    }
    if (!bus.registerObject(QLatin1String(kObjectPath), this)) {
        *error = bus.lastError().message();
        return false;
    }
    if (!bus.registerService(QLatin1String(kServiceName))) {
        *error = bus.lastError().message();
        return false;
    }
    return true;
}

QVariantMap DBusService::status() const
{
    HidDevice* device = HidDevice::device();
    // The live fields are inserted after the cached values, so where a key is in both, the current
    // state wins.
    QVariantMap map = m_lastStatus.toVariantMap();
    map.insert(QStringLiteral("connected"), device->isOpen());
    map.insert(QStringLiteral("serial"), device->serialNumber());
    map.insert(QStringLiteral("output"), m_window->powerPanel()->isPowerOn());
    map.insert(QStringLiteral("running"), Helpers::isMeasuring);
    return map;
}

bool DBusService::refuseWithoutUnit()
{
    if (HidDevice::device()->isOpen())
        return false;
    // A direct call from C++ gets only the true result; a bus caller also gets a Failed error
    // instead of an empty reply.
    if (calledFromDBus())
        sendErrorReply(QDBusError::Failed, tr("No unit is connected to the window"));
    return true;
}

void DBusService::setOutput(bool on)
{
    if (refuseWithoutUnit())
        return;
    HidDevice::device()->sendCommand(on ? QStringLiteral("PSW1\r\n") : QStringLiteral("PSW0\r\n"));
    // The panel's question shows the new state as a click would.
    HidDevice::device()->sendCommand(QStringLiteral("POWER\n"));
}

void DBusService::startRun(int rate, const QList<int>& channels)
{
    if (refuseWithoutUnit())
        return;
    // A start the panel refuses reaches a bus caller as a Failed error; a direct caller learns
    // nothing of it.
    if (!m_window->powerPanel()->startRun(rate, channels) && calledFromDBus())
        sendErrorReply(QDBusError::Failed,
                       tr("The window cannot start a run now: one may be running, or the rate or channels are not usable"));
}

void DBusService::stopRun()
{
    if (!Helpers::isMeasuring) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, tr("No run is recording"));
        return;
    }
    m_window->on_stopButton();
}

void DBusService::mark(const QString& text)
{
    if (!m_window->addMarker(text) && calledFromDBus())
        sendErrorReply(QDBusError::Failed, tr("The window shows no recording to mark"));
}

// The run's end comes from its Recording; a run the unit refused has none
// and goes with its tab.
void DBusService::followRun(GLWidget* tab)
{
    Recording* recording = tab->recording();
    // Both single-shot handlers share this flag. A run that ended sets it, so the later
    // destruction of its Recording sends no second runFinished. A Recording destroyed without
    // ending sends runFinished with an empty path, so each run reports at most one finish.
    auto finished = std::make_shared<bool>(false);
    connect(recording, &Recording::ended, this, [this, recording, finished] {
        *finished = true;
        emit runFinished(recording->path());
    }, Qt::SingleShotConnection);
    connect(recording, &QObject::destroyed, this, [this, finished] {
        if (!*finished)
            emit runFinished(QString());
    }, Qt::SingleShotConnection);
    // This is emitted after both watchers are connected, so a run that ends at once still has its
    // end reported.
    emit runStarted();
}

DBusAdaptor::DBusAdaptor(DBusService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
    // Only the two connections below relay signals; they map the service's lower-case signals by
    // hand onto the capitalised bus signals.
    setAutoRelaySignals(false);
    connect(service, &DBusService::runStarted, this, &DBusAdaptor::RunStarted);
    connect(service, &DBusService::runFinished, this, &DBusAdaptor::RunFinished);
}

// The slots only forward; the unit checks and error replies are made in DBusService.
QVariantMap DBusAdaptor::Status()
{
    return m_service->status();
}

void DBusAdaptor::SetOutput(bool on)
{
    m_service->setOutput(on);
}

void DBusAdaptor::StartRun(int rate, const QList<int>& channels)
{
    m_service->startRun(rate, channels);
}

void DBusAdaptor::StopRun()
{
    m_service->stopRun();
}

void DBusAdaptor::Mark(const QString& text)
{
    m_service->mark(text);
}
