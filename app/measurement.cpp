// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's recording tabs and measurement runs: starting a run,
// time-stamping and storing its samples, and every way it ends.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/popup.h"
#include "base/colorsagent.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "plot/glwidget.h"
#include "plot/powerplot.h"
#include "protocol/measure.h"
#include "protocol/powerunit.h"
#include "recording/overcurrent.h"
#include "recording/powerpanel.h"
#include "recording/recording.h"
#include "recording/runparameters.h"
#include "recording/swapfile.h"
#include "widgets/noticearea.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {
constexpr unsigned char kStartCommand = 8;
constexpr unsigned char kPayloadSamples = 1;
} // namespace

// "Capture N": no tab has the name, and no file in the unsaved recordings.
QString MainWindow::newTabName() const
{
    QStringList taken;
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        taken << ui->tabWidget->tabText(i).remove(QLatin1Char('*'));
    const QDir folder(Settings::unsavedRecordingsDir());
    for (int n = ui->tabWidget->count() + 1;; ++n) {
        const QString name = tr("Capture ") + QString::number(n);
        if (!taken.contains(name) && !folder.exists(name + QStringLiteral(".tmp")))
            return name;
    }
}

GLWidget* MainWindow::addTab()
{
    const bool dark = Settings().darkColor();
    const ColorsAgent agent(dark);
    const QString name = newTabName();

    auto* widget = new GLWidget;
    widget->setObjectName(QStringLiteral("tab_") + name);
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(4);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setObjectName(QStringLiteral("pageLayout_") + name);

    auto* plot = new PowerPlot(widget);
    widget->setPlotter(plot);
    plot->setObjectName(name);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setVerticalStretch(2);
    plot->setSizePolicy(policy);
    layout->addWidget(plot);
    layout->addWidget(widget->createNavigationBar());

    const int index = ui->tabWidget->addTab(widget, QString());
    if (m_overviewAction && !m_overviewAction->isChecked())
        showOverviews(false);
    ui->tabWidget->setTabText(index, name);
    GLWidget::configurePlot(plot, agent.background());
    plot->xAxis->setLabel(Helpers::timeFormat == 2 ? tr("Time") : tr("Time, sec"));
    connectPlot(widget);
    ui->tabWidget->setCurrentIndex(index);
    repaint();
    return widget;
}

GLWidget* MainWindow::addPowerTab()
{
    return addTab();
}

void MainWindow::connectPlot(GLWidget* widget)
{
    PowerPlot* plot = widget->plotter();
    connect(plot->xAxis, qOverload<const QCPRange&, const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this, plot](const QCPRange& now, const QCPRange& old) { on_rangeChanged(now, old, plot->xAxis); });
    connect(widget, &GLWidget::axisRangeChanged, this, &MainWindow::on_rangeChanged);
    connect(widget, &GLWidget::channelsAdded, this, &MainWindow::on_channelsAdded);
    connect(plot, &QCustomPlot::mouseMove, this, &MainWindow::on_mouseMove);
    connect(plot, &QCustomPlot::mouseWheel, this, &MainWindow::on_mouseWheel);
    connect(plot, &QCustomPlot::plottableDoubleClick, this,
            [this](QCPAbstractPlottable* plottable, int, QMouseEvent* event) { on_plottableDoubleClick(plottable, event); });
    connect(plot, &QCustomPlot::axisDoubleClick, this, &MainWindow::on_axisDoubleClick);
    connect(widget->swapFile(), &SwapFile::swapFileError, this, &MainWindow::on_swapFileError);
}

void MainWindow::adjustAxisName(const QList<int>& channels, bool fahrenheit)
{
    if (GLWidget* widget = currentWidget())
        widget->adjustAxisName(channels, fahrenheit);
}

void MainWindow::on_channelsAdded()
{
    syncLanesEntry();
    PowerPlot* plot = currentWidget() ? currentWidget()->plotter() : nullptr;
    if (!plot)
        return;
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        if (auto* plotAxis = qobject_cast<PlotAxis*>(axis))
            connect(plotAxis, &PlotAxis::axisUnitChanged, this, &MainWindow::on_axisUnitChanged, Qt::UniqueConnection);
    }
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::on_startPowerLog(const QString& command)
{
    if (runningRecording())
        return;
    m_popup->hide();
    RunParameters run = RunParameters::fromStartCommand(command);
    run.fahrenheit = m_powerPanel->isFahrentheit();
    run.customRate = m_powerPanel->isCustom();
    // Refused before anything is made or sent: the user fixes the choice.
    const QString refused = ConditionWatch::refusal(m_conditions, run.channels);
    if (!refused.isEmpty()) {
        m_powerPanel->logFinished();
        showStatusError(refused);
        QMessageBox::warning(this, tr("Recording not started"), refused);
        return;
    }
    DeviceControl control;
    control.setCommand(kStartCommand);
    control.setPayloadType(kPayloadSamples);
    control.setChannelMask(quint16(run.mask()));
    control.setSampleRate(quint16(run.period()));
    DeviceControl::m_currentDeviceControl = control;

    // An empty page makes room for the run's: nothing is lost with it.
    for (GLWidget* page : pages()) {
        if (page->recording()->state() == Recording::State::Empty && page->recording()->path().isEmpty()) {
            ui->tabWidget->removeTab(ui->tabWidget->indexOf(page));
            delete page;
        }
    }
    // The file comes first: a run the unit streams into nowhere is lost.
    const QString name = newTabName();
    const QString folder = Settings::unsavedRecordingsDir();
    const QString swapPath = QDir(folder).absoluteFilePath(name + QStringLiteral(".tmp"));
    QString reason;
    GLWidget* widget = nullptr;
    if (!QDir().mkpath(folder)) {
        reason = tr("its folder cannot be made");
    } else if (!Recording::hasRoomFor(run, folder, m_minimumFreeSpace)) {
        reason = tr("less than %1 MB are free there").arg(Recording::requiredSpace(run, m_minimumFreeSpace) / 1000000);
    } else {
        widget = addPowerTab();
        widget->addChannels(run.channels);
        adjustAxisName(run.channels, run.fahrenheit);
        widget->recording()->setConditions(m_conditions);
        if (!widget->recording()->start(run, swapPath))
            reason = widget->recording()->errorString();
    }
    if (!reason.isNull()) {
        // No tab stays behind from a run that never began.
        if (widget) {
            ui->tabWidget->removeTab(ui->tabWidget->indexOf(widget));
            delete widget;
            finishEmptyTabs();
        }
        m_powerPanel->logFinished();
        const QString text = tr("The recording could not start: its file %1 could not be created (%2).")
                                 .arg(swapPath, reason);
        showStatusError(text);
        QMessageBox::warning(this, tr("Recording not started"), text);
        return;
    }
    beginRun(widget, name);
    sendCommand(command);
}

void MainWindow::beginRun(GLWidget* widget, const QString& name)
{
    Recording* recording = widget->recording();
    recording->setMinimumFreeSpace(m_minimumFreeSpace);
    connect(recording, &Recording::ended, this, [this, widget](Recording::End why) { runEnded(widget, why); });
    connect(recording, &Recording::conditionMet, this, &MainWindow::conditionMet);
    connect(recording, &Recording::fileTrouble, this, [this](const QString& text) {
        showStatusError(text);
        QMessageBox::warning(this, tr("Recording"), text);
    });
    const int index = ui->tabWidget->indexOf(widget);
    ui->tabWidget->setTabText(index, QLatin1Char('*') + name);
    // The tab that records is marked, whatever tab is shown.
    ui->tabWidget->setTabIcon(index, runningIcon());
    widget->showRun();
    m_runningTab = widget;
    Helpers::isMeasuring = true;
    m_sleepInhibitor.acquire(tr("Recording a run of the power unit"));
    m_lostLogged = 0;
    m_ignoredReports = 0;
    m_stopConfirm.stop();
    m_stopAsked = false;
    showLostSamples(0, 0);
    OverCurrent::instance()->hideOverCurrent();
    // What the last run ended with is no longer true now.
    if (!m_conditions.isEmpty())
        m_notices->show([summary = Condition::summary(m_conditions)] { return tr("Conditions: %1").arg(summary); });
    else if (m_timeLimit != -1)
        m_notices->show([limit = m_timeLimit] { return tr("Stops after %1 s (time limit)").arg(limit); });
    else
        m_notices->clear();
    enableToolbar(true, false);
    emit runBegun(widget);
}

QIcon MainWindow::runningIcon()
{
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd0, 0x20, 0x20));
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(dot);
}

GLWidget* MainWindow::runningTab() const
{
    return m_runningTab;
}

Recording* MainWindow::runningRecording() const
{
    return m_runningTab && m_runningTab->isRunning() ? m_runningTab->recording() : nullptr;
}

void MainWindow::addPacket(const MeasurePower& packet)
{
    Recording* recording = runningRecording();
    if (!recording)
        return;
    const RunParameters& run = recording->run();
    // Only the sets that fit in the report count: a garbled set count must
    // not move the time line.
    const QMap<int, QList<double>> values = packet.decode(run.channels, run.fahrenheit);
    if (values.isEmpty())
        return;
    recording->addPacket(packet.recordIndex(), values);
    if (recording->lostSamples() > m_lostLogged) {
        qWarning() << "MainWindow::addPacket" << recording->lostSamples() - m_lostLogged << "samples lost before"
                   << recording->duration() << "s";
        m_lostLogged = recording->lostSamples();
    }
    // Shown at the display rate with the next replot: laying out the rich
    // readout for every record would cost more than everything else here.
    m_readoutTime = recording->duration();
    m_readoutValues = values;
    m_readoutDue = true;
    if (m_timeLimit != -1 && recording->duration() > m_timeLimit)
        stopRun(Recording::End::TimeLimit);
}

void MainWindow::addPacket(const MeasureAll& packet)
{
    Recording* recording = runningRecording();
    if (!recording)
        return;
    const QMap<int, QList<double>> values = packet.decode();
    for (double sample : values.value(0))
        OverCurrent::instance()->update(sample);
    recording->addPacket(packet.recordIndex(), values);
    if (m_timeLimit != -1 && recording->duration() > m_timeLimit)
        stopRun(Recording::End::TimeLimit);
}

void MainWindow::setMinimumFreeSpace(qint64 bytes)
{
    m_minimumFreeSpace = bytes;
    if (Recording* recording = runningRecording())
        recording->setMinimumFreeSpace(bytes);
}

// Every way a run ends but the unit's own end and an unplug: the unit is
// told to stop. With awaitUnit (the panel's Stop) the run takes the records
// the unit still sends until its end-of-log report, for a bounded time;
// every other stop ends the run here at once with what arrived. A unit that
// stays silent is named.
void MainWindow::stopRun(Recording::End why, bool awaitUnit)
{
    Recording* recording = runningRecording();
    if (!recording || (awaitUnit && m_stopAsked))
        return;
    sendCommand(PowerUnit::logStop());
    m_stopConfirm.start();
    if (awaitUnit) {
        m_stopAsked = true;
        return;
    }
    recording->finish(why);
}

// The one end of every run: the panel, the toolbar and the status row are
// ready for the next run with the same choices, and the words say what
// ended it; red only for faults.
void MainWindow::runEnded(GLWidget* widget, Recording::End why)
{
    Recording* recording = widget->recording();
    recording->disconnect(this);
    if (m_runningTab == widget)
        m_runningTab = nullptr;
    m_stopAsked = false;
    Helpers::isMeasuring = false;
    m_readoutDue = false;
    m_sleepInhibitor.release();
    const int index = ui->tabWidget->indexOf(widget);
    ui->tabWidget->setTabIcon(index, QIcon());
    if (recording->isSaved())
        ui->tabWidget->setTabText(index, ui->tabWidget->tabText(index).remove(QLatin1Char('*')));
    widget->showFinishedRun();
    m_powerPanel->logFinished();
    enableToolbar(true, false);
    updateHint();

    const QString length = Helpers::timeToString(recording->duration(), true, 1);
    QString fault;
    switch (why) {
    case Recording::End::Stopped:
        showStatusMessage(tr("Recording stopped: %1 recorded.").arg(length));
        break;
    case Recording::End::TimeLimit: {
        const QString text = tr("Stopped after %1 s: time limit").arg(m_timeLimit);
        showStatusMessage(text);
        m_popup->setPopupText(text);
        m_popup->show();
        break;
    }
    case Recording::End::Closed:
        break;
    case Recording::End::Condition: {
        // The unit still logs: the run ended here, on the sample that met it.
        sendCommand(PowerUnit::logStop());
        m_stopConfirm.start();
        const QString text = conditionEndText(recording);
        showStatusMessage(text);
        m_notices->show([text] { return text; });
        m_popup->setPopupText(text);
        m_popup->show();
        break;
    }
    case Recording::End::UnitEnded:
        fault = tr("The unit ended the recording; everything it sent is kept.");
        break;
    case Recording::End::Unplugged:
        fault = tr("The unit was unplugged: the recording ended, and everything it sent is kept.");
        break;
    case Recording::End::NoRoom:
        fault = tr("The recording was stopped: less than %1 MB are free on the disk that holds it. The %2 recorded "
                   "are kept in %3. Free some disk space before the next run.")
                    .arg(recording->requiredSpace() / 1000000)
                    .arg(length, recording->path());
        break;
    case Recording::End::WriteFailed:
        fault = tr("The recording was stopped: its file %1 could not be written (%2). What it could not take is "
                   "kept in memory: save the recording where there is room. Free some disk space before the next run.")
                    .arg(recording->path(), recording->errorString());
        break;
    }
    if (recording->hasUnwritten() && why != Recording::End::WriteFailed)
        fault = tr("Not every record of the recording reached its file (%1): save it where there is room.")
                    .arg(recording->errorString());
    if (!fault.isEmpty()) {
        showStatusError(fault);
        if (why == Recording::End::NoRoom || why == Recording::End::WriteFailed || recording->hasUnwritten())
            QMessageBox::warning(this, tr("Recording stopped"), fault);
    }
}

// Asked after every stop: a unit that keeps silent has the run ended here
// anyway, and the user learns the unit may still be logging.
void MainWindow::stopUnanswered()
{
    if (Recording* recording = runningRecording(); recording && m_stopAsked)
        recording->finish(Recording::End::Stopped);
    showStatusError(tr("The unit did not confirm the stop; the recording ended here with everything it sent. "
                       "If it still sends samples, they are not recorded."));
}

void MainWindow::on_stopButton()
{
    stopRun(Recording::End::Stopped);
}

void MainWindow::requestReplot()
{
    if (!m_replotTimer.isActive())
        m_replotTimer.start();
}

void MainWindow::replotNow()
{
    Recording* recording = runningRecording();
    if (m_readoutDue && recording) {
        m_readoutDue = false;
        m_powerPanel->fillInstant(m_readoutTime, recording->run().channels, m_readoutValues, m_readoutLabel,
                                  m_darkColor, m_runningTab);
        showLostSamples(recording->lostSamples(), recording->counterGlitches());
    }
    if (recording)
        m_runningTab->followRun();
    if (GLWidget* widget = currentWidget())
        widget->plotter()->replot();
}

void MainWindow::showLostSamples(quint64 lost, quint64 glitches)
{
    QStringList texts;
    // The count is %n for the plural forms; one is said apart, as English has no form for it without a file.
    if (lost == 1)
        texts << tr("1 sample lost");
    else if (lost > 1)
        texts << tr("%n samples lost", nullptr, int(std::min<quint64>(lost, INT_MAX)));
    if (glitches == 1)
        texts << tr("1 corrupt sample counter (its samples kept)");
    else if (glitches > 1)
        texts << tr("%n corrupt sample counters (their samples kept)", nullptr, int(std::min<quint64>(glitches, INT_MAX)));
    if (m_ignoredReports == 1)
        texts << tr("1 unexpected answer ignored");
    else if (m_ignoredReports > 1)
        texts << tr("%n unexpected answers ignored", nullptr, int(std::min<quint64>(m_ignoredReports, INT_MAX)));
    m_lostLabel->setVisible(!texts.isEmpty());
    m_lostLabel->setText(texts.join(QStringLiteral(", ")));
}
