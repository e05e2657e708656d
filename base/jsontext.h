// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonValue>

// Compact JSON whose numbers are the shortest text that reads back to the
// same double ("62.438", not QJsonDocument's "62.437999999999995"). A number
// JSON cannot hold (nan, inf) is written as null, as QJsonDocument does.
QByteArray compactJson(const QJsonValue& value);
