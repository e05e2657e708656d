// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/helpers.h"
#include "device/hiddevice.h"
#include "plot/glwidget.h"
#include "protocol/powerchannels.h"
#include "protocol/powerdatapacket.h"
#include "recording/powerpanel.h"
#include "recording/swapfileheader.h"
#include "sim/simulatedunit.h"
#include "support/reports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {
// U+00B0, the degree sign, joined to C or F in the expected temperature texts.
const QString kDegree = QString(QChar(0x00B0));

// The status request as the unit receives it: report 7, length 64, descriptor 12.
bool isStatusRequest(const sim::HostWrite& write)
{
    // The buffer is value-initialised, so the comparison also requires every byte after the three
    // set ones to be zero.
    sim::WriteBuffer expected{};
    expected[0] = 0x07;
    expected[1] = 0x40;
    expected[2] = 0x0C;
    return write.bytes == expected;
}

QByteArray textOf(const sim::HostWrite& write)
{
    // Skips the two leading bytes and takes as many text bytes as byte 1 gives. For "PSW1\r\n"
    // that byte must be 6.
    return QByteArray(reinterpret_cast<const char*>(write.bytes.data()) + 2, write.bytes[1]);
}

QImage imageOf(const QIcon& icon, QIcon::Mode mode)
{
    // Icons are reduced to 16x16 ARGB32 images so that icons built in different ways compare pixel
    // by pixel.
    return icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage imageOf(const QString& path)
{
    // A resource path goes through a plain icon in Normal mode, giving an image comparable with
    // the one above.
    return imageOf(QIcon(path), QIcon::Normal);
}
} // namespace

class TestPowerPanel : public QObject
{
    Q_OBJECT

private slots:
    // init resets the process-wide Helpers flags and builds a fresh panel before each test, and
    // cleanup destroys it. The device link is shared by all tests and deleted only in
    // cleanupTestCase.
    void init();
    void cleanup();
    void cleanupTestCase();

    void constructionState();
    void sampleRateList();
    void startCommand_data();
    void startCommand();
    void fiveChannelLimit();
    void startSaysWhyItWaits();
    void startWithNothingTicked();
    void customRateToggles();
    void stopAndLogEnd();
    void powerAnswer_data();
    void powerAnswer();
    void outputSwitch();
    void poll();
    void statusValues_data();
    void statusValues();
    void instantString_data();
    void instantString();
    void fillInstant_data();
    void fillInstant();
    void updateControls_data();
    void updateControls();
    void themeIcons_data();
    void themeIcons();

private:
    void setUpModel(bool model600);
    void tick(const QList<int>& rows);
    QStringList values() const;
    // A missing child stops the whole run through qFatal, so a renamed widget fails loudly instead
    // of being dereferenced as null.
    template<typename T> T* child(const char* name) const
    {
        T* widget = m_panel->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    std::shared_ptr<sim::SimulatedUnit> openUnit();

    // Rebuilt by init for every test, so no panel state carries from one test into the next.
    std::unique_ptr<PowerPanel> m_panel;
};

void TestPowerPanel::init()
{
    // Any warning logged during a test fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // The Helpers flags are shared by the whole process: each test starts with no run, Celsius,
    // and power mode without the 600 flag.
    Helpers::isMeasuring = false;
    Helpers::isFahrentheit = false;
    Helpers::powerMode = true;
    Helpers::power600Mode = false;
    // The panel is built after the flags are set, so its construction sees these values.
    m_panel = std::make_unique<PowerPanel>();
}

void TestPowerPanel::cleanup()
{
    m_panel.reset();
}

void TestPowerPanel::cleanupTestCase()
{
    // HidDevice::device() returns the one link used by every test, so it is deleted once at the
    // end, not per test.
    delete HidDevice::device();
}

void TestPowerPanel::setUpModel(bool model600)
{
    // The two mode flags are set opposite each other, so only one model is active at a time.
    Helpers::powerMode = !model600;
    Helpers::power600Mode = model600;
    // setChannelsTable rebuilds the rows from the defaults just created: 8 rows for the 500 model
    // and 14 for the 600.
    createDefaultsPower(model600);
    m_panel->setChannelsTable();
}

void TestPowerPanel::tick(const QList<int>& rows)
{
    // The panel may refuse a tick, as the five-channel limit shows, so callers check channels()
    // rather than assume the tick took.
    for (int row : rows)
        child<QTableWidget>("tableWidget")->item(row, 0)->setCheckState(Qt::Checked);
}

QStringList TestPowerPanel::values() const
{
    auto* table = child<QTableWidget>("tableWidget");
    QStringList texts;
    // A row with no item in column 1 adds an empty string, so the list always has one entry per
    // row.
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, 1) ? table->item(row, 1)->text() : QString());
    return texts;
}

// The first simulated unit, freshly plugged and opened by the link.
std::shared_ptr<sim::SimulatedUnit> TestPowerPanel::openUnit()
{
    HidDevice* link = HidDevice::device();
    // Disconnecting and resetting the bus first gives each test a freshly plugged unit with no
    // history.
    link->disconnectDevice();
    sim::Bus::instance().reset();
    // Without an open unit the write checks would mean nothing, so the run stops here.
    if (!link->searchDevice(true) || !link->isOpen())
        qFatal("the simulated unit did not open");
    auto unit = sim::Bus::instance().unit();
    // Writes made while opening are cleared, so callers count only the ones their own steps cause.
    unit->clearWrites();
    return unit;
}

void TestPowerPanel::constructionState()
{
    // The panel is a tool window that is shown without taking focus.
    QVERIFY(m_panel->windowFlags().testFlag(Qt::Tool));
    QVERIFY(m_panel->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!child<QPushButton>("btnStart")->isEnabled());
    QVERIFY(!child<QPushButton>("btnCheckPower")->isEnabled());
    // Nothing runs yet, so there is nothing to stop.
    QVERIFY(!child<QPushButton>("btnStop")->isEnabled());
    QVERIFY(child<QCheckBox>("checkBoxFilter")->isHidden());
    QCOMPARE(child<QCheckBox>("checkBoxTemperature")->text(), kDegree + QStringLiteral(", Fahrenheit "));
    // Even before any setUpModel call, the table has 14 rows of two columns.
    QCOMPARE(child<QTableWidget>("tableWidget")->rowCount(), 14);
    QCOMPARE(child<QTableWidget>("tableWidget")->columnCount(), 2);
    // The power indicator starts grey, compared as an image against the resource scaled to 32x32.
    QCOMPARE(child<QLabel>("iconPWR")->pixmap().toImage(),
             QPixmap(QStringLiteral(":/res/bullet_ball_grey.png")).scaled(32, 32).toImage());
}

void TestPowerPanel::sampleRateList()
{
    setUpModel(false);
    auto* combo = child<QComboBox>("comboBoxSampleRate");
    QStringList texts;
    QStringList rates;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
        rates << combo->itemData(i).toString();
    }
    // Each entry's text has a leading space, and its data holds the bare rate as text. The first
    // entry, 10 Hz, is selected.
    QCOMPARE(texts, QStringList({" 10 Hz", " 20 Hz", " 50 Hz", " 100 Hz", " 200 Hz", " 500 Hz", " 1000 Hz"}));
    QCOMPARE(rates, QStringList({"10", "20", "50", "100", "200", "500", "1000"}));
    QCOMPARE(combo->currentIndex(), 0);

    auto* table = child<QTableWidget>("tableWidget");
    QCOMPARE(table->rowCount(), 8);
    // Each row's text is "#", the channel number, a colon and the name. The number is also stored
    // under UserRole.
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("#0: 13.8V Voltage"));
    QCOMPARE(table->item(7, 0)->text(), QStringLiteral("#7: Frequency"));
    QCOMPARE(table->item(6, 0)->data(Qt::UserRole).toInt(), 6);
    QCOMPARE(table->item(6, 0)->checkState(), Qt::Unchecked);
    QVERIFY(table->item(6, 0)->flags().testFlag(Qt::ItemIsUserCheckable));
    // A value cell shows "--" until a value arrives.
    QCOMPARE(table->item(6, 1)->text(), QStringLiteral("--"));
}

void TestPowerPanel::startCommand_data()
{
    QTest::addColumn<bool>("model600");
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<int>("customRate"); // 0: rate from the list
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("rate");

    // The command is LOG, the rate, C, then one character per ticked row. Rows 0 to 9 appear as
    // digits and rows 10 to 13 as A to D, so rows 0, 1, 13 give "C01D".
    QTest::newRow("100 Hz, rows 0 1 13") << true << 3 << 0 << QList<int>{0, 1, 13} << "LOG100C01D\n" << "100";
    QTest::newRow("default 10 Hz, rows 0 1") << false << 0 << 0 << QList<int>{0, 1} << "LOG10C01\n" << "10";
    // Typed rates move to the nearest one the file keeps exactly.
    QTest::newRow("custom 7, row 4") << false << 0 << 7 << QList<int>{4} << "LOG8C4\n" << "8";
    // With custom ticked, the combo's index 5 is ignored and 3 is moved to 2. Likewise 7 became 8
    // in the row above.
    QTest::newRow("custom 3, rows 2 12") << true << 5 << 3 << QList<int>{2, 12} << "LOG2C2C\n" << "2";
    // 3000 moves to 2500 and 6000 to 5000, while 625 is kept as typed.
    QTest::newRow("custom 3000, row 0") << false << 0 << 3000 << QList<int>{0} << "LOG2500C0\n" << "2500";
    QTest::newRow("custom 6000, row 0") << false << 0 << 6000 << QList<int>{0} << "LOG5000C0\n" << "5000";
    QTest::newRow("custom 625, row 0") << false << 0 << 625 << QList<int>{0} << "LOG625C0\n" << "625";
    QTest::newRow("rows 10 to 13") << true << 6 << 0 << QList<int>{10, 11, 12, 13} << "LOG1000CABCD\n" << "1000";
}

void TestPowerPanel::startCommand()
{
    QFETCH(bool, model600);
    QFETCH(int, comboIndex);
    QFETCH(int, customRate);
    QFETCH(QList<int>, rows);
    QFETCH(QString, command);
    QFETCH(QString, rate);

    setUpModel(model600);
    // A status packet and an ON answer come first, since Start stays disabled until the output is
    // reported on.
    m_panel->on_paketDataReceived(statusPacket());
    m_panel->responsePowerStatus(true);
    tick(rows);
    child<QComboBox>("comboBoxSampleRate")->setCurrentIndex(comboIndex);
    if (customRate) {
        child<QCheckBox>("checkBoxCustom")->setChecked(true);
        child<QSpinBox>("spinBoxSampleRate")->setValue(customRate);
    }
    // The spy is made after setup, so only the click's emission is counted.
    QSignalSpy started(m_panel.get(), &PowerPanel::startPowerLog);

    QTest::mouseClick(child<QPushButton>("btnStart"), Qt::LeftButton);

    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toString(), command);
    // sampleRate reports the rate as sent, after any move of a typed rate.
    QCOMPARE(m_panel->sampleRate(), rate);
    QCOMPARE(m_panel->recordedChannels(), rows);
    // During a run, Start, the output switch and the temperature choice are locked, and only Stop
    // is enabled.
    QVERIFY(!child<QPushButton>("btnStart")->isEnabled());
    QVERIFY(!child<QPushButton>("btnCheckPower")->isEnabled());
    QVERIFY(!child<QCheckBox>("checkBoxTemperature")->isEnabled());
    QVERIFY(child<QPushButton>("btnStop")->isEnabled());
    // Starting resets every value cell to "--", including those just filled by the status packet.
    QCOMPARE(values(), QStringList(model600 ? 14 : 8, QStringLiteral("--")));

    m_panel->logFinished();
    QVERIFY(!child<QPushButton>("btnStop")->isEnabled());
}

void TestPowerPanel::fiveChannelLimit()
{
    setUpModel(true);
    // Six rows are ticked but the sixth is refused: at most five channels can be chosen.
    tick({0, 1, 2, 3, 4, 5});
    QCOMPARE(m_panel->channels(), QList<int>({0, 1, 2, 3, 4}));
    QCOMPARE(child<QTableWidget>("tableWidget")->item(5, 0)->checkState(), Qt::Unchecked);

    // Unticking row 2 frees a place, so the later tick of row 13 is accepted. The list stays in
    // row order.
    child<QTableWidget>("tableWidget")->item(2, 0)->setCheckState(Qt::Unchecked);
    tick({13});
    QCOMPARE(m_panel->channels(), QList<int>({0, 1, 3, 4, 13}));
}

// A greyed Start says what it waits for, and stops saying it once it can start.
void TestPowerPanel::startSaysWhyItWaits()
{
    auto* start = child<QPushButton>("btnStart");
    QVERIFY(start->toolTip().contains(QStringLiteral("connect a Kelvane Power unit")));
    m_panel->responsePowerStatus(false);
    QVERIFY(!start->isEnabled());
    QVERIFY(start->toolTip().contains(QStringLiteral("switch the output on")));
    m_panel->responsePowerStatus(true);
    QVERIFY(start->isEnabled());
    QCOMPARE(start->toolTip(), QStringLiteral("Start measurements"));
    // unitGone brings back the first reason after the panel had become ready.
    m_panel->unitGone();
    QVERIFY(start->toolTip().contains(QStringLiteral("connect a Kelvane Power unit")));
}

void TestPowerPanel::startWithNothingTicked()
{
    setUpModel(false);
    m_panel->responsePowerStatus(true);
    QSignalSpy started(m_panel.get(), &PowerPanel::startPowerLog);

    QTest::mouseClick(child<QPushButton>("btnStart"), Qt::LeftButton);

    // With nothing ticked, the click emits nothing, leaves measuring false and keeps every control
    // enabled.
    QCOMPARE(started.count(), 0);
    QVERIFY(!Helpers::isMeasuring);
    QVERIFY(child<QPushButton>("btnStart")->isEnabled());
    QVERIFY(child<QPushButton>("btnCheckPower")->isEnabled());
    QVERIFY(child<QCheckBox>("checkBoxTemperature")->isEnabled());
}

void TestPowerPanel::customRateToggles()
{
    auto* custom = child<QCheckBox>("checkBoxCustom");
    auto* combo = child<QComboBox>("comboBoxSampleRate");
    auto* spin = child<QSpinBox>("spinBoxSampleRate");
    QVERIFY(!custom->isChecked());
    QVERIFY(combo->isEnabled());
    QVERIFY(!spin->isEnabled());
    // The spin box starts at 10 within 1 to 10000, and toggling the box swaps which of combo and
    // spin box is enabled.
    QCOMPARE(spin->value(), 10);
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 10000);

    QTest::mouseClick(custom, Qt::LeftButton);
    QVERIFY(m_panel->isCustom());
    QVERIFY(!combo->isEnabled());
    QVERIFY(spin->isEnabled());

    QTest::mouseClick(custom, Qt::LeftButton);
    QVERIFY(!m_panel->isCustom());
    QVERIFY(combo->isEnabled());
    QVERIFY(!spin->isEnabled());
}

// Stop asks the unit; only its answer (or a refusal) frees the buttons again.
void TestPowerPanel::stopAndLogEnd()
{
    setUpModel(false);
    m_panel->responsePowerStatus(true);
    tick({0});
    QTest::mouseClick(child<QPushButton>("btnStart"), Qt::LeftButton);
    // The spy is made after Start, so only Stop's emission is seen.
    QSignalSpy stopped(m_panel.get(), &PowerPanel::stopPowerLog);

    QTest::mouseClick(child<QPushButton>("btnStop"), Qt::LeftButton);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toString(), QStringLiteral("LOGSTOP\n"));
    // Stop alone does not free Start; that waits for logFinished or logFailed.
    QVERIFY(!child<QPushButton>("btnStart")->isEnabled());

    // The window ends the run: every control as before it.
    m_panel->logFinished();
    QVERIFY(child<QCheckBox>("checkBoxTemperature")->isEnabled());
    QVERIFY(child<QPushButton>("btnStart")->isEnabled());
    QVERIFY(child<QPushButton>("btnCheckPower")->isEnabled());

    // A refused start: the text goes to the debug log, the controls come back.
    QTest::mouseClick(child<QPushButton>("btnStart"), Qt::LeftButton);
    // The test requires exactly this debug line, the method name followed by the unit's text.
    QTest::ignoreMessage(QtDebugMsg, "PowerPanel::logFailed: ERR 3");
    m_panel->logFailed(QStringLiteral("ERR 3"));
    QVERIFY(child<QPushButton>("btnStart")->isEnabled());
    QVERIFY(child<QPushButton>("btnCheckPower")->isEnabled());
}

void TestPowerPanel::powerAnswer_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<int>("requests");

    // An ON answer sends one status request unless a run is in progress; an OFF answer sends none.
    QTest::newRow("OFF") << false << false << 0;
    QTest::newRow("ON") << true << false << 1;
    QTest::newRow("ON while recording") << true << true << 0;
}

void TestPowerPanel::powerAnswer()
{
    QFETCH(bool, on);
    QFETCH(bool, measuring);
    QFETCH(int, requests);

    // openUnit clears its writes, so those counted below come only from the answer handled here.
    const auto unit = openUnit();
    Helpers::isMeasuring = measuring;

    m_panel->responsePowerStatus(on);

    QCOMPARE(child<QPushButton>("btnStart")->isEnabled(), on);
    // The output switch stays usable in every case, on or off, recording or not.
    QVERIFY(child<QPushButton>("btnCheckPower")->isEnabled());
    const QString ball = on ? QStringLiteral(":/res/bullet_ball_green.png") : QStringLiteral(":/res/bullet_ball_grey.png");
    QCOMPARE(child<QLabel>("iconPWR")->pixmap().toImage(), QPixmap(ball).scaled(32, 32).toImage());
    const auto writes = unit->writes();
    QCOMPARE(int(writes.size()), requests);
    // Every write counted must be the status request itself, not just any write.
    QCOMPARE(int(std::count_if(writes.begin(), writes.end(), isStatusRequest)), requests);

    // togglePowerIndicator(false) turns the ball grey whatever the last answer was.
    m_panel->togglePowerIndicator(false);
    QCOMPARE(child<QLabel>("iconPWR")->pixmap().toImage(),
             QPixmap(QStringLiteral(":/res/bullet_ball_grey.png")).scaled(32, 32).toImage());
}

// The switch asks for the opposite of the last reported state.
void TestPowerPanel::outputSwitch()
{
    const auto unit = openUnit();
    m_panel->responsePowerStatus(false);
    // Writes are cleared between steps, so the single write seen belongs to the click.
    unit->clearWrites();
    QTest::mouseClick(child<QPushButton>("btnCheckPower"), Qt::LeftButton);
    QCOMPARE(int(unit->writes().size()), 1);
    // The last report was OFF, so the click asks for PSW1. After an ON report it asks for PSW0.
    QCOMPARE(textOf(unit->writes().at(0)), QByteArray("PSW1\r\n"));

    m_panel->responsePowerStatus(true);
    unit->clearWrites();
    QTest::mouseClick(child<QPushButton>("btnCheckPower"), Qt::LeftButton);
    QCOMPARE(int(unit->writes().size()), 1);
    QCOMPARE(textOf(unit->writes().at(0)), QByteArray("PSW0\r\n"));
}

// The poll keeps quiet during a run and asks again once it is over.
void TestPowerPanel::poll()
{
    QSignalSpy polled(m_panel.get(), &PowerPanel::requestPowerStatus);
    Helpers::isMeasuring = true;
    // While measuring, no request may come within the start delay plus one period plus 500 ms.
    QVERIFY(!polled.wait(PowerPanel::kPollStartDelayMs + PowerPanel::kPollPeriodMs + 500));

    Helpers::isMeasuring = false;
    // Once measuring is cleared, a request must come within one period plus 3 s.
    QVERIFY(polled.wait(PowerPanel::kPollPeriodMs + 3000));
    QCOMPARE(polled.at(0).at(0).toString(), QStringLiteral("POWER\n"));
}

void TestPowerPanel::statusValues_data()
{
    QTest::addColumn<bool>("model600");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<QStringList>("expected");

    // Expected texts for statusPacket(), in row order. In Fahrenheit the two temperatures become
    // 14 and 77, from -10 and 25 in Celsius.
    const QStringList model500 = {"13.8V", "12.3A", "5.1V", "3.00A", "-10" + kDegree + "C", "25" + kDegree + "C",
                                  "230V", "50.1Hz"};
    const QStringList usb = {"5.2V", "1.00A", "5.3V", "0.05A", "5.4V", "4.00A"};
    QStringList fahrenheit = model500;
    fahrenheit[4] = "14" + kDegree + "F";
    fahrenheit[5] = "77" + kDegree + "F";

    QTest::newRow("model 500") << false << false << model500;
    QTest::newRow("model 500, Fahrenheit") << false << true << fahrenheit;
    // The 600 model adds six USB rows after the eight common ones, making 14.
    QTest::newRow("model 600") << true << false << model500 + usb;
}

void TestPowerPanel::statusValues()
{
    QFETCH(bool, model600);
    QFETCH(bool, fahrenheit);
    QFETCH(QStringList, expected);

    setUpModel(model600);
    // Clicking the box sets the shared Helpers flag as well as the panel's own.
    if (fahrenheit)
        QTest::mouseClick(child<QCheckBox>("checkBoxTemperature"), Qt::LeftButton);
    QCOMPARE(Helpers::isFahrentheit, fahrenheit);

    // No ON answer is needed: the status packet fills the value cells directly.
    m_panel->on_paketDataReceived(statusPacket());

    QCOMPARE(values(), expected);
}

void TestPowerPanel::instantString_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<QString>("text");

    // Voltages show one decimal, so 13.84 gives 13.8, and 2.26 A rounds to 2.3.
    QTest::newRow("output voltage") << 0 << 13.84 << false << "13.8V";
    QTest::newRow("USB4 voltage") << 12 << 5.0 << false << "5.0V";
    QTest::newRow("output current") << 1 << 2.26 << false << "2.3A";
    // The currents of the USB ports keep the two digits of their status rows.
    QTest::newRow("USB current") << 3 << 0.043 << false << "0.04A";
    QTest::newRow("USB4 current") << 13 << 1.0 << false << "1.00A";
    // The value is taken as already in the chosen scale: 24.7 gives 24, and only the letter
    // follows the setting.
    QTest::newRow("inside, Celsius") << 5 << 24.7 << false << "24" + kDegree + "C";
    QTest::newRow("inside, Fahrenheit") << 5 << 24.7 << true << "24" + kDegree + "F";
    // Temperatures and mains are cut to whole numbers toward zero: -3.7 gives -3 and 229.9 gives
    // 229.
    QTest::newRow("outside truncates toward zero") << 4 << -3.7 << false << "-3" + kDegree + "C";
    QTest::newRow("mains truncated") << 6 << 229.9 << false << "229V";
    QTest::newRow("frequency") << 7 << 50.04 << false << "50.0Hz";
    // Channels outside 0 to 13 give "--".
    QTest::newRow("channel 14") << 14 << 1.0 << false << "--";
    QTest::newRow("negative channel") << -1 << 1.0 << false << "--";
}

void TestPowerPanel::instantString()
{
    QFETCH(int, channel);
    QFETCH(double, value);
    QFETCH(bool, fahrenheit);
    QFETCH(QString, text);

    // setChecked is used instead of a click; the panel's isFahrentheit follows the box either way.
    child<QCheckBox>("checkBoxTemperature")->setChecked(fahrenheit);
    QCOMPARE(m_panel->isFahrentheit(), fahrenheit);
    QCOMPARE(m_panel->getInstantString(channel, value), text);
}

void TestPowerPanel::fillInstant_data()
{
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("text");

    // Channels 0, 4 and 13: precision 1, 0 and 2, each in its own palette colour.
    const QString samples = QStringLiteral("<font color=#e6194b>, #0: 13.8V<font color=#ff00ff>, #4: 25C"
                                           "<font color=#ff1500>, #13: 1.23A");
    // The label gets the time with all its digits, in black or in white on a dark theme, then each
    // channel's latest value.
    QTest::newRow("light") << true << false << "<font color=black>Time: 12.3456789s" + samples;
    QTest::newRow("dark") << true << true << "<font color=white>Time: 12.3456789s" + samples;
    QTest::newRow("not measuring") << false << false << "unchanged";
}

void TestPowerPanel::fillInstant()
{
    QFETCH(bool, measuring);
    QFETCH(bool, dark);
    QFETCH(QString, text);

    setUpModel(true);
    Helpers::isMeasuring = measuring;
    QLabel label(QStringLiteral("unchanged"));
    GLWidget widget;
    // Keyed by position in the run's list; position 3 has no channel and is ignored.
    const QMap<int, QList<double>> samples = {{0, {13.7, 13.8}}, {1, {25.0}}, {2, {1.2345}}, {3, {9.0}}};

    // Positions 0, 1 and 2 map to channels 0, 4 and 13. Each shows its list's last value: 13.8
    // from {13.7, 13.8}, and 1.2345 at two digits gives 1.23.
    m_panel->fillInstant(12.3456789, {0, 4, 13}, samples, &label, dark, &widget);

    QCOMPARE(label.text(), text);
    const QStringList shown = values();
    const QString noValue = QStringLiteral("--");
    // Cells change only while measuring; otherwise both the label and the cells keep what they
    // had.
    QCOMPARE(shown.at(0), measuring ? QStringLiteral("13.8V") : noValue);
    QCOMPARE(shown.at(4), measuring ? "25" + kDegree + "C" : noValue);
    QCOMPARE(shown.at(13), measuring ? QStringLiteral("1.23A") : noValue);
    // Channel 1 is not in the run, so its cell stays "--".
    QCOMPARE(shown.at(1), noValue);
}

void TestPowerPanel::updateControls_data()
{
    QTest::addColumn<bool>("model600");
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<int>("temperatureScale");
    QTest::addColumn<QList<int>>("narrowList");
    QTest::addColumn<QList<int>>("wideList");
    QTest::addColumn<QString>("comboText");
    QTest::addColumn<int>("spinValue");
    QTest::addColumn<QList<int>>("ticked");

    // The rate is 10000 / period: 50 gives 200 Hz, 1428 gives 7 for the custom spin box, 10 gives
    // 1000 Hz and 100 gives 100 Hz.
    QTest::newRow("200 Hz from the list, channels 0 and 6")
        << false << 50 << false << 0 << QList<int>{0, 6} << QList<int>{1} << " 200 Hz" << 10 << QList<int>{0, 6};
    QTest::newRow("custom 7") << false << 1428 << true << 0 << QList<int>{3} << QList<int>{} << " 10 Hz" << 7
                              << QList<int>{3};
    // 10000 / 3 is about 3333 Hz, not a list entry, and custom is off, so the combo keeps 10 Hz.
    QTest::newRow("rate not in the list keeps the selection")
        << false << 3 << false << 0 << QList<int>{1} << QList<int>{} << " 10 Hz" << 10 << QList<int>{1};
    QTest::newRow("Fahrenheit") << false << 1000 << false << 1 << QList<int>{4, 5} << QList<int>{} << " 10 Hz" << 10
                                << QList<int>{4, 5};
    // The 600 model ticks from the wide list, 9 and 13, and ignores the narrow one.
    QTest::newRow("model 600 reads the wide list")
        << true << 10 << false << 0 << QList<int>{1, 2} << QList<int>{9, 13} << " 1000 Hz" << 10 << QList<int>{9, 13};
    // Channel 200 has no row in the table and is skipped, leaving only 2.
    QTest::newRow("channel beyond the table is skipped")
        << false << 100 << false << 0 << QList<int>{2, 200} << QList<int>{} << " 100 Hz" << 10 << QList<int>{2};
}

void TestPowerPanel::updateControls()
{
    QFETCH(bool, model600);
    QFETCH(int, period);
    QFETCH(bool, custom);
    QFETCH(int, temperatureScale);
    QFETCH(QList<int>, narrowList);
    QFETCH(QList<int>, wideList);
    QFETCH(QString, comboText);
    QFETCH(int, spinValue);
    QFETCH(QList<int>, ticked);

    setUpModel(model600);
    SwapFileHeader header;
    header.period = qint16(period);
    header.customRate = custom ? 1 : 0;
    header.temperatureScale = qint16(temperatureScale);
    // channelCount follows the list the model reads, the wide one for the 600 and the narrow one
    // otherwise.
    header.channelCount = qint8(model600 ? wideList.size() : narrowList.size());
    for (int i = 0; i < narrowList.size(); ++i)
        header.channelList[i] = quint8(narrowList.at(i));
    for (int i = 0; i < wideList.size(); ++i)
        header.channelList32[i] = quint8(wideList.at(i));

    // updateControls sets rate, custom flag, temperature scale and ticks from a recording's
    // header.
    m_panel->updateControls(header);

    QCOMPARE(child<QComboBox>("comboBoxSampleRate")->currentText(), comboText);
    QCOMPARE(m_panel->isCustom(), custom);
    QCOMPARE(child<QSpinBox>("spinBoxSampleRate")->value(), spinValue);
    QCOMPARE(m_panel->channels(), ticked);
    QCOMPARE(m_panel->isFahrentheit(), temperatureScale == 1);
    // A scale of 1 sets both the panel's Fahrenheit state and the shared Helpers flag.
    QCOMPARE(Helpers::isFahrentheit, temperatureScale == 1);
}

void TestPowerPanel::themeIcons_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("startDisabled");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("stopDisabled");

    // The dark theme has white icons with grey disabled images; the light theme has black icons
    // with no disabled image.
    QTest::newRow("dark") << true << ":/res/play-white.png" << ":/res/play-gray.png" << ":/res/stop-white.png"
                          << ":/res/stop-gray.png";
    QTest::newRow("light") << false << ":/res/play-black.png" << QString() << ":/res/stop-black.png" << QString();
}

void TestPowerPanel::themeIcons()
{
    QFETCH(bool, dark);
    QFETCH(QString, start);
    QFETCH(QString, startDisabled);
    QFETCH(QString, stop);
    QFETCH(QString, stopDisabled);

    // Switching to the other theme first makes the second call a real change, whatever theme the
    // panel started in.
    m_panel->on_changeColorTheme(!dark);
    m_panel->on_changeColorTheme(dark);

    const QIcon startIcon = child<QPushButton>("btnStart")->icon();
    const QIcon stopIcon = child<QPushButton>("btnStop")->icon();
    QCOMPARE(imageOf(startIcon, QIcon::Normal), imageOf(start));
    QCOMPARE(imageOf(stopIcon, QIcon::Normal), imageOf(stop));
    if (!startDisabled.isEmpty()) {
        QCOMPARE(imageOf(startIcon, QIcon::Disabled), imageOf(startDisabled));
        QCOMPARE(imageOf(stopIcon, QIcon::Disabled), imageOf(stopDisabled));
    } else {
        // No image of its own: the disabled look is derived, not the dark theme's grey.
        QVERIFY(imageOf(startIcon, QIcon::Disabled) != imageOf(QStringLiteral(":/res/play-gray.png")));
    }
}

// QTEST_MAIN rather than the guiless form, because the panel's widgets need a full application.
QTEST_MAIN(TestPowerPanel)
#include "tst_powerpanel.moc"
