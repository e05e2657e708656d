// SPDX-License-Identifier: GPL-3.0-or-later
// Firmware uploads through the real dialog into the simulated unit's
// bootloader, from a local file and from the loopback update server.
#include "base/helpers.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "device/updatedialog.h"
#include "support/httpsserver.h"
#include "support/modalanswerer.h"
#include "sim/simulatedunit.h"
#include "updates/downloader.h"
#include "updates/updater.h"
#include "support/warnings.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

using sim::Bus;

// Registers Framing so it can be a QTest data column.
Q_DECLARE_METATYPE(HttpsServer::Framing)

namespace {
constexpr quint32 kMagic500 = 0x20230710;
constexpr quint32 kMagic600 = 0x20240104;
// Magic of a different kind of file; its row expects the same wrong-format refusal as a model
// mismatch.
constexpr quint32 kMagicLogger = 0xA9BACBDC;
// Upper bound for waits that cover a whole upload or a whole download and upload.
constexpr int kUploadMs = 60000;
const QString kConfirmation = QStringLiteral("Write the firmware file");
const QString kWrongFormat = QStringLiteral("Firmware file has wrong format");
const QString kNoImage = QStringLiteral("Firmware file holds no image after its header.");
const QString kTooLarge = QStringLiteral("Firmware file is larger than the unit can hold.");
// Warning the check logs for every wrong-format refusal. Rows pass it to ignoreMessage so
// failOnUnexpectedWarnings does not fail the test.
const QString kWrongMagicLog = QStringLiteral("firmware image refused: wrong magic for this model");
// firmwareFile(kMagic500, kLargestImage + 1) gives 512 + 1,048,577 bytes, one image byte past the
// limit.
constexpr int kLargestImage = 1024 * 1024;

// A 512-byte header with magic in its first four bytes (little-endian),
// then imageSize bytes of a pattern.
QByteArray firmwareFile(quint32 magic, int imageSize)
{
    QByteArray file(512 + imageSize, '\0');
    qToLittleEndian(magic, file.data());
    for (int i = 0; i < imageSize; ++i)
        file[512 + i] = char((i * 7 + 3) & 0xff);
    return file;
}

// A text file behind a model's magic.
QByteArray magicAndText(quint32 magic)
{
    QByteArray file(4, '\0');
    qToLittleEndian(magic, file.data());
    // Only four bytes precede the text, so no full 512-byte header exists. The rows using this
    // expect the wrong format.
    return file + "Release notes\n\nFaster start, fewer bugs.\n";
}

QByteArray bytesOf(const std::vector<uint8_t>& bytes)
{
    // Copies the unit's byte vector into a QByteArray so it can be compared directly with
    // file.mid(512).
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// True if any line of the simulated unit's trace contains "boot". It is the test's evidence that
// bootloader entry was at least started.
bool unitSawBootTraffic(const sim::SimulatedUnit& unit)
{
    const auto trace = unit.trace();
    return std::any_of(trace.begin(), trace.end(),
                       [](const std::string& line) { return line.find("boot") != std::string::npos; });
}

} // namespace

class TestUpdateDialog : public QObject
{
    Q_OBJECT

private:
    // Holds firmware.bin and is also the root the HTTPS server is started on.
    QTemporaryDir m_dir;
    HttpsServer m_server;
    // Singleton pointer, replaced in init by a fresh device opened on the reset bus.
    HidDevice* m_hid = nullptr;
    std::shared_ptr<sim::SimulatedUnit> m_unit;

    // Always writes the same name, truncating earlier content. It returns an empty string if the
    // file cannot be opened or is written short.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("firmware.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    static QString statusOf(const UpdateDialog& dialog)
    {
        // Looks the status label up by object name; every outcome check in these tests reads it.
        return dialog.findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
    }

    static void saveShot(QWidget& dialog, const QString& name)
    {
        // Screenshots go to a screenshots folder beside the test binary; a failed save fails the
        // calling test.
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        QVERIFY(dialog.grab().save(dir + QLatin1Char('/') + name));
    }

    // The server offers file as version 1.3.0, under a link of scheme; the
    // updater has heard so.
    bool offerFirmware(Updater& updater, const HttpsServer::Route& file, const QString& scheme = QStringLiteral("https"))
    {
        // Takes host and port from the loopback server and swaps only the scheme, so the "http"
        // row offers the same file under an insecure link.
        QUrl link = m_server.url(QStringLiteral("/fw.bin"));
        link.setScheme(scheme);
        m_server.setRoute(QStringLiteral("/getfirmware"),
                          {"<update><VERSION>1.3.0</VERSION><LINK>" + link.toEncoded() + "</LINK></update>"});
        m_server.setRoute(QStringLiteral("/fw.bin"), file);
        // Makes the firmware downloader accept the loopback server's certificate; without it every
        // https download would fail the TLS handshake.
        updater.firmwareDownloader()->addCaCertificates({m_server.certificate()});
        // The spy is created before the request so an early emission is not missed.
        QSignalSpy answered(&updater, &Updater::newFWAvailable);
        updater.on_checkUpdatesFW(m_hid->serialNumber());
        // Succeeds only if the updater answered within 20 s and the downloader took a link from
        // the answer.
        return answered.wait(20000) && updater.firmwareDownloader()->hasDownloadLink();
    }

    void verifyReconnected(bool toBootloader)
    {
        // The link reconnects asynchronously after an upload, so this polls up to 15 s for the
        // expected mode.
        QTRY_VERIFY_WITH_TIMEOUT(m_hid->isOpen() && m_hid->bootloaderMode() == toBootloader, 15000);
        QVERIFY(!Helpers::isUpdating);
    }

private slots:
    void initTestCase()
    {
        // Name and version are set before the first Settings is used.
        QCoreApplication::setApplicationName(QStringLiteral("Ampora"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.6"));
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_server.start(m_dir.path()), "no loopback HTTPS server (openssl missing?)");
        Settings settings;
        // Points the updater at the loopback server. Storing the current time as the last software
        // check keeps the start-up software check from firing.
        settings.setValue(QStringLiteral("Update/server"), m_server.url().toString());
        settings.setValue(QStringLiteral("Update/software"), QDateTime::currentMSecsSinceEpoch());
    }

    void init()
    {
        failOnUnexpectedWarnings();
        // Each test gets a freshly reset bus and its first unit.
        Bus::instance().reset();
        m_unit = Bus::instance().unit(0);
        Helpers::powerMode = true;
        Helpers::power600Mode = false;
        // Deleting the singleton makes device() build a new HidDevice, so no state from the
        // previous test remains on the link.
        delete HidDevice::device();
        m_hid = HidDevice::device();
        QVERIFY(m_hid->searchDevice(true));
        QVERIFY(m_hid->isOpen());
        // Events from the opening search are cleared, so the events().empty() checks see only what
        // the dialog did.
        Bus::instance().clearEvents();
    }

    void cleanupTestCase()
    {
        delete HidDevice::device();
    }

    void uploadsLocalFileInBlocks()
    {
        const QByteArray file = firmwareFile(kMagic500, 100);
        // 512 header bytes plus 100 image bytes.
        QCOMPARE(file.size(), 612);
        // Answers the confirmation question with Yes so the upload starts.
        ModalAnswerer yes(QMessageBox::Yes);
        UpdateDialog dialog(writeFile(file), true);
        QSignalSpy percent(m_hid, &HidDevice::updatePercentChanged);
        QSignalSpy completed(m_hid, &HidDevice::updateCompleted);
        // Connected before the dialog's own slot: at 15 the bar still shows 7.
        connect(m_hid, &HidDevice::updatePercentChanged, &dialog, [&](int value) {
            if (value == 15)
                saveShot(dialog, QStringLiteral("update-during.png"));
        });
        dialog.show();
        QVERIFY(completed.wait(kUploadMs));

        // The whole list of frames the simulated bootloader recorded is compared in order, so any
        // extra, missing or reordered frame fails.
        const std::vector<std::pair<int, int>> frames{{3, 48}, {4, 48}, {4, 4}, {5, 0}, {6, 0}};
        QCOMPARE(m_unit->bootloaderFrames(), frames);
        QList<int> values;
        for (const auto& args : percent)
            values << args.first().toInt();
        // Exact sequence of progress values, duplicates included.
        QCOMPARE(values, (QList<int>{0, 7, 15, 100}));
        // The unit must hold exactly the bytes after the header, in order.
        QCOMPARE(bytesOf(m_unit->receivedImage()), file.mid(512));
        QCOMPARE(statusOf(dialog), QStringLiteral("Successfully updated"));
        QCOMPARE(dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 100);
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("updateBtn"))->isVisible());
        saveShot(dialog, QStringLiteral("update-done.png"));

        // After a successful upload the link must come back in normal mode, not in the bootloader.
        verifyReconnected(false);
        // The unit comes back with its output off; the link switches it on.
        QTRY_VERIFY_WITH_TIMEOUT(m_unit->output(), 10000);
    }

    void wrongLocalFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        // model600 swaps both mode flags, so the attached model decides which magic counts as
        // right.
        QTest::addColumn<bool>("model600");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("model 600 file, model 500 attached") << firmwareFile(kMagic600, 100) << false << kWrongFormat
                                                            << kWrongMagicLog;
        QTest::newRow("logger file") << firmwareFile(kMagicLogger, 100) << false << kWrongFormat << kWrongMagicLog;
        QTest::newRow("model 500 file, model 600 attached") << firmwareFile(kMagic500, 100) << true << kWrongFormat
                                                            << kWrongMagicLog;
        // 300 bytes cannot hold the 512-byte header.
        QTest::newRow("shorter than a header") << firmwareFile(kMagic500, 0).left(300) << false << kWrongFormat
                                               << kWrongMagicLog;
        QTest::newRow("magic alone") << firmwareFile(kMagic500, 0).left(4) << false << kWrongFormat << kWrongMagicLog;
        QTest::newRow("magic and a text") << magicAndText(kMagic500) << false << kWrongFormat << kWrongMagicLog;
        QTest::newRow("header without image") << firmwareFile(kMagic500, 0) << false << kNoImage
                                              << "firmware image refused: no image after the header";
        // 512 + 1,048,577 bytes: the image is one byte over the limit.
        QTest::newRow("larger than the unit holds") << firmwareFile(kMagic500, kLargestImage + 1) << false << kTooLarge
                                                    << "firmware image refused: larger than the unit holds";
    }

    void wrongLocalFileIsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, model600);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        Helpers::powerMode = !model600;
        Helpers::power600Mode = model600;
        // Answerer with no button given; the test reads only the text and title of the box it saw.
        ModalAnswerer catcher;
        // Registered before the dialog is built, because the refusal and its warning can come as
        // soon as the dialog runs.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));
        UpdateDialog dialog(writeFile(file), true);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(catcher.text(), text, 10000);
        QCOMPARE(catcher.title(), QStringLiteral("Warning"));
        QCOMPARE(statusOf(dialog), text);
        QVERIFY(m_hid->isOpen());
        QVERIFY(Bus::instance().events().empty()); // not even closed
        // No bootloader entry was even attempted.
        QVERIFY(!unitSawBootTraffic(*m_unit));
        QVERIFY(m_unit->bootloaderFrames().empty());
    }

    void missingFileIsReported()
    {
        UpdateDialog dialog(m_dir.filePath(QStringLiteral("absent.bin")), true);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(dialog), QStringLiteral("Can't read firmware file"), 10000);
        // A missing file touches the link no more than a refused one does.
        QVERIFY(Bus::instance().events().empty());
    }

    void failuresEndWithTextAndReconnect_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leftInBootloader");
        QTest::addColumn<QString>("logged"); // the link's warning, if any
        // The unit enters its bootloader and then answers with an error, so the link stays in
        // bootloader mode and the warning mentions the failed first read.
        QTest::newRow("bootloader error") << "error" << "Update failed: Bootloader returns ERROR." << true
                                          << "first read failed";
        // The unit ignores the entry request. The wait is cut to 1500 ms below, which is why the
        // logged text names 1500 ms.
        QTest::newRow("never enters the bootloader") << "ignore" << "Update failed: The unit did not enter its bootloader."
                                                     << false << "no bootloader after 1500 ms";
        // No warning is expected; the row only checks that pressing Close ends the update as
        // cancelled.
        QTest::newRow("Close during the wait") << "close" << "Update failed: Update cancelled." << false << "";
    }

    void failuresEndWithTextAndReconnect()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(bool, leftInBootloader);
        QFETCH(QString, logged);
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        m_unit->setBootloaderError(fault == QLatin1String("error"));
        // Both the ignore and the close rows keep the unit out of its bootloader, so the close row
        // is still waiting when Close is pressed.
        m_unit->setIgnoreBootEntry(fault != QLatin1String("error"));
        // Only the ignore row shortens the wait; the close row keeps the default so Close lands
        // within the wait.
        m_hid->setBootloaderWaitMs(fault == QLatin1String("ignore") ? 1500 : HidDevice::kBootloaderWaitMs);

        ModalAnswerer yes(QMessageBox::Yes);
        UpdateDialog dialog(writeFile(firmwareFile(kMagic500, 100)), true);
        QSignalSpy failed(m_hid, &HidDevice::updateFailed);
        QSignalSpy percent(m_hid, &HidDevice::updatePercentChanged);
        dialog.show();
        // The upload waits inside the event loop, so Close is pressed from a
        // timer while it waits for the bootloader.
        QTimer closer;
        // Polls every 50 ms and clicks Close at the first sign of boot traffic. Stopping the timer
        // first keeps it to one click.
        connect(&closer, &QTimer::timeout, &dialog, [&] {
            if (unitSawBootTraffic(*m_unit)) {
                closer.stop();
                QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancelBtn")), Qt::LeftButton);
            }
        });
        if (fault == QLatin1String("close"))
            closer.start(50);
        QVERIFY(failed.wait(kUploadMs));
        // Close hides the dialog; in the other rows it stays open to show the failure text.
        QCOMPARE(dialog.isVisible(), fault != QLatin1String("close"));
        QCOMPARE(statusOf(dialog), text);
        // Even a failed update ends with the bar at 100.
        QCOMPARE(percent.last().first().toInt(), 100);
        // Nothing past the first block is sent to a bootloader that refused it.
        const std::vector<std::pair<int, int>> frames{{3, 48}};
        // In the ignore and close rows the unit never entered its bootloader, so it recorded no
        // frames at all.
        QCOMPARE(m_unit->bootloaderFrames(), (leftInBootloader ? frames : std::vector<std::pair<int, int>>{}));
        // The error row must reconnect into bootloader mode, the others into normal mode.
        verifyReconnected(leftInBootloader);
        if (fault == QLatin1String("error"))
            saveShot(dialog, QStringLiteral("update-failed.png"));
        // Restores the default wait.
        m_hid->setBootloaderWaitMs(HidDevice::kBootloaderWaitMs);
    }

    // From the update server's answer through the download to the unit;
    // whatever cannot be a whole image for it never reaches it.
    void uploadsDownloadedFirmware_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<HttpsServer::Framing>("framing");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("status");
        // box is the start of the one message box expected, or empty when none may appear.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logged");
        const auto length = HttpsServer::Framing::Length;
        const QString https = QStringLiteral("https");
        QTest::newRow("model 500 image") << firmwareFile(kMagic500, 150) << length << https << "Successfully updated"
                                         << kConfirmation << "";
        QTest::newRow("model 600 image on a model 500") << firmwareFile(kMagic600, 150) << length << https
                                                        << kWrongFormat << kWrongFormat << kWrongMagicLog;
        // An HTML page gets no message box; only the status reports that the server has no
        // firmware file.
        QTest::newRow("web page instead of a file") << QByteArray("<!DOCTYPE html><html>moved</html>") << length << https
                                                    << "Update failed: Server does not have firmware file." << "" << "";
        QTest::newRow("magic alone") << firmwareFile(kMagic500, 0).left(4) << length << https << kWrongFormat
                                     << kWrongFormat << kWrongMagicLog;
        QTest::newRow("header without image") << firmwareFile(kMagic500, 0) << length << https << kNoImage << kNoImage
                                              << "firmware image refused: no image after the header";
        QTest::newRow("magic and a text") << magicAndText(kMagic500) << length << https << kWrongFormat << kWrongFormat
                                          << kWrongMagicLog;
        // Framing::Close sends the body without a length; the row expects the download to be
        // judged incomplete.
        QTest::newRow("cut short without length")
            << firmwareFile(kMagic500, 150) << HttpsServer::Framing::Close << https
            << "Update failed: The firmware file arrived incomplete." << "" << "";
        // The link offered uses http, and the row expects it to be refused before any download,
        // with a logged warning.
        QTest::newRow("http link") << firmwareFile(kMagic500, 150) << length << "http"
                                   << "Update failed: The address is not secure (https) and was not used." << ""
                                   << "refused an address that is not https";
    }

    void uploadsDownloadedFirmware()
    {
        QFETCH(QByteArray, body);
        QFETCH(HttpsServer::Framing, framing);
        QFETCH(QString, scheme);
        QFETCH(QString, status);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        Updater updater;
        HttpsServer::Route file{body, "application/octet-stream"};
        // The Route is built from body and content type; framing is set afterwards because Route
        // has more fields than those two.
        file.framing = framing;
        QVERIFY(offerFirmware(updater, file, scheme));

        // Answers either the confirmation (Yes) or a warning (Ok), whichever box appears.
        ModalAnswerer catcher(QMessageBox::Yes | QMessageBox::Ok);
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        UpdateDialog dialog(updater.firmwareDownloader(), true);
        // Before show the dialog already reads as downloading.
        QCOMPARE(statusOf(dialog), QStringLiteral("Downloading, please wait..."));
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(dialog), status, kUploadMs);
        // Exactly one box when one is expected, none otherwise.
        QCOMPARE(catcher.count(), box.isEmpty() ? 0 : 1);
        // startsWith because the confirmation goes on with the file name, version and a warning.
        QVERIFY2(box.isEmpty() || catcher.text().startsWith(box), qPrintable(catcher.text()));
        if (status == QLatin1String("Successfully updated")) {
            QCOMPARE(bytesOf(m_unit->receivedImage()), body.mid(512));
            verifyReconnected(false);
            return;
        }
        // Gives any late traffic 300 ms to show before checking that none reached the unit.
        QTest::qWait(300);
        QVERIFY(!unitSawBootTraffic(*m_unit));
        QVERIFY(m_unit->bootloaderFrames().empty());
        QVERIFY(m_hid->isOpen());
    }

    // The question names what goes where; "No" leaves the unit untouched.
    void declinedUploadSendsNothing_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("question");
        QTest::newRow("local file") << false
                                    << "Write the firmware file \"firmware.bin\" (version not stated) to the Kelvane Power 500?";
        QTest::newRow("download") << true << "Write the firmware file \"fw.bin\" (version 1.3.0) to the Kelvane Power 500?";
    }

    void declinedUploadSendsNothing()
    {
        QFETCH(bool, download);
        QFETCH(QString, question);
        const QByteArray file = firmwareFile(kMagic500, 100);
        Updater updater;
        if (download)
            QVERIFY(offerFirmware(updater, {file, "application/octet-stream"}));
        // Answers by button text, pressing No.
        ModalAnswerer no({QStringLiteral("No")});
        std::unique_ptr<UpdateDialog> dialog;
        if (download)
            dialog = std::make_unique<UpdateDialog>(updater.firmwareDownloader(), true);
        else
            dialog = std::make_unique<UpdateDialog>(writeFile(file), true);
        dialog->show();
        QTRY_COMPARE_WITH_TIMEOUT(no.count(), 1, 20000);
        QCOMPARE(no.title(), QStringLiteral("Update Firmware"));
        // The question is followed by a fixed warning paragraph.
        QCOMPARE(no.text(), question + QStringLiteral("\n\nDo not unplug the unit or close the program until the update has ended."));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*dialog), QStringLiteral("Update cancelled. Nothing was sent to the unit."), 5000);
        QTest::qWait(300);
        QVERIFY(Bus::instance().events().empty()); // not even closed
        QVERIFY(!unitSawBootTraffic(*m_unit));
        QVERIFY(m_unit->bootloaderFrames().empty());
        QVERIFY(m_hid->isOpen());
        // The updating flag is cleared even though nothing was sent.
        QVERIFY(!Helpers::isUpdating);
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
