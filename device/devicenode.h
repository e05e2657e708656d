// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Why a listed USB device could not be opened, found out from the system
// rather than from the HID library (whose libusb back end has no error texts).
namespace DeviceNode {

inline const QString kDefaultRoot = QStringLiteral("/dev/bus/usb");

enum class Access {
    Unknown,      // no node to look at
    NoPermission, // this user may not read and write the node
    InUse,        // the node is open to us, so another program holds the device
};

struct Diagnosis
{
    Access access = Access::Unknown;
    QString node;   // the device node, when the path named one
    QString holder; // "name (process N)" of another program that has the node open, if found
};

// The libusb back end's path "bus:address:interface" (hexadecimal) names
// the node root/BBB/DDD (decimal); empty for any other path.
QString nodeForPath(const QByteArray& hidPath, const QString& root = kDefaultRoot);

Diagnosis diagnose(const QString& node);

// The first process other than this one that has the file open.
QString holderOf(const QString& node);

} // namespace DeviceNode
