// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/units.h"

#include <QList>
#include <QString>

// What a run records: its rate, its channels and how temperatures are kept.
// The one copy a running tab keeps; the header and the start command are
// made from it.
struct RunParameters
{
    int rate = 0;            // samples per second
    QList<int> channels;     // channel numbers, in the order of the start command
    bool fahrenheit = false; // temperatures recorded in Fahrenheit
    bool customRate = false; // typed rather than picked from the list

    int period() const { return Units::periodOfRate(rate); }
    unsigned mask() const;
    bool isValid() const { return rate > 0 && !channels.isEmpty(); }

    // "LOG", rate, "C", one hexadecimal digit per channel, "\n". Digits that
    // are no channel are left out.
    static RunParameters fromStartCommand(const QString& command);
    QString startCommand() const;
};
