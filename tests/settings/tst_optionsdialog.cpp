// SPDX-License-Identifier: GPL-3.0-or-later
// Both settings dialogs against the in-process simulated unit: what they
// show of a received block and what block they write back.
#include "base/helpers.h"
#include "device/hiddevice.h"
#include "settings/optionsdialog.h"
#include "settings/optionsdialog500.h"
#include "settings/powergetpacket.h"
#include "sim/simulatedunit.h"
#include "support/modalanswerer.h"
#include "support/warnings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <memory>

using sim::Bus;

namespace {
// Asia/Kolkata, set before the application starts: +5:30 is 5 whole hours.
constexpr char kZone[] = "Asia/Kolkata";
constexpr char kUtcHours = 5;

enum class Unit { None, Power500, Power600 };
// Bytes a test expects changed: position to value.
using Changes = QMap<int, int>;

// A block as the unit sends it: header 07 40 0A and the given bytes.
QByteArray blockWith(std::initializer_list<std::pair<int, int>> bytes)
{
    // Starts from a zeroed Packet::kSize buffer, so every position not set below or in bytes stays
    // 0.
    QByteArray data(Packet::kSize, '\0');
    data[0] = char(0x07);
    data[1] = char(0x40);
    data[2] = char(0x0A);
    // Later pairs overwrite earlier ones and the header, since they are applied after it; no
    // position is checked against Packet::kSize.
    for (const auto& [position, value] : bytes)
        data[position] = char(value);
    return data;
}

// Long touch, auto off below 5.0 A after 30 min and at 22:45, auto on 07:30;
// clock shown when off, digital, Fahrenheit, 24 h, dd.MM.yyyy; screens change
// every 7 s.
QByteArray block500()
{
    // Bytes the tests below decode: 6 is the auto-off current in tenths (50 for 5.0 A), 7 the
    // minutes, 8 the UTC offset hours, 9–10 and 11–12 the auto-on and auto-off hour and minute, 13
    // the date format index. Bytes 3, 4 and 5 are bit fields that the sendsTheEditedBlock rows
    // flip.
    return blockWith({{3, 0x15}, {4, 0x0B}, {5, 0x1B}, {6, 50}, {7, 30}, {8, kUtcHours}, {9, 7}, {10, 30},
                      {11, 22}, {12, 45}, {13, 2}, {22, 7}, {23, 1}, {24, 9}, {25, 10}, {26, 3}, {27, 4},
                      {28, 7}, {29, 14}, {30, 15}, {31, 0}, {32, 13}, {33, 11}, {34, 12}});
}

// The same on a model 600: its screen bits, no AUX screen, a trim position.
QByteArray block600()
{
    QByteArray block = block500();
    block[5] = char(0xE7); // slide show, TOTAL, POWER, USB3, USB4, SITE
    // Bytes 29 to 31 are the AUX screen's three codes; a model 600 has that screen zeroed here and
    // in setPacketFor().
    block[29] = block[30] = block[31] = 0;
    // Byte 35 is the trim position. Raw digipot mode shows it as 140.0, and only a tune
    // confirmation or raw mode changes it.
    block[35] = char(140);
    return block;
}

QByteArray blockOf(Unit unit)
{
    // Unit::None also gets the model-500 block; no test feeds a block without a unit.
    return unit == Unit::Power600 ? block600() : block500();
}

// What the unit must receive for a received block: set descriptor, the
// computer's offset, the command, and zero wherever the dialog owns nothing.
QByteArray setPacketFor(QByteArray block, unsigned char command, Unit unit)
{
    // The same layout goes back with the descriptor byte changed from 0x0A (received) to 0x0B
    // (set).
    block[2] = char(0x0B);
    // The offset is always the computer's, whatever the received block held in byte 8.
    block[8] = kUtcHours;
    // Bytes 14–21 and everything from 36 up are not sent back; zeroing them also clears 58–61,
    // where syncSendsTheClock masks out the clock.
    for (int i = 14; i <= 21; ++i)
        block[i] = 0;
    for (int i = 36; i < Packet::kSize; ++i)
        block[i] = 0;
    // Only the model 600 drops the AUX codes; a model 500 sends back bytes 29–31 as received.
    if (unit == Unit::Power600) {
        for (int i = 29; i <= 31; ++i)
            block[i] = 0;
    }
    // Byte 57 is the command: 0x01 apply, 0x02 save from the close prompt, 0x03 save, 0x04
    // defaults, 0x08 clock sync, as the tests use them.
    block[57] = char(command);
    return block;
}

// A settings file as the model-600 dialog writes it for block600(), with
// one key set to value, or taken out when value is undefined.
QByteArray settingsFile(const QString& key = QString(), const QJsonValue& value = QJsonValue::Undefined)
{
    const QByteArray block = block600();
    // The file is what PowerGetPacket::toJson() makes of block600(), so an untouched
    // settingsFile() holds the exact keys and values a valid import needs.
    QJsonObject object =
        PowerGetPacket(Packet(reinterpret_cast<const unsigned char*>(block.constData()), int(block.size()))).toJson();
    // 13.8 lies inside the 12.0 to 15.0 the importer accepts for this key.
    object.insert(QStringLiteral("v12Value"), 13.8);
    // With the default arguments the key is empty, so remove() changes nothing and the whole valid
    // file is returned. With a key and no value the key is dropped, for the "is missing" cases.
    if (value.isUndefined())
        object.remove(key);
    else if (!key.isEmpty())
        object.insert(key, value);
    return QJsonDocument(object).toJson();
}

QByteArray bytesOf(const Packet& packet)
{
    // Exactly Packet::kSize bytes are copied from the packet's data, the length every comparison
    // here uses.
    return QByteArray(reinterpret_cast<const char*>(packet.data()), Packet::kSize);
}

void feed(OptionsDialogBase& dialog, const QByteArray& bytes)
{
    PowerGetPacket packet(Packet(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size())));
    // The handler is called directly, so a block reaches the dialog with no device traffic. The
    // simulated unit's writes then hold only what the dialog itself sends.
    dialog.on_paketReceived(packet);
}

template<class T>
T* child(const QObject& dialog, const QString& name)
{
    T* widget = dialog.findChild<T*>(name);
    // A misspelt or renamed widget ends the whole run at once, with its name in the message,
    // instead of a null dereference.
    if (!widget)
        qFatal("no %s in the dialog", qPrintable(name));
    return widget;
}

QPushButton* button(const QObject& dialog, const char* name)
{
    return child<QPushButton>(dialog, QLatin1String(name));
}

// Sets a control of the form the way its type takes a value.
void setControl(const QObject& dialog, const QString& name, const QVariant& value)
{
    QWidget* widget = child<QWidget>(dialog, name);
    // The casts go from the most specific type a control can have to the broadest, so a QTimeEdit
    // is caught as a QDateTimeEdit. Checkboxes and radio buttons both fall to QAbstractButton.
    if (auto* box = qobject_cast<QDoubleSpinBox*>(widget))
        box->setValue(value.toDouble());
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        spin->setValue(value.toInt());
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setCurrentIndex(value.toInt());
    else if (auto* time = qobject_cast<QDateTimeEdit*>(widget))
        time->setTime(value.toTime());
    else if (auto* check = qobject_cast<QAbstractButton*>(widget))
        check->setChecked(value.toBool());
    else
        qFatal("no way to set %s", qPrintable(name));
}

// The controls that voltageTune and voltageTuneTimesOut expect disabled while a tune waits for its
// confirming block, and enabled again after it.
const QStringList kTuneControls{QStringLiteral("pushButtonVtune"), QStringLiteral("pushButtonApply_2"),
                                QStringLiteral("pushButtonSave_2"), QStringLiteral("radioButtonVoltage"),
                                QStringLiteral("radioButtonDigipot")};
} // namespace

// Registers Unit with the meta-type system so it can be a QTest data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Unit)

class TestOptionsDialog : public QObject
{
    Q_OBJECT

private:
    // The unit at index 0 of the bus after attach(). Its writes() and trace() are what the tests
    // inspect.
    std::shared_ptr<sim::SimulatedUnit> m_unit;
    // Holds the JSON files that import and export tests write; one directory for the whole run.
    QTemporaryDir m_dir;

    // A fresh link to a unit of the model, or none; the model flags as the
    // main window sets them.
    bool attach(Unit unit)
    {
        // reset() and clear() act on the one shared bus, so every test starts from a bus built
        // anew for its model.
        Bus& bus = Bus::instance();
        bus.reset();
        // Power500 keeps what reset() leaves on the bus and adds nothing. None and Power600 empty
        // the bus first, and only Power600 then adds a model-600 unit.
        if (unit != Unit::Power500)
            bus.clear();
        if (unit == Unit::Power600)
            bus.addUnit(sim::Model::Power600, "500300000001");
        // Taken before the None check, so for Unit::None m_unit is whatever unit(0) returns on an
        // empty bus.
        m_unit = bus.unit(0);
        Helpers::powerMode = unit == Unit::Power500;
        Helpers::power600Mode = unit == Unit::Power600;
        // The previous HidDevice is destroyed, so the device() calls below act on the object
        // device() returns after the bus change, not on a link to the last test's unit.
        delete HidDevice::device();
        // With no unit the link must stay closed. That is the only success case for None, and no
        // search is run.
        if (unit == Unit::None)
            return !HidDevice::device()->isOpen();
        // searchDevice(true) must both find the unit and leave the device open, or the test fails
        // in QVERIFY.
        if (!HidDevice::device()->searchDevice(true) || !HidDevice::device()->isOpen())
            return false;
        // Writes made while linking are dropped, so setPackets() later holds only what the dialog
        // sent.
        m_unit->clearWrites();
        return true;
    }

    // Unit::None and Power600 both build the model-600 dialog; only Power500 gets
    // OptionsDialog500.
    std::unique_ptr<OptionsDialogBase> open(Unit unit)
    {
        if (!attach(unit))
            return nullptr;
        if (unit == Unit::Power500)
            return std::make_unique<OptionsDialog500>(nullptr);
        return std::make_unique<OptionsDialog>(nullptr);
    }

    // Returns the concrete type, so tests can reach rememberedVoltage(), workingBlock() and
    // setVtuneTimeoutMs().
    std::unique_ptr<OptionsDialog> open600()
    {
        if (!attach(Unit::Power600))
            return nullptr;
        return std::make_unique<OptionsDialog>(nullptr);
    }

    QList<QByteArray> setPackets() const
    {
        QList<QByteArray> packets;
        // Writes keep their order, so setPackets().first() is the earliest set packet the dialog
        // sent.
        for (const sim::HostWrite& write : m_unit->writes()) {
            // rfind with position 0 is a prefix test: every write whose description begins with
            // "settings-set" counts, and the rest, such as text commands, are skipped.
            if (write.description.rfind("settings-set", 0) == 0)
                packets << QByteArray(reinterpret_cast<const char*>(write.bytes.data()), Packet::kSize);
        }
        return packets;
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // A failed open or a short write gives an empty path, which the callers check with QVERIFY
        // before importing.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return QString();
        return path;
    }

    // Imports path; box receives the text of the box it showed, if any.
    static void importFile(OptionsDialogBase& dialog, const QString& path, QString* box = nullptr)
    {
        // The answerer gives the file dialog the path and the first message box OK. A box
        // therefore never blocks the import, whether it reports an error or not.
        ModalAnswerer chooser({path, QStringLiteral("OK")});
        button(dialog, "pushButtonImport_2")->click();
        // Exactly one file chooser must come up per import.
        QCOMPARE(chooser.fileDialogs(), 1);
        // The title is checked only when a box appeared; a clean import may show none.
        if (chooser.count() > 0)
            QCOMPARE(chooser.title(), QStringLiteral("Import settings from JSON"));
        if (box)
            *box = chooser.text();
    }

private slots:
    // Any warning not expected by a test fails that test; the setup is repeated before each one.
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase()
    {
        // The close prompt text the tests expect starts with the name set here.
        QCoreApplication::setApplicationName(QStringLiteral("Ampora"));
        QVERIFY(m_dir.isValid());
        // The dialogs must see the zone the test expects.
        QCOMPARE(PowerGetPacket::utcOffsetHoursOf(QDateTime::currentDateTime()), qint8(kUtcHours));
    }

    void cleanup()
    {
        // m_waitForVtune is static and shared by every OptionsDialog. A test that left a tune
        // pending would carry it into the next dialog, so each test must end with it cleared.
        QCOMPARE(OptionsDialog::m_waitForVtune, false);
    }

    void cleanupTestCase()
    {
        // Leaves no device and no model flag set beyond the last test.
        delete HidDevice::device();
        Helpers::powerMode = false;
        Helpers::power600Mode = false;
    }

    void tabsFollowTheLink_data()
    {
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<bool>("model500");
        QTest::addColumn<QStringList>("tabs");
        // Without a unit, tab_4 is left out; with one it is placed second.
        const QStringList without{QStringLiteral("tab_1"), QStringLiteral("tab_2"), QStringLiteral("tab_3")};
        const QStringList with{QStringLiteral("tab_1"), QStringLiteral("tab_4"), QStringLiteral("tab_2"),
                               QStringLiteral("tab_3")};
        QTest::newRow("500 dialog, no unit") << Unit::None << true << without;
        QTest::newRow("600 dialog, no unit") << Unit::None << false << without;
        QTest::newRow("500 dialog, model 500") << Unit::Power500 << true << with;
        QTest::newRow("600 dialog, model 600") << Unit::Power600 << false << with;
    }

    void tabsFollowTheLink()
    {
        QFETCH(Unit, unit);
        QFETCH(bool, model500);
        QFETCH(QStringList, tabs);
        QVERIFY(attach(unit));
        std::unique_ptr<OptionsDialogBase> dialog;
        if (model500)
            dialog = std::make_unique<OptionsDialog500>(nullptr);
        else
            dialog = std::make_unique<OptionsDialog>(nullptr);
        auto* tabWidget = child<QTabWidget>(*dialog, QStringLiteral("tabWidget"));
        QStringList shown;
        for (int i = 0; i < tabWidget->count(); ++i)
            shown << tabWidget->widget(i)->objectName();
        QCOMPARE(shown, tabs);
        // Tab titles are checked only in the unit-less case, where the three tabs have no device
        // content.
        if (unit == Unit::None) {
            QCOMPARE(tabWidget->tabText(0), QStringLiteral("Appearance"));
            QCOMPARE(tabWidget->tabText(1), QStringLiteral("Update"));
            QCOMPARE(tabWidget->tabText(2), QStringLiteral("About"));
        } else {
            // With a unit the dialog opens on tab_4 instead of the first tab.
            QCOMPARE(tabWidget->currentWidget()->objectName(), QStringLiteral("tab_4"));
        }
    }

    void restoreDefaultsBeforeAnyBlock_data()
    {
        QTest::addColumn<Unit>("unit");
        QTest::newRow("500") << Unit::Power500;
        QTest::newRow("600") << Unit::Power600;
    }

    void restoreDefaultsBeforeAnyBlock()
    {
        QFETCH(Unit, unit);
        auto dialog = open(unit);
        QVERIFY(dialog);
        button(*dialog, "pushButtonDefaults_2")->click();
        // Without any received block there is no content to keep: apart from the header and
        // command, every byte is zero, including the offset byte 8 that setPacketFor() would fill.
        QByteArray expected(Packet::kSize, '\0');
        expected[0] = char(0x07);
        expected[1] = char(0x40);
        // The set descriptor is sent even though no 0x0A block ever arrived.
        expected[2] = char(0x0B);
        // 0x04 is the defaults command, and it is the only thing this packet carries.
        expected[57] = char(0x04);
        QCOMPARE(setPackets().size(), 1);
        QCOMPARE(setPackets().first().toHex(' '), expected.toHex(' '));
    }

    // One control changed after the block arrived; changes are (byte, value).
    void sendsTheEditedBlock_data()
    {
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Changes>("changes");
        // Apply rows send command 0x01, save rows 0x03; each row expects only the listed bytes to
        // differ from setPacketFor().
        const QString apply = QStringLiteral("pushButtonApply_2");
        const QString save = QStringLiteral("pushButtonSave_2");
        QTest::newRow("500 apply, minutes") << Unit::Power500 << apply << 0x01 << QStringLiteral("spinBoxMinutes_2")
                                            << QVariant(12) << Changes{{7, 12}};
        // Unticking long touch turns byte 3 from 0x15 to 0x14, clearing bit 0.
        QTest::newRow("500 save, long touch off")
            << Unit::Power500 << save << 0x03 << QStringLiteral("checkBoxLongtouch_2") << QVariant(false)
            << Changes{{3, 0x14}};
        // Unticking Fahrenheit turns byte 4 from 0x0B to 0x0F, setting bit 0x04.
        QTest::newRow("500 apply, Celsius") << Unit::Power500 << apply << 0x01 << QStringLiteral("checkBoxF_2")
                                            << QVariant(false) << Changes{{4, 0x0F}};
        // On a model 500, ticking POWER turns byte 5 from 0x1B to 0x1F, setting bit 0x04.
        QTest::newRow("500 apply, POWER screen on")
            << Unit::Power500 << apply << 0x01 << QStringLiteral("checkBoxShowMain_2") << QVariant(true)
            << Changes{{5, 0x1F}};
        QTest::newRow("500 apply, auto-on time")
            << Unit::Power500 << apply << 0x01 << QStringLiteral("dateTimeEditOn_2") << QVariant(QTime(8, 5))
            << Changes{{9, 8}, {10, 5}};
        // On a model 600 USB3 is bit 0x20 of byte 5: 0xE7 becomes 0xC7. The slide show is bit
        // 0x01: 0xE7 becomes 0xE6.
        QTest::newRow("600 apply, USB3 off") << Unit::Power600 << apply << 0x01 << QStringLiteral("checkBoxUSB3")
                                             << QVariant(false) << Changes{{5, 0xC7}};
        QTest::newRow("600 apply, slide show off")
            << Unit::Power600 << apply << 0x01 << QStringLiteral("checkBoxShowStatusInterval_2") << QVariant(false)
            << Changes{{5, 0xE6}};
        QTest::newRow("600 save, date format")
            << Unit::Power600 << save << 0x03 << QStringLiteral("comboBoxDateFormatPC_2") << QVariant(3)
            << Changes{{13, 3}};
        // The box shows a voltage; the trim position goes back as received.
        QTest::newRow("600 apply, voltage box edited")
            << Unit::Power600 << apply << 0x01 << QStringLiteral("doubleSpinBoxTune12_3") << QVariant(13.5)
            << Changes{};
    }

    void sendsTheEditedBlock()
    {
        QFETCH(Unit, unit);
        QFETCH(QString, pressed);
        QFETCH(int, command);
        QFETCH(QString, control);
        QFETCH(QVariant, value);
        QFETCH(Changes, changes);
        auto dialog = open(unit);
        QVERIFY(dialog);
        // What the dialog does not own, and an offset the computer no longer has.
        QByteArray received = blockOf(unit);
        // Bytes the dialog does not own are given a recognisable pattern; setPacketFor() expects
        // all of them back as zero.
        for (int i = 14; i <= 21; ++i)
            received[i] = char(0xA5);
        // 36 to 56 stops short of 57, the command byte, which the dialog writes itself.
        for (int i = 36; i <= 56; ++i)
            received[i] = char(0x5A);
        // 0xFB is −5 as a signed byte, an offset the computer does not have; the sent packet must
        // carry +5 instead.
        received[8] = char(0xFB);
        // Non-zero AUX codes on a model 600 prove the dialog drops them rather than echoing them
        // back.
        if (unit == Unit::Power600) {
            received[29] = 14;
            received[30] = 15;
        }
        feed(*dialog, received);
        setControl(*dialog, control, value);
        button(*dialog, pressed.toLatin1().constData())->click();

        QByteArray expected = setPacketFor(received, static_cast<unsigned char>(command), unit);
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            expected[it.key()] = char(it.value());
        // One press sends exactly one set packet.
        const QList<QByteArray> sent = setPackets();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toHex(' '), expected.toHex(' '));
        // The unit's own record of the last set packet must match what was written, so the bytes
        // also arrived.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_unit->lastSetPacket().data()), Packet::kSize).toHex(' '),
                 expected.toHex(' '));
    }

    void autoOffCurrent_data()
    {
        QTest::addColumn<double>("ampers");
        QTest::addColumn<int>("tenths");
        QTest::newRow("2.3 A") << 2.3 << 23;
        QTest::newRow("0.1 A") << 0.1 << 1;
        QTest::newRow("25.5 A, the most a byte holds") << 25.5 << 255;
        // 30.0 is limited by the box's maximum of 25.5, checked above, so the byte holds 255 and
        // not 300 cut down to 8 bits.
        QTest::newRow("30 A is bounded") << 30.0 << 255;
    }

    void autoOffCurrent()
    {
        QFETCH(double, ampers);
        QFETCH(int, tenths);
        auto dialog = open(Unit::Power500);
        QVERIFY(dialog);
        feed(*dialog, block500());
        auto* box = child<QDoubleSpinBox>(*dialog, QStringLiteral("doubleSpinBoxAmpers_2"));
        QCOMPARE(box->maximum(), 25.5);
        // The byte is the current in tenths of an ampere: 2.3 A gives 23, 0.1 A gives 1.
        box->setValue(ampers);
        button(*dialog, "pushButtonApply_2")->click();
        QCOMPARE(setPackets().size(), 1);
        // The byte is read as unsigned, so 255 is not taken for −1.
        QCOMPARE(int(quint8(setPackets().first().at(6))), tenths);
    }

    void syncSendsTheClock()
    {
        auto dialog = open(Unit::Power500);
        QVERIFY(dialog);
        feed(*dialog, block500());
        // The clock is read on both sides of the click, so the sent time must lie in that window
        // however slow the test runs.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        button(*dialog, "pushButtonSync_2")->click();
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        QCOMPARE(setPackets().size(), 1);
        QByteArray sent = setPackets().first();
        // Bytes 58–61 are seconds since the epoch, most significant first. The first byte is
        // widened to qint64 before the 24-bit shift, so a high byte of 0x80 or more cannot
        // overflow int.
        const qint64 seconds = qint64(quint8(sent[58])) << 24 | quint8(sent[59]) << 16 | quint8(sent[60]) << 8
                               | quint8(sent[61]);
        QVERIFY2(seconds >= before && seconds <= after, qPrintable(QString::number(seconds - before)));
        // With the clock zeroed, the rest must match an ordinary set packet with command 0x08,
        // since setPacketFor() leaves 58–61 at zero.
        for (int i = 58; i <= 61; ++i)
            sent[i] = 0;
        // Byte 8 is expected as kUtcHours here as well, so the time and the offset go out
        // together.
        QCOMPARE(sent.toHex(' '), setPacketFor(block500(), 0x08, Unit::Power500).toHex(' '));
    }

    void sendingWithoutLinkWarns_data()
    {
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("500 apply") << Unit::Power500 << QStringLiteral("pushButtonApply_2");
        QTest::newRow("500 save") << Unit::Power500 << QStringLiteral("pushButtonSave_2");
        QTest::newRow("600 apply") << Unit::Power600 << QStringLiteral("pushButtonApply_2");
        QTest::newRow("600 save") << Unit::Power600 << QStringLiteral("pushButtonSave_2");
    }

    void sendingWithoutLinkWarns()
    {
        QFETCH(Unit, unit);
        QFETCH(QString, pressed);
        auto dialog = open(unit);
        QVERIFY(dialog);
        feed(*dialog, blockOf(unit));
        setControl(*dialog, QStringLiteral("spinBoxMinutes_2"), 12);
        // The link is stopped after the block and the edit, so the dialog has something to send
        // and only the missing link holds it back.
        HidDevice::device()->stop();
        // Earlier writes are dropped, so the check below sees only writes made after the link was
        // stopped.
        m_unit->clearWrites();

        ModalAnswerer catcher;
        button(*dialog, pressed.toLatin1().constData())->click();
        QCOMPARE(catcher.count(), 1);
        QCOMPARE(catcher.title(), QStringLiteral("Warning"));
        QCOMPARE(catcher.text(), QStringLiteral("Device disconnected"));
        // The warning replaces the send: nothing at all reaches the unit.
        QVERIFY(m_unit->writes().empty());
    }

    void closePrompt_data()
    {
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("answer");
        QTest::newRow("500 unchanged") << Unit::Power500 << false << int(QMessageBox::Yes);
        QTest::newRow("600 unchanged") << Unit::Power600 << false << int(QMessageBox::Yes);
        QTest::newRow("500 edited, saved") << Unit::Power500 << true << int(QMessageBox::Yes);
        QTest::newRow("600 edited, saved") << Unit::Power600 << true << int(QMessageBox::Yes);
        QTest::newRow("500 edited, not saved") << Unit::Power500 << true << int(QMessageBox::No);
    }

    void closePrompt()
    {
        QFETCH(Unit, unit);
        QFETCH(bool, edit);
        QFETCH(int, answer);
        auto dialog = open(unit);
        QVERIFY(dialog);
        // Shown first, so close() runs the dialog's close handling and the visibility check below
        // means something.
        dialog->show();
        feed(*dialog, blockOf(unit));
        if (edit)
            setControl(*dialog, QStringLiteral("spinBoxMinutes_2"), 12);

        // Every prompt is answered with the row's button; rows without an edit expect no prompt at
        // all.
        ModalAnswerer catcher(static_cast<QMessageBox::StandardButton>(answer));
        // The dialog closes whatever the answer, Yes or No.
        QVERIFY(dialog->close());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(catcher.count(), edit ? 1 : 0);
        if (edit) {
            QCOMPARE(catcher.title(), QStringLiteral("Close"));
            QCOMPARE(catcher.text(), QStringLiteral("Ampora Settings are not saved. Save now?"));
        }
        // An unchanged dialog and an answer of No both leave the unit unwritten.
        if (!edit || answer == QMessageBox::No) {
            QVERIFY(setPackets().isEmpty());
            return;
        }
        // Yes saves with command 0x02, not the 0x03 of the save button, and carries the edited
        // minutes in byte 7.
        QByteArray expected = setPacketFor(blockOf(unit), 0x02, unit);
        expected[7] = 12;
        QCOMPARE(setPackets().size(), 1);
        QCOMPARE(setPackets().first().toHex(' '), expected.toHex(' '));
    }

    void repeatedBlockKeepsTheEdit_data()
    {
        QTest::addColumn<Unit>("unit");
        QTest::newRow("500") << Unit::Power500;
        QTest::newRow("600") << Unit::Power600;
    }

    void repeatedBlockKeepsTheEdit()
    {
        QFETCH(Unit, unit);
        auto dialog = open(unit);
        QVERIFY(dialog);
        auto* minutes = child<QSpinBox>(*dialog, QStringLiteral("spinBoxMinutes_2"));
        auto* longTouch = child<QCheckBox>(*dialog, QStringLiteral("checkBoxLongtouch_2"));
        feed(*dialog, blockOf(unit));
        // Byte 7 of the block holds 30 minutes.
        QCOMPARE(minutes->value(), 30);
        minutes->setValue(12);
        // The same block again does not undo the edit made in between.
        feed(*dialog, blockOf(unit));
        QCOMPARE(minutes->value(), 12);
        QVERIFY(longTouch->isChecked());

        QByteArray changed = blockOf(unit);
        changed[3] = 0x14;
        changed[7] = 20;
        // A block that differs from the last one replaces the edit: minutes follow byte 7 and long
        // touch follows bit 0 of byte 3.
        feed(*dialog, changed);
        QCOMPARE(minutes->value(), 20);
        QVERIFY(!longTouch->isChecked());
    }

    void hours12Formats()
    {
        auto dialog = open(Unit::Power600);
        QVERIFY(dialog);
        feed(*dialog, block600()); // 24 h, dd.MM.yyyy
        const QStringList switchTimes{QStringLiteral("dateTimeEditOn_2"), QStringLiteral("dateTimeEditOff_2")};
        const QStringList clocks{QStringLiteral("dateTimeEditSyncPC_2"), QStringLiteral("dateTimeEditSyncDevice_2")};
        auto formatsAre = [&](const QString& time, const QString& clock) {
            for (const QString& name : switchTimes)
                QCOMPARE(child<QDateTimeEdit>(*dialog, name)->displayFormat(), time);
            for (const QString& name : clocks)
                QCOMPARE(child<QDateTimeEdit>(*dialog, name)->displayFormat(), clock);
        };
        auto* hours24 = child<QCheckBox>(*dialog, QStringLiteral("checkBox24h_2"));
        // block600() leaves the 24 h box ticked; the checks below start from that.
        QVERIFY(hours24->isChecked());

        hours24->setChecked(false);
        // Switch times show only the time and clocks add the date, and the time part gains "ap"
        // without 24 h. Both formats are compared exactly, trailing space included.
        formatsAre(QStringLiteral("hh:mm ap "), QStringLiteral("hh:mm ap dd.MM.yyyy"));
        // Combo index 3 is the MM/dd/yyyy format; the clocks follow it at once, while switch
        // times, which show no date, stay the same.
        setControl(*dialog, QStringLiteral("comboBoxDateFormatPC_2"), 3);
        formatsAre(QStringLiteral("hh:mm ap "), QStringLiteral("hh:mm ap MM/dd/yyyy"));
        hours24->setChecked(true);
        // Ticking 24 h again removes "ap" but keeps the date format chosen in the combo.
        formatsAre(QStringLiteral("hh:mm "), QStringLiteral("hh:mm MM/dd/yyyy"));
    }

    void screenSwitchesShowTheBitmap_data()
    {
        QTest::addColumn<Unit>("unit");
        QTest::addColumn<int>("bitmap3");
        QTest::addColumn<QStringList>("ticked");
        const QString sequential = QStringLiteral("checkBoxShowStatusInterval_2");
        const QString total = QStringLiteral("checkBoxShowTotal_2");
        const QString power = QStringLiteral("checkBoxShowMain_2");
        const QString site = QStringLiteral("checkBoxShowUser_2");
        const QString aux = QStringLiteral("checkBoxShowAux_2");
        const QStringList usb{QStringLiteral("checkBoxUSB1"), QStringLiteral("checkBoxUSB2"),
                              QStringLiteral("checkBoxUSB3"), QStringLiteral("checkBoxUSB4")};
        // 0xFE is every bit but the slide show's, which ticks all screens and all four USB boxes
        // on a model 600.
        QTest::newRow("600 all screens") << Unit::Power600 << 0xFE << QStringList{total, power, site} + usb;
        QTest::newRow("600 slide show only") << Unit::Power600 << 0x01 << QStringList{sequential};
        // 0x90 ticks only the USB2 and SITE boxes; every other screen box must stay unticked.
        QTest::newRow("600 USB2 and SITE") << Unit::Power600 << 0x90 << QStringList{usb.at(1), site};
        // On a model 500 the same bits 0x02 to 0x10 stand for TOTAL, POWER, AUX and SITE, and
        // there are no USB boxes.
        QTest::newRow("500 all screens") << Unit::Power500 << 0x1E << QStringList{total, power, aux, site};
        QTest::newRow("500 slide show only") << Unit::Power500 << 0x01 << QStringList{sequential};
    }

    void screenSwitchesShowTheBitmap()
    {
        QFETCH(Unit, unit);
        QFETCH(int, bitmap3);
        QFETCH(QStringList, ticked);
        auto dialog = open(unit);
        QVERIFY(dialog);
        QByteArray block = blockOf(unit);
        block[5] = char(bitmap3);
        feed(*dialog, block);
        // Every screen and USB checkbox is checked both ways: ticked when listed and unticked when
        // not, so a stray bit fails as well.
        for (const QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
            const QString name = box->objectName();
            if (name.startsWith(QLatin1String("checkBoxShow")) || name.startsWith(QLatin1String("checkBoxUSB")))
                QVERIFY2(box->isChecked() == ticked.contains(name), qPrintable(name));
        }
    }

    void voltageTune_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<QString>("command");
        // The command carries the volts times ten in three digits: 13.8 gives 138 and 12.0 gives
        // 120. The expected string holds a backslash and n, the form trace() reports.
        QTest::newRow("13.8 V") << 13.8 << QStringLiteral("VTUNE138\\n");
        QTest::newRow("12.0 V") << 12.0 << QStringLiteral("VTUNE120\\n");
        QTest::newRow("14.1 V") << 14.1 << QStringLiteral("VTUNE141\\n");
    }

    // The confirming block only brings the new trim position.
    void voltageTune()
    {
        QFETCH(double, volts);
        QFETCH(QString, command);
        auto dialog = open600();
        QVERIFY(dialog);
        feed(*dialog, block600());
        child<QDoubleSpinBox>(*dialog, QStringLiteral("doubleSpinBoxTune12_3"))->setValue(volts);
        m_unit->clearWrites();
        button(*dialog, "pushButtonVtune")->click();

        const std::vector<std::string> trace = m_unit->trace();
        // Tuning sends one text command and no set packet.
        QCOMPARE(trace.size(), size_t(1));
        QCOMPARE(QString::fromStdString(trace.front()), QStringLiteral("text \"%1\"").arg(command));
        // From here on every OptionsDialog sees the wait, as the flag is static; cleanup() checks
        // it ends cleared.
        QVERIFY(OptionsDialog::m_waitForVtune);
        for (const QString& name : kTuneControls)
            QVERIFY2(!child<QWidget>(*dialog, name)->isEnabled(), qPrintable(name));

        // The confirmation also changes byte 7, and the assertion on 825 shows that change is not
        // taken.
        QByteArray confirmed = block600();
        confirmed[7] = 20;
        confirmed[35] = char(168);
        // The block ends the wait and puts the controls back, with no timeout involved.
        feed(*dialog, confirmed);
        QVERIFY(!OptionsDialog::m_waitForVtune);
        for (const QString& name : kTuneControls)
            QVERIFY2(child<QWidget>(*dialog, name)->isEnabled(), qPrintable(name));
        QCOMPARE(child<QSpinBox>(*dialog, QStringLiteral("spinBoxMinutes_2"))->value(), 30);

        m_unit->clearWrites();
        button(*dialog, "pushButtonApply_2")->click();
        QByteArray expected = setPacketFor(block600(), 0x01, Unit::Power600);
        // The apply after the tune carries the confirmed position 168 and the original 30 minutes.
        expected[35] = char(168);
        QCOMPARE(setPackets().size(), 1);
        QCOMPARE(setPackets().first().toHex(' '), expected.toHex(' '));
    }

    void voltageTuneTimesOut()
    {
        constexpr int kTimeoutMs = 200;
        auto dialog = open600();
        QVERIFY(dialog);
        // The timeout is shortened to 200 ms so the test does not wait for the normal one.
        dialog->setVtuneTimeoutMs(kTimeoutMs);
        feed(*dialog, block600());
        child<QDoubleSpinBox>(*dialog, QStringLiteral("doubleSpinBoxTune12_3"))->setValue(13.8);
        // The answerer closes the timeout box so the event loop keeps running.
        ModalAnswerer catcher;
        QElapsedTimer waited;
        waited.start();
        button(*dialog, "pushButtonVtune")->click();
        QVERIFY(OptionsDialog::m_waitForVtune);
        // No confirming block is ever fed; only the timer can end the wait, which is allowed up to
        // 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, 5000);
        // The box must not come before the configured timeout has passed.
        QVERIFY(waited.elapsed() >= kTimeoutMs);
        QCOMPARE(catcher.title(), QStringLiteral("Tune/Trim 12V"));
        // A timeout clears the wait just as a confirmation does.
        QVERIFY(!OptionsDialog::m_waitForVtune);
        for (const QString& name : kTuneControls)
            QVERIFY2(child<QWidget>(*dialog, name)->isEnabled(), qPrintable(name));
    }

    void rawDigipotSendsTheBox()
    {
        auto dialog = open600();
        QVERIFY(dialog);
        feed(*dialog, block600());
        child<QRadioButton>(*dialog, QStringLiteral("radioButtonDigipot"))->click();
        auto* box = child<QDoubleSpinBox>(*dialog, QStringLiteral("doubleSpinBoxTune12_3"));
        // In raw mode the box shows byte 35 as received, not a voltage.
        QCOMPARE(box->value(), 140.0);
        box->setValue(200);
        button(*dialog, "pushButtonApply_2")->click();
        QByteArray expected = setPacketFor(block600(), 0x01, Unit::Power600);
        // The raw value goes out unchanged in byte 35, and nothing else differs from the received
        // block.
        expected[35] = char(200);
        QCOMPARE(setPackets().size(), 1);
        QCOMPARE(setPackets().first().toHex(' '), expected.toHex(' '));
    }

    // Mode clicks after typing 13.2 V: V for Voltage, R for Raw digipot.
    void voltageSurvivesRawMode_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::newRow("raw, voltage") << QStringLiteral("RV");
        QTest::newRow("raw clicked again") << QStringLiteral("RRV");
        QTest::newRow("voltage clicked again") << QStringLiteral("VRV");
    }

    void voltageSurvivesRawMode()
    {
        QFETCH(QString, clicks);
        auto dialog = open600();
        QVERIFY(dialog);
        feed(*dialog, block600());
        auto* box = child<QDoubleSpinBox>(*dialog, QStringLiteral("doubleSpinBoxTune12_3"));
        box->setValue(13.2);
        // Each click goes through click(), so the mode switch runs just as it does for a user.
        for (QChar mode : clicks) {
            const bool voltage = mode == QLatin1Char('V');
            child<QRadioButton>(*dialog, voltage ? QStringLiteral("radioButtonVoltage")
                                                 : QStringLiteral("radioButtonDigipot"))
                ->click();
            // Every switch to raw shows the received position, however often it is clicked.
            if (!voltage)
                QCOMPARE(box->value(), 140.0); // the position as received
        }
        // The last click is always V, and the typed 13.2 V comes back instead of a value worked
        // out from the position.
        QCOMPARE(box->value(), 13.2);
        QCOMPARE(dialog->rememberedVoltage(), 13.2);
    }

    void importWithoutVoltage_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("voltage mode") << false;
        QTest::newRow("raw digipot mode") << true;
    }

    void importWithoutVoltage()
    {
        QFETCH(bool, raw);
        auto dialog = open600();
        QVERIFY(dialog);
        feed(*dialog, block600());
        auto* box = child<QDoubleSpinBox>(*dialog, QStringLiteral("doubleSpinBoxTune12_3"));
        box->setValue(13.2);
        // The raw/voltage round trip stores 13.2 as the remembered voltage, which the import must
        // then replace.
        child<QRadioButton>(*dialog, QStringLiteral("radioButtonDigipot"))->click();
        if (!raw)
            child<QRadioButton>(*dialog, QStringLiteral("radioButtonVoltage"))->click();
        QCOMPARE(dialog->rememberedVoltage(), 13.2);

        // As the model-500 dialog writes it.
        QJsonObject object = QJsonDocument::fromJson(settingsFile(QStringLiteral("v12Value"))).object();
        // 33 is inside 0 to 99, so the file is valid with the voltage key dropped.
        object.insert(QStringLiteral("auto_off_after"), 33);
        const QString path = writeFile(QStringLiteral("no-voltage.json"), QJsonDocument(object).toJson());
        QVERIFY(!path.isEmpty());
        QString message;
        importFile(*dialog, path, &message);
        // A file without the voltage imports with no box at all.
        QCOMPARE(message, QString());
        QCOMPARE(child<QSpinBox>(*dialog, QStringLiteral("spinBoxMinutes_2"))->value(), 33);
        QVERIFY(child<QCheckBox>(*dialog, QStringLiteral("checkBoxLongtouch_2"))->isChecked());
        // A file without the voltage resets the remembered voltage to 12.0 rather than keeping
        // 13.2.
        QCOMPARE(dialog->rememberedVoltage(), 12.0);
        // In raw mode the box shows the trim position, so only voltage mode shows the 12.0.
        if (!raw)
            QCOMPARE(box->value(), 12.0);
    }

    // A file that is not a settings file changes nothing and says what is
    // wrong with it.
    void badSettingsFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");
        // The parser's own detail follows this text, so the test matches the start of the message
        // only.
        const QString notJson = QStringLiteral("It is not JSON: ");
        QTest::newRow("text") << QByteArray("auto_off_after = 33\n") << notJson;
        QTest::newRow("empty") << QByteArray() << notJson;
        QTest::newRow("cut short") << QByteArray(R"({"auto_off_after": 33, "bitmap1": )") << notJson;
        QTest::newRow("JSON array") << QByteArray("[1, 2, 3]") << "It holds no settings object.";
        // An empty object reports "command" first, so that key is checked before all others.
        QTest::newRow("empty object") << QByteArray("{}") << "\"command\" is missing.";
        // settingsFile() with a key and no value drops that key from an otherwise valid file.
        QTest::newRow("key missing") << settingsFile(QStringLiteral("date_format"))
                                     << "\"date_format\" is missing.";
        QTest::newRow("number as text") << settingsFile(QStringLiteral("auto_off_after"), QStringLiteral("33"))
                                        << "\"auto_off_after\" must be a whole number from 0 to 99.";
        QTest::newRow("fraction") << settingsFile(QStringLiteral("slide_show_sec"), 1.5)
                                  << "\"slide_show_sec\" must be a whole number from 1 to 99.";
        QTest::newRow("hour 24") << settingsFile(QStringLiteral("auto_on_hours"), 24)
                                 << "\"auto_on_hours\" must be a whole number from 0 to 23.";
        QTest::newRow("negative") << settingsFile(QStringLiteral("auto_off_ampers"), -1)
                                  << "\"auto_off_ampers\" must be a whole number from 0 to 255.";
        QTest::newRow("no such date format") << settingsFile(QStringLiteral("date_format"), 4)
                                             << "\"date_format\" must be a whole number from 0 to 3.";
        // Bitmaps must be strings of binary digits; the number 10101 is refused even though its
        // digits would do.
        QTest::newRow("bitmap as number") << settingsFile(QStringLiteral("bitmap1"), 10101)
                                          << "\"bitmap1\" must be binary digits no higher than 11111.";
        // Eight digits are accepted in length, but bit 00010000 is above the 1111 that bitmap2
        // allows.
        QTest::newRow("switch the unit lacks") << settingsFile(QStringLiteral("bitmap2"), QStringLiteral("00010000"))
                                               << "\"bitmap2\" must be binary digits no higher than 1111.";
        // bitmap3 allows eight digits at most, so nine are refused even when the value is small.
        QTest::newRow("nine digits") << settingsFile(QStringLiteral("bitmap3"), QStringLiteral("000000001"))
                                     << "\"bitmap3\" must be binary digits no higher than 11111111.";
        QTest::newRow("codes as object") << settingsFile(QStringLiteral("site"), QJsonObject{{QStringLiteral("a"), 1}})
                                         << "\"site\" must be a list of three whole numbers from 0 to 21.";
        QTest::newRow("two codes") << settingsFile(QStringLiteral("total"), QJsonArray{1, 2})
                                   << "\"total\" must be a list of three whole numbers from 0 to 21.";
        QTest::newRow("unknown code") << settingsFile(QStringLiteral("power"), QJsonArray{1, 2, 22})
                                      << "\"power\" must be a list of three whole numbers from 0 to 21.";
        // 10 is 0x0A, the descriptor of a received block; any other command is refused.
        QTest::newRow("other command") << settingsFile(QStringLiteral("command"), 11)
                                       << "\"command\" must be 10.";
        // A voltage outside 12.0 to 15.0, or one written as a string, gives the same message.
        QTest::newRow("voltage out of range") << settingsFile(QStringLiteral("v12Value"), 20.0)
                                              << "\"v12Value\" must be a number from 12.0 to 15.0.";
        QTest::newRow("voltage as text") << settingsFile(QStringLiteral("v12Value"), QStringLiteral("13.8"))
                                         << "\"v12Value\" must be a number from 12.0 to 15.0.";
    }

    void badSettingsFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        auto dialog = open600();
        QVERIFY(dialog);
        feed(*dialog, block600());
        auto* minutes = child<QSpinBox>(*dialog, QStringLiteral("spinBoxMinutes_2"));
        // The edit and the remembered 13.2 V give the import something to spoil if a bad file were
        // half applied.
        minutes->setValue(12);
        child<QDoubleSpinBox>(*dialog, QStringLiteral("doubleSpinBoxTune12_3"))->setValue(13.2);
        child<QRadioButton>(*dialog, QStringLiteral("radioButtonDigipot"))->click();
        child<QRadioButton>(*dialog, QStringLiteral("radioButtonVoltage"))->click();
        // The working block is taken before the import, so the check below covers every byte and
        // not just the controls.
        const QByteArray before = bytesOf(dialog->workingBlock());

        const QString path = writeFile(QStringLiteral("bad.json"), content);
        QVERIFY(!path.isEmpty());
        QString box;
        importFile(*dialog, path, &box);
        // The message names the file in quotes, then the reason; the text after the reason is not
        // checked.
        QVERIFY2(box.startsWith(QStringLiteral("\"bad.json\" was not imported. ") + problem), qPrintable(box));
        QCOMPARE(minutes->value(), 12);
        QCOMPARE(bytesOf(dialog->workingBlock()).toHex(' '), before.toHex(' '));
        QCOMPARE(dialog->rememberedVoltage(), 13.2);
        // Called through the base class. preparePacket() writes the controls into the working
        // block, and the result is compared below.
        static_cast<OptionsDialogBase&>(*dialog).preparePacket();
        // After preparePacket() the working block holds the received content with the offset,
        // unowned bytes cleared, no command, and the 12 minutes still there.
        QByteArray shown = setPacketFor(block600(), 0, Unit::Power600);
        // The working block keeps the received descriptor; only the packet actually sent carries
        // 0x0B.
        shown[2] = 0x0A;
        shown[7] = 12;
        QCOMPARE(bytesOf(dialog->workingBlock()).toHex(' '), shown.toHex(' '));
    }

    // An import alone is no reason to write the unit: closing then offers
    // No; a change by hand after it offers Yes again.
    void closeAfterImportDefaultsToNo_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("offered");
        QTest::newRow("import only") << false << int(QMessageBox::No);
        QTest::newRow("changed by hand after") << true << int(QMessageBox::Yes);
    }

    void closeAfterImportDefaultsToNo()
    {
        QFETCH(bool, edit);
        QFETCH(int, offered);
        auto dialog = open600();
        QVERIFY(dialog);
        dialog->show();
        feed(*dialog, block600());
        // Only auto_off_after differs from block600(), so the import changes the minutes and
        // nothing else.
        const QString path = writeFile(QStringLiteral("other.json"), settingsFile(QStringLiteral("auto_off_after"), 45));
        importFile(*dialog, path);
        QCOMPARE(child<QSpinBox>(*dialog, QStringLiteral("spinBoxMinutes_2"))->value(), 45);
        if (edit)
            setControl(*dialog, QStringLiteral("spinBoxShowInterval_2"), 9);

        // The prompt is answered No, so neither row sends a set packet; only the default button
        // differs.
        ModalAnswerer catcher(QMessageBox::No);
        QVERIFY(dialog->close());
        QCOMPARE(catcher.count(), 1);
        QCOMPARE(catcher.text(), QStringLiteral("Ampora Settings are not saved. Save now?"));
        // The default button is the one that would take effect if Enter were pressed.
        QCOMPARE(int(catcher.defaultButton()), offered);
        QVERIFY(setPackets().isEmpty());
    }

    void exportThenImport()
    {
        auto source = open600();
        QVERIFY(source);
        feed(*source, block600());
        setControl(*source, QStringLiteral("spinBoxMinutes_2"), 12);
        setControl(*source, QStringLiteral("checkBoxUSB1"), true);
        child<QDoubleSpinBox>(*source, QStringLiteral("doubleSpinBoxTune12_3"))->setValue(13.2);
        // The raw/voltage round trip stores 13.2 as the remembered voltage, which the export
        // writes as v12Value.
        child<QRadioButton>(*source, QStringLiteral("radioButtonDigipot"))->click();
        child<QRadioButton>(*source, QStringLiteral("radioButtonVoltage"))->click();

        const QString path = m_dir.filePath(QStringLiteral("exported.json"));
        {
            // The answerer gives the save chooser the path; the scope closes it before the file is
            // read.
            ModalAnswerer chooser({path});
            button(*source, "pushButtonExport_2")->click();
            QCOMPARE(chooser.fileDialogs(), 1);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(object.value(QStringLiteral("auto_off_after")).toInt(), 12);
        QCOMPARE(object.value(QStringLiteral("v12Value")).toDouble(), 13.2);
        // The source's own working block, taken after preparePacket(), is what the target must
        // reproduce.
        static_cast<OptionsDialogBase&>(*source).preparePacket();
        const QByteArray exported = bytesOf(source->workingBlock());
        // The source is destroyed before the target opens, since open600() rebuilds the shared bus
        // and device.
        source.reset();

        auto target = open600();
        QVERIFY(target);
        // A sparse block with different settings ensures the matching bytes below come from the
        // file and not from the block.
        feed(*target, blockWith({{4, 0x08}, {22, 3}}));
        importFile(*target, path);
        // The voltage comes from the file, while byte 35 keeps the target unit's own position.
        QCOMPARE(target->rememberedVoltage(), 13.2);
        QCOMPARE(child<QDoubleSpinBox>(*target, QStringLiteral("doubleSpinBoxTune12_3"))->value(), 13.2);
        static_cast<OptionsDialogBase&>(*target).preparePacket();
        // Everything up to the screens travels; the trim position stays the unit's.
        QCOMPARE(bytesOf(target->workingBlock()).left(35).toHex(' '), exported.left(35).toHex(' '));
    }

    void languagesFilledOnce()
    {
        QVERIFY(attach(Unit::None));
        OptionsDialog dialog(nullptr);
        QSignalSpy changed(&dialog, &OptionsDialogBase::languageChanged);
        const QList<QString> names{QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Polski")};
        dialog.setLanguages(names, 0);
        // A second call with the same names only moves the selection; the list is not filled
        // twice.
        dialog.setLanguages(names, 2);
        auto* combo = child<QComboBox>(dialog, QStringLiteral("comboBoxLanguages"));
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(shown, QStringList(names));
        QCOMPARE(combo->currentIndex(), 2);
        // Changing the selection in code does not emit languageChanged.
        QCOMPARE(changed.count(), 0);
    }
};

int main(int argc, char** argv)
{
    // TZ must be set before QApplication exists, so that the local zone initTestCase checks is
    // this one; for that reason main() is written out rather than generated by a QTest macro.
    qputenv("TZ", kZone);
    QApplication app(argc, argv);
    TestOptionsDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_optionsdialog.moc"
