// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog's update page against the loopback update server:
// what a check found is said as it is, and Update or Download appear only
// for a newer version that can be fetched.
#include "base/helpers.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "settings/optionsdialog.h"
#include "sim/simulatedunit.h"
#include "support/httpsserver.h"
#include "support/reports.h"
#include "support/warnings.h"
#include "updates/downloader.h"
#include "updates/updater.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using sim::Bus;

namespace {
constexpr char kSerial[] = "500300000001";
const QString kClosedPort = QStringLiteral("https://127.0.0.1:9");

// The widgets of one row of the page: answer line, Details, Update or Download, Check.
struct Row
{
    QLabel* label;
    QPushButton* details;
    QPushButton* action;
    QPushButton* check;
};

Row rowOf(const QDialog& dialog, bool firmware)
{
    const auto label = [&](const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name)); };
    const auto button = [&](const char* name) { return dialog.findChild<QPushButton*>(QLatin1String(name)); };
    if (firmware)
        return {label("labelFWVersionAvailable"), button("buttonFWDetails"), button("buttonFWUpdate"),
                button("btnCheckUpdateFirm")};
    return {label("labelSWVersionAvailable"), button("buttonSWDetails"), button("buttonSWDownload"),
            button("btnCheckUpdateSoft")};
}
} // namespace

class TestUpdatePage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    HttpsServer m_server;

    // The dialog and the checker wired as the main window wires them.
    static void wire(OptionsDialog& dialog, Updater& updater)
    {
        connect(&dialog, &OptionsDialogBase::checkSWUpdates, &updater, &Updater::on_checkUpdatesSW);
        connect(&dialog, &OptionsDialogBase::checkFWUpdates, &updater,
                [&updater] { updater.on_checkUpdatesFW(QString::fromLatin1(kSerial)); });
        connect(&updater, &Updater::newSWAvailable, &dialog, &OptionsDialogBase::on_newSWAvailable);
        connect(&updater, &Updater::newFWAvailable, &dialog, &OptionsDialogBase::on_newFWAvailable);
    }

    std::unique_ptr<Updater> updater()
    {
        auto updater = std::make_unique<Updater>();
        updater->softwareDownloader()->addCaCertificates({m_server.certificate()});
        updater->firmwareDownloader()->addCaCertificates({m_server.certificate()});
        return updater;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Ampora"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.6"));
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_server.start(m_dir.path()), "no loopback HTTPS server (openssl missing?)");
        Bus::instance().clear();
        Bus::instance().addUnit(sim::Model::Power600, kSerial);
        Helpers::powerMode = false;
        Helpers::power600Mode = true;
        QVERIFY(HidDevice::device()->searchDevice(true));
    }

    void init()
    {
        failOnUnexpectedWarnings();
        Settings settings;
        settings.clear();
        settings.setValue(QStringLiteral("Update/server"), m_server.url().toString());
        // No start-up check in the way.
        settings.setValue(QStringLiteral("Update/software"), QDateTime::currentMSecsSinceEpoch());
    }

    void cleanupTestCase()
    {
        delete HidDevice::device();
        Helpers::power600Mode = false;
    }

    // The unit runs firmware 2.10.3 (the shared status fixture), the
    // application is 1.0.6; the server answers version, or is not there.
    void checkSaysWhatItFound_data()
    {
        QTest::addColumn<bool>("firmware");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("offered");
        QTest::newRow("software, server unreachable") << false << "" << "Could not reach the update server: " << false;
        QTest::newRow("software, same version") << false << "1.0.6" << "Up to date" << false;
        QTest::newRow("software, newer") << false << "1.0.7" << "New version available" << true;
        QTest::newRow("firmware, server unreachable") << true << "" << "Could not reach the update server: " << false;
        // First answer after none: the stored version rose, the unit has it already.
        QTest::newRow("firmware, the unit's version") << true << "2.10.3" << "Up to date" << false;
        QTest::newRow("firmware, older") << true << "2.9.0" << "Up to date" << false;
        QTest::newRow("firmware, newer") << true << "2.11.0" << "New version available" << true;
    }

    void checkSaysWhatItFound()
    {
        QFETCH(bool, firmware);
        QFETCH(QString, version);
        QFETCH(QString, answer);
        QFETCH(bool, offered);
        if (version.isEmpty()) {
            Settings().setValue(QStringLiteral("Update/server"), kClosedPort);
        } else {
            const QByteArray document = "<update><VERSION>" + version.toLatin1() + "</VERSION><INFO>notes</INFO><LINK>"
                                        + m_server.url(QStringLiteral("/file.bin")).toEncoded() + "</LINK></update>";
            m_server.setRoute(firmware ? QStringLiteral("/getfirmware") : QStringLiteral("/getsoftware"), {document});
        }
        auto checker = updater();
        OptionsDialog dialog(checker.get());
        wire(dialog, *checker);
        PowerDataPacket status = statusPacket();
        dialog.on_paketDataReceived(status);
        const Row row = rowOf(dialog, firmware);
        QVERIFY(row.label && row.details && row.action && row.check);
        QVERIFY(row.label->isHidden() && row.details->isHidden() && row.action->isHidden());

        QSignalSpy answered(checker.get(), firmware ? &Updater::newFWAvailable : &Updater::newSWAvailable);
        row.check->click();
        QCOMPARE(row.check->text(), QStringLiteral("Checking"));
        QVERIFY(answered.wait(20000));
        QVERIFY2(row.label->text().startsWith(answer), qPrintable(row.label->text()));
        if (version.isEmpty())
            QVERIFY(row.label->text().size() > answer.size()); // the reason follows
        QVERIFY(!row.label->isHidden());
        QCOMPARE(!row.details->isHidden(), offered);
        QCOMPARE(!row.action->isHidden(), offered);
        QCOMPARE(row.check->text(), QStringLiteral("Check"));

        // A change of language re-reads the form's texts; the answer stays.
        QEvent languageChange(QEvent::LanguageChange);
        QApplication::sendEvent(&dialog, &languageChange);
        QVERIFY2(row.label->text().startsWith(answer), qPrintable(row.label->text()));
        QCOMPARE(!row.action->isHidden(), offered);
    }

    // A newer version remembered from an earlier run has nothing to fetch
    // yet: the page says so, but offers no Update or Download until a check.
    void rememberedNewVersionOffersNothingToFetch()
    {
        Settings settings;
        settings.setValue(QStringLiteral("Update/has-new-sw"), true);
        settings.setValue(QStringLiteral("Update/has-new-fw"), true);
        auto checker = updater();
        OptionsDialog dialog(checker.get());
        for (bool firmware : {false, true}) {
            const Row row = rowOf(dialog, firmware);
            QVERIFY(!row.label->isHidden());
            QVERIFY(row.details->isHidden());
            QVERIFY(row.action->isHidden());
        }
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestUpdatePage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updatepage.moc"
