// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the hub between the HID link and the rest, against the
// simulated unit.
#include "base/helpers.h"
#include "app/mainwindow.h"
#include "settings/optionsdialog.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "plot/axispower.h"
#include "plot/glwidget.h"
#include "protocol/channelinfo.h"
#include "recording/powerpanel.h"
#include "sim/simulatedunit.h"
#include "support/warnings.h"
#include "widgets/noticearea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using sim::Bus;
using sim::Model;

namespace {
// Converts the unit's recorded trace from std::string to a QStringList in the same order, so a
// test can QCOMPARE the window's writes against a literal list.
QStringList traceOf(const std::shared_ptr<sim::SimulatedUnit>& unit)
{
    QStringList lines;
    for (const std::string& line : unit->trace())
        lines << QString::fromStdString(line);
    return lines;
}

// A power report: 0x07, then either a fixed-layout descriptor or a text.
QByteArray powerReport(const QByteArray& afterHeader, bool text)
{
    // The report is always 64 bytes. Byte 1 carries the text length for a text answer, or 0x40 for
    // the fixed layout. The payload overwrites bytes from 2 on, so "ON\r" gives byte 1 = 3, then
    // 'O', 'N', '\r', and zeros to the end.
    QByteArray report(64, '\0');
    report[0] = 0x07;
    report[1] = text ? char(afterHeader.size()) : char(0x40);
    report.replace(2, afterHeader.size(), afterHeader);
    return report;
}

// Builds a zero-filled 64-byte report whose byte 0 is the descriptor, then writes value at
// position. For example, loggerReport(2, 3, 5) has 2 at byte 0 and 5 at byte 3.
QByteArray loggerReport(unsigned char descriptor, int position = 0, unsigned char value = 0)
{
    QByteArray report(64, '\0');
    report[0] = char(descriptor);
    report[position] = char(value);
    return report;
}
} // namespace

// Drives MainWindow through the simulated bus and by feeding reports straight into its packet
// handler. Each test gets a new window and a reset bus from init().
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init() and destroyed in cleanup(), so no window state carries from one test to
    // the next.
    std::unique_ptr<MainWindow> m_window;
    // Shares ownership with the bus and is replaced when a test attaches a different model.
    // traceOf() reads it.
    std::shared_ptr<sim::SimulatedUnit> m_unit;

    // Hands the report to the window as if the link had delivered it, without going through the
    // HID device. The parameter is a copy, so data() can be passed as a mutable pointer.
    void inject(QByteArray report)
    {
        m_window->on_packetReceived(reinterpret_cast<unsigned char*>(report.data()), report.size());
    }

    // Looks the child up by object name. It returns null if no such button exists, and the caller
    // dereferences it without a check.
    QAbstractButton* button(const char* name) const
    {
        return m_window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    // Connects the window to the unit and lets the first exchange settle.
    void connectUnit()
    {
        // A failing QVERIFY returns only from this helper. The calling test then goes on and fails
        // at its next check.
        QVERIFY(HidDevice::device()->searchDevice(true));
        QVERIFY(HidDevice::device()->isOpen());
    }

private slots:
    void initTestCase()
    {
        // Sets the name that the removal test expects at the start of the "no device connected"
        // title.
        QCoreApplication::setApplicationName(QStringLiteral("Quenlor Ampora"));
    }

    void init()
    {
        failOnUnexpectedWarnings();
        // Deleting the settings file gives every test the defaults, such as the 700×889 size and
        // the 100 s limit checked in opensWithDefaultLayout.
        QFile::remove(Settings().fileName());
        // Update checks go to a closed port on this machine, never outside.
        Settings().setValue(QStringLiteral("Update/server"), QStringLiteral("https://127.0.0.1:9"));
        // Resetting the bus before taking the unit makes m_unit the fresh default unit, not one
        // left over from an earlier test.
        Bus::instance().reset();
        m_unit = Bus::instance().unit();
        // These Helpers flags are process-wide statics. Without resetting them, a mode set by one
        // test (removalIsReported leaves powerMode true) would leak into the next.
        Helpers::powerMode = false;
        Helpers::power600Mode = false;
        Helpers::isMeasuring = false;
        // Created after the settings and flags are reset, so it starts from the fresh state.
        m_window = std::make_unique<MainWindow>();
    }

    void cleanup()
    {
        // Drops the window before the test's unit reference.
        m_window.reset();
        m_unit.reset();
    }

    void opensWithDefaultLayout()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Checks the defaults that come from an empty settings file.
        QCOMPARE(m_window->size(), QSize(700, 889));
        auto* dock = m_window->findChild<QDockWidget*>(QStringLiteral("dockControl"));
        QVERIFY(dock && dock->isVisible());
        QCOMPARE(m_window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
        QVERIFY(!m_window->darkColor());
        QCOMPARE(Helpers::timeFormat, 1);
        QCOMPARE(m_window->timeLimit(), 100);
        auto* combo = m_window->findChild<QComboBox*>();
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QStringLiteral("100"));
        QCOMPARE(combo->itemText(4), QStringLiteral("Custom: 10"));
        // U+221E, the infinity sign, is the combo item for index 3. timeLimitChoices shows that
        // choosing it sets the limit to -1.
        QCOMPARE(combo->itemText(3), QString(QChar(0x221E)));
    }

    // Each row gives the model to attach, the title it should produce and the channel table's row
    // count: 8 for the 500, 14 for the 600.
    void connectionTitlesAndConverses_data()
    {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("rows");
        QTest::newRow("model 500") << Model::Power500 << " Kelvane Power 500 connected" << 8;
        QTest::newRow("model 600") << Model::Power600 << " Kelvane Power 600 connected" << 14;
    }
    void connectionTitlesAndConverses()
    {
        QFETCH(Model, model);
        QFETCH(QString, title);
        QFETCH(int, rows);
        // Clearing the bus leaves only the unit added next, so the search cannot open the default
        // unit instead.
        Bus::instance().clear();
        m_unit = Bus::instance().addUnit(model, model == Model::Power500 ? "500200000007" : "500300000007");
        connectUnit();
        QCOMPARE(m_window->windowTitle(), title);
        QCOMPARE(ChannelInfo::channelCount(), rows);
        QCOMPARE(m_window->findChild<QTableWidget*>(QStringLiteral("tableWidget"))->rowCount(), rows);
        // On connection the window sends exactly two things: first the LOGSTOP text, then the info
        // request.
        QCOMPARE(traceOf(m_unit), (QStringList{"text \"LOGSTOP\\n\"", "info-request"}));
        QCOMPARE(m_window->notices()->text(), QStringLiteral("Device connected"));
    }

    void removalIsReported()
    {
        connectUnit();
        auto* table = m_window->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        // Planting a stale value proves that disconnection replaces every value with "--" rather
        // than just leaving the cells untouched.
        table->item(0, 1)->setText(QStringLiteral("13.8V")); // as the last status showed it
        m_unit->unplug();
        // Runs the periodic check by hand, so the removal is seen at once without waiting for a
        // timer.
        HidDevice::device()->checkTimerTick();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quenlor Ampora - no device connected"));
        QCOMPARE(m_window->notices()->text(), QStringLiteral("Device disconnected"));
        QCOMPARE(m_window->notices()->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(ChannelInfo::channelCount(), 0);
        QVERIFY(Helpers::powerMode); // the mode stays until the next connection
        // Without a unit there are no values, not the last ones seen.
        for (int row = 0; row < table->rowCount(); ++row)
            QCOMPARE(table->item(row, 1)->text(), QStringLiteral("--"));
    }

    void unitThatCannotBeOpenedNamesTheFix()
    {
        Bus::instance().setNoPermission(true);
        // QTest::ignoreMessage also fails the test if no warning matching "cannot open" arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open")));
        HidDevice::device()->searchDevice(true);
        QVERIFY(m_window->windowTitle().contains(QStringLiteral("cannot be opened")));
        const QString status = m_window->notices()->text();
        QVERIFY2(status.contains(QStringLiteral("60-kelvane-power.rules")), qPrintable(status));
        QVERIFY(status.contains(QStringLiteral("udevadm")));
        // The hint says what the title says, after the queued updates too.
        QCoreApplication::processEvents();
        const QString hint = m_window->findChild<QLabel*>(QStringLiteral("centredHint"))->text();
        QVERIFY2(hint.contains(QStringLiteral("cannot be opened")), qPrintable(hint));
        // Shown at the first window size, the whole of it fits: the row grows.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        NoticeArea* notice = m_window->notices();
        // QTRY_VERIFY polls because the layout settles over several event-loop passes. Height at
        // least heightForWidth means the whole notice fits.
        QTRY_VERIFY(notice->height() >= notice->heightForWidth(notice->width()));
        QVERIFY(notice->height() > 2 * notice->fontMetrics().height());
    }

    // A notice cleared by the condition that raised it leaves a newer one alone.
    void noticesClearOnlyTheirOwn()
    {
        // show() returns an id for each notice. clear(older) only removes the notice if that id is
        // still the one shown. Here "newer" replaced it, so "newer" stays, while clearing the id
        // of "newest" empties the area.
        NoticeArea* notice = m_window->notices();
        const quint64 older = notice->show(QStringLiteral("older"), NoticeArea::Severity::Warning);
        notice->show(QStringLiteral("newer"));
        notice->clear(older);
        QCOMPARE(notice->text(), QStringLiteral("newer"));
        const quint64 newer = notice->show(QStringLiteral("newest"), NoticeArea::Severity::Error);
        notice->clear(newer);
        QVERIFY(notice->text().isEmpty());
    }

    // Each row is one injected report and the exact list of writes the window answers with. For
    // example, "ON\r" asks for status then settings, "OFF\r" asks only for settings, and "ON"
    // without a carriage return gets no answer at all.
    void routing_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QStringList>("writes");

        const QString settings = QStringLiteral("settings-request");
        const QString status = QStringLiteral("status-request");
        const QString logStop = QStringLiteral("text \"LOGSTOP\\n\"");
        QTest::newRow("ON, carriage return") << powerReport("ON\r", true) << QStringList{status, settings};
        QTest::newRow("ON, CR LF") << powerReport("ON\r\n", true) << QStringList{status, settings};
        QTest::newRow("OFF") << powerReport("OFF\r", true) << QStringList{settings};
        QTest::newRow("ON without carriage return") << powerReport("ON", true) << QStringList{};
        QTest::newRow("refusal text") << powerReport("ERR\r", true) << QStringList{};
        QTest::newRow("OK without a pending tune") << powerReport("OK\r", true) << QStringList{};
        QTest::newRow("settings block") << powerReport("\x0a", false) << QStringList{status};
        QTest::newRow("settings stored") << powerReport("\x0b", false) << QStringList{settings};
        QTest::newRow("status") << powerReport("\x0c", false) << QStringList{};
        QTest::newRow("end of log") << powerReport("\x08", false) << QStringList{};
        // The explicit length of 6 is needed because the literal contains zero bytes. Built from a
        // plain char pointer, it would stop at the first zero.
        QTest::newRow("sample, no run") << powerReport(QByteArray("\x01\x00\x00\x00\x01\x8a", 6), false)
                                        << QStringList{logStop};
        QTest::newRow("sample descriptor 31, no run") << powerReport("\x1f", false) << QStringList{logStop};
        QTest::newRow("device information") << loggerReport(1) << QStringList{};
        QTest::newRow("measurement answer") << loggerReport(2) << QStringList{};
        QTest::newRow("channel description") << loggerReport(4) << QStringList{};
        QTest::newRow("logger sample, no run") << loggerReport(5) << QStringList{};
        QTest::newRow("status response") << loggerReport(6) << QStringList{};
        QTest::newRow("descriptor 3") << loggerReport(3) << QStringList{};
        QTest::newRow("descriptor 8") << loggerReport(8) << QStringList{};
        QTest::newRow("descriptor 9") << loggerReport(9) << QStringList{};
        QTest::newRow("descriptor 255") << loggerReport(255) << QStringList{};
    }
    void routing()
    {
        QFETCH(QByteArray, report);
        QFETCH(QStringList, writes);
        connectUnit();
        // clearWrites drops the LOGSTOP and info request sent on connection, so only the answer to
        // the injected report is compared.
        m_unit->setSilent(true); // only what the window itself sends
        m_unit->clearWrites();
        inject(report);
        QCOMPARE(traceOf(m_unit), writes);
    }

    // While the 12 V trim awaits its result, the unit's OK asks for the block
    // that carries it, and that block is not followed by a status request.
    void routingWhileTuning_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QStringList>("writes");
        const QString settings = QStringLiteral("settings-request");
        QTest::newRow("OK") << powerReport("OK\r", true) << QStringList{settings};
        QTest::newRow("VTUNE OK") << powerReport("VTUNE OK\r", true) << QStringList{settings};
        QTest::newRow("ON still drives the panel") << powerReport("ON\r", true)
                                                    << QStringList{QStringLiteral("status-request"), settings};
        QTest::newRow("settings block") << powerReport("\x0a", false) << QStringList{};
    }
    void routingWhileTuning()
    {
        QFETCH(QByteArray, report);
        QFETCH(QStringList, writes);
        connectUnit();
        m_unit->setSilent(true);
        m_unit->clearWrites();
        // The static flag is set only around inject and reset before the compare. If it stayed set
        // until after QCOMPARE, a failing compare would return early and leave it set for later
        // tests.
        OptionsDialog::m_waitForVtune = true;
        inject(report);
        OptionsDialog::m_waitForVtune = false;
        QCOMPARE(traceOf(m_unit), writes);
    }

    void powerAnswersDriveThePanel()
    {
        connectUnit();
        m_unit->setSilent(true);
        inject(powerReport("ON\r", true));
        // After "ON\r", Start and the power check are enabled. "OFF\r" disables Start again.
        QVERIFY(button("btnStart")->isEnabled());
        QVERIFY(button("btnCheckPower")->isEnabled());
        inject(powerReport("OFF\r", true));
        QVERIFY(!button("btnStart")->isEnabled());

        // A refused start re-enables the buttons.
        inject(powerReport("ERR\r", true));
        QVERIFY(button("btnCheckPower")->isEnabled());
    }

    void statusPacketFillsTheTable()
    {
        connectUnit();
        m_unit->setSilent(true);
        QByteArray report = powerReport("\x0c", false);
        // Values are in tenths. Byte 3 = 138 reads as 13.8 V, and bytes 13–14 form 0x01F4 = 500,
        // read as 50.0 Hz, the high byte first.
        report[3] = char(138); // 13.8 V
        report[13] = char(0x01);
        report[14] = char(0xF4); // 50.0 Hz
        inject(report);
        auto* table = m_window->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("13.8V"));
        QCOMPARE(table->item(7, 1)->text(), QStringLiteral("50.0Hz"));
    }

    void measurementAnswerTexts_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("message");
        // Descriptor 2 with byte 3 = 5 is a failed start carrying error 5. Byte 1 = 8 means
        // measuring started, and byte 1 = 64 means it stopped, which empties the notice.
        QByteArray failed = loggerReport(2, 3, 5);
        QTest::newRow("error 5") << failed << "FAILED to start measuring: 5";
        QTest::newRow("started") << loggerReport(2, 1, 8) << "Measuring...";
        QTest::newRow("stopped") << loggerReport(2, 1, 64) << "";
    }
    void measurementAnswerTexts()
    {
        QFETCH(QByteArray, report);
        QFETCH(QString, message);
        // A prior message lets the "stopped" row show that the text is actively cleared, not
        // merely never set.
        m_window->showStatusMessage(QStringLiteral("before"));
        inject(report);
        QCOMPARE(m_window->notices()->text(), message);
    }

    void panelIsConnectedOnceAcrossReconnects()
    {
        // Three unplug and replug cycles followed by one more connection. If each connection
        // hooked the panel up again, a single Stop click would send LOGSTOP four times instead of
        // once.
        for (int i = 0; i < 3; ++i) {
            connectUnit();
            m_unit->unplug();
            HidDevice::device()->checkTimerTick();
            m_unit->plug();
        }
        connectUnit();
        m_unit->setSilent(true);
        m_unit->clearWrites();
        // Stop is live only during a run; the count of connections is what matters here.
        button("btnStop")->setEnabled(true);
        button("btnStop")->click();
        QCOMPARE(traceOf(m_unit), (QStringList{"text \"LOGSTOP\\n\""}));
    }

    void nothingIsSentDuringAnUpload()
    {
        connectUnit();
        m_unit->setSilent(true);
        m_unit->clearWrites();
        // While the flag is set, neither text commands nor packets reach the unit. The flag is
        // cleared before the check so that it cannot outlive a failing test.
        Helpers::isUpdating = true;
        m_window->sendCommand(QStringLiteral("POWER\n"));
        m_window->sendPacket(Packet(1));
        Helpers::isUpdating = false;
        QVERIFY(traceOf(m_unit).isEmpty());
    }

    void updateNoticeOncePerDay()
    {
        // A false result shows nothing. A true result shows the notice and stores a non-zero
        // notify time, and a second true result right after shows nothing.
        m_window->on_newSWAvailable(false);
        QVERIFY(m_window->notices()->text().isEmpty());
        m_window->on_newSWAvailable(true);
        QCOMPARE(m_window->notices()->text(),
                 QStringLiteral("A new software version is available. Go to Settings to update."));
        QVERIFY(Settings().value(QStringLiteral("Update/sw_notify_time")).toLongLong() > 0);
        m_window->notices()->clear();
        m_window->on_newSWAvailable(true);
        QVERIFY(m_window->notices()->text().isEmpty());
        // The firmware notice is not held back by the software notice shown just before.
        m_window->on_newFWAvailable(true);
        QCOMPARE(m_window->notices()->text(),
                 QStringLiteral("A new firmware version is available. Go to Settings to update."));
    }

    // A double-click on a value axis fits only that axis to the data shown,
    // "Autoscale" fits them all, and "Zoom 1:1" brings back the full ranges.
    void valueAxesFitAndReset()
    {
        Helpers::powerMode = true;
        GLWidget* tab = m_window->addPowerTab();
        tab->addChannels({0, 3});
        tab->plotter()->timeAxis()->setRange(0, 10);
        for (int t = 1; t <= 5; ++t) {
            // Voltage runs from 12.5 to 14.5 V and current is flat at 0.04 A. The fits expected
            // below are 12.4–14.6, a margin of 0.1 each side of a 2.0 span, and 0.035–0.045 for
            // the flat current.
            insertPoint(*tab->data().at(0), t, 12.0 + 0.5 * t);
            insertPoint(*tab->data().at(1), t, 0.04);
        }
        const QList<AxisPower*> axes = tab->valueAxes();
        QCOMPARE(axes.size(), 2);
        AxisPower* volts = axes.at(0);
        AxisPower* amps = axes.at(1);
        // Compares with a tolerance because a fitted range is computed in floating point and may
        // differ from the literal in its last bits.
        const auto near = [](const QCPRange& a, const QCPRange& b) {
            return qAbs(a.lower - b.lower) < 1e-9 && qAbs(a.upper - b.upper) < 1e-9;
        };

        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Fitting only the current axis leaves the voltage axis at its full 0–15 range.
        m_window->on_axisDoubleClick(amps, QCPAxis::spAxis, &click);
        QVERIFY(near(amps->range(), QCPRange(0.035, 0.045)));
        QCOMPARE(volts->range(), QCPRange(0, 15));

        button("autoscaleButton")->click();
        QVERIFY(near(volts->range(), QCPRange(12.4, 14.6)));

        // Zoom 1:1 restores each axis's full range: 0–15 V and 0–4 A.
        m_window->on_zoom();
        QCOMPARE(volts->range(), QCPRange(0, 15));
        QCOMPARE(amps->range(), QCPRange(0, 4));
    }

    void timeLimitChoices()
    {
        auto* combo = m_window->findChild<QComboBox*>();
        // Index 3 means no limit, which is -1, and the index itself is stored in the settings.
        m_window->on_comboboxTimeAcivated(3);
        QCOMPARE(m_window->timeLimit(), -1);
        QCOMPARE(Settings().value(QStringLiteral("Options/time-length-index")).toInt(), 3);

        // The custom item asks; cancelling keeps the limit but stores the index.
        QTimer::singleShot(0, this, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        m_window->on_comboboxTimeAcivated(4);
        QCOMPARE(m_window->timeLimit(), -1);
        QCOMPARE(Settings().value(QStringLiteral("Options/time-length-index")).toInt(), 4);
        QCOMPARE(combo->itemText(4), QStringLiteral("Custom: 10"));
    }
};

// With widgets linked, this creates a QApplication and runs each private slot as a test, calling
// init() before it and cleanup() after it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
