// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

// A file written as a whole: a regular file (or none yet) is written under a
// temporary name and takes the path's name only once complete, so a failure
// leaves what was there; anything else at the path (a device, a FIFO) is
// written directly, never replaced. Errors carry the system's reason.
class OutputFile
{
public:
    explicit OutputFile(const QString& path);

    bool open(QString* error);
    QIODevice* device();
    // Writes out what is buffered, syncs and renames; false with the reason.
    bool commit(QString* error);
    // Drops the temporary file; a device keeps what it was given.
    void cancel();
    // Whether the path is written in place rather than replaced.
    bool isDirect() const { return m_direct; }

    // The reason of a failed call on file: its own text, or errno's where Qt
    // has none ("Unknown error" after a failed flush or commit).
    static QString reason(const QFileDevice& file, int savedErrno);
    // The same for any device; a short write to a full disk sets no error of Qt's.
    static QString reason(const QIODevice& device, int savedErrno);

private:
    QString m_path;
    bool m_direct = false;
    QSaveFile m_save;
    QFile m_file;
};
