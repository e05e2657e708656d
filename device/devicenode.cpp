// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/devicenode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <unistd.h>

namespace DeviceNode {

QString nodeForPath(const QByteArray& hidPath, const QString& root)
{
    const QList<QByteArray> parts = hidPath.split(':');
    if (parts.size() != 3)
        return {};
    bool busOk = false;
    bool addressOk = false;
    const uint bus = parts[0].toUInt(&busOk, 16);
    const uint address = parts[1].toUInt(&addressOk, 16);
    // Bus must be 1 to 999 and address 1 to 127; anything else gives an empty path.
    if (!busOk || !addressOk || bus == 0 || bus > 999 || address == 0 || address > 127)
        return {};
    return QStringLiteral("%1/%2/%3").arg(root).arg(bus, 3, 10, QLatin1Char('0')).arg(address, 3, 10, QLatin1Char('0'));
}

Diagnosis diagnose(const QString& node)
{
    Diagnosis result;
    result.node = node;
    // An empty node gives Access::Unknown with an empty node.
    if (node.isEmpty())
        return result;
    const QByteArray path = QFile::encodeName(node);
    // access() asks the kernel, so the ACL a udev "uaccess" tag adds counts.
    if (::access(path.constData(), R_OK | W_OK) != 0) {
        // Permission errors mean NoPermission. Any other error, such as a missing node, clears the
        // node and leaves Access at Unknown.
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            result.access = Access::NoPermission;
        else
            result.node.clear(); // not there: it says nothing
        return result;
    }
    // The node can be read and written, yet the device did not open, so it is taken to be in use.
    // holder stays empty when no process is found.
    result.access = Access::InUse;
    result.holder = holderOf(node);
    return result;
}

QString holderOf(const QString& node)
{
    // The canonical path matches what the fd links in /proc point to, even when node is a symbolic
    // link.
    const QString target = QFileInfo(node).canonicalFilePath();
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        // Skips this process and non-numeric entries such as "self".
        if (pid == self || !pid.front().isDigit())
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // Other users' processes are not readable; they stay unnamed.
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() != target)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            // When comm cannot be read, the name is empty but the process number is still given.
            const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                                 : QString();
            return QCoreApplication::translate("HidDevice", "%1 (process %2)").arg(name, pid);
        }
    }
    return {};
}

} // namespace DeviceNode
