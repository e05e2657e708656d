// SPDX-License-Identifier: GPL-3.0-or-later
// Runs, recording tabs, saving, loading and closing through the main window,
// with the simulated unit connected but silent: the test plays the unit.
#include "base/helpers.h"
#include "app/mainwindow.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "plot/glwidget.h"
#include "plot/powerplot.h"
#include "protocol/packet.h"
#include "recording/powerpanel.h"
#include "recording/recoverydialog.h"
#include "recording/swapfile.h"
#include "sim/simulatedunit.h"
#include "support/warnings.h"
#include "widgets/noticearea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QCheckBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>

#include <cstring>
#include <cmath>
#include <limits>

using sim::Bus;

namespace {
// Answers the modal dialogs that open next, one answer each, in order: a
// message box by button text, a file dialog by typing a path (an empty
// answer cancels it). Records the message boxes' texts.
class DialogAnswers : public QObject
{
public:
    explicit DialogAnswers(QStringList answers)
        : m_answers(std::move(answers))
    {
        connect(&m_poll, &QTimer::timeout, this, &DialogAnswers::answer);
        m_poll.start(20);
    }

    QStringList questions;

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || m_answers.isEmpty())
            return;
        // A progress window is modal too, but nothing to answer.
        if (!qobject_cast<QMessageBox*>(modal) && !qobject_cast<QFileDialog*>(modal))
            return;
        m_last = modal;
        const QString answer = m_answers.takeFirst();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions << box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text().remove(QLatin1Char('&')) == answer)
                    QTimer::singleShot(0, button, &QAbstractButton::click);
            }
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (answer.isEmpty()) {
                QTimer::singleShot(0, files, &QDialog::reject);
                return;
            }
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(answer);
            QTimer::singleShot(0, files, &QDialog::accept);
        }
    }

    QStringList m_answers;
    QPointer<QWidget> m_last;
    QTimer m_poll;
};

// A sample record of a run of channels 0 (1 byte), 1 (2 bytes) and 6 (2 bytes).
QByteArray sampleRecord(quint32 counter, int sets, int firstValue)
{
    QByteArray report(64, '\0');
    report[0] = 0x07;
    report[1] = 0x40;
    report[2] = 0x01;
    report[3] = char(counter >> 16);
    report[4] = char(counter >> 8);
    report[5] = char(counter);
    report[6] = char(sets);
    int at = 7;
    for (int j = 0; j < sets; ++j) {
        const int current = 200 + firstValue + j;
        report[at++] = char(100 + (firstValue + j) % 100); // output voltage, 0.1 V
        report[at++] = char(current >> 8);                 // output current, 0.1 A
        report[at++] = char(current);
        report[at++] = 0;                                  // mains, 230 V
        report[at++] = char(230);
    }
    return report;
}
} // namespace

class TestRecording : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_dir;

    QTabWidget* tabs() const { return m_window->findChild<QTabWidget*>(QStringLiteral("tabWidget")); }
    PowerPanel* panel() const { return m_window->powerPanel(); }
    static QDir unsaved() { return QDir(Settings::unsavedRecordingsDir()); }
    QAction* saveAction() const
    {
        for (QAction* action : m_window->findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("Save"))
                return action;
        }
        return nullptr;
    }

    void inject(QByteArray report)
    {
        m_window->on_packetReceived(reinterpret_cast<unsigned char*>(report.data()), report.size());
    }

    // Ticks channels 0, 1 and 6 and presses Start at the given rate.
    void startRun(int rate)
    {
        panel()->responsePowerStatus(true);
        auto* table = panel()->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        for (int row : {0, 1, 6})
            table->item(row, 0)->setCheckState(Qt::Checked);
        panel()->findChild<QCheckBox*>(QStringLiteral("checkBoxCustom"))->setChecked(true);
        panel()->findChild<QSpinBox*>(QStringLiteral("spinBoxSampleRate"))->setValue(rate);
        panel()->findChild<QAbstractButton*>(QStringLiteral("btnStart"))->click();
        QVERIFY(Helpers::isMeasuring);
    }

    // Plays seconds of samples at rate, 5 to a record.
    void playSamples(int rate, int seconds, quint32 firstCounter = 0)
    {
        for (int n = 0; n < rate * seconds; n += 5)
            inject(sampleRecord(firstCounter + n, 5, n));
    }

    // A recording a crashed run left: 3 s at 10 Hz and half a record torn off
    // by the crash. Returns its path.
    QString leaveRecording()
    {
        startRun(10);
        playSamples(10, 3);
        m_window->on_stopButton();
        const QString left = unsaved().absoluteFilePath(QStringLiteral("Left 1.tmp"));
        QFile::copy(m_window->currentWidget()->swapFile()->fileName(), left);
        DialogAnswers discard({QStringLiteral("Discard")});
        m_window->closeAllTabs();
        QFile file(left);
        if (!file.open(QIODevice::Append) || file.write(QByteArray(12, '\x7f')) != 12)
            return QString();
        return left;
    }

    // Works the recovery dialog: presses the buttons of these object names,
    // each once the dialog is on top again.
    static void pressInRecovery(QStringList buttons)
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, buttons]() mutable {
            auto* dialog = qobject_cast<RecoveryDialog*>(QApplication::activeModalWidget());
            if (buttons.isEmpty() || !dialog) {
                if (buttons.isEmpty())
                    poll->deleteLater();
                return;
            }
            QTimer::singleShot(0, dialog->findChild<QAbstractButton*>(buttons.takeFirst()), &QAbstractButton::click);
        });
        poll->start(50);
    }

    QList<double> timesOf(int series) const
    {
        QList<double> times;
        for (const QCPGraphData& point : *m_window->currentWidget()->data().at(series))
            times << point.key;
        return times;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Quenlor Ampora"));
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        failOnUnexpectedWarnings();
        QFile::remove(Settings().fileName());
        // Update checks go to a closed port on this machine, never outside.
        Settings().setValue(QStringLiteral("Update/server"), QStringLiteral("https://127.0.0.1:9"));
        // Each test starts with no swap file left by an earlier one.
        QDir(Settings::unsavedRecordingsDir()).removeRecursively();
        Bus::instance().reset();
        Helpers::powerMode = false;
        Helpers::power600Mode = false;
        Helpers::isMeasuring = false;
        m_window = std::make_unique<MainWindow>();
        HidDevice::device()->searchDevice(true);
        Bus::instance().unit()->setSilent(true);
        m_window->on_comboboxTimeAcivated(3); // no time limit unless a test sets one
    }

    void cleanup()
    {
        for (int i = 0; i < tabs()->count(); ++i) {
            if (auto* widget = qobject_cast<GLWidget*>(tabs()->widget(i)))
                widget->recording()->setSaved(true); // no questions at the close
        }
        Helpers::isMeasuring = false;
        m_window.reset();
    }

    void startCommandSetsTheRun_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("period");
        QTest::newRow("100 Hz") << 100 << 100;
        QTest::newRow("4 Hz") << 4 << 2500;
    }
    void startCommandSetsTheRun()
    {
        QFETCH(int, rate);
        QFETCH(int, period);
        startRun(rate);
        const DeviceControl& control = DeviceControl::m_currentDeviceControl;
        QCOMPARE(control.command(), quint8(8));
        QCOMPARE(control.payloadType(), quint8(1));
        QCOMPARE(control.channelMask(), quint16(0x43));
        QCOMPARE(control.sampleRate(), quint16(period));
        const SwapFileHeader& header = m_window->currentWidget()->swapFile()->header();
        QCOMPARE(int(header.channelCount), 3);
        QCOMPARE(int(header.period), period);
        QCOMPARE(int(header.customRate), 1);
        QCOMPARE(tabs()->tabText(0), QStringLiteral("*Capture 1"));
        QVERIFY(QFile::exists(unsaved().absoluteFilePath(QStringLiteral("Capture 1.tmp"))));
        QVERIFY(m_window->currentWidget()->plotter()->timeAxis()->twoRowLabels());
    }

    void samplesAreTimeStampedFromTheCounter()
    {
        startRun(10);
        inject(sampleRecord(0, 5, 0));
        QCOMPARE(timesOf(0), (QList<double>{0.0, 0.1, 0.2, 0.3, 0.4}));

        // Three samples never came (the next packet confirms the jump);
        // then the unit restarts its counter: the time line goes on
        // without a jump.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MainWindow::addPacket 3 samples lost")));
        inject(sampleRecord(8, 10, 0));
        inject(sampleRecord(18, 10, 0));
        inject(sampleRecord(0, 10, 0));
        inject(sampleRecord(10, 10, 0));
        const QList<double> times = timesOf(0);
        QCOMPARE(times.size(), 45);
        QCOMPARE(times.at(5), 0.8);
        QCOMPARE(times.at(15), 1.8); // index 18
        QCOMPARE(times.at(25), 2.8);
        QCOMPARE(times.last(), 4.7);
    }

    void counterWrapContinuesTheTimeLine()
    {
        startRun(1000);
        inject(sampleRecord(0xFFFFFB, 5, 0));
        inject(sampleRecord(0, 5, 0)); // 0xFFFFFB + 5 wraps to 0
        const QList<double> times = timesOf(0);
        QCOMPARE(times.size(), 10);
        QCOMPARE(times.at(5), 16777.216);
    }

    // Gaps in the counter are samples that never arrived; a restart and a
    // wrap are not.
    void samplesLostAreCountedAndShown()
    {
        startRun(10);
        auto* lost = m_window->findChild<QLabel*>(QStringLiteral("lostSamplesLabel"));
        inject(sampleRecord(0, 5, 0));
        inject(sampleRecord(5, 5, 5));
        inject(sampleRecord(0, 5, 0)); // a restart, once the next packet confirms it
        inject(sampleRecord(5, 5, 5));
        m_window->replotNow();
        QVERIFY(lost->isHidden());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MainWindow::addPacket 10 samples lost")));
        inject(sampleRecord(20, 5, 20)); // 10..19 after the restart never came
        inject(sampleRecord(25, 5, 25));
        m_window->replotNow();
        QVERIFY(!lost->isHidden());
        QCOMPARE(lost->text(), QStringLiteral("10 samples lost"));
        QCOMPARE(m_window->runningRecording()->lostSamples(), quint64(10));

        m_window->on_stopButton();
        startRun(10);
        QVERIFY(lost->isHidden());
    }

    void outOfPlaceReportsLoseNoSample_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<bool>("replacesARecord"); // the report is the record at 2 s with a corrupt counter
        QTest::addColumn<QString>("shown");
        QByteArray busy(64, '\0');
        busy.replace(0, 7, QByteArray("\x07\x40" "BUSY\r", 7));
        QByteArray garbled(64, '\x5a');
        garbled[0] = 0x07;
        garbled[1] = 0x40;
        QTest::newRow("a text") << busy << false << "1 unexpected answer ignored";
        QTest::newRow("a garbled report") << garbled << false << "1 unexpected answer ignored";
        QTest::newRow("a counter hours ahead") << sampleRecord(9000000, 5, 2000) << true
                                               << "1 corrupt sample counter (its samples kept)";
    }

    // At 1000 Hz, one report that does not belong to the run two seconds in:
    // the run goes on and its file holds every sample, in order.
    void outOfPlaceReportsLoseNoSample()
    {
        QFETCH(QByteArray, report);
        QFETCH(bool, replacesARecord);
        QFETCH(QString, shown);
        m_window->on_comboboxTimeAcivated(0); // the shortest limit, 100 s, must not strike
        startRun(1000);
        playSamples(1000, 2);
        inject(report);
        QVERIFY(Helpers::isMeasuring);
        const int resume = replacesARecord ? 2005 : 2000;
        for (int n = resume; n < 4000; n += 5)
            inject(sampleRecord(n, 5, n));
        m_window->replotNow();
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("lostSamplesLabel"))->text(), shown);
        GLWidget* widget = m_window->runningTab();
        QVERIFY(widget);
        m_window->on_stopButton();

        QCOMPARE(QFileInfo(widget->swapFile()->fileName()).size(), qint64(512 + 4000 * 4 * 8));
        QCOMPARE(widget->swapFile()->endTime(), 3.999);
        QCOMPARE(widget->recording()->lostSamples(), quint64(0));
    }

    // The unit ending its log on its own finishes the run in its tab with
    // everything it sent, and says so.
    void unitEndingTheLogKeepsEverySample()
    {
        startRun(100);
        playSamples(100, 3);
        GLWidget* widget = m_window->runningTab();
        QByteArray ended(64, '\0');
        ended[0] = 0x07;
        ended[1] = 0x40;
        ended[2] = 0x08;
        inject(ended);
        QVERIFY(!Helpers::isMeasuring);
        QCOMPARE(QFileInfo(widget->swapFile()->fileName()).size(), qint64(512 + 300 * 4 * 8));
        QCOMPARE(m_window->notices()->text(),
                 QStringLiteral("The unit ended the recording; everything it sent is kept."));
    }

    // The panel's Stop asks the unit to stop: the samples it measured before
    // and sends in a last, shorter record belong to the run, up to its
    // end-of-log report. A unit that does not answer has the run ended here
    // after a bound, with what arrived, and the user is told.
    void stopKeepsTheUnitsLastRecord_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("notice");
        QTest::newRow("answered") << true << 2.2 << "Recording stopped: 2.2s recorded.";
        QTest::newRow("unanswered") << false << 1.9
                                    << "The unit did not confirm the stop; the recording ended here with everything it "
                                       "sent. If it still sends samples, they are not recorded.";
    }
    void stopKeepsTheUnitsLastRecord()
    {
        QFETCH(bool, answered);
        QFETCH(double, end);
        QFETCH(QString, notice);
        startRun(10);
        playSamples(10, 2);
        GLWidget* widget = m_window->runningTab();
        panel()->findChild<QAbstractButton*>(QStringLiteral("btnStop"))->click();
        if (answered) {
            inject(sampleRecord(20, 3, 20));
            QByteArray ended(64, '\0');
            ended[0] = 0x07;
            ended[1] = 0x40;
            ended[2] = 0x08;
            inject(ended);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Helpers::isMeasuring, 10000);
        QCOMPARE(widget->swapFile()->endTime(), end);
        QCOMPARE(m_window->notices()->text(), notice);
        QVERIFY(panel()->findChild<QAbstractButton*>(QStringLiteral("btnStart"))->isEnabled());
        inject(sampleRecord(23, 5, 23)); // a straggler after the end goes nowhere
        QCOMPARE(widget->swapFile()->endTime(), end);
    }

    // Showing another tab does not end the run: it goes on in the tab it
    // started in, and nothing lands in the one shown.
    void runGoesOnWhileAnotherTabIsShown()
    {
        startRun(10);
        playSamples(10, 3);
        QPointer<GLWidget> running = m_window->currentWidget();
        GLWidget* shown = m_window->addTab();
        QCOMPARE(m_window->currentWidget(), shown);
        QVERIFY(Helpers::isMeasuring);
        QCOMPARE(m_window->runningTab(), running.data());
        playSamples(10, 3, 30);
        m_window->on_stopButton();
        QVERIFY(!m_window->runningTab());
        QCOMPARE(QFileInfo(running->swapFile()->fileName()).size(), qint64(512 + 60 * 4 * 8));
        QCOMPARE(running->swapFile()->endTime(), 5.9);
        QVERIFY(shown->swapFile()->fileName().isEmpty());
        inject(sampleRecord(60, 5, 60)); // a straggler after the stop goes nowhere
        QCOMPARE(QFileInfo(running->swapFile()->fileName()).size(), qint64(512 + 60 * 4 * 8));
    }

    // Closing a running tab stops the run only when the tab really goes: a
    // save the user cancels keeps the run going, a save goes on into the
    // saved file with every sample before the tab closes.
    void closingARunningTab_data()
    {
        QTest::addColumn<QString>("fileAnswer"); // empty: the file dialog is cancelled
        QTest::addColumn<bool>("closed");
        QTest::newRow("save cancelled") << QString() << false;
        QTest::newRow("saved") << "closed while running.ampora" << true;
    }
    void closingARunningTab()
    {
        QFETCH(QString, fileAnswer);
        QFETCH(bool, closed);
        startRun(10);
        playSamples(10, 2);
        const QString target = fileAnswer.isEmpty() ? QString() : m_dir.filePath(fileAnswer);
        DialogAnswers answers({QStringLiteral("Save…"), target});
        m_window->on_closeTab(0);
        QCOMPARE(answers.questions,
                 QStringList{QStringLiteral("Capture 1 is recording; closing stops it. Not saved: Capture 1. Save before closing?")});
        QCOMPARE(Helpers::isMeasuring, !closed);
        QCOMPARE(tabs()->tabText(0), closed ? QStringLiteral("Capture 1") : QStringLiteral("*Capture 1")); // an empty tab takes its place
        if (closed) {
            QCOMPARE(QFileInfo(target).size(), qint64(512 + 20 * 4 * 8));
            return;
        }
        playSamples(10, 1, 20);
        m_window->on_stopButton();
        QCOMPARE(m_window->currentWidget()->swapFile()->endTime(), 2.9);
    }

    // Every sample reaches the file about a second after it arrived, long
    // before it leaves the plot's window.
    void samplesAreWrittenThrough()
    {
        startRun(10);
        playSamples(10, 3);
        const QString file = m_window->runningTab()->swapFile()->fileName();
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(file).size(), qint64(512 + 30 * 4 * 8), 5000);
        QCOMPARE(m_window->runningTab()->data().at(0)->size(), 30); // still shown
        QVERIFY(Helpers::isMeasuring);
    }

    // A disk that refuses the next write ends the run with a box; nothing
    // that did not reach the disk leaves memory.
    void writeFailureStopsTheRun()
    {
        startRun(10);
        GLWidget* widget = m_window->runningTab();
        const QString file = widget->swapFile()->fileName();
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), file));
        const auto removeLink = qScopeGuard([&file] { QFile::remove(file); });
        playSamples(10, 3);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("SwapFile::append")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("SwapFile::append")));
        DialogAnswers answers({QStringLiteral("OK")});
        QTRY_VERIFY_WITH_TIMEOUT(!Helpers::isMeasuring, 5000);
        QTRY_COMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions.at(0).startsWith(QStringLiteral("The recording was stopped")),
                 qPrintable(answers.questions.at(0)));
        QCOMPARE(widget->data().at(0)->size(), 30);
    }

    // Too little free space: no run starts, and a running one stops cleanly
    // while what it recorded is still whole on disk.
    void lowDiskSpaceStopsOrRefusesTheRun()
    {
        const qint64 impossible = qint64(1) << 60;
        startRun(10);
        playSamples(10, 3);
        GLWidget* widget = m_window->runningTab();
        m_window->setMinimumFreeSpace(impossible);
        DialogAnswers stopped({QStringLiteral("OK")});
        QTRY_VERIFY_WITH_TIMEOUT(!Helpers::isMeasuring, 5000);
        QTRY_COMPARE(stopped.questions.size(), 1);
        QVERIFY2(stopped.questions.at(0).startsWith(QStringLiteral("The recording was stopped: less than")),
                 qPrintable(stopped.questions.at(0)));
        QCOMPARE(QFileInfo(widget->swapFile()->fileName()).size(), qint64(512 + 30 * 4 * 8));

        DialogAnswers refused({QStringLiteral("OK")});
        panel()->logFinished();
        panel()->findChild<QAbstractButton*>(QStringLiteral("btnStart"))->click();
        QVERIFY(!Helpers::isMeasuring);
        QTRY_COMPARE(refused.questions.size(), 1);
        QVERIFY2(refused.questions.at(0).contains(QStringLiteral("MB are free there")),
                 qPrintable(refused.questions.at(0)));
    }

    void timeLimitStopsAfterThePacketPassingIt()
    {
        m_window->on_comboboxTimeAcivated(0); // 10 s
        startRun(10);
        playSamples(10, 10); // up to 10.0 s exactly: not past the limit
        QVERIFY(Helpers::isMeasuring);
        inject(sampleRecord(100, 5, 100));
        QVERIFY(!Helpers::isMeasuring);
        QCOMPARE(m_window->notices()->text(), QStringLiteral("Stopped after 10 s: time limit"));
        // Not true of the next run, which has no limit: the notice goes.
        m_window->on_comboboxTimeAcivated(3);
        panel()->logFinished();
        startRun(10);
        QVERIFY2(m_window->notices()->text().isEmpty(), qPrintable(m_window->notices()->text()));
    }

    void stopShowsTheLastTenSecondsFromTheFile()
    {
        startRun(10);
        playSamples(10, 60);
        m_window->on_stopButton();
        QVERIFY(!Helpers::isMeasuring);
        GLWidget* widget = m_window->currentWidget();
        QCOMPARE(widget->swapFile()->endTime(), 59.9);
        const QCPRange shown = widget->plotter()->timeAxis()->range();
        QVERIFY2(shown.lower >= 49.8 && shown.lower <= 50.0, qPrintable(QString::number(shown.lower)));
        QCOMPARE(shown.upper, 59.9);
        const QCPRange held = widget->timeRange();
        QVERIFY(held.lower <= shown.lower && held.upper == shown.upper);
        const SwapFileHeader header = SwapFile::readHeader(widget->swapFile()->fileName());
        QCOMPARE(int(header.deviceKind), 1);
        QCOMPARE(QFileInfo(widget->swapFile()->fileName()).size(), qint64(512 + 600 * 4 * 8));
    }

    void unitRemovedMidRunKeepsEverySample()
    {
        startRun(10);
        playSamples(10, 20);
        QSignalSpy gone(HidDevice::device(), &HidDevice::deviceDisconnected);
        Bus::instance().unit()->unplug();
        HidDevice::device()->checkTimerTick();
        QCoreApplication::processEvents();
        QVERIFY(!Helpers::isMeasuring);
        QCOMPARE(gone.count(), 1); // the run's end reads nothing from the link again
        GLWidget* widget = m_window->currentWidget();
        QCOMPARE(QFileInfo(widget->swapFile()->fileName()).size(), qint64(512 + 200 * 4 * 8));
        QCOMPARE(widget->swapFile()->endTime(), 19.9);
        QCOMPARE(tabs()->count(), 1);

        // Nothing to start or switch without a unit; the run can be saved.
        QVERIFY(!panel()->findChild<QAbstractButton*>(QStringLiteral("btnStart"))->isEnabled());
        QVERIFY(!panel()->findChild<QAbstractButton*>(QStringLiteral("btnCheckPower"))->isEnabled());
        QVERIFY(saveAction()->isEnabled());
        // The words say what became of the run, not only that the unit went.
        QCOMPARE(m_window->notices()->text(),
                 QStringLiteral("The unit was unplugged: the recording ended, and everything it sent is kept."));

        // The same unit again: the channels the user ticked stay ticked.
        Bus::instance().unit()->plug();
        HidDevice::device()->searchDevice(true);
        QCOMPARE(panel()->channels(), (QList<int>{0, 1, 6}));
    }

    // No two tabs and no two swap files share a name: a new run's file must
    // never truncate another tab's unsaved recording.
    void tabNamesAreNeverShared()
    {
        for (int i = 0; i < 3; ++i)
            m_window->addTab();
        QCOMPARE(tabs()->tabText(0), QStringLiteral("Capture 1"));
        m_window->closeTabs({qobject_cast<GLWidget*>(tabs()->widget(0))});
        m_window->addTab();
        QCOMPARE(tabs()->tabText(2), QStringLiteral("Capture 4"));

        // A file left among the unsaved recordings is not taken either.
        QVERIFY(QDir().mkpath(Settings::unsavedRecordingsDir()));
        QFile stray(unsaved().absoluteFilePath(QStringLiteral("Capture 5.tmp")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write("kept");
        stray.close();
        const auto removeStray = qScopeGuard([&stray] { stray.remove(); });
        m_window->addTab();
        QCOMPARE(tabs()->tabText(3), QStringLiteral("Capture 6"));
        QCOMPARE(stray.size(), qint64(4));
    }

    // A file that cannot be created stops the run before the unit is asked
    // to stream into nowhere.
    void runDoesNotStartWithoutItsFile()
    {
        Bus::instance().unit()->setSilent(false);
        // The folder of unsaved recordings is a plain file: nothing can be made in it.
        const QString missing = Settings::unsavedRecordingsDir();
        QFile plain(missing.chopped(1));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const auto restore = qScopeGuard([&plain] { plain.remove(); });
        DialogAnswers answers({QStringLiteral("OK")});
        panel()->responsePowerStatus(true);
        auto* table = panel()->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        table->item(0, 0)->setCheckState(Qt::Checked);
        panel()->findChild<QAbstractButton*>(QStringLiteral("btnStart"))->click();
        QVERIFY(!Helpers::isMeasuring);
        QVERIFY(!m_window->runningTab());
        QVERIFY(!tabs()->tabText(tabs()->currentIndex()).startsWith(QLatin1Char('*')));
        QVERIFY(panel()->findChild<QAbstractButton*>(QStringLiteral("btnStart"))->isEnabled());
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions.at(0).contains(missing), qPrintable(answers.questions.at(0)));
        QVERIFY(!Bus::instance().unit()->isLogging());
    }

    void tabBarMenuCloses_data()
    {
        QTest::addColumn<int>("under"); // the tab under the pointer, -1 none
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("left");
        const QStringList all{"Capture 1", "Capture 2", "Capture 3"};
        QTest::newRow("left of the first") << 0 << "Close tabs to the left" << all;
        QTest::newRow("left of the last") << 2 << "Close tabs to the left" << QStringList{"Capture 3"};
        QTest::newRow("right of the last") << 2 << "Close tabs to the right" << all;
        QTest::newRow("right of the first") << 0 << "Close tabs to the right" << QStringList{"Capture 1"};
        QTest::newRow("right of no tab") << -1 << "Close tabs to the right" << QStringList{};
        QTest::newRow("all") << 1 << "Close all tabs" << QStringList{};
    }
    void tabBarMenuCloses()
    {
        QFETCH(int, under);
        QFETCH(QString, action);
        QFETCH(QStringList, left);
        for (int i = 0; i < 3; ++i)
            m_window->addTab();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTabBar* bar = tabs()->tabBar();
        const QPoint pos = under < 0 ? bar->tabRect(2).center() + QPoint(bar->tabRect(2).width(), 0)
                                     : bar->tabRect(under).center();
        QTimer::singleShot(50, [action] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* item : menu->actions()) {
                    if (item->text() == action)
                        menu->setActiveAction(item);
                }
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        m_window->on_contextMenuRequested(pos);
        QStringList texts;
        for (int i = 0; i < tabs()->count(); ++i)
            texts << tabs()->tabText(i);
        QCOMPARE(texts, left);
    }

    void otherModelClosesTabs()
    {
        m_window->addTab();
        m_window->addTab();
        Bus::instance().unit()->unplug();
        HidDevice::device()->checkTimerTick();
        Bus::instance().unit()->plug();
        HidDevice::device()->searchDevice(true); // the same model again
        QCOMPARE(tabs()->count(), 2);
        Bus::instance().unit()->unplug();
        HidDevice::device()->checkTimerTick();
        Bus::instance().addUnit(sim::Model::Power600, "500300000001");
        HidDevice::device()->searchDevice(true);
        QCOMPARE(m_window->windowTitle(), QStringLiteral(" Kelvane Power 600 connected"));
        QCOMPARE(tabs()->count(), 0);
    }

    void otherModelAsksBeforeClosingUnsavedTabs_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("tabsLeft");
        QTest::addColumn<bool>("swapKept");
        QTest::newRow("keep them") << "Cancel" << 1 << true;
        QTest::newRow("discard them") << "Discard" << 0 << false;
    }

    void otherModelAsksBeforeClosingUnsavedTabs()
    {
        QFETCH(QString, answer);
        QFETCH(int, tabsLeft);
        QFETCH(bool, swapKept);
        startRun(10);
        playSamples(10, 2);
        m_window->on_stopButton();
        const QString swap = m_window->currentWidget()->swapFile()->fileName();
        Bus::instance().unit()->unplug();
        HidDevice::device()->checkTimerTick();
        Bus::instance().addUnit(sim::Model::Power600, "500300000001");
        DialogAnswers answers({answer});
        HidDevice::device()->searchDevice(true);
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY(answers.questions.at(0).startsWith(QStringLiteral("A unit of the other model is connected.")));
        QCOMPARE(tabs()->count(), tabsLeft);
        QCOMPARE(QFile::exists(swap), swapKept);
    }

    void saveRenamesTheSwapFile()
    {
        startRun(10);
        playSamples(10, 12);
        m_window->on_stopButton();
        const QString swap = m_window->currentWidget()->swapFile()->fileName();
        const QString target = m_dir.filePath(QStringLiteral("first.run.ampora"));
        DialogAnswers answers({target});
        QVERIFY(m_window->save(0));
        QCOMPARE(tabs()->tabText(0), QStringLiteral("first.run"));
        QVERIFY(!QFile::exists(swap));
        QVERIFY(QFile::exists(target));

        // A second save moves it again; an existing target is replaced.
        const QString second = m_dir.filePath(QStringLiteral("second.ampora"));
        QFile old(second);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        DialogAnswers again({second, QStringLiteral("Yes")}); // the dialog asks before replacing
        QVERIFY(m_window->save(0));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QFileInfo(second).size(), qint64(512 + 120 * 4 * 8));
    }

    // A save that fails says why, and nothing arriving later puts that out;
    // the recording stays where it was.
    void failedSaveSaysWhy()
    {
        startRun(10);
        playSamples(10, 2);
        m_window->on_stopButton();
        const QString swap = m_window->currentWidget()->swapFile()->fileName();
        DialogAnswers answers({m_dir.filePath(QStringLiteral("pulled out stick/lost.ampora"))});
        QVERIFY(!m_window->save(0));
        QCoreApplication::processEvents();
        QCOMPARE(m_window->notices()->text(), QStringLiteral("Couldn't save file No such file or directory"));
        QVERIFY(QFile::exists(swap));
        QCOMPARE(tabs()->tabText(0), QStringLiteral("*Capture 1"));
    }

    void closingAsks()
    {
        startRun(10);
        playSamples(10, 2);
        m_window->on_stopButton();
        {
            DialogAnswers answers({QStringLiteral("Save…"), QString()}); // then cancel the file dialog
            m_window->on_closeTab(0);
            QCOMPARE(answers.questions, QStringList{QStringLiteral("Not saved: Capture 1. Save before closing?")});
            QCOMPARE(tabs()->count(), 1);
        }
        m_window->currentWidget()->recording()->setSaved(true);
        tabs()->setTabText(0, QStringLiteral("kept"));
        DialogAnswers answers({QStringLiteral("Yes")});
        m_window->on_closeTab(0);
        QCOMPARE(answers.questions, QStringList{QStringLiteral("Close kept?")});
        QCOMPARE(tabs()->count(), 1); // an empty tab takes the last one's place
        // "Capture 1.tmp" is still on disk (the test marked it saved).
        QCOMPARE(tabs()->tabText(0), QStringLiteral("Capture 2"));
    }

    void loadRefusesBadFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("300 bytes") << QByteArray(300, '\x04') << "The file is corrupted or in the wrong format";
        QByteArray logger(512, '\0');
        const qint32 version = 4, size = 76;
        std::memcpy(logger.data(), &version, 4);
        std::memcpy(logger.data() + 4, &size, 4);
        logger[8] = 1;
        logger[9] = 1;
        logger[10] = 100;
        QTest::newRow("logger recording") << logger << "The file is in the wrong format";
    }
    void loadRefusesBadFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("bad.ampora"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        DialogAnswers answers({QStringLiteral("OK")});
        QVERIFY(!m_window->loadFile(path));
        QCOMPARE(answers.questions, QStringList{message});
        QCOMPARE(tabs()->count(), 0);
    }

    void loadShowsTheFirstTenSeconds()
    {
        startRun(10);
        playSamples(10, 30);
        m_window->on_stopButton();
        const QString target = m_dir.filePath(QStringLiteral("thirty.ampora"));
        DialogAnswers answers({target});
        QVERIFY(m_window->save(0));
        m_window->closeAllTabs();

        QVERIFY(m_window->loadFile(target));
        QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QStringLiteral("thirty"));
        GLWidget* widget = m_window->currentWidget();
        QVERIFY(widget->isSaved());
        QCOMPARE(widget->data().size(), 3);
        const QCPRange span = widget->timeRange();
        QCOMPARE(span.lower, 0.0);
        QVERIFY(span.upper >= 9.9 && span.upper <= 10.0);
        QCOMPARE(widget->data().at(2)->constBegin()->value, 230.0);
    }

    void badRecordsOpenWithAWarning_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("field"); // 0 the time, 1.. a value
        QTest::addColumn<double>("written");
        QTest::addColumn<QString>("warning");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QString times = "audited.ampora is open, but 1 of its 30 records have times that are not finite or "
                              "do not rise. Those parts may be drawn in the wrong place or not at all.";
        QTest::newRow("clean") << 0 << 0 << 0.0 << QString();
        QTest::newRow("NaN time") << 12 << 0 << nan << times;
        QTest::newRow("time going back") << 12 << 0 << 0.5 << times;
        QTest::newRow("huge time") << 29 << 0 << 1e300 << times;
        QTest::newRow("infinite value") << 3 << 2 << -inf
                                        << "audited.ampora is open, but 1 values are not finite numbers. Those "
                                           "parts may be drawn in the wrong place or not at all.";
    }

    void badRecordsOpenWithAWarning()
    {
        QFETCH(int, record);
        QFETCH(int, field);
        QFETCH(double, written);
        QFETCH(QString, warning);
        startRun(10);
        playSamples(10, 3);
        m_window->on_stopButton();
        const QString target = m_dir.filePath(QStringLiteral("audited.ampora"));
        QFile::remove(target);
        DialogAnswers save({target});
        QVERIFY(m_window->save(0));
        if (!warning.isEmpty()) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(512 + record * 32 + field * 8));
            QVERIFY(file.write(reinterpret_cast<const char*>(&written), sizeof written) == sizeof written);
        }
        DialogAnswers answers({QStringLiteral("OK")});
        QVERIFY(m_window->loadFile(target));
        QTest::qWait(200); // the records are read in the background
        QTRY_COMPARE(answers.questions, warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    void otherModelsFileKeepsTheUnitsMode_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a model-600 recording") << 20 << true;
        QTest::newRow("a model-600 file that is refused") << 0 << false;
    }

    // With a 500 attached, opening a 600's file, even one that is refused,
    // leaves the window in the 500's mode with the user's choices.
    void otherModelsFileKeepsTheUnitsMode()
    {
        QFETCH(int, records);
        QFETCH(bool, opens);
        SwapFileHeader header;
        header.deviceKind = SwapFileHeader::kPower600;
        header.channelCount = 2;
        header.channelMask32 = 0x3000; // USB4 voltage and current
        header.channelList32[0] = 12;
        header.channelList32[1] = 13;
        header.period = 1000; // 10 Hz
        QByteArray bytes = header.toBytes().leftJustified(512, '\0');
        for (int i = 0; i < records; ++i) {
            const double record[3] = {i / 10.0, 5.0, 0.5};
            bytes.append(reinterpret_cast<const char*>(record), sizeof record);
        }
        const QString path = m_dir.filePath(QStringLiteral("model600.ampora"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        auto* table = panel()->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        table->item(2, 0)->setCheckState(Qt::Checked);

        QCOMPARE(m_window->loadFile(path), opens);
        QVERIFY(Helpers::powerMode && !Helpers::power600Mode);
        QCOMPARE(m_window->windowTitle(), QStringLiteral(" Kelvane Power 500 connected"));
        QCOMPARE(table->rowCount(), 8);
        QCOMPARE(table->item(2, 0)->checkState(), Qt::Checked);
        if (!opens)
            return;
        QCOMPARE(m_window->currentWidget()->data().size(), 2);
        QCOMPARE(m_window->currentWidget()->plotter()->graph(0)->name(), QStringLiteral("#12: USB4 Voltage"));
    }

    // A recording of the other model opens in its own tab, drawn with its own
    // model's channels, and leaves the attached unit's mode and choices alone.
    void otherModelsRecordingLeavesTheUnitAlone()
    {
        startRun(10);
        playSamples(10, 3);
        m_window->on_stopButton();
        const QString target = m_dir.filePath(QStringLiteral("model500.ampora"));
        DialogAnswers answers({target});
        QVERIFY(m_window->save(0));
        Bus::instance().unit()->unplug();
        HidDevice::device()->checkTimerTick();
        Bus::instance().addUnit(sim::Model::Power600, "500300000001");
        HidDevice::device()->searchDevice(true);
        QVERIFY(Helpers::power600Mode);

        auto* table = panel()->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        table->item(12, 0)->setCheckState(Qt::Checked);
        auto* rate = panel()->findChild<QSpinBox*>(QStringLiteral("spinBoxSampleRate"));
        const int chosenRate = rate->value();
        QVERIFY(m_window->loadFile(target));

        QVERIFY(Helpers::power600Mode && !Helpers::powerMode);
        QCOMPARE(m_window->windowTitle(), QStringLiteral(" Kelvane Power 600 connected"));
        QCOMPARE(table->rowCount(), 14);
        QCOMPARE(table->item(12, 0)->checkState(), Qt::Checked);
        QCOMPARE(rate->value(), chosenRate);
        // Channel 1 reaches 40 A on the 500, 50 A on the 600.
        QCPGraph* current = m_window->currentWidget()->plotter()->graph(1);
        QCOMPARE(static_cast<PlotAxis*>(current->valueAxis())->rangeMax(), 40.0);
        QCOMPARE(m_window->currentWidget()->data().at(1)->size(), 30);
    }

    void leftRecordingsAreOffered_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<QString>("tab");
        const QStringList later{"buttonLater"};
        QTest::newRow("open") << QStringList{"buttonOpen"} << QStringList() << true << "*Left 1";
        QTest::newRow("later") << later << QStringList() << true << "";
        QTest::newRow("keep after all") << QStringList{"buttonDelete", "buttonLater"} << QStringList{"No"} << true << "";
        QTest::newRow("delete") << QStringList{"buttonDelete"} << QStringList{"Yes"} << false << "";
        QTest::newRow("save") << QStringList{"buttonSave"} << QStringList{"SAVED"} << false << "";
    }

    // A crash leaves the run's file; the next start offers it, cut to its
    // last whole record, and does with it only what the user says.
    void leftRecordingsAreOffered()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, answers);
        QFETCH(bool, stays);
        QFETCH(QString, tab);
        const QString left = leaveRecording();
        QVERIFY(!left.isEmpty());
        const QString target = m_dir.filePath(QStringLiteral("recovered.ampora"));
        QFile::remove(target);
        answers.replaceInStrings(QStringLiteral("SAVED"), target);

        DialogAnswers nested(answers);
        pressInRecovery(buttons);
        m_window->offerRecovery();

        const qint64 whole = 512 + 30 * 4 * 8;
        QCOMPARE(QFile::exists(left), stays);
        if (stays)
            QCOMPARE(QFileInfo(left).size(), whole);
        QCOMPARE(tabs()->tabText(tabs()->currentIndex()), tab);
        if (buttons.first() == QLatin1String("buttonSave"))
            QCOMPARE(QFileInfo(target).size(), whole);
        if (buttons.first() != QLatin1String("buttonOpen"))
            return;
        GLWidget* widget = m_window->currentWidget();
        QVERIFY(!widget->isSaved());
        QCOMPARE(widget->data().at(0)->size(), 30);
        QCOMPARE(widget->swapFile()->endTime(), 2.9);
    }

    void recoveryListsWhatWasRecorded()
    {
        const QString left = leaveRecording();
        const QList<UnsavedRecording> found = UnsavedRecordings::find(unsaved().absolutePath());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).path, left);
        QCOMPARE(found.at(0).length, 2.9);
        QCOMPARE(found.at(0).channels, (QList<int>{0, 1, 6}));
        QVERIFY(qAbs(found.at(0).started.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(RecoveryDialog::channelsText(found.at(0)),
                 QStringLiteral("#0 13.8V Voltage, #1 13.8V Current, #6 Input AC Voltage"));
    }

    // A damaged header shows as unknown, never as a garbage date or length.
    void recoveryTimesAreReadable()
    {
        QLocale::setDefault(QLocale::c());
        const struct { double seconds; const char* text; } lengths[] = {
            {0, "nothing on disk"}, {2.94, "2.9 s"}, {59.96, "60.0 s"}, {60, "0:01:00"}, {134300.4, "37:18:20"},
            {-1, "unknown"}, {std::numeric_limits<double>::infinity(), "unknown"}, {std::nan(""), "unknown"}, {1e300, "unknown"},
        };
        for (const auto& length : lengths)
            QCOMPARE(RecoveryDialog::lengthText(length.seconds), QLatin1String(length.text));
        QCOMPARE(RecoveryDialog::startedText(QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2)),
                 QStringLiteral("unknown"));
        QCOMPARE(RecoveryDialog::startedText(QDateTime()), QStringLiteral("unknown"));
        const QDateTime started(QDate(2026, 12, 13), QTime(14, 3));
        QCOMPARE(RecoveryDialog::startedText(started), QLocale::c().toString(started, QLocale::ShortFormat));
        QLocale::setDefault(QLocale::system());
    }
};

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
