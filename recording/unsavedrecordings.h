// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// A recording left among the unsaved ones by a run that never reached its
// tab's close: the program or the machine stopped first.
struct UnsavedRecording
{
    QString path;
    QDateTime started;
    double length = 0; // seconds; 0 when not one whole record reached the disk
    QList<int> channels;
    quint8 deviceKind = 0;
};

namespace UnsavedRecordings {

// The recordings in folder, oldest first, each cut to its last whole record.
// Files that are not recordings stay as they are and are not listed.
QList<UnsavedRecording> find(const QString& folder);

} // namespace UnsavedRecordings
