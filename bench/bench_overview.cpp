// SPDX-License-Identifier: GPL-3.0-or-later
// What a day-long recording costs once it is open: a recording of five
// channels at 1000 Hz (24 h, about 4.1 GB, unless --hours says otherwise or
// the disk has less room) is written, then
//  - a plain sequential read of it against building its summary, both from
//    the page cache and both from the disk, and their ratios (goal <= 1.5);
//  - the summary's memory against the file's size (goal <= 1 %);
//  - statistics over the whole recording (goal <= 50 ms) and over random
//    spans in the middle;
//  - an envelope of about 2000 points over the whole recording and over an
//    hour;
//  - the redraw of the whole recording in the plot;
//  - opening it in a recording tab up to the whole recording drawn by "Fit
//    all", the first time (the summary built and kept) and then with the
//    kept summary, and `ampora stats` of the whole recording with the kept
//    summary, each with the page cache dropped first.
// The file is deleted at the end unless --keep.
//
//   QT_QPA_PLATFORM=offscreen bench_overview [folder] [--hours H] [--keep] [--reuse]
//     folder    where the file is written; a temporary folder by default
#include "app/application.h"
#include "base/helpers.h"
#include "base/units.h"
#include "plot/glwidget.h"
#include "plot/powerplot.h"
#include "plot/recordingview.h"
#include "protocol/powerchannels.h"
#include "recording/recording.h"
#include "recording/recordreader.h"
#include "recording/statistics.h"
#include "recording/summary.h"
#include "recording/summarystore.h"
#include "recording/swapfile.h"
#include "recording/swapfileheader.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kChannels = 5;
constexpr int kRate = 1000;
constexpr qint64 kRecordBytes = 8 * (kChannels + 1);
constexpr qint64 kRecordsPerHour = 3600LL * kRate;
constexpr qint64 kChunkBytes = 8 << 20;
constexpr qint64 kSpareBytes = 1LL << 30; // left free for everyone else
constexpr int kRepeats = 20;
constexpr int kPasses = 5;
constexpr int kColdPasses = 2;

struct Options
{
    QString folder;
    double hours = 24;
    bool keep = false;
    bool reuse = false;
    bool valid = true;
};

Options parse(const QStringList& arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--keep")) {
            options.keep = true;
        } else if (a == QLatin1String("--reuse")) {
            options.reuse = true;
        } else if (a == QLatin1String("--hours") && i + 1 < arguments.size()) {
            options.hours = arguments[++i].toDouble(&options.valid);
            options.valid = options.valid && options.hours > 0;
        } else if (!a.startsWith(QLatin1String("--")) && options.folder.isEmpty()) {
            options.folder = a;
        } else {
            options.valid = false;
        }
    }
    return options;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Pass
{
    double wallMs = 0;
    double cpuMs = 0;
};

double processorMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The fastest of passes runs of work, each after prepare.
Pass best(int passes, const std::function<void()>& work, const std::function<void()>& prepare)
{
    Pass fastest;
    for (int i = 0; i < passes; ++i) {
        if (prepare)
            prepare();
        const double cpu = processorMs();
        const double wall = milliseconds(work);
        if (i == 0 || wall < fastest.wallMs)
            fastest = {wall, processorMs() - cpu};
    }
    return fastest;
}

qint64 physicalMemory()
{
    return qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
}

// Drops the file's pages from the page cache, so the next read comes from
// the disk; they are clean, as the file was synced after writing.
void dropFromCache(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_DONTNEED);
}

// Model 500: both outputs' voltage and current, and the outside temperature.
SwapFileHeader header()
{
    SwapFileHeader h;
    h.deviceKind = SwapFileHeader::kPower500;
    h.channelCount = kChannels;
    h.channelMask = 0x1F;
    h.period = Units::periodOfRate(kRate);
    for (int i = 0; i < kChannels; ++i)
        h.channelList[i] = quint8(i);
    return h;
}

// Steady voltages with a little noise, currents that change every few
// seconds, a slow temperature: enough variety that nothing is constant.
bool writeRecording(const QString& path, qint64 records)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(SwapFile::kBlockSize, '\0');
    block.replace(0, SwapFileHeader::kSize, header().toBytes());
    if (file.write(block) != block.size())
        return false;
    QRandomGenerator random(7);
    std::vector<double> chunk(size_t(kChunkBytes / kRecordBytes * (kChannels + 1)));
    for (qint64 first = 0; first < records;) {
        const qint64 count = std::min<qint64>(records - first, kChunkBytes / kRecordBytes);
        double* r = chunk.data();
        for (qint64 i = first; i < first + count; ++i) {
            const double noise = random.generateDouble() - 0.5;
            *r++ = double(i) / kRate;
            *r++ = 13.8 + 0.01 * noise;
            *r++ = 2.0 + 1.5 * ((i / 3700) % 3) + 0.02 * noise;
            *r++ = 5.1 - 0.02 * noise;
            *r++ = 0.3 + 0.5 * ((i / 9100) % 2);
            *r++ = 25 + 5 * std::sin(double(i) / (kRate * 3600.0));
        }
        const qint64 bytes = count * kRecordBytes;
        if (file.write(reinterpret_cast<const char*>(chunk.data()), bytes) != bytes)
            return false;
        first += count;
    }
    // Written out before anything is timed, so no write-back runs meanwhile.
    return file.flush() && ::fdatasync(file.handle()) == 0;
}

// The plain read every summary build is measured against: the same block
// size, nothing done with the bytes.
bool plainRead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    std::vector<char> buffer(static_cast<size_t>(kChunkBytes));
    while (true) {
        const qint64 got = file.read(buffer.data(), kChunkBytes);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
    }
}

// A recording tab as the window makes one, its summaries kept in folder.
struct Tab
{
    GLWidget tab;
    PowerPlot* plot = new PowerPlot(&tab);

    explicit Tab(const QString& folder)
    {
        auto* layout = new QVBoxLayout(&tab);
        tab.setPlotter(plot);
        layout->addWidget(plot);
        layout->addWidget(tab.createNavigationBar());
        GLWidget::configurePlot(plot, Qt::white);
        tab.setRecordedModel(SwapFileHeader::kPower500);
        tab.addChannels(QList<int>{0, 1, 2, 3, 4});
        tab.resize(1200, 800);
        tab.show();
        tab.recording()->setSummaryFolder(folder);
        QCoreApplication::processEvents();
    }
};

// From opening the file in the tab to the whole recording drawn by "Fit
// all": the first view's records, the summary (kept, or built and kept),
// every channel's envelope over the whole recording, the redraw. False
// when it did not show the whole recording as an envelope.
bool openToFitAllDrawn(Tab& t, const QString& path, double* ms)
{
    QElapsedTimer opened;
    opened.start();
    if (!t.tab.loadRecording(path, 10))
        return false;
    while (!t.tab.view()->summaryReady() && opened.elapsed() < 3600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.tab.view()->fitAll();
    t.tab.view()->refresh();
    t.plot->replot(QCustomPlot::rpImmediateRefresh);
    *ms = double(opened.nsecsElapsed()) / 1e6;
    const QCPRange shown = t.plot->timeAxis()->range();
    return t.tab.view()->showsEnvelope() && shown.lower <= 0 && shown.upper >= t.tab.view()->end();
}

// Empties the page cache of the whole machine, which only root may; else
// drops the pages of these files. Either way the next reads come from the disk.
bool dropCaches(const QStringList& paths)
{
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (control.open(QIODevice::WriteOnly) && control.write("3\n") == 2 && control.flush())
        return true;
    for (const QString& path : paths)
        dropFromCache(path);
    return false;
}

QStringList filesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The whole recording opened in a recording tab, "Fit all", then replotted:
// what the user waits for each time the whole recording is drawn; and the
// same from opening the file, with the summary built and kept (the first
// open) and with the kept summary (every later one), the page cache
// dropped before each.
void reportPlotRedraw(const QString& path, const QString& cache)
{
    Helpers::powerMode = true;
    createDefaultsPower(false);
    const QStringList recording{path};
    const bool global = dropCaches(recording);
    std::printf("page cache dropped before each open %s\n",
                global ? "for the whole machine (drop_caches)" : "for the recording and the summaries only (not root)");
    // The first open finds nothing kept, as after a run elsewhere.
    QDir(cache).removeRecursively();
    Tab t(cache);
    double builtMs = 0;
    if (!openToFitAllDrawn(t, path, &builtMs)) {
        std::printf("open to Fit all: the recording does not open, or Fit all does not show it whole\n");
        return;
    }
    std::vector<double> keptMs;
    bool whole = true;
    for (int i = 0; i < kColdPasses; ++i) {
        Tab again(cache);
        dropCaches(recording + filesIn(cache));
        double ms = 0;
        whole = openToFitAllDrawn(again, path, &ms) && again.tab.recording()->buildPercent() < 0 && whole;
        keptMs.push_back(ms);
    }
    std::vector<double> keptCachedMs;
    for (int i = 0; i < kPasses; ++i) {
        Tab again(cache);
        double ms = 0;
        whole = openToFitAllDrawn(again, path, &ms) && whole;
        keptCachedMs.push_back(ms);
    }
    const double kept = *std::min_element(keptMs.begin(), keptMs.end());
    if (!whole)
        std::printf("open to Fit all with the kept summary: FAILED (not taken, or not shown whole)\n");
    std::printf("open to Fit all drawn, from disk: kept summary %.0f ms (goal <= 500 ms); building and keeping "
                "it %.0f ms; ratio %.4f; kept and cached %.1f ms\n",
                kept, builtMs, kept / builtMs, median(keptCachedMs));

    GLWidget& tab = t.tab;
    PowerPlot* plot = t.plot;
    tab.view()->fitAll();
    tab.view()->refresh();
    plot->replot(); // layout and buffers settle first
    std::vector<double> redrawMs;
    for (int i = 0; i < kRepeats; ++i)
        redrawMs.push_back(milliseconds([&] { plot->replot(QCustomPlot::rpImmediateRefresh); }));
    std::vector<double> refreshMs;
    for (int i = 0; i < kRepeats; ++i) {
        refreshMs.push_back(milliseconds([&] {
            tab.view()->pan(i % 2 ? 0.5 : -0.5);
            tab.view()->zoomAtCentre(i % 2 ? 2 : 0.5);
            tab.view()->refresh();
            plot->replot(QCustomPlot::rpImmediateRefresh);
        }));
    }
    std::printf("whole-recording plot redraw: median %.2f ms (goal <= 33 ms), %d points per channel; "
                "zoom, envelope and redraw: median %.2f ms\n",
                median(redrawMs), int(tab.data().first()->size()), median(refreshMs));
    // The same in lanes, one per channel.
    tab.setLanes(true);
    tab.view()->fitAll();
    tab.view()->refresh();
    plot->replot();
    std::vector<double> lanesMs;
    for (int i = 0; i < kRepeats; ++i)
        lanesMs.push_back(milliseconds([&] { plot->replot(QCustomPlot::rpImmediateRefresh); }));
    std::vector<double> lanesRefreshMs;
    for (int i = 0; i < kRepeats; ++i) {
        lanesRefreshMs.push_back(milliseconds([&] {
            tab.view()->fitAll();
            tab.view()->zoomAtCentre(i % 2 ? 1 : 0.999);
            tab.view()->refresh();
            plot->replot(QCustomPlot::rpImmediateRefresh);
        }));
    }
    std::printf("whole-recording plot redraw in lanes: median %.2f ms (goal <= 33 ms); "
                "with the envelope made anew: median %.2f ms\n",
                median(lanesMs), median(lanesRefreshMs));
}

// `ampora stats` of the whole recording, as a user runs it, taking the
// summary the tab kept: the program finds the same cache folder.
void reportStats(const QString& path, const QString& xdg)
{
    // The real program, as a user runs it, with its cache folder here.
    const QString ampora = QCoreApplication::applicationDirPath() + QStringLiteral("/../ampora");
    if (!QFileInfo(ampora).isExecutable()) {
        std::printf("ampora stats: no program at %s\n", qPrintable(ampora));
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), xdg);
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(ampora, arguments);
        process.waitForFinished(-1);
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    const auto stats = [&] { return run({QStringLiteral("stats"), path}); };
    const QStringList all = QStringList{path} + filesIn(xdg);
    const Pass cold = best(kColdPasses, [&] { stats(); }, [&] { dropCaches(all); });
    const Pass warm = best(kPasses, [&] { stats(); }, nullptr);
    std::printf("ampora stats of the whole recording with the kept summary: from disk %.0f ms (goal <= 200 ms), "
                "cached %.0f ms\n",
                cold.wallMs, warm.wallMs);
    // What of that is the program's start: its libraries loaded from the disk.
    const Pass startCold = best(kColdPasses, [&] { run({QStringLiteral("--version")}); }, [&] { dropCaches(all); });
    const Pass startWarm = best(kPasses, [&] { run({QStringLiteral("--version")}); }, nullptr);
    std::printf("of which the program's start (ampora --version): from disk %.0f ms, cached %.0f ms\n",
                startCold.wallMs, startWarm.wallMs);
    // The same work in this process: the recording, its kept summary and the statistics.
    const QString kept = SummaryStore::defaultFolder();
    const auto inProcess = [&] {
        RecordReader file;
        Summary coarse;
        SpanStatistics whole;
        QString ignored;
        file.open(path);
        if (SummaryStore(kept).load(file, path, energyPairs(file), &coarse, SummaryStore::Part::WithoutFinestLevel)
            != SummaryStore::Verdict::Taken)
            std::printf("stats in this process: the kept summary was not taken\n");
        spanStatistics(file, coarse, 0, 1e12, &whole, &ignored);
    };
    const Pass workCold = best(kColdPasses, inProcess, [&] { dropCaches(all); });
    const Pass workWarm = best(kPasses, inProcess, nullptr);
    std::printf("the statistics' own work (open, kept summary, whole-recording statistics): from disk %.1f ms, "
                "cached %.1f ms\n",
                workCold.wallMs, workWarm.wallMs);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    const Options options = parse(app.arguments());
    if (!options.valid) {
        std::fprintf(stderr, "usage: bench_overview [folder] [--hours H] [--keep] [--reuse]\n");
        return 2;
    }
    QTemporaryDir temporary;
    const QString folder = options.folder.isEmpty() ? temporary.path() : options.folder;
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot use folder %s\n", qPrintable(folder));
        return 1;
    }

    double hours = options.hours;
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    const qint64 room = available - kSpareBytes;
    if (qint64(hours * kRecordsPerHour) * kRecordBytes > room) {
        hours = std::floor(double(room) / (kRecordsPerHour * kRecordBytes) * 100) / 100;
        if (hours <= 0) {
            std::fprintf(stderr, "not enough free space in %s (%.1f GB)\n", qPrintable(folder), available / 1e9);
            return 1;
        }
        std::printf("only %.1f GB free in %s: scaled down to %.2f h\n", available / 1e9, qPrintable(folder), hours);
    }
    const qint64 records = qint64(hours * kRecordsPerHour);
    const QString path = QDir(folder).filePath(QStringLiteral("bench_overview.ampora"));
    const qint64 fileBytes = SwapFile::kBlockSize + records * kRecordBytes;

    std::printf("writing %.2f h, %lld records, %.2f GB to %s\n", hours, static_cast<long long>(records),
                fileBytes / 1e9, qPrintable(path));
    bool ok = true;
    // A file this program wrote and kept, of the size asked for, is taken as it is.
    const bool reused = options.reuse && QFileInfo(path).size() == fileBytes;
    const double writeMs = reused ? 0 : milliseconds([&] { ok = writeRecording(path, records); });
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        QFile::remove(path);
        return 1;
    }
    if (reused)
        std::printf("taken as it was written before (--reuse)\n");
    else
        std::printf("written in %.1f s\n", writeMs / 1000);

    // Cached: both passes read from the page cache (the file was just written
    // and is read once more before anything is timed). Cold: the file's pages
    // are dropped before each pass, so both read from the disk. The machine
    // may be shared, so the best of a few passes counts, and the processor
    // time is shown beside the wall time.
    plainRead(path);
    Summary summary;
    const QList<Summary::Pair> pairs = {{0, 1}, {2, 3}};
    QString error;
    const auto read = [&] { ok = plainRead(path) && ok; };
    const auto build = [&] { ok = Summary::build(path, pairs, &summary, &error) && ok; };
    const Pass cachedRead = best(kPasses, read, nullptr);
    const Pass cachedBuild = best(kPasses, build, nullptr);
    const auto drop = [&] { dropFromCache(path); };
    const Pass coldRead = best(kColdPasses, read, drop);
    const Pass coldBuild = best(kColdPasses, build, drop);
    if (!ok) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(error));
        QFile::remove(path);
        return 1;
    }
    const auto report = [fileBytes](const char* what, const Pass& pass) {
        std::printf("%-28s %8.0f ms wall, %8.0f ms processor, %5.2f GB/s\n", what, pass.wallMs, pass.cpuMs,
                    fileBytes / pass.wallMs / 1e6);
    };
    report("plain read, cached:", cachedRead);
    report("summary build, cached:", cachedBuild);
    report("plain read, from disk:", coldRead);
    report("summary build, from disk:", coldBuild);
    std::printf("build / read: cached %.2f (goal <= 1.5), from disk %.2f (goal <= 1.2)\n",
                cachedBuild.wallMs / cachedRead.wallMs, coldBuild.wallMs / coldRead.wallMs);
    if (fileBytes > physicalMemory())
        std::printf("the file is larger than the memory (%.1f GB): the cached passes read from the disk too\n",
                    physicalMemory() / 1e9);
    std::printf("summary memory: %.2f MB of %.2f GB, %.3f %% (goal <= 1 %%), %d levels\n",
                summary.memoryBytes() / 1e6, fileBytes / 1e9, 100.0 * summary.memoryBytes() / fileBytes,
                summary.levelCount());

    RecordReader file;
    if (!file.open(path)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        QFile::remove(path);
        return 1;
    }
    SpanStatistics whole;
    std::vector<double> wholeMs;
    for (int i = 0; i < kRepeats; ++i)
        wholeMs.push_back(milliseconds([&] { ok = spanStatistics(file, summary, 0, 1e12, &whole, &error) && ok; }));
    std::printf("statistics of the whole recording: median %.2f ms (goal <= 50 ms)\n", median(wholeMs));
    std::printf("%s\n", qPrintable(whole.toText()));

    QRandomGenerator random(11);
    const double end = summary.lastTime();
    std::vector<double> spanMs;
    for (int i = 0; i < kRepeats; ++i) {
        const double from = random.bounded(end / 2) + end / 4;
        const double to = std::min(end, from + random.bounded(end / 4));
        SpanStatistics span;
        spanMs.push_back(milliseconds([&] { ok = spanStatistics(file, summary, from, to, &span, &error) && ok; }));
    }
    std::printf("statistics of random spans in the middle: median %.2f ms, worst %.2f ms\n", median(spanMs),
                *std::max_element(spanMs.begin(), spanMs.end()));

    for (const double width : {end, std::min(end, 3600.0)}) {
        std::vector<double> envelopeMs;
        int points = 0;
        for (int i = 0; i < kRepeats; ++i) {
            envelopeMs.push_back(milliseconds([&] {
                for (int k = 0; k < kChannels; ++k)
                    points = int(summary.envelope(k, end / 2 - width / 2, end / 2 + width / 2, 2000).size());
            }));
        }
        std::printf("envelope of %.0f s, %d points per channel: median %.3f ms for all %d channels\n", width,
                    points, median(envelopeMs), kChannels);
    }

    // The tab keeps its summary where the program looks for it.
    // With --keep the summaries stay too, beside the recording.
    QTemporaryDir cache;
    const QString xdg = options.keep ? QDir(folder).filePath(QStringLiteral("xdg")) : cache.filePath(QStringLiteral("xdg"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(xdg));
    reportPlotRedraw(path, SummaryStore::defaultFolder());
    reportStats(path, xdg);

    if (!ok)
        std::fprintf(stderr, "a statistics read failed: %s\n", qPrintable(error));
    if (options.keep)
        std::printf("kept %s and its summary in %s\n", qPrintable(path), qPrintable(xdg));
    else
        QFile::remove(path);
    return ok ? 0 : 1;
}
