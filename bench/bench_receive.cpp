// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the receive path per report: taking it from the reader's FIFO, the hand-over through
// packetReceived and the decoding of a sample record into values, fed by the
// simulated unit at the USB link's full report rate (one report per ms).
//
//   bench_receive [seconds]      default 5
#include "base/helpers.h"
#include "device/hiddevice.h"
#include "protocol/channelinfo.h"
#include "protocol/measure.h"
#include "protocol/powerchannels.h"
#include "protocol/powerunit.h"
#include "sim/simulatedunit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {
// Samples per second asked for in the LOG command; with one sample set per record, each sample
// arrives as its own report.
constexpr int kRate = 1000;
// These channels go both into the LOG command and into decode(), so the unit sends exactly what is
// decoded.
const QList<int> kChannels{0, 1, 2, 3, 6};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    auto unit = sim::Bus::instance().unit();
    // One sample set per record makes every sample its own report, so at 1000 Hz the reader gets
    // one report per millisecond.
    unit->setMaxSetsPerRecord(1);
    Helpers::powerMode = true;
    createDefaultsPower(false);

    HidDevice* hid = HidDevice::device();
    if (!hid->searchDevice(true)) {
        std::fprintf(stderr, "the simulated unit was not found\n");
        return 1;
    }
    // The bench polls itself so it can time each read step.
    for (QTimer* timer : hid->findChildren<QTimer*>())
        timer->stop();

    qint64 reports = 0;
    double checksum = 0;
    // Only records that are power samples are counted. Other replies, such as the answer to the
    // LOG command, return before the counter moves. Adding the first decoded value to checksum,
    // which is printed, keeps the decode result in use.
    QObject::connect(hid, &HidDevice::packetReceived, [&](quint8* data, int length) {
        const MeasurePower record(Packet(data, length));
        if (!Descriptors::isPowerSample(record.at(2)))
            return;
        const auto values = record.decode(kChannels, false);
        checksum += values.value(0).value(0);
        ++reports;
    });

    qint64 busyNs = 0;
    qint64 idleNs = 0;
    qint64 longestNs = 0;
    QElapsedTimer step;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    // A poll counts as busy when at least one report was counted during its hidRead call, and as
    // idle otherwise. Busy time therefore includes the packetReceived handlers that ran within
    // that call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 before = reports;
        step.start();
        hid->hidRead();
        const qint64 ns = step.nsecsElapsed();
        (reports > before ? busyNs : idleNs) += ns;
        longestNs = std::max(longestNs, ns);
    });

    // With channels 0, 1, 2, 3 and 6 this builds "LOG1000C01236": each channel is one upper-case
    // hex digit after "C".
    QString command = QStringLiteral("LOG%1C").arg(kRate);
    for (int channel : kChannels)
        command += QString::number(channel, 16).toUpper();
    hid->sendCommand(command + QLatin1Char('\n'));
    poll.start(HidDevice::kReadPeriodMs);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // Logging is stopped only after the event loop has returned, so the unit stops sending before
    // the device is deleted.
    hid->sendCommand(PowerUnit::logStop());

    // Zero reports gives 0 rather than a division by zero.
    const double nsPerReport = reports ? double(busyNs) / reports : 0;
    std::printf("receive path, model 500, %d Hz, channels 0 1 2 3 6, one sample set per report, %d s\n",
                kRate, seconds);
    std::printf("  reports decoded        %lld (%.0f per s)\n", static_cast<long long>(reports),
                double(reports) / seconds);
    std::printf("  reports dropped        %llu (simulator queue of %zu)\n",
                static_cast<unsigned long long>(unit->droppedReports()), sim::Device::kQueueLimit);
    std::printf("  time per report        %.0f ns (read + hand-over + decode)\n", nsPerReport);
    // The time per report divided by the 1 ms period in ns. For example, 2000 ns gives 0.0020.
    std::printf("  ratio to 1 ms period   %.4f\n", nsPerReport / 1e6);
    std::printf("  empty polls, total     %.1f ms\n", idleNs / 1e6);
    std::printf("  longest read step      %.1f us\n", longestNs / 1e3);
    std::printf("  (checksum %.1f)\n", checksum);
    delete hid;
    return 0;
}
