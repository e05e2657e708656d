// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/progress.h"
#include "recording/records.h"
#include "recording/swapfileheader.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

// The recording file of one tab: a 512-byte header block followed by
// fixed-length records of (time, value of each recorded channel) doubles.
// During a run it is the swap file among the unsaved recordings; saving renames it.
class SwapFile : public QObject
{
    Q_OBJECT
public:
    enum ErrorCode {
        WrongVersion = 1,
        CorruptFile = 2,
        CreateFailed = 3,
        SaveFailed = 4,
        RemoveFailed = 5,
        WriteFailed = 6,
        ReadFailed = 7,
        WrongLength = 8,
        MappingFailed = 9,
    };

    static constexpr int kBlockSize = 512;        // header block; records follow
    static constexpr int kStartTimeOffset = 504;  // qint64 ms since 1970 UTC
    static constexpr int kMaxPowerChannels = 8;   // records of at most 9 doubles
    static constexpr int kMaxLoggerChannels = 3;  // records of at most 4 doubles
    static constexpr char kFileFilter[] = "Kelvane Power (*.ampora )";
    static constexpr char kExtension[] = ".ampora";

    explicit SwapFile(QObject* parent = nullptr);
    ~SwapFile() override;

    // Translated message of an error code.
    static QString errorText(int code);

    // A new file with the default header block; an existing file is refused.
    bool create(const QString& path);
    // Header of a power run; the mode flags choose the mask pair.
    // False, with lastError(), when the header could not be written,
    // made durable and read back as written.
    bool setHeader(signed char channelCount, unsigned mask, bool custom, short period, bool fahrenheit);
    bool setHeader(const SwapFileHeader& header);

    // Appends whole records of the header's channel count and hands them to
    // the system; a failed append leaves the file as it was.
    bool append(const Records& records);
    // Waits until what was appended is on the disk.
    bool sync();
    // The system's reason for the last failed create, append, sync or rename.
    QString lastError() const { return m_lastError; }
    // After the last append: reads back the header and the end time.
    bool stop();

    bool readHeader();
    // Header of a file without opening a SwapFile; deviceKind is
    // SwapFileHeader::kUnreadable when the file cannot be read or trusted.
    static SwapFileHeader readHeader(const QString& path);

    // What a whole pass over a file's records finds wrong in them.
    struct Audit
    {
        qint64 records = 0;
        qint64 badTimes = 0;  // not finite, beyond any run, or not above the one before
        qint64 badValues = 0; // not finite
        bool readable = true;
        bool isClean() const { return readable && badTimes == 0 && badValues == 0; }
    };
    // Reads every record of the file at path once; files are written by
    // other programs and machines too, and nothing in them is taken on trust.
    static Audit audit(const QString& path);

    // Reads the header and end time of the file at path and closes it again;
    // the end time is 0 when it holds no whole record.
    bool inspect(const QString& path);
    // Cuts a record torn by a crash or a full disk, so the file ends on a
    // whole record; false, with lastError(), when it cannot be cut.
    bool cutToWholeRecords();

    // Moves the file to path, replacing what is there. On one file system a
    // rename; across file systems a copy made durable before the original
    // goes, so that a failed or cancelled copy leaves the original as it was.
    bool moveTo(const QString& path, const Progress& progress);

    // Whether the file was deleted while open: a clean-up script, a file manager.
    bool isUnlinked() const;
    // Makes the file again at its name from the still-open descriptor.
    bool recreate();

    bool save(const QString& path);
    bool rename(const QString& path);
    bool remove();
    void close();

    // Hands the records of the first seconds of a power recording to sink.
    bool read(const QString& path, int seconds, RecordSink& sink);
    bool readPower(const QString& path, int seconds, RecordSink& sink);
    bool readPower600(const QString& path, int seconds, RecordSink& sink);
    // Hands the records of the window of width seconds around center to sink.
    bool readRange(double center, double width, RecordSink& sink);
    bool readRangePower(double center, double width, RecordSink& sink);
    // A running read stops at its next record.
    void terminate();

    // Loads and window reads report to feedback while they run; none by default.
    void setFeedback(ReadFeedback* feedback) { m_feedback = feedback; }

    const SwapFileHeader& header() const { return m_header; }
    double endTime() const { return m_endTime; }
    qint64 startTime() const { return m_startTime; }
    const QList<int>& channelOrder() const { return m_channelOrder; }
    QString fileName() const { return m_file.fileName(); }
    bool aborted() const { return m_aborted; }

signals:
    void swapFileError(int code);

private:
    bool copyTo(const QString& path, const Progress& progress);
    bool openForAppending();
    bool writeRecords(const Records& records);
    bool loadPower(int seconds, RecordSink& sink);
    bool readWindow(double center, double width, RecordSink& sink);
    bool openForReading(const QString& path);
    bool readEndTime();
    uchar* mapRegion(qint64 offset, qint64 size);
    qint64 recordBytes() const;
    qint64 recordCount() const;
    bool insertRecords(const uchar* data, qint64 count, double endTime, RecordSink& sink, bool showProgress);
    void rebuildChannelOrder(bool wide);

    SwapFileHeader m_header;
    QFile m_file;
    double m_endTime = 0.0;
    qint64 m_startTime = 0;
    QList<int> m_channelOrder;
    QMutex m_writeMutex;
    bool m_terminate = false;
    bool m_aborted = false;
    ReadFeedback* m_feedback = nullptr;
    QString m_lastError;
};
