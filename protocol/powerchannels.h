// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/channelinfo.h"

#include <QJsonDocument>

// Power units do not describe their channels; these documents do it for them,
// in the same form a logger's description takes.
QJsonDocument powerChannelsDocument(bool model600);

// Replaces the stored device description and the channel table with those of
// a power unit of the given model.
void createDefaultsPower(bool model600);

// A channel of the given model as its table describes it, leaving the
// process-wide table alone: a recording of one model stays readable while a
// unit of the other is attached. An empty description for a channel the
// model lacks.
ChannelInfo powerChannelInfo(bool model600, int channel);
