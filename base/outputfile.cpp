// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/outputfile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

OutputFile::OutputFile(const QString& path)
    : m_path(path)
    , m_save(path)
    , m_file(path)
{
    // QFileInfo follows a symbolic link: a link to a device is a device.
    const QFileInfo info(path);
    m_direct = info.exists() && !info.isFile();
}

QString OutputFile::reason(const QFileDevice& file, int savedErrno)
{
    const bool vague = file.error() == QFileDevice::NoError || file.errorString() == QFile().errorString();
    if (vague && savedErrno != 0)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return file.errorString();
}

QString OutputFile::reason(const QIODevice& device, int savedErrno)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return reason(*file, savedErrno);
    return device.errorString();
}

bool OutputFile::open(QString* error)
{
    QFileDevice& file = m_direct ? static_cast<QFileDevice&>(m_file) : m_save;
    errno = 0;
    if (file.open(QIODevice::WriteOnly | (m_direct ? QIODevice::Unbuffered : QIODevice::NotOpen)))
        return true;
    *error = reason(file, errno);
    return false;
}

QIODevice* OutputFile::device()
{
    return m_direct ? static_cast<QIODevice*>(&m_file) : &m_save;
}

bool OutputFile::commit(QString* error)
{
    QFileDevice& file = m_direct ? static_cast<QFileDevice&>(m_file) : m_save;
    // Qt's commit reports a failed write of its buffer as "Unknown error";
    // flushing first keeps the system's reason.
    errno = 0;
    if (!file.flush()) {
        *error = reason(file, errno);
        cancel();
        return false;
    }
    if (m_direct) {
        m_file.close();
        return true;
    }
    // A full disk may show only here, on file systems that allocate late.
    errno = 0;
    if (::fsync(m_save.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        cancel();
        return false;
    }
    errno = 0;
    if (!m_save.commit()) {
        *error = reason(m_save, errno);
        return false;
    }
    return true;
}

void OutputFile::cancel()
{
    if (m_direct)
        m_file.close();
    else
        m_save.cancelWriting();
}
