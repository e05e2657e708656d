// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/optionsdialog.h"

#include "base/helpers.h"
#include "device/hiddevice.h"
#include "recording/waitindicator.h"
#include "ui_optionsdialog.h"

#include <QJsonObject>
#include <QMessageBox>

// Set by startVoltageTune and cleared by endVoltageTune and the destructor; while it is true,
// on_paketReceived takes the next block as the unit's answer to the trim.
bool OptionsDialog::m_waitForVtune = false;

OptionsDialog::OptionsDialog(Updater* updater, QWidget* parent)
    : OptionsDialogBase(updater, parent)
    , ui(std::make_unique<Ui_OptionsDialog>())
{
    ui->setupUi(this);
    // The Site screen always takes the model 600 mask here, and there is no Aux screen: the first
    // USB switch uses the kScreenAux mask instead.
    const QList<Screen> screens{
        screen(PowerGetPacket::Total, ui->labelShowTotal_2, ui->checkBoxShowTotal_2, PowerGetPacket::kScreenTotal),
        screen(PowerGetPacket::Power, ui->labelShowMain_2, ui->checkBoxShowMain_2, PowerGetPacket::kScreenPower),
        screen(PowerGetPacket::Site, ui->labelShowUser_2, ui->checkBoxShowUser_2, PowerGetPacket::kScreenSite600),
    };
    const QList<ScreenSwitch> usb{{ui->checkBoxUSB1, PowerGetPacket::kScreenAux},
                                  {ui->checkBoxUSB2, PowerGetPacket::kScreenUsb2},
                                  {ui->checkBoxUSB3, PowerGetPacket::kScreenUsb3},
                                  {ui->checkBoxUSB4, PowerGetPacket::kScreenUsb4}};
    initialise(OptionsControls::of(ui.get()), screens, usb);

    m_vtuneTimer.setSingleShot(true);
    m_vtuneTimer.setInterval(kVtuneTimeoutMs);
    // If no block arrives before the single-shot timer runs out, the wait ends and a warning
    // shows; ending first clears the flag, so a block that arrives while the modal warning is open
    // is handled as an ordinary block.
    connect(&m_vtuneTimer, &QTimer::timeout, this, [this] {
        endVoltageTune();
        QMessageBox::warning(this, tr("Tune/Trim 12V"),
                             tr("The unit did not confirm the 12 V trim. Check the connection and try again."));
    });
    if (Helpers::power600Mode) {
        ui->radioButtonVoltage->setChecked(true);
        // The radio was checked before the connection below existed, so this direct call puts the
        // box into voltage mode.
        adjustTuneControl();
        // Only a change of mode: clicking the mode already chosen would store
        // the raw position as the voltage or reset the voltage being typed.
        connect(ui->radioButtonVoltage, &QRadioButton::toggled, this, &OptionsDialog::adjustTuneControl);
        connect(ui->pushButtonVtune, &QPushButton::clicked, this, &OptionsDialog::startVoltageTune);
    }
}

OptionsDialog::~OptionsDialog()
{
    // Cleared so that no trim seems pending once this dialog is gone.
    m_waitForVtune = false;
}

bool OptionsDialog::modelMode() const
{
    return Helpers::power600Mode;
}

void OptionsDialog::afterDateFormats()
{
    // Called by setPowerMode once the date format list is filled and an index is chosen, so
    // m_status starts with the format the combo shows.
    m_status.setDateFormat(c.comboBoxDateFormatPC->currentText());
}

void OptionsDialog::adjustTuneControl()
{
    // Runs on each change of the voltage radio, on and off: voltage mode shows the remembered
    // voltage from 12 to 15 V with one decimal and allows a tune; raw mode shows the block's trim
    // position from 0 to 255.
    QDoubleSpinBox* box = ui->doubleSpinBoxTune12_3;
    if (ui->radioButtonVoltage->isChecked()) {
        box->setDecimals(1);
        box->setSingleStep(0.1);
        box->setRange(kMinVoltage, kMaxVoltage);
        box->setValue(m_v12Value);
        ui->pushButtonVtune->setEnabled(true);
        return;
    }
    // Saved before the decimals drop to 0, which would round a typed 13.8 to 14.
    m_v12Value = box->value();
    box->setDecimals(0);
    box->setSingleStep(1);
    box->setRange(0, 255);
    box->setValue(m_block.tune12());
    ui->pushButtonVtune->setEnabled(false);
}

void OptionsDialog::setTuneControlsEnabled(bool enabled)
{
    // Locks tune, apply, save and both modes while a trim awaits its answer; endVoltageTune
    // unlocks them.
    const QList<QWidget*> controls{ui->pushButtonVtune, ui->pushButtonApply_2, ui->pushButtonSave_2,
                                   ui->radioButtonVoltage, ui->radioButtonDigipot};
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

void OptionsDialog::startVoltageTune()
{
    setTuneControlsEnabled(false);
    // Set before the command goes out, so the answering block cannot reach the ordinary block
    // handling.
    m_waitForVtune = true;
    // The box holds one decimal: 13.8 V is sent as 138.
    const int tenths = qRound(ui->doubleSpinBoxTune12_3->value() * 10);
    HidDevice::device()->sendCommand(QStringLiteral("VTUNE%1\n").arg(tenths));
    m_waitIndicator = std::make_unique<WaitIndicator>();
    m_vtuneTimer.start();
}

void OptionsDialog::endVoltageTune()
{
    // Shared by the confirmation and the timeout; stopping the timer keeps a late timeout from
    // warning after a confirmed trim.
    m_vtuneTimer.stop();
    m_waitForVtune = false;
    m_waitIndicator.reset();
    setTuneControlsEnabled(true);
}

void OptionsDialog::on_paketReceived(PowerGetPacket& packet)
{
    if (m_waitForVtune) {
        // Only the trim position is taken from the answer; the rest of the block being edited
        // stays, and the base handling is skipped.
        m_block.setTune12(packet.tune12());
        endVoltageTune();
        return;
    }
    // Read before the base call, which marks the first block as received.
    const bool first = !m_blockReceived;
    OptionsDialogBase::on_paketReceived(packet);
    // The first block fills the voltage box from the measured output voltage in tenths: 138 shows
    // as 13.8.
    if (first && ui->radioButtonVoltage->isChecked())
        ui->doubleSpinBoxTune12_3->setValue(m_status.outputVoltage() / 10.0);
}

void OptionsDialog::on_paketDataReceived(PowerDataPacket& packet)
{
    OptionsDialogBase::on_paketDataReceived(packet);
    showTuneTitle();
}

void OptionsDialog::showTuneTitle()
{
    // outputVoltage is in tenths, so 121 appears as 12.1V in the title.
    ui->groupBoxTune12->setTitle(
        tr("Tune/Trim 12V (%1)").arg(QStringLiteral("%1V").arg(m_status.outputVoltage() / 10.0, 0, 'f', 1)));
}

void OptionsDialog::preparePacket(PowerGetPacket& block)
{
    // In voltage mode the unit's own position goes back unchanged.
    const unsigned char tune12 = ui->radioButtonDigipot->isChecked()
                                     ? static_cast<unsigned char>(qRound(ui->doubleSpinBoxTune12_3->value()))
                                     : block.tune12();
    // The position is read before this call because the base starts with block.init(); it is
    // written back afterwards.
    OptionsDialogBase::preparePacket(block);
    block.setTune12(tune12);
}

void OptionsDialog::parseModel()
{
    showTuneTitle();
}

void OptionsDialog::exportModel(QJsonObject& object) const
{
    // In voltage mode the box shows the target the user means to keep.
    const bool voltageMode = ui->radioButtonVoltage->isChecked();
    // In raw mode the box holds a position, so the voltage remembered from voltage mode is written
    // instead.
    object.insert(QStringLiteral("v12Value"), voltageMode ? ui->doubleSpinBoxTune12_3->value() : m_v12Value);
}

void OptionsDialog::importModel(const QJsonObject& object)
{
    const QJsonValue value = object.value(QStringLiteral("v12Value"));
    // A missing or non-numeric value falls back to 12.0; readImport has already refused numbers
    // outside 12 to 15 V.
    m_v12Value = value.isDouble() ? value.toDouble() : 12.0;
    // The file carries no trim position: in raw mode the box keeps its own,
    // and the voltage shows on the way back.
    if (ui->radioButtonVoltage->isChecked())
        adjustTuneControl();
}

// A file of the model 500 has no voltage; one that has it must name a
// voltage the trim takes.
QString OptionsDialog::modelImportProblem(const QJsonObject& object) const
{
    const QJsonValue value = object.value(QStringLiteral("v12Value"));
    // A number outside the range, or a value of any other type such as "13", is refused.
    if (value.isUndefined()
        || (value.isDouble() && value.toDouble() >= kMinVoltage && value.toDouble() <= kMaxVoltage))
        return QString();
    return tr("\"v12Value\" must be a number from %1 to %2.").arg(kMinVoltage, 0, 'f', 1).arg(kMaxVoltage, 0, 'f', 1);
}

void OptionsDialog::retranslateForm()
{
    ui->retranslateUi(this);
    // retranslateUi puts back the form's title without the voltage.
    showTuneTitle();
}
