// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/progress.h"
#include "recording/records.h"
#include "recording/swapfileheader.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <limits>
#include <memory>

// The one reader of a recording file's layout: the 512-byte header block,
// then fixed-width records of a time and one value per recorded channel.
// Every reader of recordings (the window, the command line, the export,
// the statistics, the summary, the recovery) reads through it.
//
// It reads with pread() and never maps the file: a file that another
// program cuts short under it reads short, it does not kill the process.
// Nothing in a file is taken on trust: the header is checked before any
// size is derived from it, counts come from the file's size as it is now,
// and a record whose time is unusable (see isUsableTime) is passed over by
// every read, as the audit counts it.
//
// A reader is used from one thread at a time; several readers may read one
// file at once, and a running recording's writer may append meanwhile.
class RecordReader
{
    Q_DECLARE_TR_FUNCTIONS(RecordReader)
public:
    static constexpr int kBlockSize = 512;       // header block; records follow
    static constexpr int kStartTimeOffset = 504; // qint64 ms since 1970 UTC
    // Longer than any run could be: ten years.
    static constexpr double kLongestRun = 10 * 365.25 * 24 * 3600;

    // Why a file could not be opened; the window and the command line word
    // each the same way (errorText).
    enum class Failure {
        None,
        NotFound,    // no such file, or not readable by this user
        NotRegular,  // a folder, a device, a FIFO: never opened for reading
        TooShort,    // smaller than the header block
        WrongVersion,// a version above the one this program writes
        Corrupt,     // a header no reader can trust
        ReadFailed,  // the system refused a read
        CutShort,    // the file became shorter than the records asked for
        Cancelled,   // the caller's Progress said stop
    };

    RecordReader();
    ~RecordReader();
    RecordReader(RecordReader&& other) noexcept;
    RecordReader& operator=(RecordReader&& other) noexcept;
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Opens the file at path for reading and checks its header. Only a
    // regular file is opened (a FIFO or device would hang or mislead);
    // symbolic links are followed only when followLinks is true. False with
    // failure() and errorString() when it cannot be opened or trusted.
    bool open(const QString& path, bool followLinks = true);
    // Reads through a descriptor that stays another's (a running
    // recording's file); the header is read and checked the same way.
    bool attach(int fd);
    void close();
    bool isOpen() const;

    // Why open() or the last read failed; None after one that succeeded.
    Failure failure() const;
    // The failure in words, with the system's reason where there is one.
    QString errorString() const;
    static QString errorText(Failure failure);

    // Header facts, valid once open.
    const SwapFileHeader& header() const;
    qint64 startTime() const;                // ms since 1970 UTC; 0 when never written
    const QList<int>& channelOrder() const;  // recorded channel numbers in record order
    int values() const;                      // values per record: the channel count
    int doubles() const { return values() + 1; }
    qint64 recordBytes() const;
    int period() const;                      // 100 µs units, > 0
    double rate() const;                     // samples per second
    bool isPower() const;                    // a model 500 or 600 recording
    int handle() const;                      // the descriptor, for parallel preads

    // While a recording is written, readers see only what its writer says
    // is complete; -1 (the default): the whole records the file holds now.
    void setRecordLimit(qint64 records);

    // Whole records in the file now (a torn last record is left out).
    qint64 recordCount() const;
    // Bytes after the last whole record: a record torn by a crash or a full disk.
    qint64 tornBytes() const;

    // Reads count whole records from index first on into `into`, which
    // holds count × doubles() values. False when the file ends before them
    // or a read fails; nothing is filtered. This and timeAt may be called
    // from several threads at once: they change nothing in the reader.
    bool readRecords(qint64 first, qint64 count, double* into) const;
    // The time of record index, NaN when it cannot be read.
    double timeAt(qint64 index) const;

    // A time a record may have: finite, not negative, within kLongestRun.
    static bool isUsableTime(double t);

    // The index of the first record whose usable time is not below t (above
    // t when after is true), by binary search; records with unusable times
    // are stepped over. recordCount() when there is none.
    qint64 search(double t, bool after = false) const;

    // The last usable time and the number of records up to and including
    // its record; false when no record has one (records then 0). A
    // crash may leave a tail of zero-filled or garbled records: they are
    // passed over, however many. The last usable record is the last one
    // with a usable time above the usable time before it. Searches and
    // reads end there; the audit still counts the records after it.
    bool lastUsable(double* time, qint64* records = nullptr) const;
    // lastUsable's time, 0 when there is none.
    double endTime() const;

    // Hands every record with from <= time <= to to sink in file order,
    // leaving out records whose time is unusable or not above the last one
    // handed over. progress is told records passed and the span's records;
    // false when a read fails or progress cancels (what was handed stays).
    bool read(double from, double to, RecordSink& sink, const Progress& progress = {}) const;
    // The same for the records with index in [first, last), as far as the
    // last usable record.
    bool readIndexes(qint64 first, qint64 last, RecordSink& sink, const Progress& progress = {}) const;

    // What a whole pass over the records finds wrong in them.
    struct Audit
    {
        qint64 records = 0;
        qint64 badTimes = 0;  // unusable, or not above the one before
        qint64 badValues = 0; // not finite
        qint64 tornBytes = 0; // after the last whole record
        bool readable = true; // every record could be read
        bool isClean() const { return readable && badTimes == 0 && badValues == 0 && tornBytes == 0; }
    };
    Audit audit(const Progress& progress = {}) const;

private:
    bool pass(qint64 first, qint64 last, double from, double to, RecordSink& sink, const Progress& progress) const;
    bool failRead(qint64 wantedRecords) const;

    struct Private;
    std::unique_ptr<Private> d;
};
