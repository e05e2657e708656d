// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulatedunit.h"

#include <hidapi.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

using sim::Bus;
using sim::Model;
using sim::SimulatedUnit;

// Registers Model with Qt's meta-type system so it can be a QTest data column and be read back
// with QFETCH in the data-driven tests.
Q_DECLARE_METATYPE(Model)

namespace {

// Vendor ID shared by both products; kApplication is the product ID the unit enumerates with while
// running normally, and kBootloader the one it shows after a boot entry, with the same serial.
constexpr unsigned short kVendor = 0x0483;
constexpr unsigned short kApplication = 0xA1DE;
constexpr unsigned short kBootloader = 0xA1DA;
constexpr int kDeadlineMs = 5000;   // generous: the sanitizer build is slow
constexpr int kAbsenceMs = 100;     // how long "nothing arrives" is watched

// Sample encodings of the channel table: 0 = 16-bit big-endian, 2 = signed
// byte, 3 = unsigned byte.
constexpr int kChannelTypes[] = {3, 0, 3, 0, 2, 2, 0, 0, 3, 0, 3, 0, 3, 0};

using Handle = std::unique_ptr<hid_device, void (*)(hid_device*)>;

// Opens a unit by product and serial and switches it to non-blocking, so hid_read returns 0
// instead of waiting when nothing is queued. On failure the Handle is empty and hid_close is never
// called on it. A null serial matches any unit of that product.
Handle open(unsigned short product = kApplication, const wchar_t* serial = L"500200000001")
{
    Handle handle(hid_open(kVendor, product, serial), hid_close);
    if (handle)
        hid_set_nonblocking(handle.get(), 1);
    return handle;
}

// Builds a report of `size` zero bytes whose first bytes are `head`, each int cut to a char. For
// example, bytes({0x07, 3, 'O', 'N', '\r'}) is the 64-byte text answer "ON\r".
QByteArray bytes(std::initializer_list<int> head, int size = 64)
{
    QByteArray out(size, '\0');
    int i = 0;
    for (int byte : head)
        out[i++] = char(byte);
    return out;
}

// Frames text as a 65-byte write: byte 0 is 0x07, byte 1 the text length, and the text starts at
// byte 2. left(65) trims the array back, since replace grows it when the text is longer than 63
// bytes.
QByteArray textWrite(const QByteArray& text)
{
    QByteArray out(65, '\0');
    out[0] = 0x07;
    out[1] = char(text.size());
    out.replace(2, text.size(), text);
    return out.left(65);
}

// Same framing as textWrite but 64 bytes long, the size in which a read returns an answer, so it
// can be compared with receive().
QByteArray textAnswer(const QByteArray& text)
{
    QByteArray out(64, '\0');
    out[0] = 0x07;
    out[1] = char(text.size());
    out.replace(2, text.size(), text);
    return out.left(64);
}

// Returns hid_write's count, which the tests expect to be 65 for an accepted write and -1 for a
// dead handle.
int send(hid_device* dev, const QByteArray& write)
{
    return hid_write(dev, reinterpret_cast<const unsigned char*>(write.constData()), size_t(write.size()));
}

// One report, or an empty array when none came within the time.
QByteArray receive(hid_device* dev, int timeoutMs = kDeadlineMs)
{
    // A read that returns 0 (timeout) or -1 (error) both give an empty array, so callers cannot
    // tell them apart. A shorter report is cut to its real length.
    QByteArray out(64, '\0');
    const int count = hid_read_timeout(dev, reinterpret_cast<unsigned char*>(out.data()), 64, timeoutMs);
    return count > 0 ? out.left(count) : QByteArray();
}

// Bootloader frame: byte 0 stays zero, byte 1 holds the command, byte 2 the data length, and the
// data starts at byte 3. For example, bootFrame(4, 4 bytes) carries length 4 and leaves bytes 7–64
// zero.
QByteArray bootFrame(int command, const QByteArray& data = {})
{
    QByteArray out(65, '\0');
    out[1] = char(command);
    out[2] = char(data.size());
    out.replace(3, data.size(), data);
    return out.left(65);
}

// Lists the enumerated devices as "vvvv:pppp serial", with IDs as four lower-case hex digits, in
// the order the bus reports them. A zero vendor or product acts as a wildcard for hid_enumerate.
QStringList listed(unsigned short vendor, unsigned short product)
{
    QStringList out;
    hid_device_info* list = hid_enumerate(vendor, product);
    for (hid_device_info* d = list; d; d = d->next)
        out << QString::asprintf("%04x:%04x ", d->vendor_id, d->product_id) + QString::fromWCharArray(d->serial_number);
    hid_free_enumeration(list);
    return out;
}

// Linear search of the bus event lines for an exact match.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Sample-record counter: bytes 3–5 read as a 24-bit big-endian number. For example, 00 01 2C gives
// 300.
int recordIndex(const QByteArray& record)
{
    return quint8(record[3]) << 16 | quint8(record[4]) << 8 | quint8(record[5]);
}

// The values of a sample record, set after set, by the channels' encodings.
QList<int> unpack(const QByteArray& record, const QList<int>& channels)
{
    // Decoding starts at byte 7, after the header. Byte 6 gives the number of sets, and each set
    // holds one value per channel, in the channels' order.
    QList<int> values;
    int position = 7;
    for (int set = 0; set < quint8(record[6]); ++set) {
        for (int channel : channels) {
            // Width per encoding: type 0 takes two bytes, high byte first. Type 2 is one byte read
            // as signed, so 0xF6 gives -10. Any other type is one unsigned byte. For example,
            // channels {7, 6, 5, 4, 3} use 2+2+1+1+2 = 8 bytes a set.
            const auto at = [&](int i) { return quint8(record[i]); };
            switch (kChannelTypes[channel]) {
            case 0: values << (at(position) << 8 | at(position + 1)); position += 2; break;
            case 2: values << int(qint8(at(position++))); break;
            default: values << at(position++); break;
            }
        }
    }
    return values;
}

bool isSampleRecord(const QByteArray& report)
{
    // The excluded descriptors are those the tests meet as answers: 0x08 follows a stopped log,
    // and 0x0A, 0x0B and 0x0C answer settings, set and status requests. Any other value below 32
    // is taken as a sample record.
    const int descriptor = quint8(report[2]);
    return report[0] == 0x07 && report[1] == 0x40 && descriptor < 32 && descriptor != 8 && descriptor != 10
           && descriptor != 11 && descriptor != 12;
}

qint64 deviceTime(const QByteArray& status)
{
    // Device clock from status bytes 24–27, big-endian, read as signed 32-bit and widened so it
    // can be compared with std::time.
    return qint32(quint8(status[24]) << 24 | quint8(status[25]) << 16 | quint8(status[26]) << 8 | quint8(status[27]));
}

} // namespace

// Each private slot is one QTest test function, and each slot ending in _data supplies the rows
// for the test of the same name. Qt runs init before every test function, so each starts on a
// freshly reset bus.
class TestSim : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void enumeration_data();
    void enumeration();
    void enumerationRecord();
    void openAndClose();
    void openDenied();
    void foreignDeviceNeverAnswers();
    void hidApiBasics();

    void textAnswers_data();
    void textAnswers();
    void powerSwitch();
    void vtune();
    void statusPacket_data();
    void statusPacket();
    void statusSetters();
    void settingsDefaults_data();
    void settingsDefaults();
    void settingsSetStoredAndAcknowledged();
    void settingsRestoreAndClockSync();

    void waveformFormulas_data();
    void waveformFormulas();
    void logRecords_data();
    void logRecords();
    void logStop();
    void queueKeepsNewestThirty();

    void unplugAndReplug();
    void blockingReads();
    void silentUnit();
    void restartCounter();
    void answerDelay();

    void bootloaderUpload_data();
    void bootloaderUpload();
    void bootEntryIgnored();
    void startInBootloader();

    void traceDescriptions_data();
    void traceDescriptions();
    void controlCommands();
    void controlRejects_data();
    void controlRejects();

private:
    // The bus's first unit, taken again in every init. It stays valid through a shared pointer
    // even after the bus replaces or unplugs it.
    std::shared_ptr<SimulatedUnit> m_unit;
};

void TestSim::init()
{
    // Reset leaves one default unit at index 0: a Power500 with serial 500200000001 and output on.
    // The other tests rely on this starting state.
    Bus::instance().reset();
    m_unit = Bus::instance().unit(0);
    QVERIFY(m_unit);
}

void TestSim::enumeration_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QStringList>("expected");

    // Expected lines in bus order: the default unit first, then the three devices in the order
    // enumeration() adds them. The device with the application IDs but an unknown serial still
    // enumerates.
    const QString unit500 = "0483:a1de 500200000001";
    const QString foreign = "1234:5678 F1";
    const QString unit600 = "0483:a1de 500300000007";
    const QString unsupported = "0483:a1de 999900000001";
    // Rows check the zero wildcards: 0/0 lists everything, vendor-only drops the foreign device,
    // product-only keeps just it, and no device shows the bootloader product.
    QTest::newRow("all, in bus order") << 0 << 0 << QStringList{unit500, foreign, unit600, unsupported};
    QTest::newRow("by vendor") << 0x0483 << 0 << QStringList{unit500, unit600, unsupported};
    QTest::newRow("by product only") << 0 << 0x5678 << QStringList{foreign};
    QTest::newRow("bootloaders") << 0x0483 << 0xA1DA << QStringList{};
}

void TestSim::enumeration()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QStringList, expected);

    Bus::instance().addDevice(0x1234, 0x5678, "F1");
    Bus::instance().addUnit(Model::Power600, "500300000007");
    Bus::instance().addDevice(0x0483, 0xA1DE, "999900000001");
    QCOMPARE(listed(ushort(vendor), ushort(product)), expected);
}

void TestSim::enumerationRecord()
{
    Bus::instance().addUnit(Model::Power600, "500300000007");
    hid_device_info* list = hid_enumerate(kVendor, kApplication);
    // Exactly two entries, the default unit and the added 600, in that order.
    QVERIFY(list && list->next && !list->next->next);
    QCOMPARE(QString::fromWCharArray(list->manufacturer_string), QString("Quenlor"));
    QCOMPARE(QString::fromWCharArray(list->product_string), QString("Kelvane Power 500"));
    QCOMPARE(QString::fromWCharArray(list->next->product_string), QString("Kelvane Power 600"));
    QCOMPARE(list->interface_number, 0);
    // Each entry gets a distinct path that hid_open_path accepts, so a unit can also be opened by
    // its path.
    QVERIFY(QRegularExpression("^0001:[0-9a-f]{4}:00$").match(list->path).hasMatch()); // as the libusb back end
    QVERIFY(QByteArray(list->path) != QByteArray(list->next->path));
    const QByteArray path = list->path;
    hid_free_enumeration(list);

    Handle byPath(hid_open_path(path.constData()), hid_close);
    QVERIFY(byPath);
    wchar_t serial[32];
    // A return of 0 means success and the serial string is written into the buffer.
    QCOMPARE(hid_get_serial_number_string(byPath.get(), serial, 32), 0);
    QCOMPARE(QString::fromWCharArray(serial), QString("500200000001"));

    // An unplugged unit drops out of enumeration at once while the others remain.
    m_unit->unplug();
    QCOMPARE(listed(0, 0), QStringList{"0483:a1de 500300000007"});
}

void TestSim::openAndClose()
{
    // Clearing first keeps events from earlier steps out of the open/close checks.
    Bus::instance().clearEvents();
    {
        Handle handle = open();
        QVERIFY(handle);
        QVERIFY(contains(Bus::instance().events(), "open 0483:a1de 500200000001"));
    }
    // Leaving the scope destroys the Handle, whose hid_close is what logs the close event.
    QVERIFY(contains(Bus::instance().events(), "close 0483:a1de 500200000001"));

    // An unknown serial fails to open and is logged with the serial that was asked for.
    QVERIFY(!open(kApplication, L"500200000099"));
    QVERIFY(contains(Bus::instance().events(), "open-failed 0483:a1de 500200000099"));
    QVERIFY(open(kApplication, nullptr));   // any serial
}

void TestSim::openDenied()
{
    // Open-denied makes every open fail while the unit stays listed. The failure is logged as
    // open-denied, and opening works again once the switch is off.
    Bus::instance().setOpenDenied(true);
    QVERIFY(!open());
    QVERIFY(contains(Bus::instance().events(), "open-denied 0483:a1de 500200000001"));
    Bus::instance().setOpenDenied(false);
    QVERIFY(open());

    // Without a udev rule the back end lists the unit without its strings.
    Bus::instance().setNoPermission(true);
    hid_device_info* list = hid_enumerate(kVendor, kApplication);
    QVERIFY(list && !list->next);
    QCOMPARE(QString::fromWCharArray(list->serial_number), QString());
    QCOMPARE(QString::fromWCharArray(list->manufacturer_string), QString());
    QCOMPARE(QString::fromWCharArray(list->product_string), QString());
    hid_free_enumeration(list);
    // Without permission both the wrapper and a bare hid_open with any serial fail.
    QVERIFY(!open());
    QVERIFY(!hid_open(kVendor, kApplication, nullptr));
    // Its hid_error never says anything else.
    QCOMPARE(QString::fromWCharArray(hid_error(nullptr)), QString("hid_error is not implemented yet"));
    Bus::instance().setNoPermission(false);
    QVERIFY(open());
}

void TestSim::foreignDeviceNeverAnswers()
{
    Bus::instance().addDevice(0x0483, 0xA1DE, "999900000001");
    Handle handle = open(kApplication, L"999900000001");
    QVERIFY(handle);
    // The write itself is accepted (65 bytes); only the answer is absent, watched for kAbsenceMs.
    QCOMPARE(send(handle.get(), textWrite("POWER\n")), 65);
    QCOMPARE(receive(handle.get(), kAbsenceMs), QByteArray());
}

void TestSim::hidApiBasics()
{
    QCOMPARE(hid_init(), 0);
    // The simulated library reports itself as version 0.13.1 through both the string and the
    // struct API.
    QCOMPARE(QByteArray(hid_version_str()), QByteArray("0.13.1"));
    QCOMPARE(hid_version()->minor, 13);
    Handle handle = open();
    QVERIFY(handle);
    unsigned char buffer[65] = {};
    // Feature reports are not supported: the call returns -1 and hid_error gives the same fixed
    // text as in openDenied.
    QCOMPARE(hid_get_feature_report(handle.get(), buffer, sizeof buffer), -1);
    QCOMPARE(QString::fromWCharArray(hid_error(handle.get())), QString("hid_error is not implemented yet"));
    QCOMPARE(hid_get_device_info(handle.get())->product_id, kApplication);
    wchar_t text[8];
    // A buffer of 8 wide characters holds 7 characters plus the terminator, so the product string
    // comes back cut to its first 7 characters.
    QCOMPARE(hid_get_product_string(handle.get(), text, 8), 0);
    QCOMPARE(QString::fromWCharArray(text), QString("Kelvane"));   // cut to the buffer
}

void TestSim::textAnswers_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");

    // Answers are 64-byte text reports. Byte 1 counts the text including the closing '\r', e.g. 3
    // for "ON\r".
    const QByteArray on = bytes({0x07, 3, 'O', 'N', '\r'});
    const QByteArray off = bytes({0x07, 4, 'O', 'F', 'F', '\r'});
    const QByteArray ok = bytes({0x07, 3, 'O', 'K', '\r'});
    const QByteArray err = bytes({0x07, 4, 'E', 'R', 'R', '\r'});
    QTest::newRow("power on") << true << "" << QByteArray("POWER\n") << on;
    QTest::newRow("power off") << false << "" << QByteArray("POWER\n") << off;
    QTest::newRow("vtune") << true << "" << QByteArray("VTUNE138\n") << ok;
    QTest::newRow("vtune without value") << true << "" << QByteArray("VTUNE\n") << err;
    // LOG syntax as these rows check it: a rate from 1 to 10000, then 'C' and at least one channel
    // digit. Digits are upper-case hex and must exist on the model; a Power500 has no channel 8.
    QTest::newRow("log rate 0") << true << "" << QByteArray("LOG0C0\n") << err;
    QTest::newRow("log rate above 10000") << true << "" << QByteArray("LOG10001C0\n") << err;
    QTest::newRow("log without channels") << true << "" << QByteArray("LOG100C\n") << err;
    QTest::newRow("log without rate") << true << "" << QByteArray("LOGC0\n") << err;
    QTest::newRow("log channel beyond model 500") << true << "" << QByteArray("LOG100C8\n") << err;
    QTest::newRow("log lower-case digit") << true << "" << QByteArray("LOG100C0a\n") << err;
    // With a refusal set, a valid LOG command is answered with that text plus '\r' instead of
    // starting a log.
    QTest::newRow("log refused") << true << "BUSY" << QByteArray("LOG100C0\n") << bytes({0x07, 5, 'B', 'U', 'S', 'Y', '\r'});
}

void TestSim::textAnswers()
{
    QFETCH(bool, output);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);

    m_unit->setOutput(output);
    // An empty refusal string leaves LOG commands to the syntax checks alone.
    m_unit->setLogRefusal(refusal.toStdString());
    Handle handle = open();
    QCOMPARE(send(handle.get(), textWrite(command)), 65);
    QCOMPARE(receive(handle.get()), answer);
    // No row may start a log: every LOG command here is malformed or refused.
    QVERIFY(!m_unit->isLogging());
}

void TestSim::powerSwitch()
{
    Handle handle = open();
    const QByteArray off = bytes({0x07, 4, 'O', 'F', 'F', '\r'});
    // PSW changes the output without queuing an answer; otherwise the first report read would not
    // be the POWER answer.
    send(handle.get(), textWrite("PSW0\r\n"));
    QVERIFY(!m_unit->output());
    send(handle.get(), textWrite("POWER\n"));
    QCOMPARE(receive(handle.get()), off);

    send(handle.get(), textWrite("PSW1\r\n"));
    QVERIFY(m_unit->output());
    send(handle.get(), textWrite("POWER\n"));
    QCOMPARE(receive(handle.get()), bytes({0x07, 3, 'O', 'N', '\r'}));
}

void TestSim::vtune()
{
    // Clearing removes the default unit, so only the 600 added next is on the bus.
    Bus::instance().clear();
    const auto unit600 = Bus::instance().addUnit(Model::Power600, "500300000001");
    Handle handle = open(kApplication, L"500300000001");
    send(handle.get(), textWrite("VTUNE120\n"));
    QCOMPARE(receive(handle.get()), bytes({0x07, 3, 'O', 'K', '\r'}));
    QCOMPARE(unit600->vtuneValue(), 120);
    // Expected 56 = 128 - 18 * 4. Here 128 is byte 35 of the 600's default settings block (see
    // settingsDefaults_data), and 18 = 138 - 120, 138 being the byte-3 value of a default status
    // report.
    QCOMPARE(int(unit600->settingsBlock()[35]), 128 - 18 * 4);   // the trim follows the tuned voltage
}

void TestSim::statusPacket_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<bool>("output");
    // Expected status reports for each model and output state, with the four clock bytes zeroed in
    // both the expected and the received report.
    QTest::addColumn<QByteArray>("expected");   // device time (bytes 24-27) left out

    QByteArray on500 = bytes({0x07, 0x40, 0x0C, 138, 0x00, 25, 51, 0x00, 45, 27, 31, 0x00, 230, 0x01, 0xF4, 20,
                              0x00, 37, 0x00, 27, 0x01, 0xF4, 0x01, 0x90});
    on500[37] = 1;
    on500[38] = 2;
    on500[39] = 3;
    QByteArray off500 = on500;
    // With the output off these bytes read zero; everything else matches the output-on report.
    for (int i : {4, 5, 7, 8, 16, 17, 18, 19})
        off500[i] = 0;
    // The 600 differs from the 500 only in bytes 16–23 and in bytes 40–48, which the 500 leaves
    // zero.
    QByteArray on600 = on500;
    const QByteArray totals600 = bytes({0x00, 43, 0x00, 31, 0x02, 0x58, 0x01, 0xF4}, 8);
    on600.replace(16, 8, totals600);
    on600.replace(40, 9, bytes({90, 0x00, 30, 120, 0x00, 20, 70, 0x00, 10}, 9));

    QTest::newRow("500, output on") << Model::Power500 << true << on500;
    QTest::newRow("500, output off") << Model::Power500 << false << off500;
    QTest::newRow("600, output on") << Model::Power600 << true << on600;
}

void TestSim::statusPacket()
{
    QFETCH(Model, model);
    QFETCH(bool, output);
    QFETCH(QByteArray, expected);

    Bus::instance().clear();
    Bus::instance().addUnit(model, "500300000001")->setOutput(output);
    Handle handle = open(kApplication, L"500300000001");
    send(handle.get(), bytes({0x07, 0x40, 0x0C}, 65));
    QByteArray status = receive(handle.get());
    // The clock is checked separately within 2 seconds of host time, then zeroed so the rest can
    // be compared byte for byte.
    QVERIFY(qAbs(deviceTime(status) - qint64(std::time(nullptr))) <= 2);
    status.replace(24, 4, QByteArray(4, '\0'));
    QCOMPARE(status.toHex(' '), expected.toHex(' '));
}

void TestSim::statusSetters()
{
    // Each setter writes big-endian fields into the status report. Voltage 120 gives byte 3 =
    // 0x78, current 0x7B gives bytes 4–5 = 00 7B, and temperature -10 gives 0xF6 in two's
    // complement. The expected string covers bytes 3 to 15.
    m_unit->setOutputVoltage(120);
    m_unit->setOutputCurrent(0x7B);
    m_unit->setUsb(1, 50, 0x12C);
    m_unit->setTemperatures(-10, 45);
    m_unit->setMains(0x0102, 0x01F3);
    m_unit->setFanSpeed(80);
    m_unit->setFirmwareVersion(2, 0, 7);
    // setStatusByte writes any single byte directly; here the last one, index 63.
    m_unit->setStatusByte(63, 0xAA);
    const sim::Report status = m_unit->statusReport();
    const QByteArray actual(reinterpret_cast<const char*>(status.data()), 64);
    QCOMPARE(actual.mid(3, 13).toHex(' '), QByteArray("78 00 7b 32 01 2c f6 2d 01 02 01 f3 50"));
    QCOMPARE(actual.mid(37, 3).toHex(' '), QByteArray("02 00 07"));
    QCOMPARE(quint8(actual[63]), quint8(0xAA));
}

void TestSim::settingsDefaults_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<QByteArray>("expected");

    // Default settings block of a Power500. Bytes 22–34 are replaced with a second field, and the
    // rest stays zero.
    QByteArray block500 = bytes({0x07, 0x40, 0x0A, 0x03, 0x0D, 0x1F, 5, 30, 0, 7, 0, 22, 0, 0});
    block500.replace(22, 13, bytes({5, 10, 9, 13, 3, 4, 7, 14, 15, 2, 5, 6, 12}, 13));
    QByteArray block600 = block500;
    // The 600 default differs only in byte 5, bytes 29–31 (zero) and byte 35 (128).
    block600[5] = char(0x9F);
    block600.replace(29, 3, QByteArray(3, '\0'));
    block600[35] = char(128);
    QTest::newRow("500") << Model::Power500 << block500;
    QTest::newRow("600") << Model::Power600 << block600;
}

void TestSim::settingsDefaults()
{
    QFETCH(Model, model);
    QFETCH(QByteArray, expected);

    Bus::instance().clear();
    Bus::instance().addUnit(model, "500300000001");
    Handle handle = open(kApplication, L"500300000001");
    send(handle.get(), bytes({0x07, 0x40, 0x0A}, 65));
    QCOMPARE(receive(handle.get()).toHex(' '), expected.toHex(' '));
}

void TestSim::settingsSetStoredAndAcknowledged()
{
    // A settings write: descriptor 0x0B with values at bytes 3–13 and 22–34, and a command in byte
    // 57. The array is 64 bytes, and send appends a zero to reach the 65-byte write length.
    QByteArray set = bytes({0x07, 0x40, 0x0B, 0x15, 0x05, 0x03, 50, 10, 2, 6, 30, 23, 45, 2});
    set.replace(22, 13, bytes({9, 1, 2, 3, 3, 4, 7, 14, 15, 0, 5, 6, 13}, 13));
    set[57] = 0x03;   // apply and store
    Handle handle = open();
    send(handle.get(), set + QByteArray(1, '\0'));
    // The acknowledgement is the bare 07 40 0B header with zeros after it.
    QCOMPARE(receive(handle.get()), bytes({0x07, 0x40, 0x0B}));
    const sim::Report last = m_unit->lastSetPacket();
    // The unit keeps the set packet exactly as written, command byte included.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(last.data()), 64), set);

    send(handle.get(), bytes({0x07, 0x40, 0x0A}, 65));
    QByteArray expected = set;
    // Read back, the stored block shows the request descriptor and a cleared byte 57, so the
    // command is not stored as a setting.
    expected[2] = 0x0A;
    expected[57] = 0;
    QCOMPARE(receive(handle.get()).toHex(' '), expected.toHex(' '));
}

void TestSim::settingsRestoreAndClockSync()
{
    const sim::Report defaults = m_unit->settingsBlock();
    Handle handle = open();
    // An all-zero set with no command byte still changes the stored block.
    send(handle.get(), bytes({0x07, 0x40, 0x0B, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 65));
    QCOMPARE(receive(handle.get()), bytes({0x07, 0x40, 0x0B}));
    QVERIFY(m_unit->settingsBlock() != defaults);

    QByteArray restore = bytes({0x07, 0x40, 0x0B}, 65);
    // Command 0x04 with no values brings the block back to the defaults captured at the start.
    restore[57] = 0x04;
    send(handle.get(), restore);
    QCOMPARE(receive(handle.get()), bytes({0x07, 0x40, 0x0B}));
    QVERIFY(m_unit->settingsBlock() == defaults);

    // Command 0x08 sets the device clock from bytes 58–61, big-endian. The loop writes shifts of
    // 24, 16, 8 and 0. A time one day ahead makes the change easy to tell apart from host time.
    const quint32 dayAhead = quint32(std::time(nullptr) + 86400);
    QByteArray sync = bytes({0x07, 0x40, 0x0B}, 65);
    sync[57] = 0x08;
    for (int i = 0; i < 4; ++i)
        sync[58 + i] = char(dayAhead >> (24 - 8 * i));
    send(handle.get(), sync);
    QCOMPARE(receive(handle.get()), bytes({0x07, 0x40, 0x0B}));
    send(handle.get(), bytes({0x07, 0x40, 0x0C}, 65));
    QVERIFY(qAbs(deviceTime(receive(handle.get())) - qint64(dayAhead)) <= 2);
    QCOMPARE(int(m_unit->settingsBlock()[57]), 0);   // the command is not a setting
}

void TestSim::waveformFormulas_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("raw");

    // The formulas of sim/README.md at a start or a quarter period.
    QTest::newRow("output voltage at 0 s") << Model::Power500 << 0 << 0 << 100 << 138;
    // Sample n at rate r falls at n / r seconds: n 125 at 100 Hz is 1.25 s, and n 875 at 1000 Hz
    // is 0.875 s.
    QTest::newRow("output voltage at 1.25 s") << Model::Power500 << 0 << 125 << 100 << 140;
    QTest::newRow("output current at 0.5 s") << Model::Power500 << 1 << 50 << 100 << 350;
    QTest::newRow("output current at 1.5 s") << Model::Power500 << 1 << 150 << 100 << 150;
    QTest::newRow("USB voltage at 0.75 s") << Model::Power500 << 2 << 75 << 100 << 52;
    QTest::newRow("USB current at 0.25 s") << Model::Power500 << 3 << 250 << 1000 << 75;
    QTest::newRow("outside temperature at 0 s") << Model::Power500 << 4 << 0 << 10 << -2;
    QTest::newRow("outside temperature at 15 s") << Model::Power500 << 4 << 150 << 10 << -12;
    QTest::newRow("inside temperature at 10 s") << Model::Power500 << 5 << 100 << 10 << 35;
    QTest::newRow("mains voltage at 1.75 s") << Model::Power500 << 6 << 175 << 100 << 234;
    QTest::newRow("mains frequency at 2.75 s") << Model::Power500 << 7 << 275 << 100 << 502;
    QTest::newRow("USB2 voltage at 1 s") << Model::Power600 << 8 << 10 << 10 << 92;
    QTest::newRow("USB4 current at 0.875 s") << Model::Power600 << 13 << 875 << 1000 << 18;
    // A channel the model does not have yields 0.
    QTest::newRow("channel 8 on a model 500") << Model::Power500 << 8 << 10 << 10 << 0;
}

void TestSim::waveformFormulas()
{
    QFETCH(Model, model);
    QFETCH(int, channel);
    QFETCH(int, n);
    QFETCH(int, rate);
    QFETCH(int, raw);
    QCOMPARE(SimulatedUnit::rawSample(model, channel, uint32_t(n), rate), raw);
}

void TestSim::logRecords_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<int>("maxSets");
    QTest::addColumn<bool>("output");
    QTest::addColumn<int>("sets");

    // The expected counts fit the smaller of the sets that fit in the 57 payload bytes (64 minus
    // the 7-byte header) and the sets due in 100 ms. One 1-byte channel at 1000 Hz gives 57.
    // Channels {0, 1, 13} take 5 bytes a set, so 100 Hz gives 10. Five channels take 8 bytes,
    // giving 7. 10 Hz gives 1, and 4 bytes at 200 Hz gives 14.
    QTest::newRow("one byte channel at 1000 Hz: 57 sets")
        << Model::Power500 << QByteArray("LOG1000C0\n") << QList<int>{0} << 0 << true << 57;
    QTest::newRow("mixed widths at 100 Hz: 100 ms a record")
        << Model::Power600 << QByteArray("LOG100C01D\n") << QList<int>{0, 1, 13} << 0 << true << 10;
    QTest::newRow("five channels, reverse order: 8 bytes a set")
        << Model::Power500 << QByteArray("LOG1000C76543\n") << QList<int>{7, 6, 5, 4, 3} << 0 << true << 7;
    QTest::newRow("signed temperature at 10 Hz: one set")
        << Model::Power500 << QByteArray("LOG10C4\n") << QList<int>{4} << 0 << true << 1;
    QTest::newRow("one set a record on request")
        << Model::Power500 << QByteArray("LOG1000C01\n") << QList<int>{0, 1} << 1 << true << 1;
    QTest::newRow("output off: currents read 0, 4 bytes a set")
        << Model::Power500 << QByteArray("LOG200C13\n") << QList<int>{1, 3} << 0 << false << 14;
}

void TestSim::logRecords()
{
    QFETCH(Model, model);
    QFETCH(QByteArray, command);
    QFETCH(QList<int>, channels);
    QFETCH(int, maxSets);
    QFETCH(bool, output);
    QFETCH(int, sets);

    Bus::instance().clear();
    const auto unit = Bus::instance().addUnit(model, "500300000001");
    unit->setMaxSetsPerRecord(maxSets);
    unit->setOutput(output);
    Handle handle = open(kApplication, L"500300000001");
    // The rate is the text between "LOG" and 'C': for "LOG1000C0\n", mid(3, 4) is "1000".
    const int rate = command.mid(3, command.indexOf('C') - 3).toInt();
    QElapsedTimer clock;
    clock.start();
    send(handle.get(), textWrite(command));
    QCOMPARE(unit->logRate(), rate);
    const std::vector<int> logged = unit->logChannels();
    // Channel digits are parsed in the order written, so "C76543" keeps the reverse order.
    QCOMPARE(QList<int>(logged.begin(), logged.end()), channels);

    for (int record = 0; record < 3; ++record) {
        const QByteArray report = receive(handle.get());
        const qint64 arrivedNs = clock.nsecsElapsed();
        QVERIFY(isSampleRecord(report));
        // Record counters are sample numbers, so record k starts at k * sets.
        QCOMPARE(recordIndex(report), record * sets);
        QCOMPARE(int(quint8(report[6])), sets);
        // Paced by the clock: no record before its last sample is due.
        const qint64 lastSample = qint64(record + 1) * sets - 1;
        QVERIFY2(arrivedNs >= lastSample * 1000000000 / rate, qPrintable(QString::number(arrivedNs)));
        const QList<int> values = unpack(report, channels);
        for (int i = 0; i < values.size(); ++i) {
            const int channel = channels[i % channels.size()];
            // Value i belongs to sample record * sets + i / channel count, and to channel i modulo
            // the channel count.
            const uint32_t n = uint32_t(record * sets + i / channels.size());
            const bool current = channel == 1 || channel == 3;
            // With the output off, the current channels 1 and 3 must read 0; every other channel
            // follows rawSample.
            const int expected = output || !current ? SimulatedUnit::rawSample(model, channel, n, rate) : 0;
            QCOMPARE(values[i], expected);
        }
    }
}

void TestSim::logStop()
{
    Handle handle = open();
    // LOGSTOP while no log runs is silently ignored.
    send(handle.get(), textWrite("LOGSTOP\n"));
    QCOMPARE(receive(handle.get(), kAbsenceMs), QByteArray());   // no log, no answer

    send(handle.get(), textWrite("LOG100C0\n"));
    QByteArray report = receive(handle.get());
    QVERIFY(isSampleRecord(report));
    send(handle.get(), textWrite("LOGSTOP\n"));
    // Records already on their way after LOGSTOP must continue the counter without gaps until the
    // 07 40 08 report that ends the log.
    int next = recordIndex(report) + quint8(report[6]);
    for (report = receive(handle.get()); isSampleRecord(report); report = receive(handle.get())) {
        QCOMPARE(recordIndex(report), next);
        next += quint8(report[6]);
    }
    QCOMPARE(report, bytes({0x07, 0x40, 0x08}));
    QVERIFY(!m_unit->isLogging());
    // After that end report nothing more arrives.
    QCOMPARE(receive(handle.get(), kAbsenceMs), QByteArray());
}

void TestSim::queueKeepsNewestThirty()
{
    Handle handle = open();
    // Five ON answers, then PSW0 (which queues nothing), then thirty OFF answers: 35 answers for a
    // queue of 30. The five oldest are dropped, so only OFF answers remain.
    for (int i = 0; i < 5; ++i)
        send(handle.get(), textWrite("POWER\n"));
    send(handle.get(), textWrite("PSW0\r\n"));
    for (int i = 0; i < 30; ++i)
        send(handle.get(), textWrite("POWER\n"));
    QCOMPARE(m_unit->droppedReports(), uint64_t(5));
    // A zero timeout still finds each answer, since with no answer delay every answer is queued by
    // the time send returns.
    for (int i = 0; i < 30; ++i)
        QCOMPARE(receive(handle.get(), 0), bytes({0x07, 4, 'O', 'F', 'F', '\r'}));
    QCOMPARE(receive(handle.get(), 0), QByteArray());
}

void TestSim::unplugAndReplug()
{
    Handle old = open();
    m_unit->unplug();
    unsigned char buffer[64];
    // An unplugged unit's handle fails both reads and writes with -1, and the unit cannot be
    // opened.
    QCOMPARE(hid_read(old.get(), buffer, 64), -1);
    QCOMPARE(send(old.get(), textWrite("POWER\n")), -1);
    QVERIFY(listed(0, 0).isEmpty());
    QVERIFY(!open());

    m_unit->plug();
    QCOMPARE(listed(0, 0), QStringList{"0483:a1de 500200000001"});
    QCOMPARE(hid_read(old.get(), buffer, 64), -1);   // a replugged unit is a new device
    // Only a handle opened after the replug works again, and the unit answers as before with its
    // output still on.
    Handle fresh = open();
    QVERIFY(fresh);
    send(fresh.get(), textWrite("POWER\n"));
    QCOMPARE(receive(fresh.get()), bytes({0x07, 3, 'O', 'N', '\r'}));
    const auto events = Bus::instance().events();
    QVERIFY(contains(events, "detach 0483:a1de 500200000001"));
    QVERIFY(contains(events, "attach 0483:a1de 500200000001"));
}

void TestSim::blockingReads()
{
    Handle handle = open();
    unsigned char buffer[64];
    // Non-blocking mode with an empty queue gives 0, not -1.
    QCOMPARE(hid_read(handle.get(), buffer, 64), 0);   // non-blocking, nothing queued

    hid_set_nonblocking(handle.get(), 0);
    // With blocking reads and a 30 ms answer delay, hid_read waits for the answer instead of
    // returning 0.
    m_unit->setAnswerDelayMs(30);
    send(handle.get(), textWrite("POWER\n"));
    QCOMPARE(hid_read(handle.get(), buffer, 64), 64);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), 5), QByteArray("\x07\x03ON\r"));

    // The unplug runs on a second thread while the main thread sits in a blocking hid_read. The
    // join comes after the read so the thread has finished before the handle is closed.
    std::thread unplug([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        m_unit->unplug();
    });
    QCOMPARE(hid_read(handle.get(), buffer, 64), -1);   // a blocked reader wakes up
    unplug.join();
}

void TestSim::silentUnit()
{
    Handle handle = open();
    // Five sets at 100 Hz make one record every 50 ms.
    m_unit->setMaxSetsPerRecord(5);
    send(handle.get(), textWrite("LOG100C0\n"));
    QCOMPARE(recordIndex(receive(handle.get())), 0);

    m_unit->setSilent(true);
    int last = 0;
    // Drain whatever was queued before the unit went silent, noting the last counter seen.
    for (QByteArray queued = receive(handle.get(), 0); !queued.isEmpty(); queued = receive(handle.get(), 0))
        last = recordIndex(queued);
    send(handle.get(), textWrite("POWER\n"));
    QCOMPARE(receive(handle.get(), kAbsenceMs), QByteArray());
    // A silent unit still records the write in its trace; it only withholds the answer.
    QCOMPARE(m_unit->trace().back(), std::string("text \"POWER\\n\""));

    // The log kept counting while its records were lost.
    m_unit->setSilent(false);
    const QByteArray next = receive(handle.get());
    QVERIFY(isSampleRecord(next));
    // The 100 ms of silence span 10 samples at 100 Hz, so the next record's counter is at least 10
    // past the last one drained.
    QVERIFY(recordIndex(next) >= last + 10);
}

void TestSim::restartCounter()
{
    // Ten sets at 1000 Hz make a record every 10 ms.
    m_unit->setMaxSetsPerRecord(10);
    Handle handle = open();
    send(handle.get(), textWrite("LOG1000C0\n"));
    const QByteArray first = receive(handle.get());
    QCOMPARE(recordIndex(first), 0);

    m_unit->restartCounter();
    QByteArray report;
    int before = recordIndex(first);
    // Skip the records produced before the restart until a counter reads 0 again. An empty read
    // means none came within the deadline, which the next check catches.
    for (report = receive(handle.get()); !report.isEmpty() && recordIndex(report) != 0; report = receive(handle.get()))
        before = recordIndex(report);
    QVERIFY(!report.isEmpty());
    // The log goes on: the values continue where the old counter stopped.
    QCOMPARE(unpack(report, {0}).first(), SimulatedUnit::rawSample(Model::Power500, 0, uint32_t(before + 10), 1000));
    // After the restart the counter advances by 10 a record, as before.
    QCOMPARE(recordIndex(receive(handle.get())), 10);
}

void TestSim::answerDelay()
{
    m_unit->setAnswerDelayMs(80);
    Handle handle = open();
    QElapsedTimer clock;
    clock.start();
    send(handle.get(), textWrite("POWER\n"));
    // An immediate poll finds nothing, and the answer arrives only after at least 80 ms.
    QCOMPARE(receive(handle.get(), 0), QByteArray());
    QCOMPARE(receive(handle.get()), bytes({0x07, 3, 'O', 'N', '\r'}));
    QVERIFY(clock.elapsed() >= 80);
}

void TestSim::bootloaderUpload_data()
{
    QTest::addColumn<bool>("failing");
    QTest::addColumn<int>("answer");
    // The first byte of the bootloader's answers: 0x07 when it succeeds and 0x55 when the error
    // switch is set.
    QTest::newRow("good") << false << 0x07;
    QTest::newRow("bootloader error") << true << 0x55;
}

void TestSim::bootloaderUpload()
{
    QFETCH(bool, failing);
    QFETCH(int, answer);

    QTemporaryDir folder;
    const QString imageFile = folder.filePath("image.bin");
    // A short reboot delay keeps the switches between application and bootloader quick. The image
    // file lives in a temporary folder removed with the test.
    m_unit->setRebootDelayMs(20);
    m_unit->setBootloaderError(failing);
    m_unit->setImageFile(imageFile.toStdString());
    // Image of 100 bytes with byte i = i * 7 + 1 (cut to a char), so any misplaced block shows.
    QByteArray image(100, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + 1);

    Handle application = open();
    // A 01 'RESET' report sends the unit into its bootloader: the application handle dies at once,
    // the application product disappears, and the bootloader product appears with the same serial,
    // polled for up to kDeadlineMs.
    send(application.get(), bytes({0x01, 'R', 'E', 'S', 'E', 'T'}, 65));
    unsigned char buffer[64];
    QCOMPARE(hid_read(application.get(), buffer, 64), -1);
    QVERIFY(listed(kVendor, kApplication).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(listed(kVendor, kBootloader), QStringList{"0483:a1da 500200000001"}, kDeadlineMs);

    Handle boot = open(kBootloader);
    QVERIFY(boot);
    // Frame 3 carries the first 48 bytes and is answered. Frames 4 carry the rest (48 and 4 bytes)
    // unanswered, frame 5 is answered, and frame 6 reboots into the application, closing the
    // bootloader handle.
    send(boot.get(), bootFrame(3, image.left(48)));
    QCOMPARE(quint8(receive(boot.get())[0]), quint8(answer));
    send(boot.get(), bootFrame(4, image.mid(48, 48)));
    send(boot.get(), bootFrame(4, image.mid(96)));
    QCOMPARE(receive(boot.get(), 0), QByteArray());   // no answer to further blocks
    send(boot.get(), bootFrame(5));
    QCOMPARE(quint8(receive(boot.get())[0]), quint8(answer));
    send(boot.get(), bootFrame(6));
    QCOMPARE(hid_read(boot.get(), buffer, 64), -1);

    QTRY_COMPARE_WITH_TIMEOUT(listed(kVendor, kApplication), QStringList{"0483:a1de 500200000001"}, kDeadlineMs);
    const std::vector<uint8_t> received = m_unit->receivedImage();
    // The image arrives complete even with the error switch set; only the file is not written
    // then.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(received.data()), int(received.size())), image);
    const std::vector<std::pair<int, int>> frames{{3, 48}, {4, 48}, {4, 4}, {5, 0}, {6, 0}};
    QVERIFY(m_unit->bootloaderFrames() == frames);
    QCOMPARE(QFile::exists(imageFile), !failing);

    // A fresh handle to the rebooted application answers OFF, unlike the default unit's ON.
    Handle again = open();
    send(again.get(), textWrite("POWER\n"));
    QCOMPARE(receive(again.get()), bytes({0x07, 4, 'O', 'F', 'F', '\r'}));   // new firmware starts off
}

void TestSim::bootEntryIgnored()
{
    // With boot entry ignored, the RESET report is still traced but the unit stays in the
    // application and keeps answering.
    m_unit->setIgnoreBootEntry(true);
    Handle handle = open();
    send(handle.get(), bytes({0x01, 'R', 'E', 'S', 'E', 'T'}, 65));
    send(handle.get(), textWrite("POWER\n"));
    QCOMPARE(receive(handle.get()), bytes({0x07, 3, 'O', 'N', '\r'}));
    QVERIFY(!m_unit->isBootloader());
    QCOMPARE(m_unit->trace().front(), std::string("boot-entry"));
}

void TestSim::startInBootloader()
{
    // A unit put into its bootloader lists only under the bootloader product ID, and can be opened
    // there.
    m_unit->enterBootloader();
    QCOMPARE(listed(0, 0), QStringList{"0483:a1da 500200000001"});
    QVERIFY(open(kBootloader));
}

void TestSim::traceDescriptions_data()
{
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<QString>("description");

    // Information request in one framing: the first bytes and a text at bytes 8–27. The row after
    // it shows the same description for the shorter 00 01 framing.
    QByteArray info = bytes({0x01, 52, 0, 8}, 65);
    info.replace(8, 20, "Quenlor Power Supply");
    // Set description format: "settings-set cmd=0x" followed by the command byte in two hex
    // digits, then the first 64 bytes in hex.
    QByteArray set = bytes({0x07, 0x40, 0x0B, 0x03}, 65);
    set[57] = 0x01;
    // A report with the right header but an unhandled descriptor is traced as "unknown" with its
    // hex.
    const QByteArray unknown = bytes({0x07, 0x40, 0x08}, 65);

    QTest::newRow("text") << textWrite("LOGSTOP\n") << R"(text "LOGSTOP\n")";
    QTest::newRow("text with CR LF") << textWrite("PSW1\r\n") << R"(text "PSW1\r\n")";
    QTest::newRow("status request") << bytes({0x07, 0x40, 0x0C}, 65) << "status-request";
    QTest::newRow("settings request") << bytes({0x07, 0x40, 0x0A}, 65) << "settings-request";
    QTest::newRow("settings set") << set << "settings-set cmd=0x01 " + QString::fromLatin1(set.left(64).toHex());
    QTest::newRow("information request") << info << "info-request";
    QTest::newRow("information request, logger framing") << bytes({0x00, 0x01}, 65) << "info-request";
    QTest::newRow("boot entry") << bytes({0x01, 'R', 'E', 'S', 'E', 'T'}, 65) << "boot-entry";
    QTest::newRow("unknown") << unknown << "unknown " + QString::fromLatin1(unknown.toHex());
}

void TestSim::traceDescriptions()
{
    QFETCH(QByteArray, write);
    QFETCH(QString, description);

    // Boot entry is ignored here so the RESET row can be traced without the unit leaving the
    // application.
    m_unit->setIgnoreBootEntry(true);
    Handle handle = open();
    send(handle.get(), write);
    const std::vector<sim::HostWrite> writes = m_unit->writes();
    QCOMPARE(writes.size(), size_t(1));
    // Each host write is kept as the full 65 bytes along with its description.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(writes[0].bytes.data()), 65), write);
    QCOMPARE(QString::fromStdString(writes[0].description), description);
    // Clearing the writes also empties the trace.
    m_unit->clearWrites();
    QVERIFY(m_unit->trace().empty());
}

void TestSim::controlCommands()
{
    Bus& bus = Bus::instance();
    // control takes one text line and returns whether it was accepted. Switch commands take "on"
    // or "off"; enumerate-delay needs a number.
    QVERIFY(bus.control("output off"));
    QVERIFY(!m_unit->output());
    QVERIFY(bus.control("status 15 0x63"));
    QCOMPARE(int(m_unit->statusReport()[15]), 0x63);
    QVERIFY(bus.control("open-denied on"));
    QVERIFY(bus.openDenied());
    QVERIFY(bus.control("open-denied off"));
    QVERIFY(bus.control("no-permission on"));
    QVERIFY(bus.noPermission());
    QVERIFY(bus.control("no-permission off"));
    QVERIFY(bus.control("enumerate-delay 50"));
    QCOMPARE(bus.enumerationDelayMs(), 50);
    QVERIFY(!bus.control("enumerate-delay soon"));
    QVERIFY(bus.control("enumerate-delay 0"));
    QVERIFY(bus.control("unplug"));
    QVERIFY(!m_unit->isPlugged());
    // A trailing carriage return on a control line is accepted.
    QVERIFY(bus.control("plug\r"));
    QVERIFY(m_unit->isPlugged());

    // The text after "refuse-log" becomes the LOG refusal, spaces included. "say" queues a text
    // answer on its own, and the report read after "garble" carries "ZZZ" at bytes 2–4.
    QVERIFY(bus.control("refuse-log NO SD CARD"));
    Handle handle = open();
    send(handle.get(), textWrite("LOG10C0\n"));
    QCOMPARE(receive(handle.get()), textAnswer("NO SD CARD\r"));
    QVERIFY(bus.control("say BUSY"));
    QCOMPARE(receive(handle.get()), textAnswer("BUSY\r"));
    QVERIFY(bus.control("garble"));
    QCOMPARE(receive(handle.get()).mid(2, 3), QByteArray("ZZZ"));
    QVERIFY(!bus.control("corrupt-counter"));
    // refuse-log without text clears the refusal, so the next LOG starts, and max-sets 1 limits
    // its records to one set.
    QVERIFY(bus.control("refuse-log"));
    QVERIFY(bus.control("max-sets 1"));
    send(handle.get(), textWrite("LOG1000C0\n"));
    QCOMPARE(int(quint8(receive(handle.get())[6])), 1);
    // Accepted control lines are logged as events with the prefix "control ".
    QVERIFY(contains(bus.events(), "control max-sets 1"));


    // replace unplugs the current unit and puts a new unit of the named model at index 0. m_unit
    // still points at the old, now unplugged unit. A model number with no match is rejected.
    QVERIFY(bus.control("replace 600"));
    QVERIFY(!m_unit->isPlugged());
    QVERIFY(bus.unit(0)->model() == sim::Model::Power600 && bus.unit(0)->isPlugged());
    QVERIFY(!bus.control("replace 700"));
}

void TestSim::controlRejects_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("unknown command") << "frobnicate";
    QTest::newRow("switch without state") << "silent";
    QTest::newRow("switch with other word") << "output maybe";
    // Status byte indices must lie within the 64-byte report (0–63), and values must fit in a byte
    // (0–255).
    QTest::newRow("status byte beyond packet") << "status 64 1";
    QTest::newRow("status value beyond byte") << "status 3 256";
    QTest::newRow("status without value") << "status 3";
    QTest::newRow("unplug with argument") << "unplug now";
    QTest::newRow("max-sets not a number") << "max-sets many";
}

void TestSim::controlRejects()
{
    QFETCH(QString, line);
    QVERIFY(!Bus::instance().control(line.toStdString()));
    // A rejected line is logged as "control-rejected " plus the line, and leaves the default unit
    // as init set it up: plugged in with its output on.
    QVERIFY(contains(Bus::instance().events(), "control-rejected " + line.toStdString()));
    QVERIFY(m_unit->isPlugged());
    QVERIFY(m_unit->output());
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
