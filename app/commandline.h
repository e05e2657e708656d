// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/checks.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <limits>

class RecordReader;

struct SwapFileHeader;

// The commands that work on recordings without a window: info, export and
// stats, besides --version and --help. They need no display, take no
// single-instance guard and touch neither the unit nor the network, so they
// run beside an open window and on a machine without a desktop.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
public:
    enum ExitStatus {
        Success = 0,
        FileError = 1,  // the recording or the output cannot be read or written
        UsageError = 2, // unknown command or option, missing argument, bad number
        CheckFailed = 3, // stats --check: a condition was not met
    };

    // Whether the arguments ask for a command rather than the window: none,
    // or only Qt's own options such as -platform, start the window.
    static bool isCommand(int argc, char* argv[]);
    // The recordings a start of the window was given: the arguments that are
    // not options (Qt has taken its own by then).
    static QStringList filesToOpen(const QStringList& arguments);
    // Runs the command and returns the process exit status.
    static int run(int argc, char* argv[]);
    // Whether the arguments ask for a command that only reads recordings
    // (info, export, stats, --help, --version).
    static bool isFileCommand(int argc, char* argv[]);
    // The commands that work the unit; the full program enables them.
    static void enableUnitCommands();

private:
    struct Options
    {
        QString recording;
        QString output;  // empty: standard output
        double from = -std::numeric_limits<double>::infinity();
        double to = std::numeric_limits<double>::infinity();
        bool json = false;
        QList<Check> checks;
        QString junit;
        QString fromMarker; // "@TEXT" or "@N": the span starts at that marker
        QString toMarker;
        bool markers = false; // export: a marker column
    };

    // The whole records of a recording and the times at its ends.
    struct Extent
    {
        qint64 records = 0;
        qint64 tornBytes = 0; // after the last whole record
        double first = std::numeric_limits<double>::quiet_NaN();
        double last = std::numeric_limits<double>::quiet_NaN();
        bool timesUsable() const;
    };

    explicit CommandLine(const QStringList& arguments);
    static Extent extentOf(const RecordReader& reader);
    static void warnAbout(const QString& path, const Extent& extent);
    int checkSpan(const Options& options, const Extent& extent);
    // Turns --from @MARKER and --to @MARKER into times; a status when one is missing.
    int resolveMarkers(Options* options);
    int exec();
    bool parse(const QString& command, Options* options);
    int unitCommand(const QString& command);
    int info(const Options& options);
    int exportCsv(Options options);
    int stats(Options options);
    int usageError(const QString& problem, const QString& usage);
    int fileError(const QString& path, const QString& reason);
    static QString help();
    static bool isFileToOpen(const QString& argument);
    static bool parseSeconds(const QString& text, double* seconds);
    static QString usageOf(const QString& command);

    QStringList m_arguments;
    static int (CommandLine::*s_unitCommand)(const QString& command);
};
