// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/progress.h"

#include <QList>
#include <QString>

#include <limits>

class QIODevice;
class MarkerList;
class RecordReader;

// Writes the records of a recording as CSV, for the window's export and the
// command line alike. No widgets and no state: it runs as it is in a
// QtConcurrent task, with the output device made in that task.
//
// The format:
// - '\n' line ends, ',' between fields, '.' as decimal point in any locale;
// - a header line "time_s", then one column per recorded channel in record
//   order, named "<name> [<unit>]" ("13.8V Voltage [V]"), or the name alone
//   when the unit is unknown; a name is quoted only when it holds a comma,
//   a quote or a line end;
// - one line per record whose time lies in [from, to]: the time in seconds
//   from the start of the run, then the values;
// - each number is the shortest text that reads back to the same double
//   ("0.1", "1e-300", "-0"); a value that is not a number is "nan", an
//   infinite one "inf" or "-inf", as common CSV readers spell them;
// - records whose time is not usable, or not above the one before, are left
//   out, as the window leaves them out of its plot.
class CsvWriter
{
public:
    // Told the records written or passed so far and those in the span;
    // false cancels.
    using Progress = ::Progress;

    static constexpr double kFromStart = -std::numeric_limits<double>::infinity();
    static constexpr double kToEnd = std::numeric_limits<double>::infinity();

    // One recorded channel as the columns show it.
    struct Column
    {
        int channel = -1;  // channel number; -1 when the header lists none
        QString name;
        QString unit;      // empty when not known
    };

    // The channels of an open recording in record order.
    static QList<Column> columns(const RecordReader& reader);

    // Writes the records with from <= time <= to of the recording at path,
    // or of an open one, to out. False with error when the recording
    // cannot be read, out cannot be written or progress cancelled; what was
    // written by then stays in out, for the caller to discard.
    static bool write(const QString& path, double from, double to, QIODevice* out, const Progress& progress,
                      QString* error);
    // With markers, a last column "marker" holds the texts of the markers
    // that lie on a record, joined by "; ", on the first record at or after
    // each one's time.
    static bool write(const RecordReader& reader, double from, double to, QIODevice* out, const Progress& progress,
                      QString* error, const MarkerList* markers = nullptr);

    // The header line with its line end.
    static QByteArray headerLine(const QList<Column>& columns);

    // Longest text appendNumber writes.
    static constexpr int kMaxNumberChars = 24;
    // Writes the text of value at `at` and returns the end of it.
    static char* appendNumber(char* at, double value);
};
