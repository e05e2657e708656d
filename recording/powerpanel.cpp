// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/powerpanel.h"

#include "base/helpers.h"
#include "base/settings.h"
#include "base/units.h"
#include "device/hiddevice.h"
#include "plot/glwidget.h"
#include "protocol/channelinfo.h"
#include "protocol/packet.h"
#include "protocol/powerchannels.h"
#include "protocol/powerdatapacket.h"
#include "protocol/powerunit.h"
#include "recording/swapfileheader.h"
#include "ui_powerpanel.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

// Shows a power unit's live readings in a checkable table with one row per described channel, and
// starts and stops the unit's log. A timer polls the output state through requestPowerStatus while
// no run goes, and responsePowerStatus decides whether Start and Power are usable. startWith locks
// the controls, remembers the rate and rows, and emits the LOG command; logFinished, logFailed and
// unitGone unlock them again. Status packets and the run's decoded samples fill the value column,
// and a recording's header can restore the temperature scale, ticked channels and rate.
Q_LOGGING_CATEGORY(lcPowerPanel, "ampora.panel")

namespace {
// Placeholder in the value column while no reading belongs to a row.
const QString kNoValue = QStringLiteral("--");
const QChar kDegree(0x00B0);
constexpr int kPixmapSize = 32;
constexpr int kRowHeight = 20;
constexpr int kLabelColumnWidth = 150;
// Offered in the rate combo and checked by isListedRate; entries are compared as decimal text.
const char* const kRates[] = {"10", "20", "50", "100", "200", "500", "1000"};

QPixmap indicator(const QString& path)
{
    // scaled() with its default mode ignores the aspect ratio, so any image becomes exactly 32 by
    // 32.
    return QPixmap(path).scaled(kPixmapSize, kPixmapSize);
}

// In the language's own way of writing numbers (a decimal comma in Ukrainian).
QString fixed(const QString& format, double value, int decimals)
{
    // The format keeps one %1 for the number, e.g. fixed("%1V", 12.34, 1) gives "12.3V" in
    // English.
    return format.arg(QLocale().toString(value, 'f', decimals));
}

QString hertz()
{
    // Leaves %1 for fixed() to fill, e.g. "50.0Hz".
    return QStringLiteral("%1") + QCoreApplication::translate("MainWindow", "Hz");
}

// The unit sits before the first comma of a description; no comma, no unit.
QString unitOf(const ChannelInfo& info)
{
    const QString text = info.info();
    const int comma = text.indexOf(QLatin1Char(','));
    // A comma at index 0 also yields an empty unit.
    return comma < 0 ? QString() : text.left(comma);
}

// The recorded channel numbers of a header: the wide list belongs to model 600 recordings.
QList<int> headerChannels(const SwapFileHeader& header)
{
    const bool wide = Helpers::power600Mode;
    const int listSize = wide ? int(sizeof header.channelList32) : int(sizeof header.channelList);
    // A negative count gives no channels, and a large one stops at listSize.
    const int count = qBound(0, int(header.channelCount), listSize);
    QList<int> channels;
    for (int i = 0; i < count; ++i)
        channels.append(wide ? header.channelList32[i] : header.channelList[i]);
    return channels;
}
} // namespace

PowerPanel::PowerPanel(QWidget* parent)
    : Panel(parent)
    , ui(std::make_unique<Ui_PowerPanel>())
    , m_statusTimer(new QTimer(this))
{
    ui->setupUi(this);
    // The filter option is never shown on this panel.
    ui->checkBoxFilter->hide();
    // A name longer than its column ends in "…"; the row's tooltip has it whole.
    ui->tableWidget->setTextElideMode(Qt::ElideRight);
    // Prefixes the degree sign to the form's text; on_translate does the same after retranslateUi
    // restores the plain text.
    ui->checkBoxTemperature->setText(kDegree + QStringLiteral(", ") + ui->checkBoxTemperature->text());

    m_pixmapOn = indicator(QStringLiteral(":/res/bullet_ball_green.png"));
    m_pixmapOff = indicator(QStringLiteral(":/res/bullet_ball_grey.png"));

    const bool dark = Settings().darkColor();

    ui->checkBoxCustom->setChecked(false);
    // Called directly: setChecked(false) on an unchecked box emits nothing, and toggled is only
    // connected a few lines below.
    onCustomToggled(false);

    m_statusTimer->setInterval(kPollPeriodMs);
    connectControls();
    on_changeColorTheme(dark);

    // No unit has answered yet, so Start's tooltip asks for a USB connection.
    ui->btnCheckPower->setEnabled(false);
    setStartable(false);
    // Stop means something only while a run goes.
    ui->btnStop->setEnabled(false);
    togglePowerIndicator(false);

    // The timer's interval begins only after this delay, so the first poll comes about 2500 ms
    // after construction.
    QTimer::singleShot(kPollStartDelayMs, m_statusTimer, qOverload<>(&QTimer::start));
}

PowerPanel::~PowerPanel() = default;

void PowerPanel::connectControls()
{
    connect(ui->checkBoxCustom, &QCheckBox::toggled, this, &PowerPanel::onCustomToggled);
    // The file keeps the period in 100 us steps: a typed rate moves, where
    // the user sees it, to the nearest one it keeps exactly.
    connect(ui->spinBoxSampleRate, &QSpinBox::editingFinished, this, &PowerPanel::snapCustomRate);
    connect(ui->tableWidget, &QTableWidget::itemChanged, this, &PowerPanel::onItemChanged);
    connect(ui->btnStart, &QPushButton::clicked, this, &PowerPanel::onStartClicked);
    connect(ui->btnStop, &QPushButton::clicked, this, &PowerPanel::onStopClicked);
    connect(ui->btnCheckPower, &QPushButton::clicked, this, &PowerPanel::onPowerClicked);
    connect(m_statusTimer, &QTimer::timeout, this, &PowerPanel::onPollTimeout);
    // clicked, not toggled: a programmatic setChecked does not reach the global flag, which
    // updateControls therefore sets itself.
    connect(ui->checkBoxTemperature, &QCheckBox::clicked, this, [](bool checked) {
        Helpers::isFahrentheit = checked;
    });
}

bool PowerPanel::isFahrentheit() const
{
    return ui->checkBoxTemperature->isChecked();
}

bool PowerPanel::isCustom() const
{
    return ui->checkBoxCustom->isChecked();
}

QList<int> PowerPanel::channels() const
{
    // Returns row indices, not the channel numbers kept under Qt::UserRole; startCommand sends
    // these rows.
    QList<int> rows;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QTableWidgetItem* item = ui->tableWidget->item(row, 0);
        if (item && item->checkState() == Qt::Checked)
            rows.append(row);
    }
    return rows;
}

void PowerPanel::snapCustomRate()
{
    QSpinBox* box = ui->spinBoxSampleRate;
    box->setValue(Units::nearestStoredRate(box->value()));
}

void PowerPanel::onCustomToggled(bool custom)
{
    // Exactly one of the two rate inputs is editable at a time.
    ui->comboBoxSampleRate->setEnabled(!custom);
    ui->spinBoxSampleRate->setEnabled(custom);
}

void PowerPanel::setChannelsTable()
{
    QTableWidget* table = ui->tableWidget;
    // A replug of the same unit keeps the user's choice: rows whose label
    // comes back are ticked again.
    QStringList ticked;
    // Labels are taken before the rows are cleared and matched by their full "#n: name" text.
    for (int row : channels())
        ticked << table->item(row, 0)->text();
    table->setRowCount(0);
    table->setColumnWidth(0, kLabelColumnWidth);
    // Rows follow the table's key order, so a row's index is its position in this iteration.
    const ChannelInfo::Table& described = ChannelInfo::channels();
    for (auto it = described.cbegin(); it != described.cend(); ++it) {
        const int channel = it.key();
        auto* label = new QTableWidgetItem;
        label->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // nameRow and on_translate read the channel number back from here.
        label->setData(Qt::UserRole, channel);
        nameRow(label);
        // Set before setItem, while the item is not yet in the table, so itemChanged does not fire
        // for it.
        label->setCheckState(ticked.contains(label->text()) ? Qt::Checked : Qt::Unchecked);
        const int row = table->rowCount();
        table->insertRow(row);
        table->setRowHeight(row, kRowHeight);
        table->setItem(row, 0, label);
        table->setItem(row, 1, new QTableWidgetItem(kNoValue));
    }
    // Rebuilt together with the rows so both come back on a replug.
    addSampleRateItems();
}

// A name longer than its column is elided there; the tooltip has it whole.
void PowerPanel::nameRow(QTableWidgetItem* label)
{
    const int channel = label->data(Qt::UserRole).toInt();
    const QString name = ChannelInfo::getChannelInfo(static_cast<unsigned char>(channel)).displayName();
    // E.g. channel 3 reads "#3: " followed by its display name.
    label->setText(QStringLiteral("#%1: %2").arg(channel).arg(name));
    label->setToolTip(label->text());
}

bool PowerPanel::isListedRate(int rate)
{
    const QByteArray text = QByteArray::number(rate);
    // E.g. 100 is listed and 150 is not, so 150 counts as a custom rate.
    return std::any_of(std::begin(kRates), std::end(kRates), [&text](const char* listed) { return text == listed; });
}

QString PowerPanel::rateItemText(const QString& rate)
{
    // selectRate finds items by this exact text, leading space included, so both must keep the
    // same format.
    return QStringLiteral(" %1 %2").arg(rate, QCoreApplication::translate("MainWindow", "Hz"));
}

// A replug keeps the rate the user had chosen.
void PowerPanel::addSampleRateItems()
{
    // The item data is the plain rate text, which survives clear(); findData gives -1 when nothing
    // matches, and max() then picks "10".
    const QVariant chosen = ui->comboBoxSampleRate->currentData();
    ui->comboBoxSampleRate->clear();
    for (const char* rate : kRates) {
        const QString text = QString::fromLatin1(rate);
        ui->comboBoxSampleRate->addItem(rateItemText(text), text);
    }
    ui->comboBoxSampleRate->setCurrentIndex(std::max(ui->comboBoxSampleRate->findData(chosen), 0));
}

void PowerPanel::onItemChanged(QTableWidgetItem* item)
{
    if (item->column() != 0 || item->checkState() != Qt::Checked)
        return;
    // Only a tick that takes the count past kMaxChannels is undone: with five ticked, a sixth tick
    // is cleared again.
    if (channels().size() <= kMaxChannels)
        return;
    // Keeps the untick from re-entering this slot through itemChanged.
    const QSignalBlocker blocker(ui->tableWidget);
    item->setCheckState(Qt::Unchecked);
}

QString PowerPanel::startCommand(const QString& rate, const QList<int>& channels) const
{
    // E.g. rate "100" with rows 1, 3 and 10 gives "LOG100C13A\n": each row is appended in
    // uppercase hexadecimal.
    QString command = QStringLiteral("LOG") + rate + QLatin1Char('C');
    for (int row : channels)
        command += QString::number(row, 16).toUpper();
    return command + QLatin1Char('\n');
}

void PowerPanel::onStartClicked()
{
    // The enabled check keeps out calls made while Start is greyed.
    if (Helpers::isMeasuring || !ui->btnStart->isEnabled())
        return;
    const QList<int> rows = channels();
    if (rows.isEmpty())
        return;
    // editingFinished may not have fired yet, so the spin box is snapped before its value is read.
    snapCustomRate();
    const QString rate = isCustom() ? QString::number(ui->spinBoxSampleRate->value())
                                    : ui->comboBoxSampleRate->currentData().toString();
    startWith(rate, rows);
}

bool PowerPanel::startRun(int rate, const QList<int>& rows)
{
    // Start waits for ticked channels; these come with the call.
    const bool unitReady = HidDevice::device()->isOpen() && (Helpers::powerMode || Helpers::power600Mode);
    if (Helpers::isMeasuring || !unitReady || rows.isEmpty() || rows.size() > kMaxChannels || rate <= 0)
        return false;
    startWith(QString::number(rate), rows);
    // Reports Helpers::isMeasuring as it stands once startPowerLog has been emitted.
    return Helpers::isMeasuring;
}

void PowerPanel::startWith(const QString& rate, const QList<int>& rows)
{
    // The controls stay locked until logFinished, logFailed or unitGone.
    ui->btnStart->setEnabled(false);
    ui->btnCheckPower->setEnabled(false);
    ui->checkBoxTemperature->setEnabled(false);
    ui->btnStop->setEnabled(true);
    const QString command = startCommand(rate, rows);
    // Read back through sampleRate() and recordedChannels() during the run.
    m_sampleRate = rate;
    m_channels = rows;
    // Values from before the run would otherwise stay in the table until new samples arrive.
    clearValues();
    emit startPowerLog(command);
}

void PowerPanel::onStopClicked()
{
    emit stopPowerLog(PowerUnit::logStop());
}

void PowerPanel::onPowerClicked()
{
    // The indicator follows the unit's next answer, not the click.
    HidDevice::device()->sendCommand(m_powerOn ? QStringLiteral("PSW0\r\n") : QStringLiteral("PSW1\r\n"));
}

void PowerPanel::onPollTimeout()
{
    // While a run goes, no status command competes with the log.
    if (!Helpers::isMeasuring)
        emit requestPowerStatus(QStringLiteral("POWER\n"));
}

void PowerPanel::responsePowerStatus(bool on)
{
    m_powerOn = on;
    // From now on Start's tooltip asks for the output to be switched on instead of a USB
    // connection.
    m_unitAnswers = true;
    setStartable(on);
    ui->btnCheckPower->setEnabled(true);
    togglePowerIndicator(on);
    // With the output on and no run, a status packet is also requested, keeping the value column
    // current between runs.
    if (on && !Helpers::isMeasuring)
        HidDevice::device()->sendPacket(PowerPacket::statusRequest());
}

// Ready for the next run with the same rate, channels and choices.
void PowerPanel::logFinished()
{
    // Start returns only if an answering unit last reported its output on.
    setStartable(m_unitAnswers ? m_powerOn : false);
    ui->btnCheckPower->setEnabled(m_unitAnswers);
    ui->checkBoxTemperature->setEnabled(true);
    ui->btnStop->setEnabled(false);
}

void PowerPanel::logFailed(const QString& text)
{
    logFinished();
    // noquote() logs the unit's text without surrounding quotes.
    qCDebug(lcPowerPanel).noquote() << "PowerPanel::logFailed:" << text;
}

void PowerPanel::unitGone()
{
    // The last values are not this moment's: without a unit there are none.
    clearValues();
    m_unitAnswers = false;
    setStartable(false);
    ui->btnCheckPower->setEnabled(false);
    ui->btnStop->setEnabled(false);
    togglePowerIndicator(false);
}

// A greyed button says nothing by itself: its tooltip tells what it waits for.
void PowerPanel::setStartable(bool startable)
{
    // Kept so updateStartTip can pick the right text again after a language change.
    m_startable = startable;
    ui->btnStart->setEnabled(startable);
    updateStartTip();
}

void PowerPanel::updateStartTip()
{
    // Three cases: ready, a unit that answers with its output off, or no unit.
    if (m_startable)
        ui->btnStart->setToolTip(tr("Start measurements"));
    else if (m_unitAnswers)
        ui->btnStart->setToolTip(tr("Start measurements: switch the output on with Power first"));
    else
        ui->btnStart->setToolTip(tr("Start measurements: connect a Kelvane Power unit by USB first"));
}

void PowerPanel::togglePowerIndicator(bool on)
{
    ui->iconPWR->setPixmap(on ? m_pixmapOn : m_pixmapOff);
}

// The unit ends its log on its own; the run's end arrives as logFinished().
void PowerPanel::on_translate()
{
    // The form's texts come back in the new language; the rows and the rate
    // list are made in code and follow here.
    const int rateIndex = ui->comboBoxSampleRate->currentIndex();
    // retranslateUi resets only the form's own texts; the row names and rate items are redone
    // below.
    ui->retranslateUi(this);
    ui->checkBoxTemperature->setText(kDegree + QStringLiteral(", ") + ui->checkBoxTemperature->text());
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        // nameRow rebuilds the text from the channel number and the display name in the new
        // language.
        if (QTableWidgetItem* label = ui->tableWidget->item(row, 0))
            nameRow(label);
    }
    for (int i = 0; i < ui->comboBoxSampleRate->count(); ++i)
        ui->comboBoxSampleRate->setItemText(i, rateItemText(ui->comboBoxSampleRate->itemData(i).toString()));
    // The selection taken before retranslation is put back after the texts changed.
    if (rateIndex >= 0)
        ui->comboBoxSampleRate->setCurrentIndex(rateIndex);
    updateStartTip();
}

void PowerPanel::setValueText(int row, const QString& text)
{
    // Rows the table does not have are ignored, e.g. model 600 rows on a smaller table.
    if (row >= ui->tableWidget->rowCount())
        return;
    if (QTableWidgetItem* item = ui->tableWidget->item(row, 1))
        item->setText(text);
    else
        ui->tableWidget->setItem(row, 1, new QTableWidgetItem(text));
}

void PowerPanel::clearValues()
{
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row)
        setValueText(row, kNoValue);
}

void PowerPanel::on_paketDataReceived(const PowerDataPacket& packet)
{
    // A copy, so switching its temperature scale leaves the caller's packet as it was.
    PowerDataPacket status = packet;
    status.setCelsius(!isFahrentheit());
    const QString volts = QStringLiteral("%1V");
    const QString amps = QStringLiteral("%1A");
    // Raw values come in tenths: 123 reads "12.3V"; USB currents come in hundredths, so 150 reads
    // "1.50A".
    setValueText(0, fixed(volts, status.outputVoltage() / 10.0, 1));
    setValueText(1, fixed(amps, status.outputCurrent() / 10.0, 1));
    setValueText(2, fixed(volts, status.usb1Voltage() / 10.0, 1));
    setValueText(3, fixed(amps, status.usb1Current() / 100.0, 2));
    setValueText(4, status.tout());
    setValueText(5, status.tin());
    // Mains voltage is shown as the raw whole number.
    setValueText(6, volts.arg(status.mainsVoltage()));
    setValueText(7, fixed(hertz(), status.mainsFrequency() / 10.0, 1));
    // Rows 8 to 13 exist only for the model 600.
    if (!Helpers::power600Mode)
        return;
    setValueText(8, fixed(volts, status.usb2Voltage() / 10.0, 1));
    setValueText(9, fixed(amps, status.usb2Current() / 100.0, 2));
    setValueText(10, fixed(volts, status.usb3Voltage() / 10.0, 1));
    setValueText(11, fixed(amps, status.usb3Current() / 100.0, 2));
    setValueText(12, fixed(volts, status.usb4Voltage() / 10.0, 1));
    setValueText(13, fixed(amps, status.usb4Current() / 100.0, 2));
}

QString PowerPanel::getInstantString(int channel, double value) const
{
    // As many digits as the status rows show (the USB currents have two).
    // The model 600's table has every channel, with the digits of both models.
    const int digits = powerChannelInfo(true, channel).precision();
    switch (channel) {
    case 0: case 2: case 8: case 10: case 12:
        return fixed(QStringLiteral("%1V"), value, digits);
    case 1: case 3: case 9: case 11: case 13:
        return fixed(QStringLiteral("%1A"), value, digits);
    case 4: case 5:
        // Truncated to whole degrees: 25.7 reads "25°C", or "25°F" with Fahrenheit on.
        return QStringLiteral("%1%2%3").arg(int(value)).arg(kDegree).arg(isFahrentheit() ? 'F' : 'C');
    case 6:
        return QStringLiteral("%1V").arg(int(value));
    case 7:
        return fixed(hertz(), value, digits);
    default:
        return kNoValue;
    }
}

void PowerPanel::fillInstant(double time, const QList<int>& channels, const QMap<int, QList<double>>& values,
                             QLabel* label, bool dark, GLWidget* widget)
{
    // Outside a run the status packets own the value column.
    if (!Helpers::isMeasuring)
        return;
    // The text is rich HTML; its colour follows the theme, and the time uses the shortest form
    // that reads back exactly.
    QString text = QStringLiteral("<font color=%1>").arg(dark ? QStringLiteral("white") : QStringLiteral("black"))
                   + tr("Time: %1s").arg(QLocale().toString(time, 'g', QLocale::FloatingPointShortest));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The decoder keys by position in the run's list; trust neither side blindly.
        if (it.key() < 0 || it.key() >= channels.size() || it.value().isEmpty())
            continue;
        // E.g. key 2 of a run on channels {0, 3, 7} is channel 7.
        const int channel = channels.at(it.key());
        // Only the newest sample of each channel is shown.
        const double value = it.value().constLast();
        setValueText(channel, getInstantString(channel, value));
        if (!label)
            continue;
        const ChannelInfo info = ChannelInfo::getChannelInfo(static_cast<unsigned char>(channel));
        // Without a plot each channel's text keeps the colour of the text before it.
        if (widget)
            text += QStringLiteral("<font color=%1>").arg(widget->channelColour(channel).name());
        // E.g. ", #1: 2.35A", with the digits and unit of that channel's description.
        text += QStringLiteral(", #%1: %2%3")
                    .arg(channel)
                    .arg(QLocale().toString(value, 'f', info.precision()))
                    .arg(unitOf(info));
    }
    if (label)
        label->setText(text);
}

void PowerPanel::updateControls(const SwapFileHeader& header)
{
    // temperatureScale 1 means Fahrenheit; any other value means Celsius.
    const bool fahrenheit = header.temperatureScale == 1;
    ui->checkBoxTemperature->setChecked(fahrenheit);
    Helpers::isFahrentheit = fahrenheit;
    // Only ticks: rows already ticked stay ticked, and the header's channel numbers are used as
    // row indices.
    checkChannels(header);
    selectRate(header);
}

void PowerPanel::checkChannels(const SwapFileHeader& header)
{
    for (int channel : headerChannels(header)) {
        if (channel >= ui->tableWidget->rowCount())
            continue;
        if (QTableWidgetItem* item = ui->tableWidget->item(channel, 0))
            item->setCheckState(Qt::Checked);
    }
}

void PowerPanel::selectRate(const SwapFileHeader& header)
{
    if (header.period <= 0) // no rate to show; a damaged header must not divide by zero
        return;
    // period counts 100 µs steps: 100 gives 1 / 0.01 = 100 Hz, and 3 gives 3333 after truncation.
    const int rate = int(1 / (header.period * 0.0001));
    if (header.customRate == 1) {
        ui->checkBoxCustom->setChecked(true);
        ui->spinBoxSampleRate->setValue(rate);
        return;
    }
    // A rate the list does not hold leaves the combo and the custom box as they were.
    const int index = ui->comboBoxSampleRate->findText(rateItemText(QString::number(rate)));
    if (index >= 0)
        ui->comboBoxSampleRate->setCurrentIndex(index);
}

void PowerPanel::on_changeColorTheme(bool dark)
{
    QIcon stop;
    QIcon start;
    // The dark theme adds grey images for the disabled state; in the light one Qt derives the
    // disabled look itself.
    if (dark) {
        stop.addFile(QStringLiteral(":/res/stop-white.png"));
        stop.addFile(QStringLiteral(":/res/stop-gray.png"), QSize(), QIcon::Disabled);
        start.addFile(QStringLiteral(":/res/play-white.png"));
        start.addFile(QStringLiteral(":/res/play-gray.png"), QSize(), QIcon::Disabled);
    } else {
        stop.addFile(QStringLiteral(":/res/stop-black.png"));
        start.addFile(QStringLiteral(":/res/play-black.png"));
    }
    ui->btnStop->setIcon(stop);
    ui->btnStart->setIcon(start);
}

// Adds nothing to PowerPanel's behaviour.
Power600Panel::Power600Panel(QWidget* parent)
    : PowerPanel(parent)
{
}
