// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes handed to the recording reader as a file: reading the header,
// searching, reading spans and indexes, the audit, the summary and the
// statistics must neither crash nor read outside the file.
#include "recording/recordreader.h"
#include "recording/statistics.h"
#include "recording/summary.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <unistd.h>

namespace {

// The process id in the file name lets fuzzer processes that share one temporary directory each
// write their own input instead of overwriting another's.
const QString& inputPath()
{
    // Built once on the first call, so every later call within the process returns the same
    // string.
    static const QString path =
        QDir(QDir::tempPath()).filePath(QStringLiteral("fuzz_recording_reader_%1.ampora").arg(getpid()));
    return path;
}

// Drops every record it is handed, so the reads are exercised only for how far they reach into the
// file and keep nothing in memory.
class NullSink : public RecordSink
{
public:
    void addRecord(double, const double*, int) override {}
};

void readSpans(const RecordReader& reader)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double end = reader.endTime();
    // The bounds cover the start, the inside, the end and past it, negative times, a huge time,
    // NaN and both infinities; for a file shorter than 5 s, end - 5 is negative as well.
    const double bounds[] = {0.0, 3.0, end - 5, end, end + 100, -50.0, 1e300, nan, inf, -inf};
    NullSink sink;
    for (double from : bounds) {
        reader.search(from);
        reader.search(from, true);
        reader.read(from, from + 10, sink);
        reader.read(from, end, sink);
    }
    const qint64 count = reader.recordCount();
    // Indexes sit around zero and around the record count; max / 64 is large but leaves room, so
    // first + 100 cannot overflow a qint64.
    const qint64 indexes[] = {-1, 0, 1, count / 2, count - 1, count, count + 1, std::numeric_limits<qint64>::max() / 64};
    for (qint64 first : indexes) {
        reader.timeAt(first);
        reader.readIndexes(first, first + 100, sink);
    }
}

void readAsRecording(const QString& path)
{
    RecordReader reader;
    // A file the reader refuses ends the input here; every later call assumes an opened reader.
    if (!reader.open(path))
        return;
    reader.recordCount();
    reader.tornBytes();
    readSpans(reader);
    reader.audit();
    Summary summary;
    QString error;
    // Statistics take the summary as input, so they are asked for only when one was built: once
    // over the file's own span and once over a span reaching past both ends.
    if (Summary::build(reader, energyPairs(reader), &summary, &error)) {
        SpanStatistics statistics;
        spanStatistics(reader, summary, 0, reader.endTime(), &statistics, &error);
        spanStatistics(reader, summary, -1, 1e300, &statistics, &error);
    }
    // All the same reads are repeated against a reader limited to half the records; for an empty
    // or single-record file the limit is 0.
    reader.setRecordLimit(reader.recordCount() / 2);
    readSpans(reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile file(inputPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    readAsRecording(inputPath());
    // The same path is truncated for each input; removing it leaves no file behind when the
    // process stops.
    QFile::remove(inputPath());
    return 0;
}
