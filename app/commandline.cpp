// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include "app/application.h"
#include "base/translations.h"
#include "base/units.h"
#include "recording/csvwriter.h"
#include "recording/statistics.h"
#include "recording/summary.h"
#include "recording/swapfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

namespace {

const QLatin1String kProgram("ampora");

// Qt's own options (a leading "--" works for them as "-" does); with only
// these the window starts as it always did.
const char* const kQtOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "reverse", "session", "style", "stylesheet", "widgetcount", "display", "geometry",
    "name", "title", "visual", "ncols", "cmap", "nograb", "dograb", "sync", "qmljsdebugger", "testability",
};

bool isQtOption(const QByteArray& name)
{
    for (const char* option : kQtOptions) {
        if (name == option)
            return true;
    }
    return false;
}

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// An ISO 8601 local time with its offset written out, "+00:00" included,
// which Qt would shorten to "Z".
QString localIsoTime(qint64 msecsSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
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

bool parseSeconds(const QString& text, double* seconds)
{
    bool ok = false;
    *seconds = text.toDouble(&ok);
    return ok && std::isfinite(*seconds);
}

} // namespace

bool CommandLine::isCommand(int argc, char* argv[])
{
    if (argc < 2)
        return false;
    const QByteArray first(argv[1]);
    if (first == "-h" || first == "--help" || first == "--version" || !first.startsWith('-'))
        return true;
    // Other single-dash options belong to Qt and X, as they always did.
    if (!first.startsWith("--"))
        return false;
    return !isQtOption(first.mid(2).split('=').first());
}

int CommandLine::run(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kApplicationVersion));
    QCoreApplication app(argc, argv);
    Translations::installSystemLanguage();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    return CommandLine(arguments).exec();
}

CommandLine::CommandLine(const QStringList& arguments)
    : m_arguments(arguments)
{
}

int CommandLine::exec()
{
    const QString command = m_arguments.value(0);
    if (command == QLatin1String("--version")) {
        print(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(kApplicationName), QLatin1String(kApplicationVersion)));
        return Success;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        print(stdout, help());
        return Success;
    }
    const QString usage = usageOf(command);
    if (usage.isEmpty())
        return usageError(tr("unknown command \"%1\"").arg(command), QString());
    Options options;
    if (!parse(command, &options))
        return UsageError;
    if (command == QLatin1String("info"))
        return info(options);
    if (command == QLatin1String("export"))
        return exportCsv(options);
    return stats(options);
}

// The options after the command; false after reporting a usage error.
bool CommandLine::parse(const QString& command, Options* options)
{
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
        const int equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
            hasValue = true;
        }
        const bool takesValue = (spans && (argument == QLatin1String("--from") || argument == QLatin1String("--to")))
                                || (command == QLatin1String("export")
                                    && (argument == QLatin1String("-o") || argument == QLatin1String("--output")));
        const bool isFlag = command == QLatin1String("stats") && argument == QLatin1String("--json");
        if (!takesValue && !isFlag) {
            usageError(tr("unknown option \"%1\"").arg(argument), usage);
            return false;
        }
        if (isFlag) {
            if (hasValue) {
                usageError(tr("%1 takes no value").arg(argument), usage);
                return false;
            }
            options->json = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= m_arguments.size()) {
                usageError(tr("%1 needs a value").arg(argument), usage);
                return false;
            }
            value = m_arguments.at(++i);
        }
        if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
            options->output = value == QLatin1String("-") ? QString() : value;
            continue;
        }
        double seconds = 0;
        if (!parseSeconds(value, &seconds)) {
            usageError(tr("%1 needs a number of seconds, not \"%2\"").arg(argument, value), usage);
            return false;
        }
        (argument == QLatin1String("--from") ? options->from : options->to) = seconds;
    }
    if (positional.isEmpty()) {
        usageError(tr("no recording given"), usage);
        return false;
    }
    if (positional.size() > 1) {
        usageError(tr("one recording only, not \"%1\"").arg(positional.at(1)), usage);
        return false;
    }
    if (options->from > options->to) {
        usageError(tr("--from is after --to"), usage);
        return false;
    }
    options->recording = positional.first();
    return true;
}

int CommandLine::info(const Options& options)
{
    SwapFile file;
    QString error;
    if (!CsvWriter::inspect(options.recording, &file, &error))
        return fileError(options.recording, error);
    const SwapFileHeader& header = file.header();
    QFile data(options.recording);
    if (!data.open(QIODevice::ReadOnly))
        return fileError(options.recording, SwapFile::errorText(SwapFile::ReadFailed) + QStringLiteral(": ")
                                                + data.errorString());
    const qint64 recordSize = qint64(sizeof(double)) * (header.channelCount + 1);
    const qint64 records = std::max<qint64>(0, (data.size() - SwapFile::kBlockSize) / recordSize);
    double first = std::nan("");
    double last = std::nan("");
    if (records > 0) {
        data.seek(SwapFile::kBlockSize);
        data.read(reinterpret_cast<char*>(&first), sizeof first);
        data.seek(SwapFile::kBlockSize + (records - 1) * recordSize);
        data.read(reinterpret_cast<char*>(&last), sizeof last);
    }
    const double period = double(header.period) / Units::kPeriodUnitsPerSecond;

    QString model;
    switch (header.deviceKind) {
    case SwapFileHeader::kPower500: model = QStringLiteral("Kelvane Power 500"); break;
    case SwapFileHeader::kPower600: model = QStringLiteral("Kelvane Power 600"); break;
    default: model = tr("data logger"); break;
    }
    QString duration;
    if (records == 0)
        duration = QStringLiteral("0 s");
    else if (std::isfinite(first) && std::isfinite(last) && last >= first)
        duration = QStringLiteral("%1 s (%2)").arg(last - first + period, 0, 'g', 12).arg(clockText(last - first + period));
    else
        duration = tr("unknown: the times of its first and last records are not usable");

    QString text;
    text += tr("File: %1\n").arg(options.recording);
    text += tr("Model: %1\n").arg(model);
    text += tr("Start: %1\n").arg(file.startTime() > 0 ? localIsoTime(file.startTime()) : tr("unknown"));
    text += tr("Rate: %1 Hz\n").arg(1 / period, 0, 'g', 10);
    text += tr("Records: %1\n").arg(records);
    text += tr("Duration: %1\n").arg(duration);
    text += tr("Channels: %1\n").arg(header.channelCount);
    for (const CsvWriter::Column& column : CsvWriter::columns(file)) {
        const QString number = column.channel >= 0 ? QString::number(column.channel) : QStringLiteral("?");
        text += column.unit.isEmpty() ? tr("  %1: %2\n").arg(number, column.name)
                                      : tr("  %1: %2 [%3]\n").arg(number, column.name, column.unit);
    }
    text += tr("Size: %1 bytes\n").arg(data.size());
    print(stdout, text);
    return Success;
}

int CommandLine::exportCsv(const Options& options)
{
    SwapFile file;
    QString error;
    if (!CsvWriter::inspect(options.recording, &file, &error))
        return fileError(options.recording, error);
    if (options.output.isEmpty()) {
        // Streamed: what was written before a failure has already gone.
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly)) {
            print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, out.errorString()));
            return FileError;
        }
        if (!CsvWriter::write(file, options.from, options.to, &out, {}, &error)) {
            out.close();
            print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, error));
            return FileError;
        }
        out.close();
        return Success;
    }
    // Replacing the recording with its own export would lose it.
    if (QFileInfo(options.output).canonicalFilePath() == QFileInfo(options.recording).canonicalFilePath())
        return usageError(tr("the CSV would replace the recording"), usageOf(QStringLiteral("export")));
    // A failed export leaves no half file behind, nor harms one already there.
    QSaveFile out(options.output);
    if (!out.open(QIODevice::WriteOnly))
        return fileError(options.output, SwapFile::errorText(SwapFile::CreateFailed) + QStringLiteral(": ")
                                             + out.errorString());
    if (!CsvWriter::write(file, options.from, options.to, &out, {}, &error)) {
        out.cancelWriting();
        print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, error));
        return FileError;
    }
    if (!out.commit())
        return fileError(options.output, SwapFile::errorText(SwapFile::WriteFailed) + QStringLiteral(": ")
                                             + out.errorString());
    return Success;
}

int CommandLine::stats(const Options& options)
{
    SwapFile file;
    QString error;
    if (!CsvWriter::inspect(options.recording, &file, &error))
        return fileError(options.recording, error);
    Summary summary;
    if (!Summary::build(options.recording, energyPairs(file), &summary, &error))
        return fileError(options.recording, error);
    SpanStatistics statistics;
    if (!spanStatistics(file, summary, options.from, options.to, &statistics, &error))
        return fileError(options.recording, error);
    print(stdout, (options.json ? statistics.toJson() : statistics.toText()) + QLatin1Char('\n'));
    return Success;
}

int CommandLine::usageError(const QString& problem, const QString& usage)
{
    QString text = QStringLiteral("%1: %2\n").arg(kProgram, problem);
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
    if (command == QLatin1String("info"))
        return tr("ampora info RECORDING");
    if (command == QLatin1String("export"))
        return tr("ampora export RECORDING [-o OUT.csv] [--from SECONDS] [--to SECONDS]");
    if (command == QLatin1String("stats"))
        return tr("ampora stats RECORDING [--from SECONDS] [--to SECONDS] [--json]");
    return QString();
}

QString CommandLine::help()
{
    return tr("Usage: ampora [COMMAND RECORDING [OPTIONS]]\n"
              "With no command, or only Qt options such as -platform, the window starts.\n"
              "\n"
              "Commands:\n"
              "  info RECORDING     describe a recording: model, start, rate, records, duration, channels, size\n"
              "  export RECORDING   write its records as CSV, to standard output or to -o OUT.csv\n"
              "  stats RECORDING    print statistics of its records, as text or as JSON\n"
              "  --version          print the name and version\n"
              "  --help             print this help\n"
              "\n"
              "Options:\n"
              "  --from SECONDS     only records from this time on, itself included (export, stats)\n"
              "  --to SECONDS       only records up to this time, itself included (export, stats)\n"
              "  -o, --output FILE  write the CSV to FILE instead of standard output (export)\n"
              "  --json             print the statistics as JSON (stats)\n"
              "\n"
              "Exit status: 0 done, 1 a file cannot be read or written, 2 a usage error.\n");
}
