// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/progress.h"
#include "recording/summary.h"

#include <QList>
#include <QString>

class RecordReader;

// Kept summaries, so that opening a recording of a month does not read the
// month. One file per recording in the user's cache folder, named by the
// recording's identity (a checksum of its header block and first record),
// not by its path: a moved or renamed recording keeps its summary.
//
// Nothing kept is trusted until it was checked: the entry's own checksums,
// its format version, and the recording as it is now against what the entry
// recorded of it (its size, header block, usable records, first and last
// record). An entry is written whole under a temporary name and renamed, so
// a writer killed halfway leaves nothing that is taken.
//
// The folder is bounded (kDefaultBound, or the bound given): the least
// recently used entries go first, and entries whose recording is gone are
// dropped. Each entry remembers where its recording was last seen for that.
//
// GUI-free; a store is used from one thread at a time, several stores may
// share a folder.
class SummaryStore
{
public:
    // A summary takes about 0.6 % of its recording: a month of five
    // channels at 1000 Hz keeps 700 MB.
    static constexpr qint64 kDefaultBound = qint64(1) << 30;
    static constexpr quint32 kFormatVersion = 1;

    // What load found.
    enum class Verdict {
        Taken,        // out holds the kept summary
        Missing,      // none kept for this recording
        Damaged,      // cut, garbled, or of a checksum that does not add up
        OtherVersion, // written by another version of the format
        Changed,      // the recording is not the one summarised, or not as it was
    };
    // How much of a kept summary load reads. Without the finest level a
    // week's summary is a few megabytes: enough for the whole recording at
    // a glance and for statistics; the finest level can follow.
    enum class Part { Whole, WithoutFinestLevel };

    // The user's cache folder for kept summaries.
    static QString defaultFolder();
    explicit SummaryStore(const QString& folder = defaultFolder(), qint64 bound = kDefaultBound);

    QString folder() const { return m_folder; }
    // The entry file of an open recording, kept or not.
    QString entryOf(const RecordReader& reader) const;

    // Keeps summary, which must cover the open recording at path up to its
    // last usable record and hold its finest level. progress is told bytes
    // written. False with error when it could not be kept; what was kept
    // before stays.
    bool save(const RecordReader& reader, const QString& path, const Summary& summary, QString* error = nullptr,
              const Progress& progress = {});
    // The kept summary of the open recording at path, checked against it;
    // the summary must have these pairs. out is set only when Taken.
    Verdict load(const RecordReader& reader, const QString& path, const QList<Summary::Pair>& pairs, Summary* out,
                 Part part = Part::Whole);
    // The recording's kept summary, if any, now belongs to path: after a
    // save renamed or moved it (what pruning goes by).
    void seenAt(const RecordReader& reader, const QString& path);
    // Drops the entry of the recording, kept or not.
    void forget(const RecordReader& reader);

    // Drops entries of recordings that are gone and what killed writers
    // left, then the least recently used entries beyond the bound.
    void prune();

private:
    QString m_folder;
    qint64 m_bound;
};
