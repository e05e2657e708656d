// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/unsavedrecordings.h"

#include "recording/swapfile.h"

#include <QDir>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcUnsaved, "ampora.unsaved")

namespace UnsavedRecordings {

QList<UnsavedRecording> find(const QString& folder)
{
    QList<UnsavedRecording> found;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.tmp")}, QDir::Files);
    for (const QFileInfo& info : files) {
        SwapFile file;
        if (!file.inspect(info.absoluteFilePath()))
            continue;
        if (!file.cutToWholeRecords())
            qCWarning(lcUnsaved) << "cannot cut" << info.absoluteFilePath() << file.lastError();
        UnsavedRecording recording;
        recording.path = info.absoluteFilePath();
        recording.started = QDateTime::fromMSecsSinceEpoch(file.startTime());
        recording.length = file.endTime();
        recording.channels = file.channelOrder();
        recording.deviceKind = file.header().deviceKind;
        found << recording;
    }
    std::sort(found.begin(), found.end(),
              [](const UnsavedRecording& a, const UnsavedRecording& b) { return a.started < b.started; });
    return found;
}

} // namespace UnsavedRecordings
