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
    double length = 0;  // seconds up to the last usable time
    qint64 records = 0; // up to and including the last usable one; 0: nothing on disk
    QList<int> channels;
    quint8 deviceKind = 0;
    QString problem;    // why it cannot be opened; empty when it can

    bool canOpen() const { return problem.isEmpty() && records > 0; }
};

namespace UnsavedRecordings {

// The recordings in folder, oldest first, each cut to its last whole record.
// Only regular files are looked at: a link or a FIFO is passed over and
// nothing is written through a link. A file a running recording holds
// locked is not listed; one that cannot be read is listed with the reason.
QList<UnsavedRecording> find(const QString& folder);

} // namespace UnsavedRecordings
