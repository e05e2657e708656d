// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/sleepinhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInhibit, "ampora.inhibit")

namespace {
const char kService[] = "org.freedesktop.login1";
const char kPath[] = "/org/freedesktop/login1";
const char kInterface[] = "org.freedesktop.login1.Manager";
constexpr int kTimeoutMs = 5000;
} // namespace

SleepInhibitor::SleepInhibitor(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void SleepInhibitor::acquire(const QString& why)
{
    // Set before any early return, so that a reply arriving later can tell whether the run still
    // wants the lock.
    m_wanted = true;
    // A second acquire while the lock is held does nothing and emits no signal.
    if (isHeld())
        return;
    // Without a system bus, settled(false) is emitted before acquire returns, not later.
    if (!m_bus.isConnected()) {
        qCInfo(lcInhibit) << "no lock against sleep: no system bus" << m_bus.lastError().message();
        emit settled(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Inhibit"));
    // The login manager's Inhibit takes what, who, why and mode, and answers with a file
    // descriptor.
    call << QStringLiteral("sleep:idle") << QCoreApplication::applicationName() << why << QStringLiteral("block");
    // The watcher is a child of this object and deletes itself through deleteLater once the reply
    // is handled.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (reply.isError()) {
            qCInfo(lcInhibit) << "no lock against sleep:" << reply.error().message();
            emit settled(false);
            return;
        }
        // A run that ended meanwhile lets the lock go at once.
        if (m_wanted && !isHeld())
            m_lock = reply.value();
        emit settled(isHeld());
    });
}

void SleepInhibitor::release()
{
    m_wanted = false;
    // Also clears m_wanted, so a reply still on its way after this call is not kept.
    m_lock = QDBusUnixFileDescriptor();
}
