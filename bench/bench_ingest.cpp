// SPDX-License-Identifier: GPL-3.0-or-later
// A run as the user starts it, five channels at 1000 Hz with the simulated
// unit sending one sample record per millisecond (the USB link's full report
// rate), through the real main window. Prints:
//  - main-thread time per report, everything but the drawing itself (reads,
//    dispatch, decoding, series inserts, readouts, the 10 ms flush to the
//    swap file, replot requests), and its ratio to the 1 ms report period;
//  - the drawing: replots per second and their share of the main thread;
//  - the resident size at 30 s and at the end, and their difference;
//  - reports the simulator had to drop from its 30-report queue, samples
//    missing from the record indices that reached the window, and the
//    longest main-thread stall (the queue holds 30 ms at this rate).
// With --fit-all the running tab shows the whole run ("Fit all") from 2 s on,
// and it also prints the median replot and frame (the view following the
// run, then the replot) and the points graph 0 holds at 30 s and at the end.
//
//   QT_QPA_PLATFORM=offscreen bench_ingest [seconds] [--busy] [--stall] [--conditions] [--fit-all]
//     seconds       default 180
//     --busy        two busy-looping helper processes for the length of the run
//     --stall       the main thread is blocked for 500 ms every 5 s
//     --conditions  three conditions checked on every sample, which mark and
//                   notify every second or so (none stops the run)
//     --fit-all     the running tab's view at "Fit all" from 2 s on
#include "base/helpers.h"
#include "app/mainwindow.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "plot/channelgraph.h"
#include "plot/glwidget.h"
#include "plot/plotaxis.h"
#include "plot/recordingview.h"
#include "recording/recording.h"
#include "plot/powerplot.h"
#include "recording/powerpanel.h"
#include "sim/simulatedunit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {
constexpr int kRows[] = {0, 1, 2, 3, 6};
constexpr int kBusyHelpers = 2;
constexpr int kStallEveryMs = 5000;
constexpr int kStallMs = 500;
constexpr quint32 kIndexWrap = 1u << 24;
constexpr quint8 kSampleRecord = 0x01;
constexpr int kFitAllAtMs = 2000;

// Before any thread exists: a fork copies only the calling thread.
std::vector<pid_t> startBusyHelpers()
{
    std::vector<pid_t> helpers;
    for (int i = 0; i < kBusyHelpers; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (volatile unsigned long spin = 0;; spin = spin + 1) {
            }
        }
        if (pid > 0)
            helpers.push_back(pid);
    }
    return helpers;
}

void stopBusyHelpers(const std::vector<pid_t>& helpers)
{
    for (pid_t pid : helpers) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool hasOption(int argc, char* argv[], const char* option)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

int secondsArgument(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            return std::max(35, atoi(argv[i]));
    }
    return 180;
}

// Samples missing before or between the sample records, from their 24-bit
// first-sample index and their count of sets.
class GapCounter
{
public:
    void add(const quint8* record)
    {
        const quint32 index = (quint32(record[3]) << 16) | (quint32(record[4]) << 8) | record[5];
        m_lost += (index - m_next) % kIndexWrap;
        m_next = (index + record[6]) % kIndexWrap;
    }
    quint64 lost() const { return m_lost; }

private:
    quint32 m_next = 0; // the run starts at sample 0
    quint64 m_lost = 0;
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Records and envelope cells graph 0 holds.
QString graphPoints(QCustomPlot* plot)
{
    if (plot->graphCount() == 0)
        return QStringLiteral("no graph");
    const QCPGraph* graph = plot->graph(0);
    const auto* channel = dynamic_cast<const ChannelGraph*>(graph);
    return QStringLiteral("%1 records, %2 cells").arg(graph->data()->size()).arg(channel ? channel->cells().size() : 0);
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    const bool busy = hasOption(argc, argv, "--busy");
    const bool stall = hasOption(argc, argv, "--stall");
    const bool conditions = hasOption(argc, argv, "--conditions");
    const bool fitAll = hasOption(argc, argv, "--fit-all");
    const std::vector<pid_t> helpers = busy ? startBusyHelpers() : std::vector<pid_t>();
    QCoreApplication::setApplicationName(QStringLiteral("Quenlor Ampora bench"));
    QApplication app(argc, argv);
    const int seconds = secondsArgument(argc, argv);

    // Update checks go to a closed port on this machine, never outside.
    Settings().setValue(QStringLiteral("Update/server"), QStringLiteral("https://127.0.0.1:9"));
    auto unit = sim::Bus::instance().unit();
    unit->setMaxSetsPerRecord(1);
    unit->setOutput(true);

    MainWindow window;
    window.resize(1200, 900);
    window.show();
    HidDevice* hid = HidDevice::device();
    hid->searchDevice(true);
    PowerPanel* panel = window.powerPanel();
    panel->responsePowerStatus(true);

    auto* table = panel->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    for (int row : kRows)
        table->item(row, 0)->setCheckState(Qt::Checked);
    auto* rates = panel->findChild<QComboBox*>(QStringLiteral("comboBoxSampleRate"));
    rates->setCurrentIndex(rates->findData(QStringLiteral("1000")));
    window.on_comboboxTimeAcivated(3); // no time limit
    QList<Condition> watched;
    if (conditions) {
        for (const char* text : {"mark if 1>34", "notify if 0>13.9 for 0.5", "mark,notify if 3<0.2 for 0.05"})
            watched << *Condition::parse(QLatin1String(text), Condition::Mark);
    }
    window.setRunConditions(watched);

    // Longest gap between two ticks of a 1 ms timer: the longest stall.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer stallProbe;
    QObject::connect(&stallProbe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick)
            longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });

    qint64 reports = 0;
    GapCounter gaps;
    QObject::connect(hid, &HidDevice::packetReceived, [&](quint8* data, int) {
        if (data[0] == 0x07 && data[2] < 32 && data[2] != 8)
            ++reports;
        if (data[0] == 0x07 && data[2] == kSampleRecord)
            gaps.add(data);
    });

    panel->findChild<QAbstractButton*>(QStringLiteral("btnStart"))->click();
    PowerPlot* plot = window.currentWidget()->plotter();
    double replotMs = 0;
    int replots = 0;
    double replotStart = 0;
    // Wall times of each replot and of each frame: from the view's move at
    // the newest sample (the first time-axis change since the last replot)
    // to the end of the replot.
    QElapsedTimer wall;
    wall.start();
    qint64 replotWallStart = 0;
    qint64 frameStart = -1;
    std::vector<double> replotWallMs;
    std::vector<double> frameWallMs;
    QObject::connect(plot->timeAxis(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), [&] {
        if (frameStart < 0)
            frameStart = wall.nsecsElapsed();
    });
    QObject::connect(plot, &QCustomPlot::beforeReplot, [&] {
        replotStart = threadCpuMs();
        replotWallStart = wall.nsecsElapsed();
    });
    QObject::connect(plot, &QCustomPlot::afterReplot, [&] {
        replotMs += threadCpuMs() - replotStart;
        ++replots;
        const qint64 now = wall.nsecsElapsed();
        if (now >= kFitAllAtMs * 1000000LL) {
            replotWallMs.push_back((now - replotWallStart) / 1e6);
            if (frameStart >= 0)
                frameWallMs.push_back((now - frameStart) / 1e6);
        }
        frameStart = -1;
    });
    if (fitAll) {
        QTimer::singleShot(kFitAllAtMs, [&] {
            window.findChild<QAction*>(QStringLiteral("viewFitAll"))->trigger();
        });
    }

    const double cpuStart = threadCpuMs();
    double rss30 = 0;
    QString points30;
    QTimer::singleShot(30000, [&] {
        rss30 = residentMb();
        points30 = graphPoints(plot);
    });
    QTimer::singleShot(5000, [&] { stallProbe.start(1); }); // after the start-up
    QTimer staller;
    QObject::connect(&staller, &QTimer::timeout, [] { QThread::msleep(kStallMs); });
    if (stall)
        staller.start(kStallEveryMs);
    // exit, not quit: quit would close the window, which asks about the unsaved run.
    // Read at the end of the run: the stop below lets the queue overflow.
    quint64 dropped = 0;
    quint64 backlog = 0;
    QTimer::singleShot(seconds * 1000, [&] {
        dropped = unit->droppedReports();
        backlog = unit->backlogDrops();
        QCoreApplication::exit(0);
    });
    app.exec();
    const double cpu = threadCpuMs() - cpuStart;
    const double rssEnd = residentMb();
    const QString pointsEnd = graphPoints(plot);
    const bool wasLive = window.currentWidget()->view()->isLive();
    window.on_stopButton();
    window.currentWidget()->recording()->setSaved(true); // nothing to ask about at the close
    stopBusyHelpers(helpers);

    const double ingestNs = reports ? (cpu - replotMs) * 1e6 / reports : 0;
    std::printf("ingest, model 500, 5 channels at 1000 Hz, one record per ms, %d s through the main window%s%s%s%s\n",
                seconds, busy ? ", two busy processes beside it" : "",
                stall ? ", main thread blocked 500 ms every 5 s" : "",
                conditions ? ", three conditions on every sample" : "",
                fitAll ? ", the view at \"Fit all\" from 2 s on" : "");
    if (conditions)
        std::printf("  conditions                  %s: %d markers set\n",
                    qPrintable(Condition::summary(watched)), int(window.currentWidget()->recording()->markers().count()));
    std::printf("  reports recorded            %lld (%.0f per s)\n", static_cast<long long>(reports),
                double(reports) / seconds);
    std::printf("  main thread per report      %.1f us without drawing; ratio to 1 ms: %.4f (goal <= 0.05)\n",
                ingestNs / 1e3, ingestNs / 1e6);
    std::printf("  drawing                     %d replots (%.1f per s), %.2f ms each, %.1f%% of the main thread\n",
                replots, replots / double(seconds), replots ? replotMs / replots : 0, 100 * replotMs / (seconds * 1e3));
    std::printf("  resident size               %.1f MB at 30 s, %.1f MB at %d s: +%.1f MB (goal within 20 MB)\n",
                rss30, rssEnd, seconds, rssEnd - rss30);
    if (fitAll) {
        std::printf("  replot from 2 s on          median %.2f ms (goal <= 16 ms) of %zu\n", median(replotWallMs),
                    replotWallMs.size());
        std::printf("  frame from 2 s on           median %.2f ms (the view following the run, then the replot)\n",
                    median(frameWallMs));
        std::printf("  graph 0 holds               %s at 30 s, %s at %d s%s\n", qPrintable(points30),
                    qPrintable(pointsEnd), seconds, wasLive ? "" : " (the view was not live at the end)");
    }
    std::printf("  reports dropped             %llu (goal 0)\n", static_cast<unsigned long long>(dropped));
    std::printf("    of which the simulator    %llu (its thread was held up and sent its backlog at once)\n",
                static_cast<unsigned long long>(backlog));
    std::printf("  reader FIFO overflows       %llu\n", static_cast<unsigned long long>(hid->readerOverflows()));
    std::printf("  samples lost                %llu (gaps in the record indices that reached the window)\n",
                static_cast<unsigned long long>(gaps.lost()));
    std::printf("  longest main-thread stall   %.1f ms (the queue holds 30 ms)\n", longestStall / 1e6);
    return 0;
}
