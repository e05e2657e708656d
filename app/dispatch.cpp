// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's device-facing handlers: connection, removal, and the
// routing of every received report by its descriptor.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/helpers.h"
#include "device/hiddevice.h"
#include "plot/glwidget.h"
#include "protocol/channelinfo.h"
#include "protocol/deviceinfo.h"
#include "protocol/measure.h"
#include "protocol/packet.h"
#include "protocol/powerchannels.h"
#include "protocol/powerdatapacket.h"
#include "protocol/powerunit.h"
#include "recording/overcurrent.h"
#include "recording/powerpanel.h"
#include "recording/swapfile.h"
#include "settings/optionsdialog.h"
#include "settings/powergetpacket.h"
#include "updates/updater.h"
#include "widgets/noticearea.h"
#include "widgets/widgethelpers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

namespace {
constexpr char kCarriageReturn = '\r';
} // namespace

void MainWindow::sendPacket(const Packet& packet)
{
    if (Helpers::isUpdating || !HidDevice::device())
        return;
    HidDevice::device()->sendPacket(packet);
}

void MainWindow::sendCommand(const QString& command)
{
    if (Helpers::isUpdating || !HidDevice::device())
        return;
    HidDevice::device()->sendCommand(command);
}

// Requests built here go out even during an upload: the unit is the one
// that asked for them.
void MainWindow::sendPowerRequest(const PowerPacket& request)
{
    HidDevice::device()->sendPacket(request);
}

void MainWindow::on_deviceConnected()
{
    m_deviceFound = true;
    m_openFailed = false;
    const bool was500 = Helpers::powerMode;
    const bool was600 = Helpers::power600Mode;
    const QString model = HidDevice::device()->modelCode();
    Helpers::powerMode = model == PowerUnit::kModel500Code;
    Helpers::power600Mode = model == PowerUnit::kModel600Code;

    if (Helpers::powerMode) {
        if (!was500)
            closeTabsOfOtherModel();
        setPowerMode();
    } else if (Helpers::power600Mode) {
        if (!was600)
            closeTabsOfOtherModel();
        setPower600Mode();
    }
    sendPacket(DeviceInfo::stored());
    enableToolbar(true, false);
    showStatusMessage(tr("Device connected"), 10000);
    m_updater->on_checkUpdatesFW(HidDevice::device()->serialNumber());
}

// The other model's channel tables do not fit the open tabs; an unsaved
// recording goes only with the user's word, as at the window's close.
void MainWindow::closeTabsOfOtherModel()
{
    closeTabs(pages(), tr("A unit of the other model is connected."));
}

void MainWindow::setPowerMode()
{
    m_readoutLabel->show();
    retitle(UnitState::Connected);
    connectPanelOnce();
    createDefaultsPower();
    sendCommand(PowerUnit::logStop());
}

void MainWindow::setPower600Mode()
{
    setPowerMode();
}

void MainWindow::createDefaultsPower()
{
    ::createDefaultsPower(Helpers::power600Mode);
    m_powerPanel->setChannelsTable();
}

// Reconnecting a unit must not multiply these: one Stop sends one LOGSTOP.
void MainWindow::connectPanelOnce()
{
    if (m_panelConnected)
        return;
    m_panelConnected = true;
    connect(m_powerPanel, &PowerPanel::startPowerLog, this, &MainWindow::on_startPowerLog);
    connect(m_powerPanel, &PowerPanel::stopPowerLog, this, [this](const QString& command) {
        if (runningRecording())
            stopRun(Recording::End::Stopped, true);
        else
            sendCommand(command); // a unit still logging from before is told again
    });
    connect(m_powerPanel, &PowerPanel::requestPowerStatus, this, &MainWindow::sendCommand);
    connect(this, &MainWindow::paketReceived, m_powerPanel, &PowerPanel::paketReceived);
    connect(this, &MainWindow::paketDataReceived, this, [this](PowerDataPacket& packet) {
        m_powerPanel->on_paketDataReceived(packet);
        emit m_powerPanel->paketDataReceived(packet);
    });
}

void MainWindow::on_deviceDisconnected()
{
    // Whatever the unit sent before it went away belongs in the file.
    m_stopConfirm.stop();
    Recording* running = runningRecording();
    if (running)
        running->finish(Recording::End::Unplugged);
    m_openFailed = false;
    retitle(UnitState::Absent);
    HidDevice::device()->disconnectDevice();
    m_powerPanel->togglePowerIndicator(false);
    ChannelInfo::removeChannels();
    enableToolbar(false, true);
    // Nothing can be started or switched without a unit; what was recorded
    // can still be saved.
    m_powerPanel->unitGone();
    GLWidget* shown = currentWidget();
    m_actionSave->setEnabled(shown && !shown->swapFile()->fileName().isEmpty());
    // The run's end already says the unit went, and what became of the run.
    if (!running)
        m_notices->show([] { return tr("Device disconnected"); }, NoticeArea::Severity::Error);
}

void MainWindow::on_deviceOpenFailed(const QString& serial, const QString& reason)
{
    m_openFailed = true;
    retitle(UnitState::CannotOpen);
    updateHint();
    const bool inUse = HidDevice::device()->openFailure() == DeviceNode::Access::InUse;
    const auto advice = [serial, reason, inUse] {
        const QString unit = serial.isEmpty() ? tr("A unit is attached but cannot be opened: %1.").arg(reason)
                                              : tr("A unit (serial number %1) is attached but cannot be opened: %2.")
                                                    .arg(serial, reason.isEmpty() ? tr("access denied") : reason);
        const QString fix = inUse ? tr("Close the other program, then plug the unit in again.")
                                  : tr("The udev rule 60-kelvane-power.rules lets you open it. The package installs it "
                                       "as /usr/lib/udev/rules.d/60-kelvane-power.rules; a build from source needs: "
                                       "sudo install -m 644 packaging/60-kelvane-power.rules /etc/udev/rules.d/. Then run "
                                       "sudo udevadm control --reload && sudo udevadm trigger and plug the unit in again.");
        return unit + QLatin1Char(' ') + fix;
    };
    const QString text = advice();
    m_notices->show(advice, NoticeArea::Severity::Error);
    // Also a box of its own, where the commands are copied from. The link
    // reports a failed open once per attachment, so these boxes do not pile up.
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Unit cannot be opened"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setModal(false);
    box->show();
}

void MainWindow::on_packetReceived(unsigned char* data, int length)
{
    const Packet packet(data, length);
    switch (packet.descriptor()) {
    case Descriptors::kDeviceInfo:
        DeviceInfo::stored() = DeviceInfo(packet);
        if (Helpers::loggerMode()) {
            ChannelInfo::removeChannels();
            sendPacket(ChannelsRequest());
        }
        emit deviceInfoReceved();
        break;
    case Descriptors::kDeviceControl: {
        const DeviceControl answer(packet);
        if (answer.errorCode() != 0)
            showStatusError(tr("FAILED to start measuring: ") + QString::number(answer.errorCode()));
        else if (answer.command() == DeviceControl::kCommandStop)
            m_notices->clear();
        else
            showStatusMessage(tr("Measuring..."));
        break;
    }
    case Descriptors::kChannelInfo:
        if (!Helpers::loggerMode())
            break;
        ChannelInfo::addChannelInfo(ChannelInfo(packet));
        if (ChannelInfo::channelCount() == DeviceInfo::stored().channelCount())
            emit enableMeasurement();
        break;
    case Descriptors::kMeasureAll:
        if (!runningRecording())
            break;
        addPacket(MeasureAll(packet));
        if (OverCurrent::instance()->isOver())
            showStatusWarning();
        break;
    case Descriptors::kPower: {
        PowerPacket power(packet);
        power.init();
        on_packetPowerReceived(power);
        break;
    }
    default: // status responses and unknown descriptors are not ours to answer
        break;
    }
}

void MainWindow::on_packetPowerReceived(PowerPacket& packet)
{
    const unsigned char descriptor = packet.at(2);
    if (Descriptors::isPowerText(descriptor)) {
        routeTextAnswer(packet);
        return;
    }
    switch (descriptor) {
    case Descriptors::kPowerLogEnded:
        // The answer to a stop, or the unit ending a run by itself.
        m_stopConfirm.stop();
        if (Recording* recording = runningRecording())
            recording->finish(m_stopAsked ? Recording::End::Stopped : Recording::End::UnitEnded);
        break;
    case Descriptors::kPowerGet: {
        PowerGetPacket block(packet);
        emit paketReceived(block);
        if (!OptionsDialog::m_waitForVtune)
            sendPowerRequest(PowerPacket::statusRequest());
        break;
    }
    case Descriptors::kPowerData: {
        PowerDataPacket status(packet);
        emit paketDataReceived(status);
        break;
    }
    case Descriptors::kPowerSet:
        sendPowerRequest(PowerPacket::settingsRequest());
        break;
    default:
        if (runningRecording()) {
            addPacket(MeasurePower(packet));
            requestReplot();
        } else {
            sendCommand(PowerUnit::logStop());
        }
        break;
    }
}

void MainWindow::routeTextAnswer(const PowerPacket& packet)
{
    // Answers end with a carriage return; one without it is no answer we know.
    const QByteArray bytes(reinterpret_cast<const char*>(packet.data()) + 2, Packet::kSize - 2);
    const int end = bytes.indexOf(kCarriageReturn);
    const QString text = QString::fromLatin1(bytes.left(end < 0 ? bytes.indexOf('\0') : end)).trimmed();
    if (end >= 0 && OptionsDialog::m_waitForVtune && text.contains(QLatin1String("OK"))) {
        sendPowerRequest(PowerPacket::settingsRequest());
        return;
    }
    if (end >= 0 && (text == QLatin1String("ON") || text == QLatin1String("OFF"))) {
        m_powerPanel->responsePowerStatus(text == QLatin1String("ON"));
        sendPowerRequest(PowerPacket::settingsRequest());
        return;
    }
    // A run that has samples was not refused: any other text now is out of
    // place (a busy unit, a garbled report) and must not cost the run its data.
    Recording* recording = runningRecording();
    if (recording && recording->hasSamples())
        ignoreDuringRun(text);
    else
        refuseRun(text);
}

void MainWindow::ignoreDuringRun(const QString& text)
{
    ++m_ignoredReports;
    qInfo().noquote() << "MainWindow: ignored during a run:" << text;
    showStatusMessage(tr("The unit sent \"%1\" during the recording; it was ignored and the recording goes on.")
                          .arg(text.left(40)));
}

// The unit answered the start with a text: no run, nothing recorded.
void MainWindow::refuseRun(const QString& text)
{
    m_powerPanel->logFailed(text);
    GLWidget* widget = m_runningTab;
    if (!widget || !widget->isRunning())
        return;
    widget->recording()->disconnect(this);
    widget->recording()->abandon();
    m_runningTab = nullptr;
    Helpers::isMeasuring = false;
    m_sleepInhibitor.release();
    // Nothing was recorded: the tab of the refused run goes with its file.
    ui->tabWidget->removeTab(ui->tabWidget->indexOf(widget));
    widget->deleteLater();
    finishEmptyTabs();
    enableToolbar(true, false);
}
