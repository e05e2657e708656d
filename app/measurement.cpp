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
#include "recording/runparameters.h"
#include "recording/swapfile.h"
#include "widgets/noticearea.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStorageInfo>

#include <algorithm>
#include <climits>

namespace {
constexpr qint64 kSpaceCheckPeriodMs = 5000;
constexpr int kReserveSeconds = 60; // a run stops while a minute still fits
constexpr qint64 kMinimumReserve = 200LL * 1000 * 1000;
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
    if (!Helpers::isMeasuring) {
        GLWidget* widget = addPowerTab();
        widget->addChannels(m_powerPanel->channels());
        adjustAxisName(m_powerPanel->channels(), m_powerPanel->isFahrentheit());
    }
    on_startPowerMeasurement(command);
}

void MainWindow::on_startPowerMeasurement(const QString& command)
{
    GLWidget* widget = currentWidget();
    if (!widget)
        return;
    m_popup->hide();
    const int index = ui->tabWidget->currentIndex();
    const QString name = ui->tabWidget->tabText(index);
    ui->tabWidget->setTabText(index, QLatin1Char('*') + name);

    RunParameters run = RunParameters::fromStartCommand(command);
    run.fahrenheit = m_powerPanel->isFahrentheit();
    run.customRate = m_powerPanel->isCustom();
    DeviceControl control;
    control.setCommand(kStartCommand);
    control.setPayloadType(kPayloadSamples);
    control.setChannelMask(quint16(run.mask()));
    control.setSampleRate(quint16(run.period()));
    DeviceControl::m_currentDeviceControl = control;

    // The file comes first: a run the unit streams into nowhere is lost.
    const QString folder = Settings::unsavedRecordingsDir();
    const QString swapPath = QDir(folder).absoluteFilePath(name + QStringLiteral(".tmp"));
    QString reason;
    if (!QDir().mkpath(folder))
        reason = tr("its folder cannot be made");
    else if (!hasRoomFor(run, folder))
        reason = tr("less than %1 MB are free there").arg(requiredSpace(run) / 1000000);
    else if (!widget->startRun(run, swapPath))
        reason = widget->swapFile()->lastError();
    if (!reason.isNull()) {
        ui->tabWidget->setTabText(index, name);
        m_powerPanel->logFailed(QString());
        const QString text = tr("The recording could not start: its file %1 could not be created (%2).")
                                 .arg(swapPath, reason);
        showStatusError(text);
        QMessageBox::warning(this, tr("Recording not started"), text);
        return;
    }
    m_runningTab = widget;
    m_sleepInhibitor.acquire(tr("Recording a run of the power unit"));
    m_sinceSpaceCheck.invalidate(); // again at the first flush, then every few seconds
    m_lostLogged = 0;
    m_ignoredReports = 0;
    showLostSamples(0, 0);
    Helpers::isMeasuring = true;
    OverCurrent::instance()->hideOverCurrent();
    // What the last run ended with is no longer true now.
    if (m_timeLimit != -1)
        m_notices->show([limit = m_timeLimit] { return tr("Stops after %1 s (time limit)").arg(limit); });
    else
        m_notices->clear();
    sendCommand(command);
}

GLWidget* MainWindow::runningTab() const
{
    return m_runningTab;
}

quint64 MainWindow::sampleIndex(quint64 counter, int count, double)
{
    return m_runningTab ? m_runningTab->sampleIndex(counter, count) : counter;
}

void MainWindow::addPacket(const MeasurePower& packet)
{
    GLWidget* widget = m_runningTab;
    if (!widget)
        return;
    const RunParameters& run = widget->run();
    QMutexLocker lock(&widget->mutex());
    if (widget->data().isEmpty() || run.rate <= 0)
        return;
    // Only the sets that fit in the report count: a garbled set count must
    // not move the time line.
    const QMap<int, QList<double>> values = packet.decode(run.channels, run.fahrenheit);
    const int sets = values.isEmpty() ? 0 : int(values.first().size());
    const quint64 first = sampleIndex(packet.recordIndex(), sets, 1000.0 / run.rate);
    const double next = widget->addSamples(first, values);
    if (first > 0 && widget->lostSamples() > m_lostLogged) {
        qWarning() << "MainWindow::addPacket" << widget->lostSamples() - m_lostLogged << "samples lost before"
                   << double(first) / run.rate << "s";
        m_lostLogged = widget->lostSamples();
    }
    // Shown at the display rate with the next replot: laying out the rich
    // readout for every record would cost more than everything else here.
    m_readoutTime = next;
    m_readoutValues = values;
    m_readoutDue = true;
    lock.unlock();
    if (m_timeLimit != -1 && next > m_timeLimit)
        stopAtTimeLimit();
}

void MainWindow::addPacket(const MeasureAll& packet)
{
    GLWidget* widget = m_runningTab;
    if (!widget || widget->run().rate <= 0)
        return;
    QMutexLocker lock(&widget->mutex());
    const quint64 first = sampleIndex(packet.recordIndex(), packet.sampleCount(), 1000.0 / widget->run().rate);
    const QMap<int, QList<double>> values = packet.decode();
    for (double sample : values.value(0))
        OverCurrent::instance()->update(sample);
    const double next = widget->addSamples(first, values);
    lock.unlock();
    if (m_timeLimit != -1 && next >= m_timeLimit)
        stopAtTimeLimit();
}

// A user who meant to record for an hour must not find 100 s without a word.
void MainWindow::stopAtTimeLimit()
{
    on_stopButton();
    const QString text = tr("Stopped after %1 s: time limit").arg(m_timeLimit);
    showStatusMessage(text);
    m_popup->setPopupText(text);
    m_popup->show();
}

void MainWindow::on_stopPowerMeasurement(const QString&)
{
    GLWidget* widget = m_runningTab;
    if (!widget || !Helpers::isMeasuring)
        return;
    Helpers::isMeasuring = false;
    m_runningTab = nullptr;
    m_sleepInhibitor.release();
    widget->finishRun(m_viewSpan);
    enableToolbar(true, false);
    m_popup->show();
}

void MainWindow::on_stopMeasurement(DeviceControl&)
{
    if (!m_runningTab || !Helpers::isMeasuring)
        return;
    sendCommand(PowerUnit::logStop());
    on_stopPowerMeasurement(PowerUnit::logStop());
}

void MainWindow::on_stopButton()
{
    DeviceControl stop = DeviceControl::m_currentDeviceControl.stopRequest();
    emit stopMeasurement(stop);
}

void MainWindow::terminateMeasuring()
{
    qDebug("MainWindow::terminateMeasuring");
    DeviceControl stop = DeviceControl::m_currentDeviceControl.stopRequest();
    emit stopMeasurement(stop);
    Helpers::isMeasuring = false;
    m_sleepInhibitor.release();
    if (PowerPlot* plot = currentWidget() ? currentWidget()->plotter() : nullptr)
        plot->timeAxis()->setTwoRowLabels(true);
}

void MainWindow::requestReplot()
{
    if (!m_replotTimer.isActive())
        m_replotTimer.start();
}

void MainWindow::replotNow()
{
    GLWidget* widget = currentWidget();
    if (!widget)
        return;
    if (m_readoutDue && m_runningTab) {
        m_readoutDue = false;
        m_powerPanel->fillInstant(m_readoutTime, m_runningTab->run().channels, m_readoutValues, m_readoutLabel,
                                  m_darkColor, m_runningTab);
        showLostSamples(m_runningTab->lostSamples(), m_runningTab->counterGlitches());
    }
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

void MainWindow::reRangeX()
{
    GLWidget* widget = m_runningTab;
    if (!widget || !Helpers::isMeasuring || !widget->isFlushDue())
        return;
    if (!widget->flushToFile(m_viewSpan)) {
        const QString reason = widget->swapFile()->lastError();
        stopForDisk(widget, tr("its file could not be written (%1)")
                                .arg(reason.isEmpty() ? tr("unknown reason") : reason));
        return;
    }
    if (!m_sinceSpaceCheck.isValid() || m_sinceSpaceCheck.elapsed() >= kSpaceCheckPeriodMs) {
        m_sinceSpaceCheck.restart();
        if (!hasRoomFor(widget->run(), QFileInfo(widget->swapFile()->fileName()).absolutePath())) {
            stopForDisk(widget, tr("less than %1 MB are free on the disk that holds it")
                                    .arg(requiredSpace(widget->run()) / 1000000));
            return;
        }
    }
    requestReplot();
}

// A minute of the run at its rate, or 200 MB, whichever is more.
qint64 MainWindow::requiredSpace(const RunParameters& run) const
{
    const qint64 recordBytes = qint64(sizeof(double)) * (run.channels.size() + 1);
    return std::max({qint64(kReserveSeconds) * run.rate * recordBytes, kMinimumReserve, m_minimumFreeSpace});
}

bool MainWindow::hasRoomFor(const RunParameters& run, const QString& folder) const
{
    QStorageInfo storage(folder);
    storage.refresh();
    return storage.bytesAvailable() >= requiredSpace(run);
}

// Nothing left memory that is not on disk; the run ends so the user knows
// where they stand instead of recording into the void.
void MainWindow::stopForDisk(GLWidget* widget, const QString& why)
{
    const QString file = widget->swapFile()->fileName();
    on_stopButton();
    if (Helpers::isMeasuring)
        on_stopPowerMeasurement(PowerUnit::logStop());
    const QString text = tr("The recording was stopped: %1. The %2 recorded are kept in %3. "
                            "Free some disk space before the next run.")
                             .arg(why, Helpers::timeToString(widget->swapFile()->endTime(), true, 1), file);
    showStatusError(text);
    QMessageBox::warning(this, tr("Recording stopped"), text);
}
