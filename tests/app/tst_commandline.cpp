// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/markers.h"
#include "recording/recordreader.h"
#include "recording/statistics.h"
#include "recording/summarystore.h"
#include "support/recordingbytes.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <csignal>
#include <sys/stat.h>

// Runs the real program as a user would, with no display of any kind: a
// command that reached for the window would fail to start here.
namespace {

struct Run
{
    // Remains -1 when the run timed out or did not end with a normal exit, so a crash or a hang
    // never compares equal to any expected exit code.
    int status = -1;
    // Empty when standard output was sent to a file through ampora's stdoutPath.
    QByteArray out;
    QByteArray err;
};

// language: the one the environment asks for; English unless given.
QProcessEnvironment headless(const QString& language = QStringLiteral("en"))
{
    // Starts from the test's own environment so PATH, HOME and any sanitizer settings carry over,
    // then removes each variable that would let Qt find a display or choose a platform plugin.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    // The tests rely on LANGUAGE alone to choose the program's language: en for the English
    // strings compared almost everywhere, uk in speaksTheUsersLanguage.
    environment.insert(QStringLiteral("LANGUAGE"), language);
    return environment;
}

// The environment of a run against the simulated unit, with its settings.
QProcessEnvironment withUnit(const QStringList& settings)
{
    QProcessEnvironment environment = headless();
    // The preload makes the program talk to the simulated unit instead of real hardware;
    // AMPORA_SIM_LIB and AMPORA_BINARY are paths fixed when the test is built.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(AMPORA_SIM_LIB));
    // A sanitized build: the preloaded unit comes before the sanitizer's runtime.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Keeps any ASAN_OPTIONS already set and appends after a colon, the separator of that list;
    // with none set, the value is just verify_asan_link_order=0.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    // A window of the user's own would answer for the unit instead.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Each setting is NAME=value: section 0 is the text before the first '=', and section 1 with
    // no end field runs to the end of the string, so a value may itself hold '='. Settings are
    // applied after everything above, so one can replace HOME or any other variable.
    for (const QString& setting : settings)
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    return environment;
}

// stdoutPath: a file standard output goes to instead of the test.
Run ampora(const QStringList& arguments, const QString& stdoutPath = QString(),
           const QProcessEnvironment& base = headless())
{
    QProcess process;
    if (!stdoutPath.isEmpty())
        process.setStandardOutputFile(stdoutPath);
    // A copy, so adding TZ leaves the caller's environment as it was.
    QProcessEnvironment environment = base;
    // A fixed zone, written as a rule, so no zone database is needed.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("CET-1"));
    // CET-1 is a POSIX rule meaning one hour east of UTC with no summer time, which is why info's
    // start time ends in +01:00 on any machine.
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(AMPORA_BINARY), arguments);
    Run run;
    // Waits up to 60 s; a hung run is killed and returned with status -1 and empty streams,
    // failing the slot instead of stalling the whole suite.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash is never an exit status.
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    // Both streams are read only after exit; QProcess has buffered them meanwhile, so a long
    // export on standard output still arrives whole.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An empty result when the file can't be opened, so a missing output compares unequal to any
    // expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Header for the fixture's channels 0, 1 and 13, in that order; record i gives the values i, i +
// 0.1 and i + 0.2 in the following lines.
const QByteArray kCsvHeader("time_s,13.8V Voltage [V],13.8V Current [A],USB4 Current [A]\n");

} // namespace

// Each slot runs the built program as a separate process and judges it only by exit status, the
// two streams and the files left behind. The shared recording at m_path is read by many slots and
// must stay unchanged, which usageErrors and recordAgainstTheUnit verify by its size.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void versionAndHelp();
    void info();
    void exportToStandardOutput();
    void exportToFile();
    void failedExportKeepsTheOldFile();
    void stats();
    void statsTakesTheKeptSummary();
    void speaksTheUsersLanguage();
    void usageErrors_data();
    void usageErrors();
    void unreadableFiles_data();
    void unreadableFiles();
    void brokenTimesAreNoError();
    void damageIsReportedAlike_data();
    void damageIsReportedAlike();
    void spanOutsideTheRecording_data();
    void spanOutsideTheRecording();
    void failedOutput_data();
    void failedOutput();
    void specialFilesAreWrittenInPlace();
    void fullDisk();
    void checks_data();
    void checks();
    void checksAsJunit();
    void unitCommands_data();
    void unitCommands();
    void statusFollows();
    void outputReachesTheUnit();
    void markers();
    void recordUntilACondition();
    void recordAgainstTheUnit_data();
    void recordAgainstTheUnit();
    void recordEndsCleanlyOnSignals_data();
    void recordEndsCleanlyOnSignals();

private:
    // Holds every file the slots write; it is removed together with the test object.
    QTemporaryDir m_dir;
    QString m_path;
};

// Writes the shared recording once, before any slot runs. Record times sit 32 bytes apart from
// offset 512 on, as the offsets below show, so ten records make 512 + 10 × 32 = 832 bytes, the
// size later slots check.
void TestCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("run.ampora"));
    RecordingFixture fixture;
    fixture.startTime = 1797080587000; // 2026-12-12 13:03:07 UTC
    QVERIFY(writeBytes(m_path, fixture.bytes(10)));
}

void TestCommandLine::versionAndHelp()
{
    // Both spellings must print exactly the same single line, with nothing on standard error.
    for (const char* option : {"--version", "-v"}) {
        const Run version = ampora({QLatin1String(option)});
        QCOMPARE(version.status, 0);
        QCOMPARE(version.out, "Quenlor Ampora 1.0.6\n");
        QVERIFY(version.err.isEmpty());
    }

    const Run help = ampora({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    // Each fragment must appear in the help text; the leading newline and two spaces on the
    // command names require them to begin a line of the command list rather than appear inside a
    // sentence.
    for (const char* command : {"\n  info RECORDING ", "\n  export RECORDING ", "\n  stats RECORDING ", "\n  -v, --version ",
                                "\n  -h, --help ", "--from SECONDS", "--to SECONDS", "-o", "--json", "--check CHECK",
                                "--junit FILE", "3 a check failed", "ampora [FILE.ampora...]", "\n  ampora record [-o FILE.ampora] ",
                                "--duration TIME", "--unit SERIAL", "record exits 0 when a signal"})
        QVERIFY2(help.out.contains(command), command);
}

void TestCommandLine::info()
{
    const Run run = ampora({QStringLiteral("info"), m_path});
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.isEmpty());
    // Split into lines so that each expected entry must be a whole line. The duration 0.09 s is
    // record 9's time minus record 0's at 100 Hz.
    const QList<QByteArray> lines = run.out.split('\n');
    for (const char* line : {"Model: Kelvane Power 600", "Start: 2026-12-12T14:03:07+01:00", "Rate: 100 Hz",
                             "Records: 10", "Duration: 0.09 s (0:00:00.09)", "Channels: 3", "  0: 13.8V Voltage [V]",
                             "  1: 13.8V Current [A]", "  13: USB4 Current [A]", "Size: 832 bytes"})
        QVERIFY2(lines.contains(line), line);
}

void TestCommandLine::exportToStandardOutput()
{
    const Run whole = ampora({QStringLiteral("export"), m_path});
    QCOMPARE(whole.status, 0);
    QVERIFY(whole.out.startsWith(kCsvHeader));
    // Eleven newlines: the header plus one line for each of the ten records.
    QCOMPARE(whole.out.count('\n'), 11);
    QVERIFY(whole.out.endsWith("\n0.09,9,9.1,9.2\n"));

    const QByteArray span = kCsvHeader + "0.02,2,2.1,2.2\n0.03,3,3.1,3.2\n";
    // --from 0.02 --to 0.03 keeps records 2 and 3, so both ends are included.
    const Run separate = ampora({QStringLiteral("export"), m_path, QStringLiteral("--from"), QStringLiteral("0.02"),
                                 QStringLiteral("--to"), QStringLiteral("0.03")});
    QCOMPARE(separate.status, 0);
    QCOMPARE(separate.out, span);
    // The joined --name=value form, options before the recording and in any order give the same
    // span; 0.015 falls between records 1 and 2 so the span still starts at 0.02, and -o - means
    // standard output.
    const Run joined = ampora({QStringLiteral("export"), QStringLiteral("--to=0.03"), QStringLiteral("--from=0.015"),
                               m_path, QStringLiteral("-o"), QStringLiteral("-")});
    QCOMPARE(joined.status, 0);
    QCOMPARE(joined.out, span);
}

void TestCommandLine::exportToFile()
{
    const QString csv = m_dir.filePath(QStringLiteral("out.csv"));
    const Run run = ampora({QStringLiteral("export"), m_path, QStringLiteral("-o"), csv, QStringLiteral("--from"),
                            QStringLiteral("0.08")});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.isEmpty());
    // --from alone runs to the last record at 0.09, and standard output stays empty when the CSV
    // goes to a file.
    QCOMPARE(readFile(csv), kCsvHeader + "0.08,8,8.1,8.2\n0.09,9,9.1,9.2\n");

    const Run nowhere = ampora({QStringLiteral("export"), m_path, QStringLiteral("--output"),
                                m_dir.filePath(QStringLiteral("no/such/folder.csv"))});
    // A folder that does not exist is a failure while working, status 1, not a usage error, which
    // is status 2.
    QCOMPARE(nowhere.status, 1);
    QVERIFY2(nowhere.err.contains("Can't create output file"), nowhere.err);
}

// An export that fails leaves what was at the output path as it was.
void TestCommandLine::failedExportKeepsTheOldFile()
{
    const QString csv = m_dir.filePath(QStringLiteral("kept.csv"));
    QVERIFY(writeBytes(csv, "earlier\n"));
    const QString truncated = m_dir.filePath(QStringLiteral("truncated.ampora"));
    // 300 bytes end well before offset 512, where the first record's time lies, so the input
    // cannot be read even though an output path was given.
    QVERIFY(writeBytes(truncated, RecordingFixture().bytes(3).left(300)));
    const Run run = ampora({QStringLiteral("export"), truncated, QStringLiteral("-o"), csv});
    QCOMPARE(run.status, 1);
    // The earlier content must survive intact, so the program must not truncate the output before
    // it finds the input unreadable.
    QCOMPARE(readFile(csv), "earlier\n");
}

// The span and the form reach the statistics; their sums are tested where
// they are made.
void TestCommandLine::stats()
{
    const Run text = ampora({QStringLiteral("stats"), m_path});
    QCOMPARE(text.status, 0);
    QVERIFY(text.err.isEmpty());
    // The first line gives the span from record 0 to record 9; the dash is UTF-8 inside the byte
    // literal and must match the output byte for byte.
    QVERIFY2(text.out.startsWith("Span: 0.000 s – 0.090 s (0.090 s, 10 records)\n"), text.out);
    // Channel 13 runs from 0.2 in record 0 to 9.2 in record 9.
    QVERIFY2(text.out.contains("\n#13 USB4 Current: min 0.2000 A, max 9.2000 A,"), text.out);
    QVERIFY(text.out.endsWith('\n'));

    // Separate and joined option forms are mixed here; 0.02 to 0.05 covers records 2 to 5, hence 4
    // records and a channel 13 maximum of 5.2.
    const Run json = ampora({QStringLiteral("stats"), m_path, QStringLiteral("--json"), QStringLiteral("--from"),
                             QStringLiteral("0.02"), QStringLiteral("--to=0.05")});
    QCOMPARE(json.status, 0);
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value(QLatin1String("records")).toInt(), 4);
    QCOMPARE(object.value(QLatin1String("from_s")).toDouble(), 0.02);
    QCOMPARE(object.value(QLatin1String("to_s")).toDouble(), 0.05);
    // Channels come in recording order, so index 2 is channel 13.
    const QJsonArray channels = object.value(QLatin1String("channels")).toArray();
    QCOMPARE(channels.size(), 3);
    QCOMPARE(channels.at(2).toObject().value(QLatin1String("channel")).toInt(), 13);
    QCOMPARE(channels.at(2).toObject().value(QLatin1String("max")).toDouble(), 5.2);
}

// The second time, a recording's statistics come from its kept summary, as
// long as the recording is the one summarised. Shown by a kept summary of
// another recording of the same shape, put in its place.
void TestCommandLine::statsTakesTheKeptSummary()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.ampora"));
    // 2048 records, so channel 0 holds 0 to 2047, the maximum the first run must show.
    QByteArray bytes = RecordingFixture().bytes(2048);
    QVERIFY(writeBytes(path, bytes));
    const QString maximum("\n#0 13.8V Voltage: min 0.0000 V, max %1 V,");
    const Run first = ampora({QStringLiteral("stats"), path});
    QCOMPARE(first.status, 0);
    QVERIFY2(first.out.contains(maximum.arg(QStringLiteral("2047.0000")).toUtf8()), first.out);

    // The store's folder is found by searching ~/.cache for the summary the first run left there,
    // so the test does not depend on its exact path.
    QDirIterator kept(QDir::homePath() + QStringLiteral("/.cache"), {QStringLiteral("*.summary")}, QDir::Files,
                      QDirIterator::Subdirectories);
    QVERIFY(kept.hasNext());
    const QString folder = QFileInfo(kept.next()).absolutePath();

    const QString other = m_dir.filePath(QStringLiteral("other.ampora"));
    QByteArray otherBytes = bytes;
    // Offset 512 + 1000 × 32 is record 1000's time, and 8 bytes further on is its first value,
    // channel 0; 99999 makes the other recording's maximum impossible to mistake.
    putDouble(otherBytes, 512 + 1000 * 32 + 8, 99999);
    QVERIFY(writeBytes(other, otherBytes));
    RecordReader otherReader, reader;
    QVERIFY(otherReader.open(other));
    QVERIFY(reader.open(path));
    Summary summary;
    QString error;
    // The summary is built from the other file but saved against the original reader and path, so
    // the store takes it as the original's; a second run printing 99999 proves the kept summary
    // was used instead of a new calculation.
    QVERIFY(Summary::build(otherReader, energyPairs(otherReader), &summary, &error));
    QVERIFY(SummaryStore(folder).save(reader, path, summary, &error));
    const Run second = ampora({QStringLiteral("stats"), path});
    QCOMPARE(second.status, 0);
    QVERIFY2(second.out.contains(maximum.arg(QStringLiteral("99999.0000")).toUtf8()), second.out);

    // Grown by a record, it is not the recording summarised any more.
    QVERIFY(writeBytes(path, RecordingFixture().bytes(2049)));
    // With 2049 records the file no longer matches the kept summary, and the maximum 2048 shows it
    // was summarised again.
    const Run third = ampora({QStringLiteral("stats"), path});
    QCOMPARE(third.status, 0);
    QVERIFY2(third.out.contains(maximum.arg(QStringLiteral("2048.0000")).toUtf8()), third.out);
}

// The language of the environment, and temperatures in the recording's own scale.
void TestCommandLine::speaksTheUsersLanguage()
{
    // Only LANGUAGE changes; uk must yield the Ukrainian heading of the command list.
    const Run help = ampora({QStringLiteral("--help")}, QString(), headless(QStringLiteral("uk")));
    QCOMPARE(help.status, 0);
    QVERIFY2(QString::fromUtf8(help.out).contains(QStringLiteral("Команди:")), help.out);

    RecordingFixture fixture;
    // Channels 4 and 5 with temperatureScale 1; for this fixture the test expects every
    // temperature in °F and no Celsius unit.
    fixture.channels = {4, 5};
    fixture.temperatureScale = 1;
    const QString path = m_dir.filePath(QStringLiteral("fahrenheit.ampora"));
    QVERIFY(writeBytes(path, fixture.bytes(10)));
    const Run english = ampora({QStringLiteral("stats"), path});
    QCOMPARE(english.status, 0);
    QVERIFY2(english.out.contains("#4 Temperature outside: min ") && english.out.contains(" °F, max "), english.out);
    QVERIFY2(!english.out.contains(" C,"), english.out);
    // In Ukrainian the channel name and the word for minimum change, while the unit sign stays °F
    // and the numbers keep a dot as their decimal mark.
    const Run ukrainian = ampora({QStringLiteral("stats"), path}, QString(), headless(QStringLiteral("uk")));
    QCOMPARE(ukrainian.status, 0);
    const QString translated = QString::fromUtf8(ukrainian.out);
    QVERIFY2(translated.contains(QStringLiteral("#4 Температура назовні:")) && translated.contains(QStringLiteral(" мін 0.0000 °F")),
             ukrainian.out);
    QVERIFY2(ukrainian.out.contains(" °F, "), ukrainian.out);
}

void TestCommandLine::usageErrors_data()
{
    // Each row is a misuse that must be refused before any work is done; %RECORDING% is replaced
    // by the shared recording's path in usageErrors.
    QTest::addColumn<QStringList>("arguments");
    const QString f = QStringLiteral("%RECORDING%");
    QTest::newRow("unknown command") << QStringList{"bogus", f};
    QTest::newRow("unknown long option") << QStringList{"--bogus"};
    QTest::newRow("no recording") << QStringList{"info"};
    QTest::newRow("two recordings") << QStringList{"export", f, f};
    QTest::newRow("unknown option") << QStringList{"export", f, "--bogus"};
    QTest::newRow("option of another command") << QStringList{"info", f, "--from", "1"};
    QTest::newRow("output of stats") << QStringList{"stats", f, "-o", "x.csv"};
    QTest::newRow("missing value") << QStringList{"export", f, "--from"};
    QTest::newRow("missing output") << QStringList{"export", f, "-o"};
    QTest::newRow("not a number") << QStringList{"export", f, "--from", "abc"};
    QTest::newRow("comma decimal") << QStringList{"export", f, "--to", "1,5"};
    QTest::newRow("nan") << QStringList{"stats", f, "--from", "nan"};
    QTest::newRow("infinite") << QStringList{"export", f, "--to=inf"};
    QTest::newRow("empty span") << QStringList{"export", f, "--from", "5", "--to", "1"};
    // The output path is the input itself; usageErrors's size check shows the recording was not
    // overwritten.
    QTest::newRow("output over the recording") << QStringList{"export", f, "-o", f};
    QTest::newRow("flag with value") << QStringList{"stats", f, "--json=yes"};
    QTest::newRow("check without statistic") << QStringList{"stats", f, "--check", "1<=5"};
    QTest::newRow("check of unknown statistic") << QStringList{"stats", f, "--check", "1:median<=5"};
    QTest::newRow("check with unknown comparison") << QStringList{"stats", f, "--check", "1:max=<5"};
    QTest::newRow("check against no number") << QStringList{"stats", f, "--check", "1:max<=five"};
    QTest::newRow("check of export") << QStringList{"export", f, "--check", "1:max<=5"};
    QTest::newRow("junit without checks") << QStringList{"stats", f, "--junit", "out.xml"};
    QTest::newRow("list with an argument") << QStringList{"list", f};
    QTest::newRow("output without state") << QStringList{"output"};
    QTest::newRow("output to a level") << QStringList{"output", "50"};
    QTest::newRow("status of a file") << QStringList{"status", f};
    QTest::newRow("status too often") << QStringList{"status", "--interval", "0"};
    QTest::newRow("status interval missing") << QStringList{"status", "--follow", "--interval"};
    QTest::newRow("record of a recording") << QStringList{"record", f};
    QTest::newRow("record at no rate") << QStringList{"record", "--rate", "0"};
    QTest::newRow("record at a rate no file keeps") << QStringList{"record", "--rate", "3000"};
    QTest::newRow("record of six channels") << QStringList{"record", "--channels", "0,1,2,3,4,5"};
    QTest::newRow("record of no channel") << QStringList{"record", "--channels", ","};
    QTest::newRow("record for no time") << QStringList{"record", "--duration", "0"};
    // Each field is checked on its own, so 75 minutes is refused even though the total would be a
    // valid length.
    QTest::newRow("record for 75 minutes past the hour") << QStringList{"record", "--duration", "1:75:00"};
    QTest::newRow("record with a valued flag") << QStringList{"record", "--fahrenheit=yes"};
    QTest::newRow("record without output name") << QStringList{"record", "-o"};
}

void TestCommandLine::usageErrors()
{
    QFETCH(QStringList, arguments);
    // replaceInStrings replaces the marker inside every argument, so it would also work inside a
    // joined --name=value form.
    arguments.replaceInStrings(QStringLiteral("%RECORDING%"), m_path);
    const Run run = ampora(arguments);
    // Status 2 marks a usage error, apart from 1 for failures while working and 3 for unmet
    // checks; nothing may reach standard output, and the message must point to the usage text or
    // to --help.
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("ampora: "), run.err);
    QVERIFY2(run.err.contains("\nUsage: ampora ") || run.err.contains("--help"), run.err);
    // Any size other than 832 would mean a refused command still wrote to the shared recording.
    QCOMPARE(QFileInfo(m_path).size(), 832);
}

void TestCommandLine::unreadableFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reason");
    // A three-record recording whose opening bytes are overwritten by putLittleEndian; the row
    // expects the program to report a wrong file version.
    QByteArray newer = RecordingFixture().bytes(3);
    putLittleEndian(newer, 0, 5, 4);
    QByteArray tooWide = RecordingFixture().bytes(3);
    // One header byte altered; the row expects the general corrupted-format reason.
    tooWide[8] = 40;
    for (const char* command : {"info", "export", "stats"}) {
        const QString name = QLatin1String(command);
        // A null QByteArray makes unreadableFiles write no file at all, whereas QByteArray("") is
        // empty but not null and produces a zero-byte file.
        QTest::addRow("%s missing", command) << name << QByteArray() << QByteArray("Failed to read file");
        QTest::addRow("%s empty", command) << name << QByteArray("") << QByteArray("corrupted or in the wrong format");
        // 511 bytes, one short of offset 512, so even an intact but incomplete header is refused.
        QTest::addRow("%s short", command) << name << RecordingFixture().header().left(511)
                                           << QByteArray("corrupted or in the wrong format");
        QTest::addRow("%s garbage", command) << name << QByteArray(4096, '\xA5')
                                             << QByteArray("corrupted or in the wrong format");
        QTest::addRow("%s channels", command) << name << tooWide << QByteArray("corrupted or in the wrong format");
        QTest::addRow("%s too new", command) << name << newer << QByteArray("Wrong file version");
    }
}

void TestCommandLine::unreadableFiles()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reason);
    const QString path = m_dir.filePath(QStringLiteral("bad.ampora"));
    // Removed first, so a row without bytes never finds the previous row's file.
    QFile::remove(path);
    // Only a null array skips writing; that is what makes the missing row truly missing.
    if (!bytes.isNull())
        QVERIFY(writeBytes(path, bytes));
    const Run run = ampora({command, path});
    QCOMPARE(run.status, 1);
    QVERIFY(run.out.isEmpty());
    // The message begins with the program's name, then the path encoded as the file system sees
    // it, then the reason.
    QVERIFY2(run.err.startsWith("ampora: " + QFile::encodeName(path) + ": "), run.err);
    QVERIFY2(run.err.contains(reason), run.err);
}

// Records with broken times are left out, not a reason to refuse the file.
void TestCommandLine::brokenTimesAreNoError()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.ampora"));
    QByteArray bytes = RecordingFixture().bytes(4);
    // Records 0 and 3 get NaN times; 512 + 3 × 32 is record 3's time.
    putDouble(bytes, 512, std::nan(""));
    putDouble(bytes, 512 + 3 * 32, std::nan(""));
    // Four extra bytes form a torn record, which is not counted, so info still reports four
    // records.
    QVERIFY(writeBytes(path, bytes + "torn"));
    const Run info = ampora({QStringLiteral("info"), path});
    QCOMPARE(info.status, 0);
    QVERIFY2(info.out.contains("\nRecords: 4\n"), info.out);
    // From the first usable time to the last one.
    QVERIFY2(info.out.contains("\nDuration: 0.01 s (0:00:00.01)\n"), info.out);
    const Run csv = ampora({QStringLiteral("export"), path});
    QCOMPARE(csv.status, 0);
    // Only records 1 and 2 have usable times, so the export holds two lines.
    QCOMPARE(csv.out, kCsvHeader + "0.01,1,1.1,1.2\n0.02,2,2.1,2.2\n");
}

// Every command that reads a damaged but readable file says the same of it,
// on standard error, and still does its work.
void TestCommandLine::damageIsReportedAlike_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("warning");
    QTest::addColumn<QByteArray>("duration");
    // Each row damages a copy of the same four-record recording; warning is what standard error
    // must contain, and duration what info must report for the usable records.
    const QByteArray whole = RecordingFixture().bytes(4);
    QTest::newRow("torn") << whole + "torn" << QByteArray("torn record; its last 4 byte(s)")
                          << QByteArray("Duration: 0.03 s (0:00:00.03)");
    QByteArray infinite = whole;
    // Record 3's time becomes infinite, leaving records 0 to 2 and a duration of 0.02 s.
    putDouble(infinite, 512 + 3 * 32, std::numeric_limits<double>::infinity());
    // The duration is that of the usable records.
    QTest::newRow("infinite time") << infinite << QByteArray("times of its first or last record are not usable")
                                   << QByteArray("Duration: 0.02 s (0:00:00.02)");
    QByteArray huge = whole;
    // Record 0's time becomes hugely negative, leaving records 1 to 3: 0.03 − 0.01 = 0.02 s.
    putDouble(huge, 512, -9.2e18);
    QTest::newRow("huge time") << huge << QByteArray("times of its first or last record are not usable")
                               << QByteArray("Duration: 0.02 s (0:00:00.02)");
    QByteArray backwards = whole;
    // Record 3 at −5 s lies before the records preceding it.
    putDouble(backwards, 512 + 3 * 32, -5);
    QTest::newRow("backwards") << backwards << QByteArray("times run backwards")
                               << QByteArray("Duration: 0.02 s (0:00:00.02)");
}

void TestCommandLine::damageIsReportedAlike()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, warning);
    QFETCH(QByteArray, duration);
    const QString path = m_dir.filePath(QStringLiteral("damaged.ampora"));
    QVERIFY(writeBytes(path, bytes));
    // Each of the three reading commands must give the same warning, succeed and still produce
    // output.
    for (const char* command : {"info", "export", "stats"}) {
        const Run run = ampora({QLatin1String(command), path});
        QVERIFY2(run.status == 0, command);
        QVERIFY2(run.err.startsWith("ampora: " + QFile::encodeName(path) + ": warning: "), run.err);
        QVERIFY2(run.err.contains(warning), run.err);
        // Exactly one line on standard error: the warning and nothing else.
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(!run.out.isEmpty());
        if (QByteArray(command) == "info")
            QVERIFY2(run.out.contains("\n" + duration), run.out);
    }
}

void TestCommandLine::spanOutsideTheRecording_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Record times run from 0 to 0.09 s, so --from 1000 and --to -1 select nothing, and 0.095
    // starts after the last record.
    QTest::newRow("stats after the end") << QStringList{"stats", "--from", "1000"};
    QTest::newRow("stats before the start") << QStringList{"stats", "--to", "-1"};
    QTest::newRow("export after the end") << QStringList{"export", "--from", "0.095", "--to", "7"};
    QTest::newRow("json after the end") << QStringList{"stats", "--json", "--from=1"};
}

void TestCommandLine::spanOutsideTheRecording()
{
    QFETCH(QStringList, arguments);
    // The recording goes right after the command name, before the row's options.
    arguments.insert(1, m_path);
    const Run run = ampora(arguments);
    QCOMPARE(run.status, 1);
    QVERIFY(run.out.isEmpty());
    // A span with no records is a failure of status 1 whose message names the recording's own
    // range.
    QVERIFY2(run.err.contains("lies outside the recording, which runs from 0 s to 0.09 s"), run.err);
}

// Output that cannot be written is a failure with the system's reason,
// whatever the command and wherever the output goes.
void TestCommandLine::failedOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stdoutPath");
    // /dev/full opens normally but fails each write with ENOSPC, so the message must carry the
    // system's "No space left on device".
    const QString full = QStringLiteral("/dev/full");
    const QString f = QStringLiteral("%RECORDING%");
    QTest::newRow("info") << QStringList{"info", f} << full;
    QTest::newRow("stats") << QStringList{"stats", f} << full;
    QTest::newRow("stats json") << QStringList{"stats", f, "--json"} << full;
    QTest::newRow("help") << QStringList{"--help"} << full;
    QTest::newRow("version") << QStringList{"--version"} << full;
    QTest::newRow("export to standard output") << QStringList{"export", f} << full;
    // Here /dev/full is named as the output file instead of standard output being redirected to
    // it.
    QTest::newRow("export to a full device") << QStringList{"export", f, "-o", full} << QString();
}

void TestCommandLine::failedOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, stdoutPath);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    arguments.replaceInStrings(QStringLiteral("%RECORDING%"), m_path);
    const Run run = ampora(arguments, stdoutPath);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith("ampora: "), run.err);
    QVERIFY2(run.err.contains("No space left on device"), run.err);
    // The real reason, not a generic one, and on a single line.
    QVERIFY2(!run.err.contains("Unknown error"), run.err);
    QCOMPARE(run.err.count('\n'), 1);
    // Afterwards /dev/full must still be a device, not a regular file left in its place.
    QVERIFY(QFileInfo(QStringLiteral("/dev/full")).exists() && !QFileInfo(QStringLiteral("/dev/full")).isFile());
}

// A FIFO (as a device) is written in place, never replaced by a regular file.
void TestCommandLine::specialFilesAreWrittenInPlace()
{
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    // A FIFO readable and writable only by its owner, inside the test folder.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    // cat opens the FIFO for reading first: opening a FIFO for writing blocks until a reader
    // exists, so without cat the export would never get past opening its output.
    reader.start(QStringLiteral("cat"), {fifo});
    QVERIFY(reader.waitForStarted());
    const Run run = ampora({QStringLiteral("export"), m_path, QStringLiteral("-o"), fifo, QStringLiteral("--from"),
                            QStringLiteral("0.08")});
    QCOMPARE(run.status, 0);
    // cat ends when the export closes its end of the FIFO, so its output is everything the program
    // wrote.
    QVERIFY(reader.waitForFinished());
    QCOMPARE(reader.readAllStandardOutput(), kCsvHeader + "0.08,8,8.1,8.2\n0.09,9,9.1,9.2\n");
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    // Still a FIFO after the run, so the path was written in place and not replaced by a regular
    // file.
    QVERIFY(S_ISFIFO(info.st_mode));
}

// A disk that fills during the export: the reason is the system's, and no
// half file is left. Needs a small file system of its own, mounted in a
// private namespace.
void TestCommandLine::fullDisk()
{
    // unshare -rm gives root in a new user namespace with its own mount namespace; where that is
    // refused, no file system can be mounted and the slot is skipped.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
        QSKIP("no private mount namespace here");
    const QString big = m_dir.filePath(QStringLiteral("big.ampora"));
    // 20000 records give a CSV far larger than the 64 KiB tmpfs below, so the disk fills partway
    // through the export.
    QVERIFY(writeBytes(big, RecordingFixture().bytes(20000)));
    const QString small = m_dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    QProcess process;
    // The shell mounts the tmpfs on $1, runs the program ($2) to export $3 into it, keeps its
    // status, lists what is left in the folder on standard error and exits with that status; the
    // first "sh" fills $0.
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$1\" && \"$2\" export \"$3\" -o \"$1/out.csv\"; "
                                  "status=$?; ls -A \"$1\" >&2; exit $status"),
                   QStringLiteral("sh"), small, QStringLiteral(AMPORA_BINARY), big});
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains("No space left on device"), err);
    QVERIFY2(!err.contains("Unknown error"), err);
    // ls -A prints every leftover name to standard error, so neither the listing nor the program's
    // message may name out.csv: no partial file remains.
    QVERIFY2(!err.contains("out.csv"), err);
}

// The fixture's channels 0, 1 and 13 hold i, i + 0.1 and i + 0.2 in record i.
void TestCommandLine::checks_data()
{
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines");
    // A check names a channel by number or by name, a statistic and a comparison; the mean of
    // channel 1, whose values run from 0.1 to 9.1, is 4.6.
    QTest::newRow("all met") << QStringList{"0:max<=9", "USB4 Current:min>=0.2", "1:mean==4.6"} << 0
                             << QStringList{"passed 0:max<=9 (max 9 V)", "passed USB4 Current:min>=0.2 (min 0.2 A)",
                                            "passed 1:mean==4.6 (mean 4.6 A)"};
    // max<9 fails because the maximum is exactly 9, and one failed check makes the status 3 even
    // though the other passes; a single '=' is accepted as a comparison.
    QTest::newRow("one not met") << QStringList{"0:max<9", "1:count=10"} << 3
                                 << QStringList{"failed 0:max<9 (max 9 V)", "passed 1:count=10 (count 10)"};
    // A channel absent from the recording fails the check instead of being a usage error.
    QTest::newRow("channel not recorded") << QStringList{"5:max<1"} << 3
                                          << QStringList{"failed 5:max<1 (channel 5 is not in the recording)"};
    // Charge only applies to a current channel, so asking it of the voltage channel fails the
    // check.
    QTest::newRow("charge of a voltage") << QStringList{"0:charge<1"} << 3
                                         << QStringList{"failed 0:charge<1 (channel 0 measures no current)"};
    // Channel 13 holds 0.2 to 9.2, so its spread equals that of 0 to 9 divided by 10: the square
    // root of 8.25, about 2.8723, so sd>2.8 passes.
    QTest::newRow("sd and negative values") << QStringList{"13:sd>2.8", "13:min>-1", "13:max!=9.2"} << 3
                                             << QStringList{"passed 13:sd>2.8 (sd 2.8722813232690143 A)",
                                                            "passed 13:min>-1 (min 0.2 A)", "failed 13:max!=9.2 (max 9.2 A)"};
}

void TestCommandLine::checks()
{
    QFETCH(QStringList, checks);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QStringList arguments{QStringLiteral("stats"), m_path};
    // One --check option per check, in the row's order.
    for (const QString& check : checks)
        arguments << QStringLiteral("--check") << check;
    const Run run = ampora(arguments);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.isEmpty(), run.err);
    const QStringList out = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // More lines than checks: the statistics come first and one line per check ends the output.
    QVERIFY(out.size() > lines.size());
    QCOMPARE(out.mid(out.size() - lines.size()), lines);

    // The same checks again in JSON must give the same status, and each result must keep its
    // check's text, its order and its outcome.
    arguments << QStringLiteral("--json");
    const Run json = ampora(arguments);
    QCOMPARE(json.status, status);
    const QJsonArray results = QJsonDocument::fromJson(json.out).object().value(QLatin1String("checks")).toArray();
    QCOMPARE(results.size(), checks.size());
    for (int i = 0; i < checks.size(); ++i) {
        QCOMPARE(results.at(i).toObject().value(QLatin1String("check")).toString(), checks.at(i));
        QCOMPARE(results.at(i).toObject().value(QLatin1String("passed")).toBool(), lines.at(i).startsWith(QLatin1String("passed")));
    }
}

void TestCommandLine::checksAsJunit()
{
    const QString junit = m_dir.filePath(QStringLiteral("checks.xml"));
    // Two checks, the second failing because channel 1 reaches 9.1, so the status is 3 and the
    // JUnit file must still be written.
    const Run run = ampora({QStringLiteral("stats"), m_path, QStringLiteral("--check"), QStringLiteral("0:max<=9"),
                            QStringLiteral("--check"), QStringLiteral("1:max<5"), QStringLiteral("--junit"), junit});
    QCOMPARE(run.status, 3);
    QXmlStreamReader xml(readFile(junit));
    QStringList cases;
    QStringList failures;
    // Visits every start element, collecting the suite's failure count, each case name and each
    // failure message in document order.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testsuite"))
            QCOMPARE(xml.attributes().value(QLatin1String("failures")).toString(), QStringLiteral("1"));
        if (xml.name() == QLatin1String("testcase"))
            cases << xml.attributes().value(QLatin1String("name")).toString();
        if (xml.name() == QLatin1String("failure"))
            failures << xml.attributes().value(QLatin1String("message")).toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(cases, (QStringList{"0:max<=9", "1:max<5"}));
    QCOMPARE(failures, QStringList{"failed 1:max<5 (max 9.1 A)"});

    // A JUnit path in a folder that does not exist is a failure of status 1 carrying the system's
    // reason.
    const Run unwritable = ampora({QStringLiteral("stats"), m_path, QStringLiteral("--check"), QStringLiteral("0:max<=9"),
                                   QStringLiteral("--junit"), m_dir.filePath(QStringLiteral("no/such/folder.xml"))});
    QCOMPARE(unwritable.status, 1);
    QVERIFY2(unwritable.err.contains("No such file or directory"), unwritable.err);
}

// Against the simulated unit: what each says, and how it fails.
void TestCommandLine::unitCommands_data()
{
    // unit holds NAME=value settings for the simulated unit, applied by withUnit; out must occur
    // in standard output and err must begin standard error, while an empty expectation means that
    // stream must be empty.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("unit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // With no settings, the rows expect a Power 500 with serial 500200000001; later rows rely on
    // that serial.
    QTest::newRow("list") << QStringList{"list"} << QStringList{} << 0
                          << QByteArray("500200000001\tKelvane Power 500\tcan be opened\n") << QByteArray();
    QTest::newRow("list 600") << QStringList{"list"} << QStringList{"AMPORA_SIM_MODEL=600"} << 0
                              << QByteArray("500300000001\tKelvane Power 600\tcan be opened\n") << QByteArray();
    // A unit that can't be opened is still listed with status 0; the reason after the colon is not
    // compared.
    QTest::newRow("list refused") << QStringList{"list"} << QStringList{"AMPORA_SIM_OPEN_DENIED=1"} << 0
                                  << QByteArray("500200000001\tKelvane Power 500\tcannot be opened: ") << QByteArray();
    // With no unit attached, list prints nothing to standard output and still exits 0, while
    // status and output exit 1 in the rows below.
    QTest::newRow("list nothing") << QStringList{"list"} << QStringList{"AMPORA_SIM_START=unplugged"} << 0 << QByteArray()
                                  << QByteArray("ampora: no unit is attached\n");
    QTest::newRow("status") << QStringList{"status"} << QStringList{"AMPORA_SIM_OUTPUT=off"} << 0
                            << QByteArray("Kelvane Power 500 500200000001: output off, 13.8V 0.0A;") << QByteArray();
    QTest::newRow("status 600") << QStringList{"status"} << QStringList{"AMPORA_SIM_MODEL=600"} << 0
                                << QByteArray("; USB4 ") << QByteArray();
    QTest::newRow("status refused") << QStringList{"status"} << QStringList{"AMPORA_SIM_OPEN_DENIED=1"} << 1 << QByteArray()
                                    << QByteArray("ampora: the unit 500200000001 cannot be opened: ");
    QTest::newRow("status of nothing") << QStringList{"status", "--json"} << QStringList{"AMPORA_SIM_START=unplugged"} << 1
                                       << QByteArray() << QByteArray("ampora: no unit is attached\n");
    QTest::newRow("output of nothing") << QStringList{"output", "on"} << QStringList{"AMPORA_SIM_START=unplugged"} << 1
                                       << QByteArray() << QByteArray("ampora: no unit is attached\n");
}

void TestCommandLine::unitCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, unit);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const Run run = ampora(arguments, QString(), withUnit(unit));
    QCOMPARE(run.status, status);
    // contains and startsWith let the rows ignore parts that vary, such as the reason following
    // "cannot be opened: ".
    QVERIFY2(out.isEmpty() ? run.out.isEmpty() : run.out.contains(out), run.out);
    QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.startsWith(err), run.err);
    // An expected error is exactly one line, and no expected error means no line at all.
    QCOMPARE(run.err.count('\n'), err.isEmpty() ? 0 : 1);
}

// One JSON object a line, as long as it runs.
void TestCommandLine::statusFollows()
{
    QProcess process;
    // --follow never ends by itself: lines are read until three have arrived or 20 s pass without
    // output, and then the process is killed.
    process.setProcessEnvironment(withUnit({}));
    process.start(QStringLiteral(AMPORA_BINARY),
                  {QStringLiteral("status"), QStringLiteral("--follow"), QStringLiteral("--interval=0.1"), QStringLiteral("--json")});
    QByteArray out;
    while (out.count('\n') < 3 && process.waitForReadyRead(20000))
        out += process.readAllStandardOutput();
    process.kill();
    process.waitForFinished();
    const QList<QByteArray> lines = out.split('\n');
    // Three newlines split into at least four parts, the last possibly partial, so only the first
    // three are parsed.
    QVERIFY2(lines.size() >= 4, out);
    for (int i = 0; i < 3; ++i) {
        QJsonParseError error;
        const QJsonObject status = QJsonDocument::fromJson(lines.at(i), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(status.value(QLatin1String("serial")).toString(), QStringLiteral("500200000001"));
        QCOMPARE(status.value(QLatin1String("output")).toBool(), true);
        // 13.8 V output and 50 Hz mains are the values the test expects from a simulator given no
        // settings.
        QCOMPARE(status.value(QLatin1String("output_v")).toDouble(), 13.8);
        QCOMPARE(status.value(QLatin1String("mains_hz")).toDouble(), 50.0);
    }
}

void TestCommandLine::outputReachesTheUnit()
{
    const QString trace = m_dir.filePath(QStringLiteral("sim-trace.log"));
    // Each state is requested from the opposite one, so the command must actually change the
    // output.
    for (const char* state : {"off", "on"}) {
        // Removed before each run, so the check sees only that run's writes.
        QFile::remove(trace);
        const Run run = ampora({QStringLiteral("output"), QLatin1String(state)}, QString(),
                               withUnit({QStringLiteral("AMPORA_SIM_TRACE=") + trace,
                                         QStringLiteral("AMPORA_SIM_OUTPUT=") + (QByteArray(state) == "on" ? "off" : "on")}));
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, "Output " + QByteArray(state) + "\n");
        // The trace shows what the program wrote to the unit, quoted with escapes: PSW1 then
        // carriage return and line feed for on, PSW0 for off.
        const QByteArray command = QByteArray(state) == "on" ? "write text \"PSW1\\r\\n\"" : "write text \"PSW0\\r\\n\"";
        QVERIFY2(readFile(trace).contains(command), readFile(trace));
    }
}

// What record says and leaves behind, for runs that work and runs that cannot.
void TestCommandLine::recordAgainstTheUnit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("unit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    // %OUT% becomes run.ampora in a fresh home folder, %RECORDING% the shared recording and %DIR%
    // that home folder, in the arguments, the unit settings and the expected error alike.
    const QString out = QStringLiteral("%OUT%");
    QTest::newRow("a second") << QStringList{"record", "-o", out, "--duration", "1"} << QStringList{} << 0 << QByteArray();
    // Without -o the file goes to the data folder under HOME, which recordAgainstTheUnit checks by
    // folder and name.
    QTest::newRow("into the data folder") << QStringList{"record", "--duration", "1"} << QStringList{} << 0 << QByteArray();
    // Channels may be named case-insensitively and mixed with numbers, and --duration also takes
    // h:mm:ss; the file must hold channels 0 then 5 in Fahrenheit, although the inside temperature
    // was named first.
    QTest::newRow("by name, in Fahrenheit")
        << QStringList{"record", "-o", out, "--duration", "0:00:01", "--channels", "temperature INSIDE,0", "--fahrenheit"}
        << QStringList{} << 0 << QByteArray();
    QTest::newRow("the unit asked for") << QStringList{"record", "-o", out, "--duration", "1", "--unit", "500300000007"}
                                        << QStringList{"AMPORA_SIM_MODEL=600", "AMPORA_SIM_SERIAL=500300000007"} << 0
                                        << QByteArray();
    // The default Power 500 lacks channel 13, a usage error (2) whose message lists the channels
    // it has.
    QTest::newRow("a channel the model lacks")
        << QStringList{"record", "-o", out, "--channels", "0,13"} << QStringList{} << 2
        << QByteArray("ampora: this unit has no channel \"13\"; it has 0: 13.8V Voltage, ");
    QTest::newRow("a condition on a channel not recorded")
        << QStringList{"record", "-o", out, "--until", "5>60"} << QStringList{} << 2
        << QByteArray("ampora: The condition \"5>60\" watches channel 5, which this run does not record");
    // "1=8" is refused as a condition, although "1:count=10" is a valid check for stats.
    QTest::newRow("no condition") << QStringList{"record", "-o", out, "--off-if", "1=8"} << QStringList{} << 2
                                  << QByteArray("ampora: \"1=8\" is no condition");
    QTest::newRow("a channel named twice") << QStringList{"record", "-o", out, "--channels", "1,13.8V Current"}
                                           << QStringList{} << 2 << QByteArray("ampora: channel 1 is named twice\n");
    QTest::newRow("no unit") << QStringList{"record", "-o", out} << QStringList{"AMPORA_SIM_START=unplugged"} << 1
                             << QByteArray("ampora: no unit is attached\n");
    QTest::newRow("another unit") << QStringList{"record", "-o", out, "--unit", "500299999999"} << QStringList{} << 1
                                  << QByteArray("ampora: no unit 500299999999 is attached\n");
    QTest::newRow("unit in use") << QStringList{"record", "-o", out} << QStringList{"AMPORA_SIM_OPEN_DENIED=1"} << 1
                                 << QByteArray("ampora: the unit 500200000001 cannot be opened: ");
    QTest::newRow("refused") << QStringList{"record", "-o", out} << QStringList{"AMPORA_SIM_LOG_REFUSAL=BUSY"} << 1
                             << QByteArray("ampora: the unit refused the run: BUSY\n");
    QTest::newRow("in its bootloader") << QStringList{"record", "-o", out} << QStringList{"AMPORA_SIM_START=bootloader"}
                                       << 1 << QByteArray("ampora: the unit 500200000001 is in its bootloader\n");
    // record refuses to write over an existing file; recordAgainstTheUnit then checks the shared
    // recording's size.
    QTest::newRow("over a recording") << QStringList{"record", "-o", "%RECORDING%"} << QStringList{} << 1
                                      << QByteArray("ampora: %RECORDING%: the file exists; choose another name\n");
    QTest::newRow("into no folder") << QStringList{"record", "-o", "%DIR%/no/such/run.ampora"} << QStringList{} << 1
                                    << QByteArray("ampora: %DIR%/no/such/run.ampora: its folder does not exist");
}

void TestCommandLine::recordAgainstTheUnit()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, unit);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    // A fresh home for each row, so the data folder, the unsaved folder and the default file name
    // start empty and nothing carries over between rows.
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("run.ampora"));
    for (QStringList* list : {&arguments, &unit}) {
        list->replaceInStrings(QStringLiteral("%OUT%"), out);
        list->replaceInStrings(QStringLiteral("%RECORDING%"), m_path);
        list->replaceInStrings(QStringLiteral("%DIR%"), home.path());
    }
    err.replace("%RECORDING%", m_path.toUtf8()).replace("%DIR%", home.path().toUtf8());
    // HOME comes last among the settings, so it replaces the test's own.
    const Run run = ampora(arguments, QString(), withUnit(unit << QStringLiteral("HOME=") + home.path()));
    QCOMPARE(run.status, status);
    QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.startsWith(err), run.err);
    // No window and no terminal here: no status line, however long the run.
    QVERIFY2(!run.err.contains('\r'), run.err);
    // The unsaved folder must be empty after every run, successful or not, so no temporary file is
    // left behind.
    const QStringList left = QDir(home.filePath(QStringLiteral("Quenlor/Quenlor Ampora/unsaved")))
                                 .entryList(QDir::Files | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    // A failed run prints nothing, creates no output file and leaves the shared recording at 832
    // bytes.
    if (status != 0) {
        QVERIFY2(run.out.isEmpty(), run.out);
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(QFileInfo(m_path).size(), 832);
        return;
    }
    // One second at 100 Hz gives 100 records with times 0 to 0.99 s; the file's path follows the
    // last ": " of this line.
    QVERIFY2(run.out.startsWith("Recorded 1.000 s, 100 records, 0 samples lost: "), run.out);
    const QString made = QString::fromUtf8(run.out.mid(run.out.lastIndexOf(": ") + 2)).trimmed();
    if (arguments.contains(QStringLiteral("-o"))) {
        QCOMPARE(made, out);
    } else {
        const QFileInfo file(made);
        // The default place is Quenlor/Quenlor Ampora under HOME, with a name beginning recording-
        // and the suffix ampora.
        QCOMPARE(file.absolutePath(), home.filePath(QStringLiteral("Quenlor/Quenlor Ampora")));
        QVERIFY2(file.fileName().startsWith(QLatin1String("recording-")) && file.suffix() == QLatin1String("ampora"),
                 qPrintable(made));
    }
    RecordReader reader;
    QVERIFY2(reader.open(made), qPrintable(reader.errorString()));
    QCOMPARE(reader.recordCount(), 100);
    QCOMPARE(reader.timeAt(0), 0.0);
    QCOMPARE(reader.timeAt(99), 0.99);
    // At 100 Hz the header must carry period 100 and customRate 0.
    QCOMPARE(reader.header().period, short(100));
    QCOMPARE(reader.header().customRate, short(0));
    QVERIFY(reader.startTime() > 0);
    if (arguments.contains(QStringLiteral("--fahrenheit"))) {
        QCOMPARE(reader.channelOrder(), (QList<int>{0, 5}));
        QCOMPARE(reader.header().temperatureScale, short(1));
    }
}

void TestCommandLine::recordEndsCleanlyOnSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// Any of the signals that end a run leaves the same finished file as Ctrl+C.
void TestCommandLine::recordEndsCleanlyOnSignals()
{
    QFETCH(int, signal);
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("run.ampora"));
    const QString trace = home.filePath(QStringLiteral("sim-trace.log"));
    QProcess process;
    // The trace file records what the program writes to the simulated unit, for the LOGSTOP check
    // below.
    process.setProcessEnvironment(
        withUnit({QStringLiteral("HOME=") + home.path(), QStringLiteral("AMPORA_SIM_TRACE=") + trace}));
    process.start(QStringLiteral(AMPORA_BINARY), {QStringLiteral("record"), QStringLiteral("-o"), out});
    QVERIFY(process.waitForStarted());
    // Samples on the disk: the run is well under way.
    const QDir unsaved(home.filePath(QStringLiteral("Quenlor/Quenlor Ampora/unsaved")));
    // More than 512 bytes in run.tmp means data past the header has reached the disk, so the
    // signal arrives in the middle of a run; up to 20 s is allowed.
    QTRY_VERIFY_WITH_TIMEOUT(unsaved.exists(QStringLiteral("run.tmp"))
                                 && QFileInfo(unsaved.filePath(QStringLiteral("run.tmp"))).size() > 512,
                             20000);
    // Sent straight to the process ID, as any outside sender would.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(20000));
    // The program must handle the signal and end normally with status 0 rather than be killed by
    // it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The summary line must report no lost samples and name the requested output path.
    QVERIFY2(process.readAllStandardOutput().endsWith(", 0 samples lost: " + out.toUtf8() + "\n"), "");
    // The temporary file must be gone once the run has finished.
    QVERIFY(!unsaved.exists(QStringLiteral("run.tmp")));
    // LOGSTOP followed by a newline, written to the unit, shows the unit's log was stopped before
    // the program exited.
    QVERIFY2(readFile(trace).contains("write text \"LOGSTOP\\n\""), readFile(trace));
    RecordReader reader;
    QVERIFY2(reader.open(out), qPrintable(reader.errorString()));
    QVERIFY(reader.recordCount() > 0);
    // No torn bytes: the file ends on a whole record.
    QCOMPARE(reader.tornBytes(), 0);
}

// A recording's markers, in its companion file as the window writes it,
// in info, in an export's marker column and as the ends of a span.
void TestCommandLine::markers()
{
    const QString path = m_dir.filePath(QStringLiteral("marked.ampora"));
    QVERIFY(writeBytes(path, RecordingFixture().bytes(10)));
    // The companion file is the recording's path plus .markers, holding a format number and a list
    // of times and texts; two markers share 0.05, and the second text holds a comma, a '>' and
    // quotes to exercise CSV quoting.
    QVERIFY(writeBytes(path + QStringLiteral(".markers"),
                       R"({"format": 1, "markers": [{"time": 0.02, "text": "load on"},)"
                       R"( {"time": 0.05, "text": "until 1>5, then \"off\""}, {"time": 0.05, "text": "second"}]})"));

    const Run info = ampora({QStringLiteral("info"), path});
    QCOMPARE(info.status, 0);
    // Markers are numbered from 1 in time order, with times given to six decimals.
    QVERIFY2(info.out.contains("Markers: 3\n  1: 0.020000 s load on\n  2: 0.050000 s until 1>5, then \"off\"\n"
                               "  3: 0.050000 s second\n"),
             info.out);
    const Run none = ampora({QStringLiteral("info"), m_path});
    QVERIFY2(none.out.contains("Markers: 0\n"), none.out);

    // @load picks the marker "load on" and @3 the third marker, so the span runs from 0.02 to
    // 0.05.
    const Run csv = ampora({QStringLiteral("export"), path, QStringLiteral("--markers"), QStringLiteral("--from"),
                            QStringLiteral("@load"), QStringLiteral("--to"), QStringLiteral("@3")});
    QCOMPARE(csv.status, 0);
    // The marker column is empty where a record has no marker; the two markers at 0.05 are joined
    // with "; " and the field is quoted, its inner quotes doubled, as CSV requires.
    QCOMPARE(csv.out, "time_s,13.8V Voltage [V],13.8V Current [A],USB4 Current [A],marker\n"
                      "0.02,2,2.1,2.2,load on\n0.03,3,3.1,3.2,\n0.04,4,4.1,4.2,\n"
                      "0.05,5,5.1,5.2,\"until 1>5, then \"\"off\"\"; second\"\n");

    // A marker by its full text, space included, and @2 by number, also at 0.05, so records 2 to
    // 5: four in all.
    const Run span = ampora({QStringLiteral("stats"), path, QStringLiteral("--from=@load on"), QStringLiteral("--to"),
                             QStringLiteral("@2"), QStringLiteral("--json")});
    QCOMPARE(span.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(span.out).object();
    QCOMPARE(object.value(QLatin1String("records")).toInt(), 4);
    QCOMPARE(object.value(QLatin1String("from_s")).toDouble(), 0.02);
    QCOMPARE(object.value(QLatin1String("to_s")).toDouble(), 0.05);

    const Run missing = ampora({QStringLiteral("stats"), path, QStringLiteral("--from"), QStringLiteral("@nothing")});
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.contains("it has no marker @nothing"), missing.err);
    // @2 then @1 is a backward span, a usage error of status 2, whereas an unknown marker was a
    // failure of status 1.
    const Run backwards = ampora({QStringLiteral("stats"), path, QStringLiteral("--from"), QStringLiteral("@2"),
                                  QStringLiteral("--to"), QStringLiteral("@1")});
    QCOMPARE(backwards.status, 2);
}

// The simulated output current falls below 20 A for the first time at
// 1.17 s; held 50 ms, the run stops on the sample at 1.22 s, marked, with
// the voltage's mark (above 13.9 V from 0.68 s) before it.
void TestCommandLine::recordUntilACondition()
{
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("run.ampora"));
    // The current must stay below 20 A for 0.05 s before the run stops; --duration 30 bounds the
    // run in case the condition is never met.
    const Run run = ampora({QStringLiteral("record"), QStringLiteral("-o"), out, QStringLiteral("--until"),
                            QStringLiteral("1<20 for 0.05"), QStringLiteral("--mark-if"), QStringLiteral("0>13.9"),
                            QStringLiteral("--duration"), QStringLiteral("30")},
                           QString(), withUnit({QStringLiteral("HOME=") + home.path()}));
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("Stopped by the condition until 1<20 for 0.05\n"), run.out);
    QVERIFY2(run.err.contains("condition until 1<20 for 0.05 met at 1.220 s"), run.err);
    MarkerList markers;
    QVERIFY(markers.load(out));
    // Both conditions leave markers, each text being the condition with its kind in front.
    QCOMPARE(markers.items(), (QList<Marker>{{0.68, QStringLiteral("mark if 0>13.9")},
                                             {1.22, QStringLiteral("until 1<20 for 0.05")}}));
    RecordReader reader;
    QVERIFY(reader.open(out));
    // Nothing after the packet that held it: ten samples a packet at 100 Hz.
    QVERIFY2(reader.endTime() >= 1.22 && reader.endTime() < 1.32, qPrintable(QString::number(reader.endTime())));
}

// QTEST_GUILESS_MAIN uses QCoreApplication, so the test process itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
