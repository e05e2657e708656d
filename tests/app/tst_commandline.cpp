// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recordingbytes.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Runs the real program as a user would, with no display of any kind: a
// command that reached for the window would fail to start here.
namespace {

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// language: the one the environment asks for; English unless given.
Run ampora(const QStringList& arguments, const QString& language = QStringLiteral("en"))
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANGUAGE"), language);
    // A fixed zone, written as a rule, so no zone database is needed.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("CET-1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(AMPORA_BINARY), arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash is never an exit status.
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kCsvHeader("time_s,13.8V Voltage [V],13.8V Current [A],USB4 Current [A]\n");

} // namespace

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
    void speaksTheUsersLanguage();
    void usageErrors_data();
    void usageErrors();
    void unreadableFiles_data();
    void unreadableFiles();
    void brokenTimesAreNoError();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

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
    const Run version = ampora({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, "Quenlor Ampora 1.0.6\n");
    QVERIFY(version.err.isEmpty());

    const Run help = ampora({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    for (const char* command : {"\n  info RECORDING ", "\n  export RECORDING ", "\n  stats RECORDING ", "\n  --version ",
                                "\n  --help ", "--from SECONDS", "--to SECONDS", "-o", "--json"})
        QVERIFY2(help.out.contains(command), command);
}

void TestCommandLine::info()
{
    const Run run = ampora({QStringLiteral("info"), m_path});
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.isEmpty());
    const QList<QByteArray> lines = run.out.split('\n');
    for (const char* line : {"Model: Kelvane Power 600", "Start: 2026-12-12T14:03:07+01:00", "Rate: 100 Hz",
                             "Records: 10", "Duration: 0.1 s (0:00:00.1)", "Channels: 3", "  0: 13.8V Voltage [V]",
                             "  1: 13.8V Current [A]", "  13: USB4 Current [A]", "Size: 832 bytes"})
        QVERIFY2(lines.contains(line), line);
}

void TestCommandLine::exportToStandardOutput()
{
    const Run whole = ampora({QStringLiteral("export"), m_path});
    QCOMPARE(whole.status, 0);
    QVERIFY(whole.out.startsWith(kCsvHeader));
    QCOMPARE(whole.out.count('\n'), 11);
    QVERIFY(whole.out.endsWith("\n0.09,9,9.1,9.2\n"));

    const QByteArray span = kCsvHeader + "0.02,2,2.1,2.2\n0.03,3,3.1,3.2\n";
    const Run separate = ampora({QStringLiteral("export"), m_path, QStringLiteral("--from"), QStringLiteral("0.02"),
                                 QStringLiteral("--to"), QStringLiteral("0.03")});
    QCOMPARE(separate.status, 0);
    QCOMPARE(separate.out, span);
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
    QCOMPARE(readFile(csv), kCsvHeader + "0.08,8,8.1,8.2\n0.09,9,9.1,9.2\n");

    const Run nowhere = ampora({QStringLiteral("export"), m_path, QStringLiteral("--output"),
                                m_dir.filePath(QStringLiteral("no/such/folder.csv"))});
    QCOMPARE(nowhere.status, 1);
    QVERIFY2(nowhere.err.contains("Can't create output file"), nowhere.err);
}

// An export that fails leaves what was at the output path as it was.
void TestCommandLine::failedExportKeepsTheOldFile()
{
    const QString csv = m_dir.filePath(QStringLiteral("kept.csv"));
    QVERIFY(writeBytes(csv, "earlier\n"));
    const QString truncated = m_dir.filePath(QStringLiteral("truncated.ampora"));
    QVERIFY(writeBytes(truncated, RecordingFixture().bytes(3).left(300)));
    const Run run = ampora({QStringLiteral("export"), truncated, QStringLiteral("-o"), csv});
    QCOMPARE(run.status, 1);
    QCOMPARE(readFile(csv), "earlier\n");
}

// The span and the form reach the statistics; their sums are tested where
// they are made.
void TestCommandLine::stats()
{
    const Run text = ampora({QStringLiteral("stats"), m_path});
    QCOMPARE(text.status, 0);
    QVERIFY(text.err.isEmpty());
    QVERIFY2(text.out.startsWith("Span: 0.000 s – 0.090 s (0.100 s, 10 records)\n"), text.out);
    QVERIFY2(text.out.contains("\n#13 USB4 Current: min 0.2000 A, max 9.2000 A,"), text.out);
    QVERIFY(text.out.endsWith('\n'));

    const Run json = ampora({QStringLiteral("stats"), m_path, QStringLiteral("--json"), QStringLiteral("--from"),
                             QStringLiteral("0.02"), QStringLiteral("--to=0.05")});
    QCOMPARE(json.status, 0);
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value(QLatin1String("records")).toInt(), 4);
    QCOMPARE(object.value(QLatin1String("from_s")).toDouble(), 0.02);
    QCOMPARE(object.value(QLatin1String("to_s")).toDouble(), 0.05);
    const QJsonArray channels = object.value(QLatin1String("channels")).toArray();
    QCOMPARE(channels.size(), 3);
    QCOMPARE(channels.at(2).toObject().value(QLatin1String("channel")).toInt(), 13);
    QCOMPARE(channels.at(2).toObject().value(QLatin1String("max")).toDouble(), 5.2);
}

// The language of the environment, and temperatures in the recording's own scale.
void TestCommandLine::speaksTheUsersLanguage()
{
    const Run help = ampora({QStringLiteral("--help")}, QStringLiteral("uk"));
    QCOMPARE(help.status, 0);
    QVERIFY2(QString::fromUtf8(help.out).contains(QStringLiteral("Команди:")), help.out);

    RecordingFixture fixture;
    fixture.channels = {4, 5};
    fixture.temperatureScale = 1;
    const QString path = m_dir.filePath(QStringLiteral("fahrenheit.ampora"));
    QVERIFY(writeBytes(path, fixture.bytes(10)));
    const Run english = ampora({QStringLiteral("stats"), path});
    QCOMPARE(english.status, 0);
    QVERIFY2(english.out.contains("#4 Temperature outside: min ") && english.out.contains(" °F, max "), english.out);
    QVERIFY2(!english.out.contains(" C,"), english.out);
    const Run ukrainian = ampora({QStringLiteral("stats"), path}, QStringLiteral("uk"));
    QCOMPARE(ukrainian.status, 0);
    const QString translated = QString::fromUtf8(ukrainian.out);
    QVERIFY2(translated.contains(QStringLiteral("#4 Температура назовні:")) && translated.contains(QStringLiteral(" мін 0.0000 °F")),
             ukrainian.out);
    QVERIFY2(ukrainian.out.contains(" °F, "), ukrainian.out);
}

void TestCommandLine::usageErrors_data()
{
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
    QTest::newRow("output over the recording") << QStringList{"export", f, "-o", f};
    QTest::newRow("flag with value") << QStringList{"stats", f, "--json=yes"};
}

void TestCommandLine::usageErrors()
{
    QFETCH(QStringList, arguments);
    arguments.replaceInStrings(QStringLiteral("%RECORDING%"), m_path);
    const Run run = ampora(arguments);
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("ampora: "), run.err);
    QVERIFY2(run.err.contains("\nUsage: ampora ") || run.err.contains("--help"), run.err);
    QCOMPARE(QFileInfo(m_path).size(), 832);
}

void TestCommandLine::unreadableFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reason");
    QByteArray newer = RecordingFixture().bytes(3);
    putLittleEndian(newer, 0, 5, 4);
    QByteArray tooWide = RecordingFixture().bytes(3);
    tooWide[8] = 40;
    for (const char* command : {"info", "export", "stats"}) {
        const QString name = QLatin1String(command);
        QTest::addRow("%s missing", command) << name << QByteArray() << QByteArray("Failed to read file");
        QTest::addRow("%s empty", command) << name << QByteArray("") << QByteArray("corrupted or in the wrong format");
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
    QFile::remove(path);
    if (!bytes.isNull())
        QVERIFY(writeBytes(path, bytes));
    const Run run = ampora({command, path});
    QCOMPARE(run.status, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("ampora: " + QFile::encodeName(path) + ": "), run.err);
    QVERIFY2(run.err.contains(reason), run.err);
}

// Records with broken times are left out, not a reason to refuse the file.
void TestCommandLine::brokenTimesAreNoError()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.ampora"));
    QByteArray bytes = RecordingFixture().bytes(4);
    putDouble(bytes, 512, std::nan(""));
    putDouble(bytes, 512 + 3 * 32, std::nan(""));
    QVERIFY(writeBytes(path, bytes + "torn"));
    const Run info = ampora({QStringLiteral("info"), path});
    QCOMPARE(info.status, 0);
    QVERIFY2(info.out.contains("\nRecords: 4\n"), info.out);
    QVERIFY2(info.out.contains("\nDuration: unknown"), info.out);
    const Run csv = ampora({QStringLiteral("export"), path});
    QCOMPARE(csv.status, 0);
    QCOMPARE(csv.out, kCsvHeader + "0.01,1,1.1,1.2\n0.02,2,2.1,2.2\n");
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
