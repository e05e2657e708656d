// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/hiddevice.h"

#include "base/helpers.h"
#include "protocol/packet.h"
#include "protocol/powerunit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <array>
#include <cstring>

Q_LOGGING_CATEGORY(lcHid, "ampora.hid", QtInfoMsg)

namespace {
constexpr int kAnswerAttempts = 1000;   // about one minute of 60 ms reads
constexpr int kAnswerReadTimeoutMs = 60;
constexpr int kPowerOnDelayMs = 2000;   // the unit needs this long after an upload
constexpr unsigned char kPowerReportId = 0x07;
constexpr int kReleaseDelayMs = 1000;      // the unit notices the closed handle
constexpr int kSearchAttempts = 10;
constexpr int kSearchPauseMs = 200;
constexpr int kEntryDelayMs = 5;
constexpr int kBootloaderPollMs = 100;
constexpr unsigned char kFirstBlock = 3;
constexpr unsigned char kNextBlock = 4;
constexpr unsigned char kEndOfImage = 5;
constexpr unsigned char kCloseBootloader = 6;

// Waits without freezing the window: the update dialog's Close must work.
void pause(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(qMin<qint64>(5, qMax<qint64>(0, deadline.remainingTime())));
    }
}

QString serialOf(const hid_device_info* record)
{
    return record->serial_number ? QString::fromWCharArray(record->serial_number) : QString();
}
} // namespace

HidDevice* HidDevice::m_instance = nullptr;

HidDevice* HidDevice::device(QObject* parent)
{
    if (!m_instance)
        m_instance = new HidDevice(parent);
    return m_instance;
}

HidDevice::HidDevice(QObject* parent)
    : QObject(parent)
{
    hid_init(); // here, so no enumeration on another thread initialises the library
    m_enumerationPool.setMaxThreadCount(1);
    m_checkTimer = new QTimer(this);
    connect(m_checkTimer, &QTimer::timeout, this, &HidDevice::startCheck);
    m_readTimer = new QTimer(this);
    connect(m_readTimer, &QTimer::timeout, this, &HidDevice::hidRead);
    startTimers();
}

HidDevice::~HidDevice()
{
    m_checkTimer->stop();
    if (m_pendingList.isValid()) {
        m_pendingList.waitForFinished();
        hid_free_enumeration(m_pendingList.result());
    }
    hid_free_enumeration(m_deviceList);
    m_deviceList = nullptr;
    m_readTimer->stop();
    disconnect();
    disconnectDevice();
    if (m_instance == this)
        m_instance = nullptr;
}

void HidDevice::startTimers()
{
    m_checkTimer->start(kCheckPeriodMs);
    m_readTimer->start(m_readPeriodMs);
}

void HidDevice::setReadPeriod(int milliseconds)
{
    m_readPeriodMs = milliseconds;
    m_readTimer->setInterval(milliseconds);
}

bool HidDevice::connectDevice(unsigned short vid, unsigned short pid, const wchar_t* serial)
{
    if (m_handle)
        return false;
    m_handle = hid_open(vid, pid, serial);
    if (!m_handle)
        return false;
    hid_set_nonblocking(m_handle, 1);
    m_reader.start(m_handle);
    return true;
}

bool HidDevice::disconnectDevice()
{
    if (!m_handle)
        return false;
    // Cleared first: a receiver running inside the read step sees the link gone.
    hid_device* handle = m_handle;
    m_handle = nullptr;
    m_reader.stop(); // no read may run on a closed handle
    hid_close(handle);
    return true;
}

bool HidDevice::stop()
{
    m_checkTimer->stop();
    m_readTimer->stop();
    return disconnectDevice();
}

bool HidDevice::supported(const QString& serial)
{
    const QString model = serial.left(4);
    for (QLatin1String code : {PowerUnit::kModel500Code, PowerUnit::kModel600Code}) {
        if (model == code)
            return true;
    }
    return false;
}

// The open device itself, not just any unit: after a firmware upload the
// restarted unit is listed while a bootloader handle of it may still be open.
bool HidDevice::listsOpenDevice() const
{
    const unsigned short product = m_bootloaderMode ? kBootloaderProductId : kProductId;
    for (const hid_device_info* record = m_deviceList; record; record = record->next) {
        if (record->vendor_id == kVendorId && record->product_id == product && serialOf(record) == m_serialNumber)
            return true;
    }
    return false;
}

bool HidDevice::openListed(const hid_device_info* record, bool bootloader)
{
    const QString serial = serialOf(record);
    if (!connectDevice(kVendorId, record->product_id, record->serial_number)) {
        reportUnopenable(record);
        return true;
    }
    m_openFailureReported.clear();
    m_serialNumber = serial;
    m_modelCode = serial.left(4);
    m_bootloaderMode = bootloader;
    qCDebug(lcHid) << "HidDevice::searchDevice() opened" << serial << (bootloader ? "bootloader" : "");
    if (!bootloader)
        emit deviceConnected();
    return true;
}

// Once per attachment, not at every check.
void HidDevice::reportUnopenable(const hid_device_info* record)
{
    const QString serial = serialOf(record);
    const QByteArray path = record->path ? QByteArray(record->path) : QByteArray();
    const QString key = QString::fromLatin1(path) + QLatin1Char(' ') + serial;
    if (m_openFailureReported == key)
        return;
    m_openFailureReported = key;
    DeviceNode::Diagnosis diagnosis = DeviceNode::diagnose(DeviceNode::nodeForPath(path, m_nodeRoot));
    // Only a user without access sees a normal unit listed without its strings.
    if (diagnosis.access == DeviceNode::Access::Unknown && serial.isEmpty() && record->product_id == kProductId)
        diagnosis.access = DeviceNode::Access::NoPermission;
    m_openFailure = diagnosis.access;
    const QString reason = openFailureReason(diagnosis);
    qCWarning(lcHid) << "HidDevice::searchDevice() cannot open" << path << serial << reason;
    emit deviceOpenFailed(serial, reason);
}

QString HidDevice::openFailureReason(const DeviceNode::Diagnosis& diagnosis)
{
    switch (diagnosis.access) {
    case DeviceNode::Access::NoPermission:
        return diagnosis.node.isEmpty() ? tr("this user has no permission to open it")
                                        : tr("this user has no permission to open its device node %1").arg(diagnosis.node);
    case DeviceNode::Access::InUse:
        return diagnosis.holder.isEmpty() ? tr("it is in use by another program")
                                          : tr("it is in use by another program, %1").arg(diagnosis.holder);
    case DeviceNode::Access::Unknown:
        break;
    }
    const QString library = hidError(nullptr);
    return library.isEmpty() ? tr("the system refused to open it") : library;
}

bool HidDevice::searchDevice(bool arrival, bool boot)
{
    replaceList(boot ? hid_enumerate(kVendorId, kBootloaderProductId) : hid_enumerate(0, 0));
    return evaluateList(arrival);
}

void HidDevice::replaceList(hid_device_info* list)
{
    hid_free_enumeration(m_deviceList);
    m_deviceList = list;
    ++m_listsTaken;
}

bool HidDevice::evaluateList(bool arrival)
{
    if (!m_deviceList) {
        m_openFailureReported.clear();
        if (!arrival && m_handle) {
            emit deviceDisconnected();
            disconnectDevice();
        }
        return false;
    }
    if (!arrival) {
        if (listsOpenDevice())
            return true;
        emit deviceDisconnected();
        disconnectDevice();
        // The unit may already be back in another mode; take it now, so a
        // command queued for it (the power-on after an upload) finds it.
    } else if (m_handle) {
        return true;
    }
    return openFirstListed();
}

// The timer's presence check: the enumeration runs on the pool's thread,
// its list is looked at here on the main thread, where open and close belong.
void HidDevice::startCheck()
{
    if (m_pendingList.isValid() && !m_pendingList.isFinished())
        return;
    m_checkStartedAt = m_listsTaken;
    m_pendingList = QtConcurrent::run(&m_enumerationPool, [] { return hid_enumerate(0, 0); });
    auto* watcher = new QFutureWatcher<hid_device_info*>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, &HidDevice::finishCheck);
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(m_pendingList);
}

void HidDevice::finishCheck()
{
    if (!m_pendingList.isValid())
        return;
    hid_device_info* list = m_pendingList.result();
    m_pendingList = {};
    // The upload stopped the checks meanwhile and drives the link alone, or
    // a search since then saw a newer bus.
    if (!m_checkTimer->isActive() || m_listsTaken != m_checkStartedAt) {
        hid_free_enumeration(list);
        return;
    }
    replaceList(list);
    evaluateList(m_handle == nullptr);
}

bool HidDevice::openFirstListed()
{
    for (const hid_device_info* record = m_deviceList; record; record = record->next) {
        const bool application = record->product_id == kProductId;
        const bool bootloader = record->product_id == kBootloaderProductId;
        if (record->vendor_id != kVendorId || (!application && !bootloader))
            continue;
        const QString serial = serialOf(record);
        if (!m_wantedSerial.isEmpty() && serial != m_wantedSerial)
            continue;
        // A normal unit listed without its strings is one this user may not
        // open; its bootloader may list no serial at all, so it is tried.
        if (serial.isEmpty() && !bootloader) {
            reportUnopenable(record);
            return true;
        }
        if (bootloader || supported(serial))
            return openListed(record, bootloader);
    }
    m_openFailureReported.clear();
    return false;
}

bool HidDevice::checkTimerTick()
{
    return searchDevice(m_handle == nullptr, false);
}

void HidDevice::hidRead()
{
    // A receiver running a nested event loop (a modal box) lets this timer
    // fire inside the hand-over; skip the step instead of locking again.
    if (m_handingOver)
        return;
    // What is queued now, not what arrives meanwhile: the step always ends.
    HidReader::Report report{};
    for (int pending = m_reader.queued(); m_handle && pending > 0; --pending) {
        if (m_reader.take(report) != HidReader::Take::Report)
            break;
        QMutexLocker locker(&m_readLock);
        m_handingOver = true;
        emit packetReceived(report.data(), kReportSize);
        m_handingOver = false;
    }
    if (m_handle && m_reader.failed() && m_reader.queued() == 0)
        deviceLeft();
}

// A failed read means the device has left the bus: no need to wait for the
// next presence check.
void HidDevice::deviceLeft()
{
    qCInfo(lcHid) << "HidDevice::hidRead() the device has gone" << m_serialNumber;
    emit deviceDisconnected();
    disconnectDevice();
    searchDevice(true, false);
}

void HidDevice::terminateUpdate()
{
    m_terminateRequested = true;
}

int HidDevice::write(const unsigned char* buffer)
{
    if (!m_handle)
        return 0;
    return hid_write(m_handle, buffer, kWriteSize);
}

int HidDevice::sendPacket(const Packet& packet)
{
    std::array<unsigned char, kWriteSize> buffer{};
    // The logger takes an unnumbered report; the power units read the
    // packet's first byte as the report number.
    const int offset = Helpers::loggerMode() ? 1 : 0;
    std::memcpy(buffer.data() + offset, packet.data(), kReportSize);
    return write(buffer.data());
}

int HidDevice::sendPacket(const PowerPacket& packet)
{
    std::array<unsigned char, kWriteSize> buffer{};
    std::memcpy(buffer.data(), packet.data(), kReportSize);
    return write(buffer.data());
}

int HidDevice::sendCommand(const QString& text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > kMaxCommandLength) {
        qCWarning(lcHid) << "HidDevice::sendCommand() refused, longer than" << kMaxCommandLength << text.left(16);
        return -1;
    }
    std::array<unsigned char, kWriteSize> buffer{};
    const QByteArray latin = text.toLatin1();
    buffer[0] = kPowerReportId;
    buffer[1] = static_cast<unsigned char>(latin.size());
    std::memcpy(buffer.data() + 2, latin.constData(), latin.size());
    return write(buffer.data());
}

bool HidDevice::waitAnswer()
{
    HidReader::Report report{};
    for (int attempt = 0; attempt < kAnswerAttempts; ++attempt) {
        QCoreApplication::processEvents();
        if (!m_handle)
            return false;
        const HidReader::Take taken = m_reader.take(report, kAnswerReadTimeoutMs);
        if (taken == HidReader::Take::Gone) // the unit went away: waiting longer cannot help
            return false;
        if (taken == HidReader::Take::Report)
            return report[0] == kPowerReportId;
    }
    return false;
}

QString HidDevice::hidError(hid_device* handle)
{
    const wchar_t* text = hid_error(handle);
    const QString error = text ? QString::fromWCharArray(text) : QString();
    // The libusb back end answers every call with a constant that says nothing.
    if (error == QLatin1String("hid_error is not implemented yet") || error == QLatin1String("Success"))
        return {};
    return error;
}

void HidDevice::skipUpdating()
{
    m_bootloaderMode = false;
    disconnectDevice();
    startTimers();
    searchDevice(true, false);
}

void HidDevice::postUpdate()
{
    skipUpdating();
    QTimer::singleShot(kPowerOnDelayMs, this, [] {
        if (m_instance)
            m_instance->sendCommand(QStringLiteral("PSW1\r\n"));
    });
}

bool HidDevice::update(QIODevice* image)
{
    m_terminateRequested = false;
    releaseForUpdate();
    for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
        const bool found = searchDevice(true, false);
        pause(kSearchPauseMs);
        if (found)
            break;
    }
    if (!m_bootloaderMode && !waitForBootloader())
        return false;
    QCoreApplication::processEvents();
    const qint64 size = image->size();
    if (size == 0)
        return failUpload(tr("Firmware file too short."));
    if (!sendImage(image, size))
        return false;
    return finishImage();
}

void HidDevice::releaseForUpdate()
{
    m_checkTimer->stop();
    m_readTimer->stop();
    QCoreApplication::processEvents();
    disconnectDevice();
    QCoreApplication::processEvents();
    pause(kReleaseDelayMs);
    m_bootloaderMode = false;
}

bool HidDevice::waitForBootloader()
{
    if (Helpers::loggerMode())
        sendPacket(BootModePacket());
    else
        sendPacket(BootModePowerPacket());
    pause(kEntryDelayMs);
    QCoreApplication::processEvents();
    disconnectDevice();
    QCoreApplication::processEvents();
    pause(kReleaseDelayMs);

    QElapsedTimer waited;
    waited.start();
    while (!m_bootloaderMode) {
        pause(kBootloaderPollMs);
        searchDevice(true, true);
        QCoreApplication::processEvents();
        if (m_bootloaderMode)
            break;
        if (m_terminateRequested) {
            qCInfo(lcHid) << "HidDevice::update() cancelled while waiting for the bootloader";
            return failUpload(tr("Update cancelled."));
        }
        if (waited.hasExpired(m_bootloaderWaitMs)) {
            qCWarning(lcHid) << "HidDevice::update() no bootloader after" << m_bootloaderWaitMs << "ms";
            return failUpload(tr("The unit did not enter its bootloader."));
        }
    }
    return true;
}

bool HidDevice::sendImage(QIODevice* image, qint64 size)
{
    qint64 blocks = 0;
    while (size > 0) {
        const QByteArray data = image->read(kBlockSize);
        if (data.isEmpty())
            break;
        if (writeFrame(blocks == 0 ? kFirstBlock : kNextBlock, data) <= 0) {
            const QString library = hidError(m_handle);
            qCWarning(lcHid) << "HidDevice::update() write failed" << library;
            return failUpload(library.isEmpty() ? tr("The unit did not take the data.") : library);
        }
        // Percent of the whole file, header included, already sent.
        emit updatePercentChanged(static_cast<int>(blocks * 4800 / size));
        ++blocks;
        QCoreApplication::processEvents();
        if (blocks == 1 && !waitAnswer()) {
            qCWarning(lcHid) << "first read failed";
            postUpdate();
            return failUpload(tr("Bootloader returns ERROR."));
        }
        if (kBlockSize * blocks >= size)
            break;
    }
    return true;
}

bool HidDevice::finishImage()
{
    emit updatePercentChanged(100);
    if (writeFrame(kEndOfImage, QByteArray()) > 0 && waitAnswer()) {
        writeFrame(kCloseBootloader, QByteArray());
        // The bootloader leaves the bus and starts the new firmware; looking
        // for the unit at once would only find the bootloader on its way out.
        disconnectDevice();
        pause(kReleaseDelayMs);
        emit updateCompleted();
        postUpdate();
        skipUpdating();
        return true;
    }
    const QString library = hidError(m_handle);
    emit updatePercentChanged(100);
    emit updateFailed(library.isEmpty() ? tr("The bootloader did not confirm the image.") : library);
    postUpdate();
    skipUpdating();
    return false;
}

int HidDevice::writeFrame(unsigned char command, const QByteArray& data)
{
    std::array<unsigned char, kWriteSize> buffer{};
    buffer[1] = command;
    buffer[2] = static_cast<unsigned char>(data.size());
    std::memcpy(buffer.data() + 3, data.constData(), qMin<int>(data.size(), kBlockSize));
    return write(buffer.data());
}

bool HidDevice::failUpload(const QString& text)
{
    emit updatePercentChanged(100);
    emit updateFailed(text);
    skipUpdating();
    return false;
}
