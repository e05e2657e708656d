// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/runparameters.h"

unsigned RunParameters::mask() const
{
    unsigned bits = 0;
    // Each channel number sets its own bit, so channels 0, 2 and 10 give 0x405.
    for (int channel : channels)
        bits |= 1u << channel;
    return bits;
}

RunParameters RunParameters::fromStartCommand(const QString& command)
{
    // The first three characters are skipped unchecked: "LOG100C1A3\n" gives rate 100 and channels
    // 1, 10, 3.
    const QString body = command.mid(3).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
    const int c = body.indexOf(QLatin1Char('C'));
    RunParameters run;
    // Without a 'C', left(-1) takes the whole body as the rate and no channels are read.
    run.rate = body.left(c).toInt();
    const QString digits = c < 0 ? QString() : body.mid(c + 1);
    for (QChar digit : digits) {
        bool ok = false;
        const int channel = QString(digit).toInt(&ok, 16);
        // A repeated digit keeps only its first place in the order.
        if (ok && !run.channels.contains(channel))
            run.channels.append(channel);
    }
    return run;
}

QString RunParameters::startCommand() const
{
    QString command = QStringLiteral("LOG") + QString::number(rate) + QLatin1Char('C');
    for (int channel : channels)
        command += QString::number(channel, 16).toUpper();
    return command + QLatin1Char('\n');
}
