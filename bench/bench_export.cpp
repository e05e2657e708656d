// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the CSV export: a model 600 recording of five channels at 1000 Hz
// is written in the temporary folder, then exported whole by CsvWriter to
// /dev/null (the formatting alone) and to a file beside it (with the disk).
// Values are what a unit sends: readings of a few digits, times of whole
// milliseconds. Prints the numbers written per second, counting the time
// column (goal >= 10 million), and deletes the files at the end.
//
//   bench_export [million-records]     default 10 (480 MB of recording)
#include "base/units.h"
#include "recording/csvwriter.h"
#include "recording/swapfile.h"
#include "recording/swapfileheader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kChannels = 5;
constexpr int kRate = 1000;
constexpr double kGoalValuesPerSecond = 10e6;
constexpr qint64 kRecordsPerWrite = 1 << 16;

bool writeRecording(const QString& path, qint64 records)
{
    SwapFileHeader header;
    header.deviceKind = SwapFileHeader::kPower600;
    header.channelCount = kChannels;
    header.period = qint16(Units::periodOfRate(kRate));
    header.channelMask32 = 0x0F | (1u << 7); // 13.8 V pair, USB1 pair, frequency
    const quint8 channels[kChannels] = {0, 1, 2, 3, 7};
    std::copy(channels, channels + kChannels, header.channelList32);
    QByteArray block(SwapFile::kBlockSize, '\0');
    block.replace(0, SwapFileHeader::kSize, header.toBytes());

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(block) != block.size())
        return false;
    std::vector<double> chunk;
    for (qint64 start = 0; start < records; start += kRecordsPerWrite) {
        const qint64 count = std::min(kRecordsPerWrite, records - start);
        chunk.clear();
        for (qint64 k = start; k < start + count; ++k) {
            const double wave = std::sin(double(k) * 0.001);
            chunk.push_back(double(k) / kRate);
            chunk.push_back(std::round((13.8 + 0.05 * wave) * 1000) / 1000);
            chunk.push_back(std::round((2.5 + 2 * wave) * 1000) / 1000);
            chunk.push_back(std::round((5.1 + 0.02 * wave) * 1000) / 1000);
            chunk.push_back(std::round((0.8 + 0.3 * wave) * 1000) / 1000);
            chunk.push_back(std::round((50 + 0.1 * wave) * 100) / 100);
        }
        const qint64 bytes = qint64(chunk.size() * sizeof(double));
        if (file.write(reinterpret_cast<const char*>(chunk.data()), bytes) != bytes)
            return false;
    }
    return file.flush();
}

// Exports the recording to out and prints the rate; false on failure.
bool measure(const char* label, const QString& recording, QIODevice* out, qint64 records)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!CsvWriter::write(recording, CsvWriter::kFromStart, CsvWriter::kToEnd, out, {}, &error)) {
        std::fprintf(stderr, "%s: %s\n", label, qPrintable(error));
        return false;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double values = double(records) * (kChannels + 1);
    const double rate = values / seconds;
    std::printf("%-14s %8.2f s  %7.1f M values/s  ratio to goal %.2f\n", label, seconds, rate / 1e6,
                rate / kGoalValuesPerSecond);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const double millions = argc > 1 ? std::atof(argv[1]) : 10.0;
    const qint64 records = qint64(millions * 1e6);
    if (records < 1) {
        std::fprintf(stderr, "usage: bench_export [million-records]\n");
        return 2;
    }
    QTemporaryDir dir;
    const qint64 recordingBytes = records * (kChannels + 1) * qint64(sizeof(double));
    // The CSV is about as large as the recording.
    if (!dir.isValid() || QStorageInfo(dir.path()).bytesAvailable() < 3 * recordingBytes) {
        std::fprintf(stderr, "not enough room in the temporary folder for %lld MB\n",
                     static_cast<long long>(3 * recordingBytes / 1000000));
        return 1;
    }
    const QString recording = dir.filePath(QStringLiteral("bench.ampora"));
    std::printf("%lld records x %d channels at %d Hz, %.0f MB\n", static_cast<long long>(records), kChannels, kRate,
                double(recordingBytes) / 1e6);
    if (!writeRecording(recording, records)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(recording));
        return 1;
    }

    QFile null(QStringLiteral("/dev/null"));
    if (!null.open(QIODevice::WriteOnly) || !measure("to /dev/null", recording, &null, records))
        return 1;
    QSaveFile csv(dir.filePath(QStringLiteral("bench.csv")));
    if (!csv.open(QIODevice::WriteOnly) || !measure("to a file", recording, &csv, records))
        return 1;
    if (!csv.commit()) {
        std::fprintf(stderr, "cannot commit %s\n", qPrintable(csv.fileName()));
        return 1;
    }
    return 0;
}
