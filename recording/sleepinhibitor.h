// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

// Keeps the machine from sleeping while a run records: the login manager's
// inhibitor lock ("sleep:idle", mode "block"), held from acquire() to
// release(). Asked for without waiting, so a slow or missing login manager
// never holds up a run; when no lock can be had the reason is logged and
// the run goes on.
class SleepInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit SleepInhibitor(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    void acquire(const QString& why);
    void release();
    bool isHeld() const { return m_lock.isValid(); }

signals:
    // The lock arrived, or could not be had.
    void settled(bool held);

private:
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock; // closing it releases the lock
    bool m_wanted = false;
};
