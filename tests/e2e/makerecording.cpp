// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a model 500 recording of channels 0, 1 and 6 as the program would
// have recorded it, without a unit or a run:
//   ampora-makerecording <file> <seconds> <rate>
// 13.8V Voltage steps between 12 and 13 V every 10 s, the current is a
// 30 s sine around 1 A and the mains voltage ramps 220..240 V over the whole.
#include "base/helpers.h"
#include "base/units.h"
#include "recording/records.h"
#include "recording/swapfile.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: ampora-makerecording <file> <seconds> <rate>\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const int rate = std::atoi(argv[3]);
    Helpers::powerMode = true;
    SwapFile file;
    if (!file.create(QString::fromLocal8Bit(argv[1])))
        return 1;
    file.setHeader(3, (1u << 0) | (1u << 1) | (1u << 6), false, short(Units::periodOfRate(rate)), false);
    const qint64 count = qint64(std::llround(seconds * rate));
    Records records(3);
    for (qint64 i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        const double values[3] = {int(t / 10) % 2 ? 13.0 : 12.0, 1.0 + 0.5 * std::sin(2 * M_PI * t / 30),
                                  220 + 20 * t / seconds};
        records.addRecord(t, values, 3);
        if (records.count() == 65536 || i + 1 == count) {
            if (!file.append(records))
                return 1;
            records.clear();
        }
    }
    return file.stop() ? 0 : 1;
}
