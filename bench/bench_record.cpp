// SPDX-License-Identifier: GPL-3.0-or-later
// `ampora record` as a user runs it, five channels at 1000 Hz against the
// simulated unit: processor time over wall time, samples lost, resident size.
//
//   bench_record [seconds] [--full-rate]
//
// --full-rate makes the unit send one sample a report, the link's full rate.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds of a running process, its threads included.
double processorSeconds(pid_t pid)
{
    // The result is in seconds. It is -1 when the stat file cannot be opened, for example once the
    // process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold blanks, start at its ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks; // utime, stime
}

long residentKb(pid_t pid)
{
    // The result is -1 when the status file is gone or has no VmRSS line; the main loop takes that
    // as the process having ended.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    int seconds = 60;
    bool fullRate = false;
    // Any argument other than --full-rate is read as seconds and raised to at least 5. For
    // example, "3" or a non-number both give 5.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full-rate") == 0)
            fullRate = true;
        else
            seconds = std::max(5, std::atoi(argv[i]));
    }
    QTemporaryDir home;
    const QString control = home.filePath(QStringLiteral("sim-control"));
    // The FIFO in the temporary home is the path handed to the simulated unit through
    // AMPORA_SIM_CONTROL.
    if (!home.isValid() || ::mkfifo(QFile::encodeName(control).constData(), 0600) != 0) {
        std::fprintf(stderr, "bench_record: no temporary folder\n");
        return 1;
    }
    const QByteArray output = QFile::encodeName(home.filePath(QStringLiteral("bench.ampora")));
    const QByteArray outLog = QFile::encodeName(home.filePath(QStringLiteral("record.out")));

    const Clock::time_point started = Clock::now();
    const pid_t pid = fork();
    // The child loses its display and session-bus variables and gets the temporary folder as HOME.
    // It loads the simulator through LD_PRELOAD. Only its stdout goes to record.out. If execl
    // fails, the child exits with 127.
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
        ::setenv("LD_PRELOAD", AMPORA_SIM_LIB, 1);
        ::setenv("AMPORA_SIM_CONTROL", QFile::encodeName(control).constData(), 1);
        const int out = ::open(outLog.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::execl(AMPORA_BINARY, AMPORA_BINARY, "record", "-o", output.constData(), "--rate", "1000", "--channels",
                "0,1,2,3,6", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    if (fullRate) {
        // The FIFO opens once the unit's thread listens.
        const int fifo = ::open(QFile::encodeName(control).constData(), O_WRONLY);
        // The trailing NUL of the array is not written, which is why sizeof line - 1 is used.
        const char line[] = "max-sets 1\n";
        if (fifo < 0 || ::write(fifo, line, sizeof line - 1) != ssize_t(sizeof line - 1))
            std::fprintf(stderr, "bench_record: the unit did not take max-sets 1\n");
        if (fifo >= 0)
            ::close(fifo);
    }

    // One look a second; the steady state is measured from 10 s on, after the start.
    constexpr double kSettleSeconds = 10;
    double cpuAtSettle = -1, wallAtSettle = 0;
    long rssAtSettle = -1, rssHighest = 0, rssLast = 0;
    for (int s = 1; s <= seconds; ++s) {
        // Each look sleeps until an absolute second after the start, so time spent in the look
        // does not shift the ones after it.
        std::this_thread::sleep_until(started + std::chrono::seconds(s));
        const long rss = residentKb(pid);
        if (rss < 0) {
            std::fprintf(stderr, "bench_record: ampora record ended early; see %s\n", outLog.constData());
            return 1;
        }
        rssLast = rss;
        // The highest resident size counts only from the settle point on, leaving out start-up
        // growth.
        if (s >= kSettleSeconds)
            rssHighest = std::max(rssHighest, rss);
        if (s == int(kSettleSeconds)) {
            cpuAtSettle = processorSeconds(pid);
            wallAtSettle = secondsSince(started);
            rssAtSettle = rss;
        }
    }
    // The end snapshot is taken while the process still runs, before SIGINT, so shutdown work is
    // not in the steady figure.
    const double cpuAtEnd = processorSeconds(pid);
    const double wallAtEnd = secondsSince(started);
    ::kill(pid, SIGINT);
    int status = 0;
    struct rusage usage = {};
    ::wait4(pid, &status, 0, &usage);
    const double wallTotal = secondsSince(started);
    const double cpuTotal = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 + double(usage.ru_stime.tv_sec)
                            + usage.ru_stime.tv_usec / 1e6;

    QFile said(QString::fromLocal8Bit(outLog));
    said.open(QIODevice::ReadOnly);
    const QByteArray line = said.readAll().trimmed();
    // For example, 1.0 processor second over 50 wall seconds between the snapshots gives 0.02.
    const double steady = (cpuAtEnd - cpuAtSettle) / (wallAtEnd - wallAtSettle);
    std::printf("ampora record, 5 channels at 1000 Hz, %d s%s\n", seconds,
                fullRate ? ", one sample a report" : ", as the unit packs its reports");
    std::printf("  exit status            %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("  says                   %s\n", line.constData());
    // The last figure is the ratio as a share of the 0.05 goal. For example, 0.02 / 0.05 gives
    // 0.40.
    std::printf("  processor / wall       %.4f over the whole run (%.2f s / %.2f s), goal <= 0.05: %.2f of it\n",
                cpuTotal / wallTotal, cpuTotal, wallTotal, cpuTotal / wallTotal / 0.05);
    std::printf("  processor / wall       %.4f from %.0f s to the stop\n", steady, kSettleSeconds);
    std::printf("  resident size          %ld kB at %.0f s, %ld kB at the end, highest %ld kB: %+ld kB\n", rssAtSettle,
                kSettleSeconds, rssLast, rssHighest, rssLast - rssAtSettle);
    std::printf("  (the simulated unit's own threads run inside the process and are counted too)\n");
    // The bench succeeds only if the child exited normally with status 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
