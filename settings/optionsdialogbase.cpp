// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/optionsdialogbase.h"

#include "base/helpers.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "device/updatedialog.h"
#include "protocol/deviceinfo.h"
#include "settings/powerdisplay.h"
#include "updates/downloader.h"
#include "updates/updater.h"
#include "widgets/widgethelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>

namespace {
// Period of the timer that setPowerMode starts to keep the PC clock field current.
constexpr int kClockRefreshMs = 10000;
const QChar kDegree(0x00B0);
const QChar kCopyright(0x00A9);

// Time part of every clock format; in 12-hour mode it adds the am/pm marker, and setClockFormats
// appends the chosen date format.
QString timePrefix(bool hours24)
{
    return hours24 ? QStringLiteral("hh:mm ") : QStringLiteral("hh:mm ap ");
}

// Compares the first kSize bytes of both packets; used to skip repeated blocks and to tell whether
// the edited block differs from a reference.
bool sameBytes(const Packet& a, const Packet& b)
{
    return std::equal(a.data(), a.data() + Packet::kSize, b.data());
}
} // namespace

// Identifier, title and placeholders come from the group, the bit mask from the caller; Site
// leaves the switch and gets the SITE entry after it. The three placeholders are what a picker
// shows before the first block arrives.
OptionsDialogBase::Screen OptionsDialogBase::screen(PowerGetPacket::Group group, PowerDisplay* picker, QCheckBox* box,
                                                    unsigned char mask)
{
    const QString none = tr("NONE");
    switch (group) {
    case PowerGetPacket::Total:
        return {picker, PowerGetPacket::kScreenTotal, box, mask, group, tr("TOTAL"), {none, none, none}};
    case PowerGetPacket::Power:
        return {picker, PowerGetPacket::kScreenPower, box, mask, group, tr("POWER"), {none, none, tr("LOAD")}};
    case PowerGetPacket::Aux:
        return {picker, PowerGetPacket::kScreenAux, box, mask, group, tr("AUX"), {none, none, tr("USB C")}};
    case PowerGetPacket::Site:
        break;
    }
    return {picker, PowerGetPacket::kScreenSite600, box, mask, group, tr("SITE"), {none, none, none}};
}

// Only stores the updater; every use of the controls waits for initialise, which a subclass calls
// after its setupUi.
OptionsDialogBase::OptionsDialogBase(Updater* updater, QWidget* parent)
    : QDialog(parent)
    , m_updater(updater)
{
}

// Writes the update choices, firmware path, theme, time style and geometry from the controls, so
// it depends on initialise having run.
OptionsDialogBase::~OptionsDialogBase()
{
    Settings settings;
    settings.setValue(QStringLiteral("Update/auto-check-firm"), c.checkAutoUpdateFirm->isChecked());
    settings.setValue(QStringLiteral("Update/auto-check-soft"), c.checkAutoUpdateSoft->isChecked());
    settings.setValue(QStringLiteral("Update/update-path-fw"), m_firmwarePath);
    settings.setDarkColor(c.radioButtonDark->isChecked());
    settings.setNativeTime(c.radioButtonTime->isChecked());
    settings.setValue(QStringLiteral("Options/geometry"), saveGeometry());
}

void OptionsDialogBase::initialise(const OptionsControls& controls, const QList<Screen>& screens,
                                   const QList<ScreenSwitch>& switches)
{
    c = controls;
    m_screens = screens;
    m_switches = switches;
    // The title is kept because the tab is removed now and put back by setPowerMode only when a
    // unit is connected; hasSettingsPage relies on this.
    m_settingsTitle = c.tabWidget->tabText(c.tabWidget->indexOf(c.tabSettings));
    c.tabWidget->removeTab(c.tabWidget->indexOf(c.tabSettings));
    c.tabWidget->setCurrentIndex(0);
    c.groupBoxTune12->setVisible(Helpers::power600Mode);
    c.doubleSpinBoxAmpers->setMaximum(25.5); // the block holds tenths in one byte
    fillSWInfo();
    fillFWInfo();
    fillTexts();
    connectAppearance();
    // The stored update flags are read before connectUpdatePage shows them.
    readUpdateKeys();
    c.groupBoxFirmware->setEnabled(modelMode());
    connectUpdatePage();
    connect(c.comboBoxLanguages, &QComboBox::currentIndexChanged, this, &OptionsDialogBase::languageChanged);
    connect(c.btnQt, &QPushButton::clicked, this, [this] { QMessageBox::aboutQt(this, tr("Qt")); });
    // Last, since it needs the stored screens and switches.
    setPowerMode();
}

void OptionsDialogBase::fillTexts()
{
    c.labelFullName->setText(QCoreApplication::applicationName());
    c.label_VersionNumber->setText(
        QStringLiteral("%1 (%2)").arg(QCoreApplication::applicationVersion(), QLatin1String(AMPORA_BUILD_DATE)));
    // arg() fills the label only while its text still holds the placeholder; changeEvent therefore
    // calls this again right after the form is retranslated.
    c.labelCopyright->setText(c.labelCopyright->text().arg(kCopyright));
}

void OptionsDialogBase::connectAppearance()
{
    Settings settings;
    const bool dark = settings.darkColor();
    (dark ? c.radioButtonDark : c.radioButtonLight)->setChecked(true);
    // The radios were checked before their connections exist, which emits nothing through them, so
    // the stored theme is announced once by these explicit emits.
    emit changeColorTheme(dark);
    emit changeColors();
    const bool native = settings.nativeTime();
    (native ? c.radioButtonTime : c.radioButtonSeconds)->setChecked(true);
    connect(c.radioButtonDark, &QRadioButton::toggled, this, [this](bool on) {
        emit changeColorTheme(on);
        emit changeColors();
    });
    connect(c.radioButtonTime, &QRadioButton::toggled, this, [this](bool on) {
        Helpers::timeFormat = on ? 2 : 1;
        emit timeFormatChanged();
    });
}

void OptionsDialogBase::readUpdateKeys()
{
    Settings settings;
    // With nothing stored, both automatic checks are on and both new-version flags off.
    c.checkAutoUpdateFirm->setChecked(settings.value(QStringLiteral("Update/auto-check-firm"), true).toBool());
    c.checkAutoUpdateSoft->setChecked(settings.value(QStringLiteral("Update/auto-check-soft"), true).toBool());
    m_hasNewSW = settings.value(QStringLiteral("Update/has-new-sw"), false).toBool();
    m_hasNewFW = settings.value(QStringLiteral("Update/has-new-fw"), false).toBool();
    m_firmwarePath = settings.value(QStringLiteral("Update/update-path-fw")).toString();
    c.browseLine->setText(m_firmwarePath.isEmpty() ? tr("Choose file") : m_firmwarePath);
    // Updating from a file needs a stored path.
    c.btnUpdateFirm->setEnabled(!m_firmwarePath.isEmpty());
}

void OptionsDialogBase::connectUpdatePage()
{
    connect(c.btnBrowse, &QPushButton::clicked, this, &OptionsDialogBase::on_btnBrowse);
    connect(c.btnUpdateFirm, &QPushButton::clicked, this, &OptionsDialogBase::on_btnUpdateFirm);
    connect(c.btnCheckUpdateFirm, &QPushButton::clicked, this, &OptionsDialogBase::on_btnCheckUpdateFirm);
    connect(c.btnCheckUpdateSoft, &QPushButton::clicked, this, &OptionsDialogBase::on_btnCheckUpdateSoft);
    connect(c.buttonFWUpdate, &QPushButton::clicked, this, &OptionsDialogBase::on_buttonFWUpdate);
    // Each toggle is stored at once, not only when the dialog is destroyed.
    connect(c.checkAutoUpdateFirm, &QCheckBox::toggled, this, [this](bool on) {
        Settings().setValue(QStringLiteral("Update/auto-check-firm"), on);
        emit autoFWUpdatesChecked(on);
    });
    connect(c.checkAutoUpdateSoft, &QCheckBox::toggled, this, [this](bool on) {
        Settings().setValue(QStringLiteral("Update/auto-check-soft"), on);
        emit autoSWUpdatesChecked(on);
    });
    connect(c.buttonFWDetails, &QPushButton::clicked, this, [this] {
        // Without an updater the box shows empty text.
        showDetails(tr("Firmware info"), m_updater ? m_updater->firmwareDownloader()->info() : QString());
    });
    connect(c.buttonSWDetails, &QPushButton::clicked, this, [this] {
        showDetails(tr("Software info"), m_updater ? m_updater->softwareDownloader()->info() : QString());
    });
    connect(c.buttonSWDownload, &QPushButton::clicked, this, &OptionsDialogBase::downloadSoftware);
    // Shown once the buttons are connected, from the flags read in readUpdateKeys.
    showStoredAnswer(softwareRow(), m_hasNewSW, softwareAnswer());
    showStoredAnswer(firmwareRow(), m_hasNewFW, firmwareAnswer());
}

OptionsDialogBase::UpdateRow OptionsDialogBase::firmwareRow() const
{
    // Label, details button, action button and check button of one answer row, in that order.
    return {c.labelFWVersionAvailable, c.buttonFWDetails, c.buttonFWUpdate, c.btnCheckUpdateFirm};
}

OptionsDialogBase::UpdateRow OptionsDialogBase::softwareRow() const
{
    return {c.labelSWVersionAvailable, c.buttonSWDetails, c.buttonSWDownload, c.btnCheckUpdateSoft};
}

Downloader* OptionsDialogBase::firmwareAnswer() const
{
    // Null without an updater; a row then shows at most the label, with no details or action.
    return m_updater ? m_updater->firmwareDownloader() : nullptr;
}

Downloader* OptionsDialogBase::softwareAnswer() const
{
    return m_updater ? m_updater->softwareDownloader() : nullptr;
}

// The stored flag may come from an earlier run: the buttons need an answer
// of this run to act on, or Update and Download would start from nothing.
void OptionsDialogBase::showStoredAnswer(const UpdateRow& row, bool newer, const Downloader* answer)
{
    // A check of this run that failed, the automatic one too, says so here.
    if (answer && !answer->error().isEmpty()) {
        showCheckResult(row, newer, answer);
        return;
    }
    // For example, a stored flag of true with no download link in this run's answer shows the
    // label but hides details and action.
    const bool actionable = newer && answer && answer->hasDownloadLink();
    row.label->setVisible(newer);
    row.details->setVisible(actionable);
    row.action->setVisible(actionable);
}

void OptionsDialogBase::showCheckResult(const UpdateRow& row, bool newer, const Downloader* answer)
{
    const QString error = answer ? answer->error() : QString();
    // An offer needs a newer version and no error.
    const bool offered = newer && error.isEmpty();
    // Whole, on as many lines as it takes: the reason is the point.
    row.label->setWordWrap(true);
    // answer cannot be null here, since error is empty whenever it is.
    if (!error.isEmpty() && answer->failure() == Downloader::kUnreadableAnswer)
        row.label->setText(tr("The update server answered, but the answer could not be used: %1").arg(error));
    else if (!error.isEmpty())
        row.label->setText(tr("Could not reach the update server: %1").arg(error));
    else
        row.label->setText(newer ? tr("New version available") : tr("Up to date"));
    row.label->setVisible(true);
    row.details->setVisible(offered);
    // The action also needs a download link.
    row.action->setVisible(offered && answer && answer->hasDownloadLink());
    // Takes back the "Checking" text a check button shows while a check runs.
    row.check->setText(tr("Check"));
}

// The stored answer says whether the server's version rose since the last
// check; once the unit's own firmware is known, newer means newer than that.
bool OptionsDialogBase::firmwareIsNewer(bool rose) const
{
    // A versionNumber of 0, like a missing answer, is taken as unknown, and the stored flag then
    // stands.
    const qint64 running = Updater::versionNumber(m_status.version());
    const Downloader* answer = firmwareAnswer();
    if (running == 0 || !answer)
        return rose;
    // Otherwise the server's version compared with the running one decides, whatever the flag
    // says.
    return Updater::versionNumber(answer->version()) > running;
}

void OptionsDialogBase::setLanguages(const QList<QString>& names, int current)
{
    // Filling or selecting the language in use is no change of language.
    const QSignalBlocker blocker(c.comboBoxLanguages);
    // The list is filled once; later calls only select.
    if (c.comboBoxLanguages->count() == 0)
        c.comboBoxLanguages->addItems(names);
    c.comboBoxLanguages->setCurrentIndex(current);
}

QString OptionsDialogBase::languageDataFolder()
{
    // The folder above the executable's; canonicalPath gives an empty string when it does not
    // exist.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalPath();
}

void OptionsDialogBase::setPowerMode()
{
    // Without a unit the settings tab stays removed and none of the setup below runs.
    if (!isConnected())
        return;
    c.tabWidget->insertTab(1, c.tabSettings, m_settingsTitle);
    c.tabWidget->setCurrentWidget(c.tabSettings);
    // The block carries the offset that utcOffsetHoursOf derives from the PC's current time.
    m_block.setUtcOffsetHours(PowerGetPacket::utcOffsetHoursOf(QDateTime::currentDateTime()));
    m_clockTimer.start(kClockRefreshMs);
    // Refreshes the PC clock field every kClockRefreshMs.
    connect(&m_clockTimer, &QTimer::timeout, this,
            [this] { c.dateTimeEditSyncPC->setDateTime(QDateTime::currentDateTime()); });

    c.checkBoxF->setText(tr("Temperature, %1F").arg(kDegree));
    c.dateTimeEditOn->setDisplayFormat(QStringLiteral("hh:mm"));
    c.dateTimeEditOff->setDisplayFormat(QStringLiteral("hh:mm"));
    // Filled and set before connectSettingsTab, so these changes do not reach onDateFormatChosen;
    // afterDateFormats lets a subclass take the chosen format.
    c.comboBoxDateFormatPC->addItems(PowerGetPacket::dateFormats());
    c.comboBoxDateFormatPC->setCurrentIndex(1);
    afterDateFormats();
    for (QDateTimeEdit* clock : {c.dateTimeEditSyncPC, c.dateTimeEditSyncDevice}) {
        clock->setDisplayFormat(QStringLiteral("hh:mm MM/dd/yyyy"));
        clock->setDateTime(QDateTime::currentDateTime());
    }
    // Connected before the defaults below, so any default that changes a control's state runs that
    // control's handler.
    connectSettingsTab();
    fillShowOptions();

    c.radioButtonDigital->setChecked(true);
    c.checkBox24h->setChecked(true);
    c.checkBoxF->setChecked(false);
    c.doubleSpinBoxAmpers->setValue(0.1);
    c.spinBoxMinutes->setValue(1);
    // Until a block arrives each picker shows its title and placeholders.
    for (const Screen& screen : std::as_const(m_screens)) {
        screen.picker->setStatus(&m_status);
        screen.picker->update(QStringList{screen.title} + screen.placeholder);
    }
    // m_block starts from init() until the unit's block replaces it.
    m_block.init();
}

void OptionsDialogBase::connectSettingsTab()
{
    connect(c.comboBoxDateFormatPC, &QComboBox::currentIndexChanged, this, &OptionsDialogBase::onDateFormatChosen);
    connect(c.checkBox24h, &QCheckBox::toggled, this, &OptionsDialogBase::format24hChecked);
    connect(c.checkBoxF, &QCheckBox::toggled, this, [this](bool fahrenheit) {
        m_status.setCelsius(!fahrenheit);
        // Temperatures in the pickers follow at once.
        refreshPickers();
    });
    connect(c.pushButtonApply, &QPushButton::clicked, this, &OptionsDialogBase::on_apply);
    connect(c.pushButtonSave, &QPushButton::clicked, this, &OptionsDialogBase::on_save);
    connect(c.pushButtonSync, &QPushButton::clicked, this, &OptionsDialogBase::on_sync);
    connect(c.pushButtonDefaults, &QPushButton::clicked, this, &OptionsDialogBase::on_restoreDefaults);
    connect(c.pushButtonExport, &QPushButton::clicked, this, &OptionsDialogBase::on_export);
    connect(c.pushButtonImport, &QPushButton::clicked, this, &OptionsDialogBase::on_import);
}

void OptionsDialogBase::fillShowOptions()
{
    for (const Screen& screen : std::as_const(m_screens)) {
        screen.picker->setMenu(screen.identifier);
        screen.picker->setTitle(screen.title);
    }
}

void OptionsDialogBase::refreshPickers()
{
    // Called after every change of a display preference: unit, 24 hours, date format, new status
    // or new block.
    for (const Screen& screen : std::as_const(m_screens))
        screen.picker->adjustFormats();
}

void OptionsDialogBase::setClockFormats()
{
    // For example, 12-hour mode with date format D gives "hh:mm ap D" on both clocks.
    const QString format = timePrefix(c.checkBox24h->isChecked()) + c.comboBoxDateFormatPC->currentText();
    c.dateTimeEditSyncPC->setDisplayFormat(format);
    c.dateTimeEditSyncDevice->setDisplayFormat(format);
}

void OptionsDialogBase::format24hChecked(bool on)
{
    // m_status's clock style, the on and off times, both clocks and the pickers all follow the
    // box.
    m_status.setHours24(on);
    c.dateTimeEditOn->setDisplayFormat(timePrefix(on));
    c.dateTimeEditOff->setDisplayFormat(timePrefix(on));
    setClockFormats();
    refreshPickers();
}

void OptionsDialogBase::onDateFormatChosen(int index)
{
    // Takes the chosen item's text, so m_status uses the same format as the clocks.
    m_status.setDateFormat(c.comboBoxDateFormatPC->itemText(index));
    setClockFormats();
    refreshPickers();
}

void OptionsDialogBase::on_paketReceived(PowerGetPacket& packet)
{
    // The unit repeats its block every poll; only a block that changed may
    // replace what the user is editing.
    const bool repeat = m_blockReceived && sameBytes(packet, m_lastReceived);
    // Kept on every call, repeat or not, as the next comparison's reference.
    m_lastReceived = packet;
    if (repeat)
        return;
    m_block = packet;
    // A block from the unit replaces imported values, so askToSave no longer treats the controls
    // as an import.
    m_afterImport.reset();
    if (!m_blockReceived) {
        // The first block is the baseline that closeEvent compares against.
        m_reference = packet;
        m_blockReceived = true;
    }
    parsePacket();
    // The temperature unit follows the box that parsePacket just set from the block.
    m_status.setCelsius(!c.checkBoxF->isChecked());
    refreshPickers();
}

void OptionsDialogBase::on_paketDataReceived(PowerDataPacket& packet)
{
    m_status.set(packet.data(), Packet::kSize); // the display preferences stay
    c.labelSerial->setText(tr("Serial number: ") + HidDevice::device()->serialNumber());
    c.labelVersion->setText(tr("Version: ") + m_status.version());
    c.firmwareVersion->setText(m_status.version());
    // The unit's clock runs on; the first block may come before any status.
    c.dateTimeEditSyncDevice->setDateTime(QDateTime::fromSecsSinceEpoch(m_status.deviceTime()));
    m_status.setCelsius(!c.checkBoxF->isChecked());
    refreshPickers();
    // Each status packet before the first block asks for one again.
    if (!m_blockReceived)
        sendBlockRequest();
}

void OptionsDialogBase::sendBlockRequest()
{
    // A default PowerGetPacket is sent as the request.
    HidDevice::device()->sendPacket(PowerGetPacket());
}

void OptionsDialogBase::parsePacket()
{
    const PowerGetPacket& b = m_block;
    // The first argument of hasBit is 1 for switching options, 2 for clock and units and 3 for
    // screens, as in preparePacket.
    c.checkBoxLongtouch->setChecked(b.hasBit(1, PowerGetPacket::kLongTouch));
    c.checkBoxRestoreOutput->setChecked(b.hasBit(1, PowerGetPacket::kRestoreOnMains));
    c.checkBoxAutoSwitchMinutes->setChecked(b.hasBit(1, PowerGetPacket::kAutoOffLowCurrent));
    c.checkBoxAutoSwitchOn->setChecked(b.hasBit(1, PowerGetPacket::kAutoOnAtTime));
    c.checkBoxAutoSwitchOff->setChecked(b.hasBit(1, PowerGetPacket::kAutoOffAtTime));
    // Tenths: 25 shows as 2.5 A.
    c.doubleSpinBoxAmpers->setValue(b.autoOffAmpers() / 10.0);
    c.spinBoxMinutes->setValue(b.autoOffAfter());
    c.dateTimeEditOn->setTime(QTime(b.autoOnHours(), b.autoOnMinutes(), 0));
    c.dateTimeEditOff->setTime(QTime(b.autoOffHours(), b.autoOffMinutes(), 0));

    c.groupBoxTime->setChecked(b.hasBit(2, PowerGetPacket::kClockWhenOff));
    c.radioButtonDigital->setChecked(b.hasBit(2, PowerGetPacket::kDigitalClock));
    // Both radios are set, so Classic is checked when the digital bit is clear.
    c.radioButtonClassic->setChecked(!b.hasBit(2, PowerGetPacket::kDigitalClock));
    c.checkBoxF->setChecked(!b.hasBit(2, PowerGetPacket::kCelsius));
    c.checkBox24h->setChecked(b.hasBit(2, PowerGetPacket::kHours24));
    // Called directly because setChecked emits no toggled when the box already has that state, yet
    // the formats must follow the block.
    format24hChecked(b.hasBit(2, PowerGetPacket::kHours24));
    // A changed index runs onDateFormatChosen.
    c.comboBoxDateFormatPC->setCurrentIndex(b.dateFormat());

    c.checkBoxShowStatusInterval->setChecked(b.hasBit(3, PowerGetPacket::kSlideShow));
    c.spinBoxShowInterval->setValue(b.slideShowSec());
    for (const ScreenSwitch& sw : std::as_const(m_switches))
        sw.box->setChecked(b.hasBit(3, sw.mask));
    for (const Screen& screen : std::as_const(m_screens)) {
        screen.box->setChecked(b.hasBit(3, screen.mask));
        // Each picker takes the field codes of its own group.
        screen.picker->applyFields(b.codes(screen.group));
    }

    c.dateTimeEditSyncPC->setDateTime(QDateTime::currentDateTime());
    c.dateTimeEditSyncDevice->setDateTime(QDateTime::fromSecsSinceEpoch(m_status.deviceTime()));
    // Last, so a subclass finds m_block and the common controls filled.
    parseModel();
}

void OptionsDialogBase::preparePacket(PowerGetPacket& block)
{
    // Starts from init(), then each field is set from its control.
    block.init();
    block.setBit(1, PowerGetPacket::kLongTouch, c.checkBoxLongtouch->isChecked());
    block.setBit(1, PowerGetPacket::kRestoreOnMains, c.checkBoxRestoreOutput->isChecked());
    block.setBit(1, PowerGetPacket::kAutoOffLowCurrent, c.checkBoxAutoSwitchMinutes->isChecked());
    block.setBit(1, PowerGetPacket::kAutoOnAtTime, c.checkBoxAutoSwitchOn->isChecked());
    block.setBit(1, PowerGetPacket::kAutoOffAtTime, c.checkBoxAutoSwitchOff->isChecked());
    // The box shows one decimal; rounding keeps 2.3 A from becoming 22 tenths.
    block.setAutoOffAmpers(static_cast<unsigned char>(qRound(c.doubleSpinBoxAmpers->value() * 10)));
    block.setAutoOffAfter(static_cast<unsigned char>(c.spinBoxMinutes->value()));
    const QTime on = c.dateTimeEditOn->time();
    const QTime off = c.dateTimeEditOff->time();
    block.setAutoOnTime(static_cast<unsigned char>(on.hour()), static_cast<unsigned char>(on.minute()));
    block.setAutoOffTime(static_cast<unsigned char>(off.hour()), static_cast<unsigned char>(off.minute()));

    block.setBit(2, PowerGetPacket::kClockWhenOff, c.groupBoxTime->isChecked());
    block.setBit(2, PowerGetPacket::kDigitalClock, c.radioButtonDigital->isChecked());
    block.setBit(2, PowerGetPacket::kCelsius, !c.checkBoxF->isChecked());
    block.setBit(2, PowerGetPacket::kHours24, c.checkBox24h->isChecked());
    // An empty combo's index of -1 is sent as 0.
    block.setDateFormat(static_cast<unsigned char>(qMax(0, c.comboBoxDateFormatPC->currentIndex())));

    block.setBit(3, PowerGetPacket::kSlideShow, c.checkBoxShowStatusInterval->isChecked());
    block.setSlideShowSec(static_cast<unsigned char>(c.spinBoxShowInterval->value()));
    // Switches are written before the screens, so where a switch and a screen share a mask, the
    // screen's box sets the bit.
    for (const ScreenSwitch& sw : std::as_const(m_switches))
        block.setBit(3, sw.mask, sw.box->isChecked());
    // The UTC offset is taken anew each time a block is prepared.
    block.setUtcOffsetHours(PowerGetPacket::utcOffsetHoursOf(QDateTime::currentDateTime()));
    for (const Screen& screen : std::as_const(m_screens)) {
        block.setBit(3, screen.mask, screen.box->isChecked());
        block.setCodes(screen.group, screen.picker->codes());
    }
}

bool OptionsDialogBase::hasSettingsPage() const
{
    // True only after setPowerMode put the tab back, that is, when a unit was connected as the
    // dialog was set up.
    return c.tabWidget->indexOf(c.tabSettings) >= 0;
}

bool OptionsDialogBase::isConnected() const
{
    // Whether the device is open now; unlike hasSettingsPage this can change while the dialog is
    // open.
    return HidDevice::device()->isOpen();
}

void OptionsDialogBase::send(PowerSetPacket::Command command)
{
    // Built from m_block, so callers bring it up to date first.
    PowerSetPacket packet(m_block);
    packet.addCommand(command);
    // The clock command also carries the PC's current time.
    if (command == PowerSetPacket::kSyncClock)
        packet.syncClock(QDateTime::currentDateTime());
    HidDevice::device()->sendPacket(packet);
}

void OptionsDialogBase::on_apply()
{
    // Apply and Save differ only in the command sent; both need a connected unit.
    sendIfConnected(PowerSetPacket::kApply);
}

void OptionsDialogBase::on_save()
{
    sendIfConnected(PowerSetPacket::kSave);
}

bool OptionsDialogBase::sendIfConnected(PowerSetPacket::Command command)
{
    // Without a unit: a warning and false, which askToSave passes on.
    if (!isConnected()) {
        WidgetHelpers::warning(this, tr("Warning"), tr("Device disconnected"), QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    preparePacket();
    send(command);
    return true;
}

void OptionsDialogBase::on_sync()
{
    preparePacket();
    send(PowerSetPacket::kSyncClock);
}

void OptionsDialogBase::on_restoreDefaults()
{
    // Sends m_block as it stands with the defaults command, without preparing it from the controls
    // or checking for a unit.
    send(PowerSetPacket::kRestoreDefaults);
}

void OptionsDialogBase::closeEvent(QCloseEvent* event)
{
    // Without a unit there is nothing to save.
    if (hasSettingsPage()) {
        preparePacket();
        // A block that differs from the unit's first one asks whether to save; the close goes
        // ahead whatever the answer.
        if (!sameBytes(m_block, m_reference))
            askToSave();
    }
    event->accept();
    QDialog::closeEvent(event);
}

bool OptionsDialogBase::askToSave()
{
    // An import alone is no decision to write the unit; a change by hand is.
    const bool byHand = !m_afterImport || !sameBytes(m_block, *m_afterImport);
    // The default button follows the case: Yes after an edit by hand, No when the block equals the
    // one the import produced.
    const int answer = WidgetHelpers::warning(this, tr("Close"), tr("Ampora ") + tr("Settings are not saved. Save now?"),
                                        QMessageBox::Yes | QMessageBox::No,
                                        byHand ? QMessageBox::Yes : QMessageBox::No);
    // Saving here sends kStore, and only when the user says Yes and a unit is connected.
    return answer == QMessageBox::Yes && sendIfConnected(PowerSetPacket::kStore);
}

void OptionsDialogBase::done(int result)
{
    // Runs on accept and reject alike, storing the theme either way.
    Settings().setDarkColor(c.radioButtonDark->isChecked());
    QDialog::done(result);
}

void OptionsDialogBase::on_export()
{
    preparePacket();
    QJsonObject object = m_block.toJson();
    exportModel(object);
    // The name is the model's prefix plus the current time as yyyyMMddhhmmss, placed in the last
    // save folder.
    const QString name = exportPrefix() + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
                         + QStringLiteral(".json");
    const QString suggestion = QDir(Settings().savePath()).absoluteFilePath(name);
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export settings to JSON"), suggestion, QStringLiteral("*.json"));
    // A cancelled dialog leaves everything as it was.
    if (path.isEmpty())
        return;
    Settings().setSavePathOf(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void OptionsDialogBase::on_import()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import settings from JSON"), Settings().savePath(),
                                                      QStringLiteral("*.json"));
    if (path.isEmpty())
        return;
    Settings().setSavePathOf(path);
    QJsonObject object;
    const QString problem = readImport(path, &object);
    if (!problem.isEmpty()) {
        qDebug() << "Library::load()" << problem;
        WidgetHelpers::warning(this, tr("Import settings from JSON"),
                               tr("\"%1\" was not imported. %2").arg(QFileInfo(path).fileName(), problem),
                               QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // The block, then the common controls, then the subclass part take the imported values, in
    // that order.
    m_block.fromJson(object);
    parsePacket();
    importModel(object);
    PowerGetPacket imported = m_block;
    // The block the controls now produce, through the subclass's preparePacket too, is kept so
    // that askToSave can tell an import from an edit by hand.
    preparePacket(imported);
    m_afterImport = imported;
}

// Nothing in the dialog changes unless the whole file fits its controls.
QString OptionsDialogBase::readImport(const QString& path, QJsonObject* object) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tr("It cannot be read: %1").arg(file.errorString());
    // One byte over the limit is read so fileProblem can tell a file that is too long; the model
    // check runs only on a file that passed the common one.
    const QString problem = PowerGetPacket::fileProblem(file.read(PowerGetPacket::kMaxFileSize + 1), object);
    return problem.isEmpty() ? modelImportProblem(*object) : problem;
}

// Default for a model without extra fields: nothing is written or read.
void OptionsDialogBase::exportModel(QJsonObject&) const
{
}

void OptionsDialogBase::importModel(const QJsonObject&)
{
}

void OptionsDialogBase::fillSWInfo()
{
    c.softwareVersion->setText(QCoreApplication::applicationVersion());
}

void OptionsDialogBase::fillFWInfo()
{
    // In either unit mode the model name follows the mode flag, and version and serial come from
    // the status and the device.
    if (Helpers::powerMode || Helpers::power600Mode) {
        c.modelLabel->setText(Helpers::powerMode ? QStringLiteral("Kelvane Power 500")
                                                 : QStringLiteral("Kelvane Power 600"));
        c.firmwareVersion->setText(m_status.version());
        c.serialLabel->setText(HidDevice::device()->serialNumber());
        return;
    }
    const DeviceInfo& info = DeviceInfo::stored();
    // Padded to nine digits, so 12345 becomes "000012345"; the model label depends on whether it
    // starts with "5001".
    const QString serial = QStringLiteral("%1").arg(info.serialNumber(), 9, 10, QLatin1Char('0'));
    c.modelLabel->setText(serial.startsWith(QLatin1String("5001")) ? QStringLiteral("orvix") : QStringLiteral("other"));
    c.firmwareVersion->setText(info.version());
    c.serialLabel->setText(serial);
}

void OptionsDialogBase::on_newSWAvailable(bool available)
{
    // Kept so that changeEvent can show this run's answer again.
    m_swAnswer = available;
    showCheckResult(softwareRow(), available, softwareAnswer());
}

void OptionsDialogBase::on_newFWAvailable(bool available)
{
    m_fwAnswer = available;
    // firmwareIsNewer may override the flag by comparing with the running firmware.
    showCheckResult(firmwareRow(), firmwareIsNewer(available), firmwareAnswer());
}

void OptionsDialogBase::on_btnCheckUpdateFirm()
{
    // Stays until showCheckResult sets "Check" again.
    c.btnCheckUpdateFirm->setText(tr("Checking"));
    emit checkFWUpdates();
}

void OptionsDialogBase::on_btnCheckUpdateSoft()
{
    c.btnCheckUpdateSoft->setText(tr("Checking"));
    emit checkSWUpdates();
}

void OptionsDialogBase::on_btnBrowse()
{
    // A cancelled dialog gives an empty name, which clears the path and disables Update.
    m_firmwarePath = QFileDialog::getOpenFileName(this, tr("Open firmware file"), QString(), QStringLiteral("*.bin"));
    c.browseLine->setText(m_firmwarePath.isEmpty() ? tr("Choose file") : m_firmwarePath);
    c.btnUpdateFirm->setEnabled(!m_firmwarePath.isEmpty());
}

void OptionsDialogBase::on_btnUpdateFirm()
{
    auto* dialog = new UpdateDialog(m_firmwarePath, true, this);
    // An update from a local file can be stopped through the device.
    connect(dialog, &UpdateDialog::updateFirmwareTerminated, HidDevice::device(), &HidDevice::terminateUpdate);
    runUpdateDialog(dialog);
}

void OptionsDialogBase::on_buttonFWUpdate()
{
    // Only with a download link from this run's answer.
    if (!m_updater || !m_updater->firmwareDownloader()->hasDownloadLink())
        return;
    auto* dialog = new UpdateDialog(m_updater->firmwareDownloader(), true, this);
    connect(dialog, &UpdateDialog::updateFirmwareTerminated, this, [] {});
    runUpdateDialog(dialog);
    // The version shown may have changed with the update.
    fillFWInfo();
}

void OptionsDialogBase::runUpdateDialog(UpdateDialog* dialog)
{
    m_updateDialog = dialog;
    // Modal; once it returns, the dialog's connections are dropped and it is deleted from the
    // event loop.
    dialog->exec();
    dialog->disconnect();
    dialog->deleteLater();
}

void OptionsDialogBase::showDetails(const QString& title, const QString& text)
{
    QMessageBox::information(this, title, text);
}

void OptionsDialogBase::downloadSoftware()
{
    const QString link = m_updater ? m_updater->softwareDownloader()->downloadLink() : QString();
    // Without an updater or a link, a warning shows instead.
    if (link.isEmpty()) {
        QMessageBox::warning(this, tr("Download SW"), tr("File name is empty. Nothing to download."));
        return;
    }
    // The message names the last path part of the link.
    const QString file = QUrl(link).fileName();
    if (Updater::openDownloadLink(link))
        QMessageBox::information(this, tr("Download SW"), tr("Default web browser downloads file ") + file);
    else
        QMessageBox::warning(this, tr("Download SW"), tr("Default web browser can't download file ") + file);
}

void OptionsDialogBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateForm comes first: it puts back the form's texts, which the calls below fill
        // again.
        retranslateForm();
        fillTexts();
        // The form's retranslation empties the fields filled in code.
        fillSWInfo();
        fillFWInfo();
        // Fills a placeholder in the retranslated text with the degree sign.
        c.checkBoxF->setText(c.checkBoxF->text().arg(kDegree));
        c.labelSerial->setText(tr("Serial number: ") + HidDevice::device()->serialNumber());
        c.labelVersion->setText(tr("Version: ") + m_status.version());
        if (m_firmwarePath.isEmpty())
            c.browseLine->setText(tr("Choose file"));
        // The form put its own texts back into the answer rows.
        if (m_swAnswer)
            on_newSWAvailable(*m_swAnswer);
        else
            showStoredAnswer(softwareRow(), m_hasNewSW, softwareAnswer());
        if (m_fwAnswer)
            on_newFWAvailable(*m_fwAnswer);
        else
            showStoredAnswer(firmwareRow(), m_hasNewFW, firmwareAnswer());
    }
    QDialog::changeEvent(event);
}
