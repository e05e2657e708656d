// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/colorsagent.h"
#include "base/settings.h"

#include <QFile>
#include <QSet>
#include <QTest>

// Each test starts from an emptied settings store (see init) and checks ColorsAgent either through
// its table and background or through the ini file it leaves on disk.
class TestColorsAgent : public QObject
{
    Q_OBJECT

private:
    // The [Options] lines of the ini file as written on disk.
    static QSet<QString> optionsLines()
    {
        // Reads the file itself rather than asking Settings, so only values already synced to disk
        // count.
        QFile file(Settings().fileName());
        // A missing file gives an empty set, so a comparison fails instead of the test crashing.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QSet<QString> lines;
        bool inOptions = false;
        const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : all) {
            // Each section header switches collection on or off, so only non-empty lines under
            // exactly [Options] are kept; QSettings stores the Options/Dark/x key as Dark\x there.
            if (line.startsWith(QLatin1Char('[')))
                inOptions = line == QLatin1String("[Options]");
            else if (inOptions && !line.isEmpty())
                lines.insert(line);
        }
        return lines;
    }

    static QColor colorOf(const ColorsAgent& agent, int row, int index)
    {
        // Row -1 stands for the background, where index is not used; rows 0, 1 and 2 hold channel,
        // report and mouse colours in the data below.
        return row < 0 ? agent.background() : agent.table().at(row).color(index);
    }

private slots:
    void initTestCase()
    {
        // Set once, before any test builds a Settings or ColorsAgent.
        QCoreApplication::setApplicationName(QStringLiteral("Quenlor Ampora"));
    }

    void init()
    {
        Settings settings;
        // Clearing and syncing before every test keeps values written by one test out of the next
        // one and out of optionsLines.
        settings.clear();
        settings.sync();
    }

    // The inner braces destroy the agent before the file is read, so whatever the agent writes
    // when it ends is on disk by then; only the ten Dark values are expected and nothing under
    // Light.
    void oneLifeWritesTheDefaultsOfItsTheme()
    {
        { ColorsAgent agent(true); }

        const QSet<QString> expected = {
            QStringLiteral("Dark\\channel_0=#ff0000"), QStringLiteral("Dark\\channel_1=#0000ff"),
            QStringLiteral("Dark\\channel_2=#00ff00"), QStringLiteral("Dark\\report_0=#ff0000"),
            QStringLiteral("Dark\\report_1=#0000ff"),  QStringLiteral("Dark\\report_2=#00ff00"),
            QStringLiteral("Dark\\mouse_0=#ff0000"),   QStringLiteral("Dark\\mouse_1=#0000ff"),
            QStringLiteral("Dark\\mouse_2=#00ff00"),   QStringLiteral("Dark\\background=#ffffff"),
        };
        QCOMPARE(optionsLines(), expected);
    }

    void loadsStoredColors_data()
    {
        QTest::addColumn<QString>("theme");  // subgroup the value is stored in
        QTest::addColumn<bool>("dark");      // theme of the agent
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("row");        // -1: background
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");

        // In the "other theme ignored" row the value is stored under Light while the agent is
        // dark, so channel 0 keeps its default red; in "not a colour" the value "greenish" is
        // refused and green stays.
        QTest::newRow("dark channel") << "Dark" << true << "channel_1" << "#123456" << 0 << 1 << "#123456";
        QTest::newRow("dark mouse") << "Dark" << true << "mouse_2" << "#a0b0c0" << 2 << 2 << "#a0b0c0";
        QTest::newRow("light report") << "Light" << false << "report_0" << "#010203" << 1 << 0 << "#010203";
        QTest::newRow("light background") << "Light" << false << "background" << "#000000" << -1 << 0
                                          << "#000000";
        QTest::newRow("other theme ignored") << "Light" << true << "channel_0" << "#123456" << 0 << 0
                                             << "#ff0000";
        QTest::newRow("not a colour") << "Dark" << true << "channel_2" << "greenish" << 0 << 2 << "#00ff00";
    }
    void loadsStoredColors()
    {
        QFETCH(QString, theme);
        QFETCH(bool, dark);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, row);
        QFETCH(int, index);
        QFETCH(QString, expected);

        // The stored key has the form Options/<theme>/<key>, for example Options/Dark/channel_1.
        Settings().setValue(QStringLiteral("Options/") + theme + QLatin1Char('/') + key, stored);
        {
            // The first agent is destroyed before the second is built, so the second reads
            // whatever the first left in the store.
            ColorsAgent agent(dark);
            QCOMPARE(colorOf(agent, row, index).name(), expected);
        }
        // What was loaded is what the next agent finds.
        ColorsAgent again(dark);
        QCOMPARE(colorOf(again, row, index).name(), expected);
    }

    void loadStartsFromTheDefaults()
    {
        ColorsAgent agent(false);
        Settings().setValue(QStringLiteral("Options/Light/mouse_0"), QStringLiteral("#111111"));
        agent.load();
        QCOMPARE(agent.table().at(ColorsAgent::MouseRow).color(0), QColor(0x11, 0x11, 0x11));
        Settings().remove(QStringLiteral("Options/Light/mouse_0"));
        // After the key is removed, a second load gives red again, so load starts from the
        // defaults instead of keeping the last loaded value; the table still has exactly three
        // rows, so repeated loads add none.
        agent.load();
        QCOMPARE(agent.table().at(ColorsAgent::MouseRow).color(0), QColor(Qt::red));
        QCOMPARE(agent.table().size(), 3);
    }
};

// A core application is enough here because no widget is built.
QTEST_GUILESS_MAIN(TestColorsAgent)
#include "tst_colorsagent.moc"
