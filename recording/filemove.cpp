// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/filemove.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcFileMove, "ampora.filemove")

namespace {

// Bytes read and written per step, 4 MiB; progress is asked once per step, so a cancel takes
// effect within one chunk.
constexpr qint64 kChunk = 4 << 20;

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Copies into a QSaveFile, which writes a temporary file and gives it the name to only on commit,
// so any failure or cancel before then leaves nothing new at to; total is the size seen at open.
bool copyFile(int source, qint64 total, const QString& to, const Progress& progress, QString* error)
{
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        *error = target.errorString();
        return false;
    }
    std::vector<char> chunk(static_cast<size_t>(kChunk));
    for (qint64 done = 0;;) {
        if (progress && !progress(done, total)) {
            target.cancelWriting();
            *error = QCoreApplication::translate("SwapFile", "Cancelled");
            return false;
        }
        const ssize_t got = ::read(source, chunk.data(), chunk.size());
        // An interrupted read is retried, and the loop checks progress again before it.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = systemReason();
            target.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (target.write(chunk.data(), got) != got) {
            *error = target.errorString();
            target.cancelWriting();
            return false;
        }
        done += got;
    }
    // Commit makes the copy durable and only then gives it its name.
    if (!target.commit()) {
        *error = target.errorString();
        return false;
    }
    // The last report always says complete; its answer is ignored because the copy is already
    // committed.
    if (progress)
        progress(total, total);
    return true;
}

} // namespace

bool moveFile(const QString& from, const QString& to, const Progress& progress, QString* error)
{
    QString reason;
    // Callers may pass no error; a local string takes the messages so later steps can write
    // through the pointer unchecked.
    if (!error)
        error = &reason;
    const QByteArray source = QFile::encodeName(from);
    struct stat info;
    // lstat does not follow a link, so a link at from shows as one and fails the regular-file test
    // below.
    if (::lstat(source.constData(), &info) != 0) {
        *error = systemReason();
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = QCoreApplication::translate("RecordReader", "Not a regular file");
        return false;
    }
    if (::rename(source.constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (errno != EXDEV) {
        *error = systemReason();
        return false;
    }
    // O_NOFOLLOW refuses a link swapped in since the lstat, and O_NONBLOCK keeps the open from
    // waiting if a FIFO was put there.
    const int fd = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = systemReason();
        return false;
    }
    // The name may have been replaced since it was looked at.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular)
        *error = QCoreApplication::translate("RecordReader", "Not a regular file");
    const bool copied = regular && copyFile(fd, qint64(info.st_size), to, progress, error);
    ::close(fd);
    if (!copied)
        return false;
    // The copy is already committed at to, so a failed unlink still counts as a move; only a
    // warning records the leftover original.
    if (::unlink(source.constData()) != 0)
        qCWarning(lcFileMove) << "the copied original stays at" << from << systemReason();
    return true;
}
