// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// How a second start hands its files to the window that already runs: a
// local socket in the user's temporary folder, named with the user's id, so
// that each user reaches only the own window.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);

    // Starts listening; false when the socket cannot be made.
    bool listen();
    QString errorString() const;

    // Sends the files (absolute paths) to the running window and waits until it
    // has taken them; false when no window answered within a few seconds.
    static bool send(const QStringList& files);

    static QString socketPath();

signals:
    // Another start asked for these files; empty asks only to be shown.
    void filesReceived(const QStringList& files);

private:
    void accept();

    QLocalServer* m_server;
};
