// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include "app/application.h"
#include "app/checks.h"
#include "base/jsontext.h"
#include "base/outputfile.h"
#include "base/translations.h"
#include "base/units.h"
#include "recording/csvwriter.h"
#include "recording/markers.h"
#include "recording/recordreader.h"
#include "recording/statistics.h"
#include "recording/summary.h"
#include "recording/summarystore.h"
#include "recording/swapfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The prefix of every message this file writes to standard error.
const QLatin1String kProgram("ampora");

// Qt's own options (a leading "--" works for them as "-" does); with only
// these the window starts as it always did.
const char* const kQtOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "reverse", "session", "style", "stylesheet", "widgetcount", "display", "geometry",
    "name", "title", "visual", "ncols", "cmap", "nograb", "dograb", "sync", "qmljsdebugger", "testability",
};

// Takes an option name with its dashes and any "=value" already removed, so "--style=fusion" is
// checked as "style".
bool isQtOption(const QByteArray& name)
{
    for (const char* option : kQtOptions) {
        if (name == option)
            return true;
    }
    return false;
}

// The first failure to write standard output, kept until the command ends:
// its exit status and message must not depend on the buffering.
int g_stdoutErrno = 0;

void noteStdoutFailure()
{
    // Only the first failure is kept. When the failing call left errno at zero, EIO is stored
    // instead, so the failure still counts.
    if (g_stdoutErrno == 0)
        g_stdoutErrno = errno != 0 ? errno : EIO;
}

void print(FILE* stream, const QString& text)
{
    // The text goes out as UTF-8. A short write is recorded only for standard output; a failure on
    // standard error has nowhere left to be reported.
    const QByteArray bytes = text.toUtf8();
    // Cleared first, so that an errno left over from an earlier call is not taken for the reason
    // of this write.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size()) && stream == stdout)
        noteStdoutFailure();
}

// An ISO 8601 local time with its offset written out, "+00:00" included,
// which Qt would shorten to "Z".
QString localIsoTime(qint64 msecsSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    // The offset is in seconds and its sign is kept apart from its size: -19800 gives 330 minutes
    // and "-05:30", and 0 gives "+00:00".
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// "1:02:03.5" for 3723.5 seconds, to the millisecond.
QString clockText(double seconds)
{
    // Rounded to whole milliseconds once, and every field is taken from that. 3723.5 s gives
    // 3723500 ms, then 1 hour, "02", "03" and the fraction ".500" trimmed to ".5". Hours are not
    // padded and have no upper limit.
    const qint64 ms = qint64(std::llround(seconds * 1000));
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(ms / 3600000)
                       .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
    if (ms % 1000 != 0) {
        QString fraction = QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += fraction;
    }
    return text;
}

// Times beyond about 30 years of recording are damage, not a run.
constexpr double kLongestUsableTime = 1e9;

bool usableTime(double seconds)
{
    // Refuses NaN, infinities and any time at or beyond the limit in either direction.
    return std::isfinite(seconds) && std::abs(seconds) < kLongestUsableTime;
}

} // namespace

bool CommandLine::parseSeconds(const QString& text, double* seconds)
{
    bool ok = false;
    *seconds = text.toDouble(&ok);
    // *seconds is written even when the text is not a number; only the return value tells whether
    // it may be used.
    return ok && std::isfinite(*seconds);
}

// A recording to open rather than a command: a file that is there, or one
// named as recordings are, so that a missing one is reported by the window.
bool CommandLine::isFileToOpen(const QString& argument)
{
    // A command name never counts as a file, even when a file of that name exists. Otherwise an
    // existing regular file counts, and so does any name ending in the recording extension, in any
    // case, whether the file exists or not.
    return !usageOf(argument).isEmpty() ? false
                                        : QFileInfo(argument).isFile()
                                              || argument.endsWith(QLatin1String(SwapFile::kExtension), Qt::CaseInsensitive);
}

QStringList CommandLine::filesToOpen(const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments) {
        // Runs on the arguments Qt has left once it took its own options, so anything still
        // starting with '-' is dropped rather than opened; a file whose name starts with '-'
        // cannot be opened this way.
        if (!argument.startsWith(QLatin1Char('-')))
            files << argument;
    }
    return files;
}

// Decided from argv before any QApplication exists, so that a command can run with no display.
// With no arguments the window starts. A bare word is a command unless it looks like a file to
// open, so "ampora foo" with no file foo ends as "unknown command". A "--" option is a command
// unless it names a Qt option, so "--style=fusion" starts the window while "--from" goes to the
// commands.
bool CommandLine::isCommand(int argc, char* argv[])
{
    if (argc < 2)
        return false;
    const QByteArray first(argv[1]);
    if (first == "-h" || first == "--help" || first == "-v" || first == "--version")
        return true;
    if (!first.startsWith('-'))
        return !isFileToOpen(QFile::decodeName(first));
    // Other single-dash options belong to Qt and X, as they always did.
    if (!first.startsWith("--"))
        return false;
    return !isQtOption(first.mid(2).split('=').first());
}

bool CommandLine::isFileCommand(int argc, char* argv[])
{
    if (argc < 2)
        return false;
    const QByteArray first(argv[1]);
    // A narrower test than isCommand: only the exact words of the file commands, help and version
    // count, so any Qt option, recording name or unit command gives false.
    for (const char* command : {"info", "export", "stats", "-h", "--help", "-v", "--version"}) {
        if (first == command)
            return true;
    }
    return false;
}

// Builds a QCoreApplication, so no display is needed, and sets the name and version before it, as
// runApplication does for the window. Standard output is flushed after the command so that a write
// failure held in the buffer is still found. A command that failed keeps its own status; one that
// succeeded but could not write its output ends with FileError and a message.
int CommandLine::run(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kApplicationVersion));
    QCoreApplication app(argc, argv);
    // A command reports its own failures in its own words.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nampora.*.warning=false"));
    Translations::installSystemLanguage();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const int status = CommandLine(arguments).exec();
    errno = 0;
    if (std::fflush(stdout) != 0)
        noteStdoutFailure();
    // A command that failed has said why already.
    if (g_stdoutErrno == 0 || status != Success)
        return status;
    print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, tr("standard output: %1").arg(QString::fromLocal8Bit(std::strerror(g_stdoutErrno)))));
    return FileError;
}

// The handler for the unit commands. While it is null, list, status, output, record and mark are
// reported as unknown commands.
int (CommandLine::*CommandLine::s_unitCommand)(const QString&) = nullptr;

// The arguments start at the command itself: argv[1] is m_arguments[0].
CommandLine::CommandLine(const QStringList& arguments)
    : m_arguments(arguments)
{
}

int CommandLine::exec()
{
    // value(0) gives an empty string when there are no arguments, which then ends below as the
    // unknown command "".
    const QString command = m_arguments.value(0);
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        print(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(kApplicationName), QLatin1String(kApplicationVersion)));
        return Success;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        print(stdout, help());
        return Success;
    }
    // usageOf also serves as the list of known commands: an empty usage means the word is not a
    // command at all.
    const QString usage = usageOf(command);
    if (usage.isEmpty())
        return usageError(tr("unknown command \"%1\"").arg(command), QString());
    // The unit commands go to the handler with their arguments unparsed; parse below knows only
    // the file commands' options.
    if (command == QLatin1String("list") || command == QLatin1String("status") || command == QLatin1String("output")
        || command == QLatin1String("record") || command == QLatin1String("mark"))
        return s_unitCommand ? (this->*s_unitCommand)(command) : usageError(tr("unknown command \"%1\"").arg(command), QString());
    Options options;
    if (!parse(command, &options))
        return UsageError;
    if (command == QLatin1String("info"))
        return info(options);
    if (command == QLatin1String("export"))
        return exportCsv(options);
    // Only stats can reach this point: info and export are handled above, and every other word
    // with a usage text has already returned.
    return stats(options);
}

// The options after the command; false after reporting a usage error.
bool CommandLine::parse(const QString& command, Options* options)
{
    // Options and the recording may come in any order. --from and --to are accepted for export and
    // stats but not for info, and a lone "-" counts as a positional argument.
    const QString usage = usageOf(command);
    const bool spans = command != QLatin1String("info");
    QStringList positional;
    for (int i = 1; i < m_arguments.size(); ++i) {
        QString argument = m_arguments.at(i);
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            positional.append(argument);
            continue;
        }
        // "--from=5" is "--from 5".
        QString value;
        bool hasValue = false;
        // Only long options are split at '=', so "-o=out.csv" stays one word and is reported as an
        // unknown option.
        const int equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
            hasValue = true;
        }
        const bool takesValue = (spans && (argument == QLatin1String("--from") || argument == QLatin1String("--to")))
                                || (command == QLatin1String("export")
                                    && (argument == QLatin1String("-o") || argument == QLatin1String("--output")))
                                || (command == QLatin1String("stats")
                                    && (argument == QLatin1String("--check") || argument == QLatin1String("--junit")));
        // Flags take no value; all other known options take exactly one, either after '=' or as
        // the next argument.
        const bool isFlag = (command == QLatin1String("stats") && argument == QLatin1String("--json"))
                            || (command == QLatin1String("export") && argument == QLatin1String("--markers"));
        if (!takesValue && !isFlag) {
            usageError(tr("unknown option \"%1\"").arg(argument), usage);
            return false;
        }
        if (isFlag) {
            if (hasValue) {
                usageError(tr("%1 takes no value").arg(argument), usage);
                return false;
            }
            (argument == QLatin1String("--markers") ? options->markers : options->json) = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= m_arguments.size()) {
                usageError(tr("%1 needs a value").arg(argument), usage);
                return false;
            }
            // The next argument is taken as the value even when it starts with '-', so "--from -5"
            // means minus five seconds.
            value = m_arguments.at(++i);
        }
        if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
            // "-" asks for standard output, which the rest of the code marks with an empty output
            // path.
            options->output = value == QLatin1String("-") ? QString() : value;
            continue;
        }
        if (argument == QLatin1String("--check")) {
            Check check;
            QString problem;
            if (!Check::parse(value, &check, &problem)) {
                usageError(problem, usage);
                return false;
            }
            options->checks << check;
            continue;
        }
        if (argument == QLatin1String("--junit")) {
            options->junit = value;
            continue;
        }
        // A value starting with '@' names a marker. It can be turned into a time only once the
        // recording's markers are loaded, which resolveMarkers does later.
        if (value.startsWith(QLatin1Char('@'))) {
            (argument == QLatin1String("--from") ? options->fromMarker : options->toMarker) = value;
            continue;
        }
        double seconds = 0;
        // A later --from or --to replaces an earlier one, as do the other options that take a
        // value, except --check, which adds another check each time.
        if (!parseSeconds(value, &seconds)) {
            usageError(tr("%1 needs a number of seconds, not \"%2\"").arg(argument, value), usage);
            return false;
        }
        (argument == QLatin1String("--from") ? options->from : options->to) = seconds;
    }
    // Exactly one recording is needed; a second positional argument is named in the error.
    if (positional.isEmpty()) {
        usageError(tr("no recording given"), usage);
        return false;
    }
    if (positional.size() > 1) {
        usageError(tr("one recording only, not \"%1\"").arg(positional.at(1)), usage);
        return false;
    }
    if (!options->junit.isEmpty() && options->checks.isEmpty()) {
        usageError(tr("--junit needs at least one --check"), usage);
        return false;
    }
    // Compares only the times given as numbers here; times taken from markers are compared again
    // after resolveMarkers.
    if (options->from > options->to) {
        usageError(tr("--from is after --to"), usage);
        return false;
    }
    options->recording = positional.first();
    return true;
}

// The whole records of the file and the times of the first and the last.
CommandLine::Extent CommandLine::extentOf(const RecordReader& reader)
{
    // With no whole records, first and last keep their initial values and are not read from the
    // file.
    Extent extent;
    extent.records = reader.recordCount();
    extent.tornBytes = reader.tornBytes();
    if (extent.records > 0) {
        extent.first = reader.timeAt(0);
        extent.last = reader.timeAt(extent.records - 1);
    }
    return extent;
}

// What every command says of a damaged file it can still read.
void CommandLine::warnAbout(const QString& path, const Extent& extent)
{
    // Only writes warnings; the command's exit status is not affected.
    const auto warn = [&path](const QString& text) {
        print(stderr, QStringLiteral("%1: %2: %3\n").arg(kProgram, path, tr("warning: %1").arg(text)));
    };
    // The byte count is capped at INT_MAX because the plural form takes an int.
    if (extent.tornBytes > 0)
        warn(tr("the file ends in a torn record; its last %n byte(s) are left out", nullptr, int(std::min<qint64>(extent.tornBytes, INT_MAX))));
    // The warning about unusable times comes before the one about times running backwards, so a
    // file gets at most one of the two.
    if (extent.records > 0 && (!usableTime(extent.first) || !usableTime(extent.last)))
        warn(tr("the times of its first or last record are not usable"));
    else if (extent.records > 0 && extent.last < extent.first)
        warn(tr("its times run backwards: the last record is earlier than the first"));
}

bool CommandLine::Extent::timesUsable() const
{
    // False for an empty recording, for times outside the usable range and for times that run
    // backwards.
    return records > 0 && usableTime(first) && usableTime(last) && last >= first;
}

// A span that holds no time of the recording is a mistake, not an empty answer.
int CommandLine::checkSpan(const Options& options, const Extent& extent)
{
    // When the times cannot be trusted no span is refused, and the command goes on to read what it
    // can.
    if (!extent.timesUsable())
        return Success;
    // Both ends are included. For a recording from 10 s to 70 s, "--from 70" overlaps and is
    // accepted, while "--from 80" is refused.
    if (options.from <= extent.last && options.to >= extent.first)
        return Success;
    const auto end = [](double seconds, const QString& open) {
        return std::isfinite(seconds) ? QStringLiteral("%1 s").arg(seconds, 0, 'g', 12) : open;
    };
    const QString span = QStringLiteral("%1 – %2").arg(end(options.from, tr("start")), end(options.to, tr("end")));
    return fileError(options.recording, tr("the span %1 lies outside the recording, which runs from %2 s to %3 s")
                                            .arg(span, QString::number(extent.first, 'g', 12),
                                                 QString::number(extent.last, 'g', 12)));
}

int CommandLine::resolveMarkers(Options* options)
{
    // The markers file is read only when a marker is named, so a broken markers file harms no run
    // that does not use it.
    if (options->fromMarker.isEmpty() && options->toMarker.isEmpty())
        return Success;
    MarkerList markers;
    QString error;
    if (!markers.load(options->recording, &error))
        return fileError(MarkerList::companionPath(options->recording), error);
    // Each reference is paired with a pointer to the time it sets, so one loop fills both
    // options->from and options->to.
    for (auto [reference, time] : {std::pair{options->fromMarker, &options->from}, std::pair{options->toMarker, &options->to}}) {
        if (reference.isEmpty())
            continue;
        const int index = markers.find(reference);
        if (index < 0)
            return fileError(options->recording, markers.isEmpty() ? tr("it has no markers, so no %1").arg(reference)
                                                                   : tr("it has no marker %1").arg(reference));
        *time = markers.at(index).time;
    }
    // Checked again because markers may come in either order, for example "--from @end --to
    // @start".
    if (options->from > options->to)
        return usageError(tr("--from is after --to"), usageOf(m_arguments.value(0)));
    return Success;
}

int CommandLine::info(const Options& options)
{
    RecordReader reader;
    if (!reader.open(options.recording))
        return fileError(options.recording, reader.errorString());
    const SwapFileHeader& header = reader.header();
    const qint64 records = reader.recordCount();
    double last = 0;
    qint64 usable = 0;
    // Gives the last usable time and how many records have a usable time; the rest of this
    // function builds on those two values.
    reader.lastUsable(&last, &usable);
    // With no usable record the first time is 0, and the duration below then reports it as
    // unknown.
    const double first = usable > 0 ? reader.timeAt(reader.search(0)) : 0.0;
    warnAbout(options.recording, extentOf(reader));
    // The header keeps the sampling period in its own units; the rate printed below is its
    // reciprocal.
    const double period = double(header.period) / Units::kPeriodUnitsPerSecond;

    QString model;
    // Any device kind other than these two is shown under the generic name.
    switch (header.deviceKind) {
    case SwapFileHeader::kPower500: model = QStringLiteral("Kelvane Power 500"); break;
    case SwapFileHeader::kPower600: model = QStringLiteral("Kelvane Power 600"); break;
    default: model = tr("data logger"); break;
    }
    QString duration;
    // An empty recording lasts 0 s. Otherwise, with first at 0 and last at 3723.5, the duration
    // reads "3723.5 s (1:02:03.5)".
    if (records == 0)
        duration = QStringLiteral("0 s");
    else if (usable > 0 && std::isfinite(first))
        duration = QStringLiteral("%1 s (%2)").arg(last - first, 0, 'g', 12).arg(clockText(last - first));
    else
        duration = tr("unknown: no record has a usable time");

    QString text;
    text += tr("File: %1\n").arg(options.recording);
    text += tr("Model: %1\n").arg(model);
    text += tr("Start: %1\n").arg(reader.startTime() > 0 ? localIsoTime(reader.startTime()) : tr("unknown"));
    text += tr("Rate: %1 Hz\n").arg(1 / period, 0, 'g', 10);
    text += tr("Records: %1\n").arg(records);
    // A crash may leave records without a usable time at the end.
    if (usable > 0 && usable < records)
        text += tr("Usable: %1 records; the %2 after them have no usable time\n").arg(usable).arg(records - usable);
    text += tr("Duration: %1\n").arg(duration);
    text += tr("Channels: %1\n").arg(header.channelCount);
    for (const CsvWriter::Column& column : CsvWriter::columns(reader)) {
        // A column with no channel number is listed with "?" in its place.
        const QString number = column.channel >= 0 ? QString::number(column.channel) : QStringLiteral("?");
        text += column.unit.isEmpty() ? tr("  %1: %2\n").arg(number, column.name)
                                      : tr("  %1: %2 [%3]\n").arg(number, column.name, column.unit);
    }
    text += tr("Size: %1 bytes\n").arg(QFileInfo(options.recording).size());
    MarkerList markers;
    QString markerError;
    // For info a broken markers file is only a warning, and the count then shows the markers that
    // were loaded, which may be none.
    if (!markers.load(options.recording, &markerError))
        print(stderr, QStringLiteral("%1: %2: %3\n").arg(kProgram, options.recording, tr("warning: %1").arg(markerError)));
    text += tr("Markers: %1\n").arg(markers.count());
    for (int i = 0; i < markers.count(); ++i)
        text += tr("  %1: %2 s %3\n").arg(i + 1).arg(markers.at(i).time, 0, 'f', 6).arg(markers.at(i).text);
    print(stdout, text);
    return Success;
}

int CommandLine::exportCsv(Options options)
{
    // Options is taken by value because resolveMarkers writes the marker times into it. The order
    // matters: the file is opened first, then marker references are resolved, then the markers are
    // loaded for the column, and the span is checked last, against the resolved times.
    RecordReader reader;
    if (!reader.open(options.recording))
        return fileError(options.recording, reader.errorString());
    if (const int status = resolveMarkers(&options))
        return status;
    MarkerList markers;
    QString markerError;
    // Unlike info, an export asked to carry markers fails when they cannot be loaded, rather than
    // writing a CSV without them.
    if (options.markers && !markers.load(options.recording, &markerError))
        return fileError(MarkerList::companionPath(options.recording), markerError);
    const MarkerList* markerColumn = options.markers ? &markers : nullptr;
    QString error;
    const Extent extent = extentOf(reader);
    warnAbout(options.recording, extent);
    if (const int status = checkSpan(options, extent))
        return status;
    if (options.output.isEmpty()) {
        // Streamed: what was written before a failure has already gone.
        QFile out;
        // Wraps the process's stdout in a QFile, so CsvWriter can write to it as it would to a
        // file.
        if (!out.open(stdout, QIODevice::WriteOnly)) {
            print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, out.errorString()));
            return FileError;
        }
        if (!CsvWriter::write(reader, options.from, options.to, &out, {}, &error, markerColumn)) {
            out.close();
            print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, error));
            return FileError;
        }
        // Cleared so that OutputFile::reason can report the errno set by this flush rather than an
        // older one.
        errno = 0;
        if (!out.flush()) {
            print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, tr("standard output: %1").arg(OutputFile::reason(out, errno))));
            return FileError;
        }
        out.close();
        return Success;
    }
    // Replacing the recording with its own export would lose it.
    if (QFileInfo(options.output).canonicalFilePath() == QFileInfo(options.recording).canonicalFilePath())
        return usageError(tr("the CSV would replace the recording"), usageOf(QStringLiteral("export")));
    // A failed export leaves no half file behind, nor harms one already there.
    OutputFile out(options.output);
    // An open that fails is reported with the create-failure text and OutputFile's own reason.
    if (!out.open(&error))
        return fileError(options.output, SwapFile::errorText(SwapFile::CreateFailed) + QStringLiteral(": ") + error);
    // The export goes to the OutputFile's device, and only commit makes it the file at the output
    // path; a failure cancels instead.
    if (!CsvWriter::write(reader, options.from, options.to, out.device(), {}, &error, markerColumn)) {
        out.cancel();
        print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, error));
        return FileError;
    }
    if (!out.commit(&error))
        return fileError(options.output, SwapFile::errorText(SwapFile::WriteFailed) + QStringLiteral(": ") + error);
    return Success;
}

int CommandLine::stats(Options options)
{
    // Options is taken by value because resolveMarkers writes the marker times into it.
    RecordReader reader;
    if (!reader.open(options.recording))
        return fileError(options.recording, reader.errorString());
    if (const int status = resolveMarkers(&options))
        return status;
    // The kept summary's coarser levels are all statistics need: a week's
    // are read at once; the span's edges come from the file.
    SummaryStore store;
    const QList<Summary::Pair> pairs = energyPairs(reader);
    QString error;
    const Extent extent = extentOf(reader);
    warnAbout(options.recording, extent);
    if (const int status = checkSpan(options, extent))
        return status;
    Summary summary;
    // The kept summary is read without its finest level. If it is not taken, a full summary is
    // built from the file and saved, and whether the save worked is not checked.
    if (store.load(reader, options.recording, pairs, &summary, SummaryStore::Part::WithoutFinestLevel)
        != SummaryStore::Verdict::Taken) {
        if (!Summary::build(reader, pairs, &summary, &error))
            return fileError(options.recording, error);
        // Kept for the next time; a cache that cannot be written costs only time.
        store.save(reader, options.recording, summary);
    }
    // The statistics cover only the records from --from to --to, both ends included.
    SpanStatistics statistics;
    if (!spanStatistics(reader, summary, options.from, options.to, &statistics, &error))
        return fileError(options.recording, error);
    const QList<CheckResult> results = evaluateChecks(options.checks, statistics);
    if (options.json) {
        // The statistics' JSON text is parsed back into an object so that the check results can be
        // added under "checks", and only when there are checks.
        QJsonObject object = QJsonDocument::fromJson(statistics.toJson().toUtf8()).object();
        if (!options.checks.isEmpty())
            object.insert(QStringLiteral("checks"), checksToJson(results));
        print(stdout, QString::fromUtf8(compactJson(object)) + QLatin1Char('\n'));
    } else {
        QString text = statistics.toText() + QLatin1Char('\n');
        for (const CheckResult& result : results)
            text += result.toText() + QLatin1Char('\n');
        print(stdout, text);
    }
    // The JUnit file is written after the statistics are printed, so a failure here still leaves
    // that output, and returns FileError in place of CheckFailed.
    if (!options.junit.isEmpty()) {
        OutputFile junit(options.junit);
        const QByteArray xml = checksToJunit(results, QStringLiteral("ampora stats %1").arg(QFileInfo(options.recording).fileName()));
        if (!junit.open(&error))
            return fileError(options.junit, SwapFile::errorText(SwapFile::CreateFailed) + QStringLiteral(": ") + error);
        errno = 0;
        // A short write is a failure; its reason is read from errno before cancel can change it.
        if (junit.device()->write(xml) != xml.size()) {
            error = OutputFile::reason(*junit.device(), errno);
            junit.cancel();
            return fileError(options.junit, SwapFile::errorText(SwapFile::WriteFailed) + QStringLiteral(": ") + error);
        }
        if (!junit.commit(&error))
            return fileError(options.junit, SwapFile::errorText(SwapFile::WriteFailed) + QStringLiteral(": ") + error);
    }
    // all_of is true for an empty list, so stats with no checks ends with Success.
    const bool allPassed = std::all_of(results.begin(), results.end(), [](const CheckResult& r) { return r.passed; });
    return allPassed ? Success : CheckFailed;
}

int CommandLine::usageError(const QString& problem, const QString& usage)
{
    QString text = QStringLiteral("%1: %2\n").arg(kProgram, problem);
    // With no usage line to show, the user is pointed to --help instead.
    text += usage.isEmpty() ? tr("Try \"%1 --help\".\n").arg(kProgram) : tr("Usage: %1\n").arg(usage);
    print(stderr, text);
    return UsageError;
}

int CommandLine::fileError(const QString& path, const QString& reason)
{
    print(stderr, QStringLiteral("%1: %2: %3\n").arg(kProgram, path, reason));
    return FileError;
}

QString CommandLine::usageOf(const QString& command)
{
    // The usage texts are translated, so callers test only whether the result is empty, never what
    // it says.
    if (command == QLatin1String("list"))
        return tr("ampora list");
    if (command == QLatin1String("status"))
        return tr("ampora status [--follow] [--interval SECONDS] [--json]");
    if (command == QLatin1String("output"))
        return tr("ampora output on|off");
    if (command == QLatin1String("record"))
        return tr("ampora record [-o FILE.ampora] [--rate HZ] [--channels LIST] [--duration SECONDS|H:MM:SS] "
                  "[--fahrenheit] [--unit SERIAL] [--until|--off-if|--mark-if|--notify-if CONDITION]...");
    if (command == QLatin1String("info"))
        return tr("ampora info RECORDING");
    if (command == QLatin1String("mark"))
        return tr("ampora mark TEXT");
    if (command == QLatin1String("export"))
        return tr("ampora export RECORDING [-o OUT.csv] [--from SECONDS|@MARKER] [--to SECONDS|@MARKER] [--markers]");
    if (command == QLatin1String("stats"))
        return tr("ampora stats RECORDING [--from SECONDS|@MARKER] [--to SECONDS|@MARKER] [--json] [--check CHECK]... "
                  "[--junit FILE]");
    return QString();
}

QString CommandLine::help()
{
    // The help is built from three separately translated parts joined together.
    return tr("Usage: ampora [FILE.ampora...]\n"
              "       ampora COMMAND RECORDING [OPTIONS]\n"
              "With no command the window starts and opens the recordings named; when a window already runs,\n"
              "it is handed them. Qt options such as -platform are taken by the window.\n"
              "\n"
              "Commands:\n"
              "  info RECORDING     describe a recording: model, start, rate, records, duration, channels, size\n"
              "  export RECORDING   write its records as CSV, to standard output or to -o OUT.csv\n"
              "  stats RECORDING    print statistics of its records, as text or as JSON, and check them\n"
              "  list               list the attached units: serial number, model, whether this user may open them\n"
              "  status             print the unit's live status; --follow repeats it every --interval SECONDS\n"
              "                     (default 1), --json prints one JSON object a line\n"
              "  output on|off      switch the unit's output\n"
              "                     (status and output ask the window when it runs and holds the unit)\n"
              "  -v, --version      print the name and version\n"
              "  -h, --help         print this help\n"
              "\n"
              "Options:\n"
              "  --from SECONDS     only records from this time on, itself included (export, stats)\n"
              "  --to SECONDS       only records up to this time, itself included (export, stats)\n"
              "  -o, --output FILE  write the CSV to FILE instead of standard output (export)\n"
              "  --json             print the statistics as JSON (stats)\n"
              "  --check CHECK      a condition CHANNEL:STATISTIC<=VALUE, e.g. 1:max<=5 or \"13.8V Current:charge<2\";\n"
              "                     statistics min, max, mean, sd, charge, count; comparisons <, <=, >, >=, ==, !=;\n"
              "                     the value in the channel's unit; repeatable (stats)\n"
              "  --junit FILE       write the checks as a JUnit XML test suite (stats)\n"
              "\n"
              "Exit status: 0 done, 1 a file cannot be read or written or the unit cannot be reached,\n"
              "2 a usage error, 3 a check failed.\n"
              "A damaged recording that can still be read is read, with a warning on standard error.\n")
           + tr("\n"
                "Recording without a window:\n"
                "  ampora record [-o FILE.ampora] [--rate HZ] [--channels LIST] [--duration SECONDS|H:MM:SS]\n"
                "                [--fahrenheit] [--unit SERIAL]\n"
                "records the unit's channels until SIGINT (Ctrl+C), SIGTERM or SIGHUP or the end of --duration, and\n"
                "prints a status line a second on standard error when it is a terminal. The run records into the\n"
                "unsaved recordings, where the window offers it after a crash or a kill, and then moves to its file.\n"
                "  -o, --output FILE  the recording to make; it must not exist yet (default: a new\n"
                "                     recording-DATE-TIME.ampora in the data folder)\n"
                "  --rate HZ          samples per second, 1 to 10000, one that divides 10000 (default 100)\n"
                "  --channels LIST    up to five channels, numbers or names as info prints them, separated by\n"
                "                     commas, e.g. 0,1,6 or \"13.8V Voltage,13.8V Current\" (default 0,1)\n"
                "  --duration TIME    stop after SECONDS or H:MM:SS\n"
                "  --fahrenheit       record temperatures in Fahrenheit\n"
                "  --unit SERIAL      the unit to record where several are attached\n"
                "record exits 0 when a signal or --duration ended the run; 1 when the window holds the unit, the\n"
                "unit cannot be opened, refuses the run, sends nothing, goes away or ends it by itself (what it sent\n"
                "is kept), or the file cannot be made or written; 2 for a usage error.\n")
           + tr("\n"
                "Markers and conditions:\n"
                "  mark TEXT          mark the window's running recording at its newest sample, or the one it shows\n"
                "  --from @MARKER, --to @MARKER\n"
                "                     the time of a marker: its text, the start of its text, or its number\n"
                "                     (export, stats); info lists the markers\n"
                "  --markers          add a column with the texts of the markers on each record (export)\n"
                "  --until, --off-if, --mark-if, --notify-if CONDITION\n"
                "                     (record) a condition checked on every sample: a channel, < or >, a value and,\n"
                "                     to hold, \"for\" and seconds, e.g. --until '1<0.1 for 60' stops the run,\n"
                "                     --off-if '1>8 for 0.02' switches the output off; each met condition marks\n"
                "                     the recording; a stop exits 0 and says which on standard output\n");
}
