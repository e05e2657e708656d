// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Received reports built by hand.

#include "protocol/packet.h"
#include "protocol/powerdatapacket.h"

#include <QByteArray>

#include <initializer_list>

// A 64-byte report that starts with head and is zero after it.
QByteArray report(std::initializer_list<unsigned char> head);

Packet packetOf(const QByteArray& bytes);

// A status report with a distinct value in every field; the values are
// listed beside the bytes in reports.cpp.
QByteArray statusReport();
PowerDataPacket statusPacket();
