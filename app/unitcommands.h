// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

#include <cstdio>

class HidDevice;
class PowerDataPacket;

// The commands that talk to an attached unit without a window: list the
// units, print the live status, switch the output. They open the unit
// through the same HID link as the window, so a unit the window holds is
// reported in the window's words.
// The unit's commands speak alike: text to a stream as it comes, and a
// failure as "ampora: reason" on standard error, exit status 1.
namespace CommandOutput {
void print(FILE* stream, const QString& text);
int fail(const QString& reason);
} // namespace CommandOutput

class UnitCommands
{
    Q_DECLARE_TR_FUNCTIONS(UnitCommands)
public:
    // Each returns the process exit status (0, or 1 with the reason on stderr).
    static int list();
    static int status(bool follow, double intervalSeconds, bool json);
    static int output(bool on);
    // Asks the window to mark its recording.
    static int mark(const QString& text);
    // Whether a window runs and holds a unit; serial: the unit's.
    static bool windowHoldsUnit(QString* serial);
    // The status report's values by name, in the units they are shown in.
    static QJsonObject statusValues(const PowerDataPacket& status, const QString& serial, bool on);

private:
    explicit UnitCommands(HidDevice* device);
    bool open(QString* error);
    bool askOutput(bool* on, QString* error);
    bool askStatus(QJsonObject* values, QString* text, QString* error);
    bool waitFor(const std::function<bool(const unsigned char*, int)>& wanted, QString* error);

    HidDevice* m_device;
};
