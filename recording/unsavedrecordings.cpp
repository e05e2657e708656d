// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/unsavedrecordings.h"

#include "recording/recordreader.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcUnsaved, "ampora.unsaved")

namespace {

// Opened without following a link and without waiting on a FIFO: the name
// may have been replaced since the folder was listed.
int openRegular(const QByteArray& name, int access)
{
    const int fd = ::open(name.constData(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sameFile(int a, int b)
{
    struct stat one, other;
    return ::fstat(a, &one) == 0 && ::fstat(b, &other) == 0 && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Cuts a record torn by a crash or a full disk, so the file ends on a whole
// record and a later append lines up.
void cutTornRecord(const QByteArray& name, const RecordReader& reader)
{
    if (reader.tornBytes() == 0)
        return;
    const int fd = openRegular(name, O_WRONLY);
    const off_t whole = off_t(RecordReader::kBlockSize + reader.recordCount() * reader.recordBytes());
    if (fd < 0 || !sameFile(fd, reader.handle()) || ::ftruncate(fd, whole) != 0)
        qCWarning(lcUnsaved) << "cannot cut" << name << std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

namespace UnsavedRecordings {

QList<UnsavedRecording> find(const QString& folder)
{
    QList<UnsavedRecording> found;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.tmp")}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : names) {
        const QString path = dir.absoluteFilePath(entry);
        const QByteArray name = QFile::encodeName(path);
        struct stat info;
        if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            qCDebug(lcUnsaved) << "not a regular file:" << path;
            continue;
        }
        const int fd = openRegular(name, O_RDONLY);
        if (fd < 0) {
            found << UnsavedRecording{path, QDateTime::fromSecsSinceEpoch(info.st_mtime), 0, 0, {}, 0,
                                      RecordReader::errorText(RecordReader::Failure::NotFound)};
            continue;
        }
        // A running recording holds its file locked; it is no one's to recover.
        // The shared lock stays while the file is looked at.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        RecordReader reader;
        const bool readable = reader.attach(fd);
        ::close(fd);
        UnsavedRecording recording;
        recording.path = path;
        if (!readable) {
            recording.started = QDateTime::fromSecsSinceEpoch(info.st_mtime);
            recording.problem = reader.errorString();
            found << recording;
            continue;
        }
        cutTornRecord(name, reader);
        recording.started = reader.startTime() > 0 ? QDateTime::fromMSecsSinceEpoch(reader.startTime())
                                                   : QDateTime::fromSecsSinceEpoch(info.st_mtime);
        reader.lastUsable(&recording.length, &recording.records);
        recording.channels = reader.channelOrder();
        recording.deviceKind = reader.header().deviceKind;
        found << recording;
    }
    std::sort(found.begin(), found.end(),
              [](const UnsavedRecording& a, const UnsavedRecording& b) { return a.started < b.started; });
    return found;
}

} // namespace UnsavedRecordings
