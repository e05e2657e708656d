// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/devicenode.h"
#include "device/hidreader.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <hidapi.h>

class Packet;
class PowerPacket;
class QIODevice;
class QTimer;

// The one USB HID link of the application: finds a supported unit, polls its
// input reports and writes packets and text commands in the unit's framing.
// A reader thread moves the reports into a FIFO; everything else runs on the
// main thread, driven by two timers: the 1 ms poll hands the queued reports
// on, the presence check looks for the unit.
class HidDevice : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned short kVendorId = 0x0483;
    static constexpr unsigned short kProductId = 0xA1DE;
    static constexpr unsigned short kBootloaderProductId = 0xA1DA;
    static constexpr int kCheckPeriodMs = 2000;
    static constexpr int kReadPeriodMs = 1;
    static constexpr int kReportSize = 64;
    static constexpr int kWriteSize = 65;
    static constexpr int kMaxCommandLength = 63;
    // A unit reboots into its bootloader within a few seconds; one that has
    // not appeared by then never will without the user's help.
    static constexpr int kBootloaderWaitMs = 30000;
    static constexpr int kBlockSize = 48; // image bytes per bootloader frame

    static HidDevice* device(QObject* parent = nullptr);
    ~HidDevice() override;

    bool connectDevice(unsigned short vid, unsigned short pid, const wchar_t* serial);
    bool disconnectDevice();
    bool stop();
    static bool supported(const QString& serial);

    int sendPacket(const Packet& packet);
    int sendPacket(const PowerPacket& packet);
    int sendCommand(const QString& text);

    bool waitAnswer();
    // Streams the image (positioned after its header) through the unit's
    // bootloader. Blocks, processing events; reports through the update signals.
    bool update(QIODevice* image);
    void setBootloaderWaitMs(int milliseconds) { m_bootloaderWaitMs = milliseconds; }
    // The error text of the HID library, empty when it says nothing.
    static QString hidError(hid_device* handle);
    void postUpdate();
    void skipUpdating();

    bool isOpen() const { return m_handle != nullptr; }
    bool isReading() const { return m_reader.isRunning(); }
    // Reports the reader thread had to drop because nobody took them for seconds.
    quint64 readerOverflows() const { return m_reader.overflows(); }
    QString serialNumber() const { return m_serialNumber; }
    QString modelCode() const { return m_modelCode; }
    bool bootloaderMode() const { return m_bootloaderMode; }
    // The words the window and the command line use for why a unit cannot be opened.
    static QString openFailureReason(const DeviceNode::Diagnosis& diagnosis);
    // Why the last unit reported by deviceOpenFailed could not be opened.
    DeviceNode::Access openFailure() const { return m_openFailure; }
    // Where the device nodes of the USB devices are (tests point it elsewhere).
    void setDeviceNodeRoot(const QString& root) { m_nodeRoot = root; }
    // Only the unit with this serial number is opened (several may be
    // attached); empty: the first supported one.
    void setWantedSerial(const QString& serial) { m_wantedSerial = serial; }
    // How often the queued reports are handed on; the reader thread keeps
    // seconds of them, so a receiver that shows nothing may take them rarer.
    void setReadPeriod(int milliseconds);

public slots:
    bool searchDevice(bool arrival, bool boot = false);
    bool checkTimerTick();
    void hidRead();
    void terminateUpdate();

signals:
    void deviceConnected();
    void deviceDisconnected();
    void packetReceived(quint8* _packet, int _length);
    void updatePercentChanged(int percent);
    void updateFailed(const QString& text);
    void updateCompleted();
    // A supported unit is attached but could not be opened (most often the
    // user may not open its device node). Once per attachment.
    void deviceOpenFailed(const QString& serial, const QString& reason);

private:
    explicit HidDevice(QObject* parent);

    int write(const unsigned char* buffer);
    bool openListed(const hid_device_info* record, bool bootloader);
    void replaceList(hid_device_info* list);
    bool evaluateList(bool arrival);
    void startCheck();
    void finishCheck();
    bool openFirstListed();
    void reportUnopenable(const hid_device_info* record);
    bool listsOpenDevice() const;
    void deviceLeft();
    void startTimers();
    void releaseForUpdate();
    bool waitForBootloader();
    bool sendImage(QIODevice* image, qint64 size);
    bool finishImage();
    int writeFrame(unsigned char command, const QByteArray& data);
    bool failUpload(const QString& text);

    hid_device* m_handle = nullptr;
    HidReader m_reader; // runs exactly while m_handle is open
    QTimer* m_checkTimer = nullptr;
    QTimer* m_readTimer = nullptr;
    QMutex m_readLock;
    hid_device_info* m_deviceList = nullptr;
    // The presence check enumerates here: a slow enumeration must not hold
    // up the main thread, and must not take a thread of the global pool.
    QThreadPool m_enumerationPool;
    QFuture<hid_device_info*> m_pendingList;
    quint64 m_listsTaken = 0;      // lists replaced so far
    quint64 m_checkStartedAt = 0;  // m_listsTaken when the pending check began
    QString m_serialNumber;
    QString m_modelCode;
    bool m_bootloaderMode = false;
    bool m_terminateRequested = false;
    int m_bootloaderWaitMs = kBootloaderWaitMs;
    bool m_handingOver = false; // inside packetReceived; main thread only
    QString m_openFailureReported; // path and serial whose failed open was already signalled
    DeviceNode::Access m_openFailure = DeviceNode::Access::Unknown;
    QString m_nodeRoot = DeviceNode::kDefaultRoot;
    QString m_wantedSerial;
    int m_readPeriodMs = kReadPeriodMs;

    static HidDevice* m_instance;
};
