// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/updatedialog.h"

#include "base/helpers.h"
#include "device/hiddevice.h"
#include "updates/downloader.h"
#include "updates/firmwareimage.h"
#include "ui_updatedialog.h"
#include "widgets/widgethelpers.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <limits>

Q_LOGGING_CATEGORY(lcUpdateDialog, "ampora.updatedialog")

namespace {
constexpr int kStartDelayMs = 100; // let the window show before the upload blocks
const QString kErrorStyle = QStringLiteral("color: #ff8888");
} // namespace

// The other two constructors delegate here. hideUpdate only hides the update button.
UpdateDialog::UpdateDialog(bool hideUpdate, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::UpdateDialog>())
{
    m_ui->setupUi(this);
    m_ui->updateBtn->setVisible(!hideUpdate);
    m_ui->progressBar->setVisible(true);
    m_ui->statusLabel->setVisible(true);
}

UpdateDialog::UpdateDialog(const QString& path, bool hideUpdate, QWidget* parent)
    : UpdateDialog(hideUpdate, parent)
{
    m_path = path;
    // The single shot is parented to the dialog, so it does not fire if the dialog is destroyed
    // first.
    QTimer::singleShot(kStartDelayMs, this, &UpdateDialog::updateFromFile);
}

UpdateDialog::UpdateDialog(Downloader* downloader, bool hideUpdate, QWidget* parent)
    : UpdateDialog(hideUpdate, parent)
{
    // The downloader is kept only to read its result, error, link and version when the download
    // completes; the dialog does not delete it.
    m_downloader = downloader;
    // Queued: the upload runs its own waits and must not nest inside the
    // network reply's completion.
    connect(downloader, &Downloader::downloadFileComplete, this,
            &UpdateDialog::on_downloadFileComplete, Qt::QueuedConnection);
    connect(downloader, &Downloader::progress, this, &UpdateDialog::on_percentDownloadChanged);
    setStatusText(tr("Downloading, please wait..."));
    downloader->startDownloadFw();
}

UpdateDialog::~UpdateDialog() = default;

// powerMode is tested before power600Mode, so if both are set the 500 name wins. With neither set,
// it is the data logger.
QString UpdateDialog::modelName()
{
    if (Helpers::powerMode)
        return QStringLiteral("Kelvane Power 500");
    if (Helpers::power600Mode)
        return QStringLiteral("Kelvane Power 600");
    return tr("data logger");
}

// A file that cannot be an image for this unit never reaches it: the box
// and the status line say why.
bool UpdateDialog::refuseImage(const QByteArray& header, qint64 fileSize)
{
    QString text;
    QString reason; // for the log, in one language
    // Fits returns false, meaning the file is not refused. Every other verdict sets a translated
    // text for the user and a fixed English reason for the log.
    switch (FirmwareImage::check(header, fileSize)) {
    case FirmwareImage::Verdict::Fits:
        return false;
    case FirmwareImage::Verdict::WrongFormat:
        text = tr("Firmware file has wrong format");
        reason = QStringLiteral("wrong magic for this model");
        break;
    case FirmwareImage::Verdict::NoImage:
        text = tr("Firmware file holds no image after its header.");
        reason = QStringLiteral("no image after the header");
        break;
    case FirmwareImage::Verdict::TooLarge:
        text = tr("Firmware file is larger than the unit can hold.");
        reason = QStringLiteral("larger than the unit holds");
        break;
    }
    qCWarning(lcUpdateDialog).noquote() << "firmware image refused: " + reason;
    WidgetHelpers::warning(this, tr("Warning"), text, QMessageBox::Ok, QMessageBox::Ok);
    // The status line keeps the reason, in the error colour, after the box is closed.
    showError(text);
    return true;
}

// A flash cannot be taken back, and a unit unplugged halfway stays in its
// bootloader: the user says yes knowing what goes where.
bool UpdateDialog::confirmUpload(const QString& file, const QString& version)
{
    const QString text =
        tr("Write the firmware file \"%1\" (version %2) to the %3?").arg(file, version, modelName()) + QStringLiteral("\n\n")
        + tr("Do not unplug the unit or close the program until the update has ended.");
    // No is the default button, so pressing Enter does not start the flash.
    const int answer = QMessageBox::question(this, tr("Update Firmware"), text, QMessageBox::Yes | QMessageBox::No,
                                             QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return true;
    // Any answer other than Yes counts as a refusal.
    setStatusText(tr("Update cancelled. Nothing was sent to the unit."));
    return false;
}

void UpdateDialog::updateFromFile()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        showError(tr("Can't read firmware file"));
        return;
    }
    // The header is checked against the whole file's size, not just the bytes read.
    if (refuseImage(file.read(FirmwareImage::kHeaderSize), file.size()))
        return;
    // A local file states no version; its name is what the user chose.
    if (!confirmUpload(QFileInfo(file).fileName(), tr("not stated")))
        return;
    // HidDevice::update expects the device positioned just after the header. The seek sets that
    // even if the header read came back short.
    file.seek(FirmwareImage::kHeaderSize);
    // update blocks while it processes events, so this local file stays open for the whole upload.
    applyUpdate(&file);
}

void UpdateDialog::on_downloadFileComplete()
{
    // The queued signal can arrive after Close has been pressed; m_closed then drops it.
    if (m_closed || !m_downloader)
        return;
    if (!m_downloader->error().isEmpty()) {
        showError(tr("Update failed: ") + m_downloader->error());
        return;
    }
    // A download is held to the same check as a local file: a wrong image
    // never reaches the unit.
    QByteArray image = m_downloader->file();
    if (refuseImage(image.left(FirmwareImage::kHeaderSize), image.size()))
        return;
    if (!confirmUpload(QUrl(m_downloader->downloadLink()).fileName(), m_downloader->version()))
        return;
    // The buffer wraps the local copy of the download. Both live until the blocking applyUpdate
    // returns.
    QBuffer buffer(&image);
    if (!buffer.open(QIODevice::ReadOnly)) {
        showError(tr("Can't read buffer"));
        return;
    }
    buffer.seek(FirmwareImage::kHeaderSize);
    applyUpdate(&buffer);
}

void UpdateDialog::applyUpdate(QIODevice* image)
{
    setStatusText(tr("Updating, please wait..."));
    m_ui->progressBar->setMaximum(100);
    // The flag is raised for exactly the length of the blocking update call. It is cleared whether
    // the upload succeeded or failed.
    Helpers::isUpdating = true;
    HidDevice* device = HidDevice::device();
    // stop halts both timers and closes the handle. update then does its own release and search.
    device->stop();
    // The device emits the update signals on this thread during update. Connecting before the call
    // lets the slots run while it is still blocking.
    connectHID();
    device->update(image);
    Helpers::isUpdating = false;
}

void UpdateDialog::setStatusText(const QString& text)
{
    m_ui->statusLabel->setText(text);
}

void UpdateDialog::showError(const QString& text)
{
    m_ui->statusLabel->setStyleSheet(kErrorStyle);
    m_ui->statusLabel->setText(text);
}

void UpdateDialog::on_percentChanged(int percent)
{
    m_ui->progressBar->setValue(percent);
}

void UpdateDialog::on_percentDownloadChanged(qint64 received, qint64 total)
{
    // The maximum is taken from the first report, where nothing has arrived yet, and capped at the
    // int range. For example, a total of 3000000000 gives a maximum of 2147483647, and later
    // values are clipped to it.
    if (received == 0 && total > 0)
        m_ui->progressBar->setMaximum(static_cast<int>(qMin<qint64>(total, std::numeric_limits<int>::max())));
    m_ui->progressBar->setValue(static_cast<int>(qMin<qint64>(received, m_ui->progressBar->maximum())));
}

void UpdateDialog::on_UpdateComplete()
{
    // This clears the error colour an earlier failure may have left on the label.
    m_ui->statusLabel->setStyleSheet(QString());
    setStatusText(tr("Successfully updated"));
    // This removes the three connections connectHID made, so further update signals from the
    // shared device no longer reach this dialog.
    disconnectHID();
}

void UpdateDialog::on_UpdateFailed(const QString& text)
{
    showError(tr("Update failed: ") + text);
    disconnectHID();
}

void UpdateDialog::on_cancelBtn_clicked()
{
    // Set before anything else, so a download that completes later is ignored.
    m_closed = true;
    emit updateFirmwareTerminated();
    // Whoever opened the dialog, Close ends a wait for the bootloader.
    HidDevice::device()->terminateUpdate();
    close();
}

void UpdateDialog::connectHID()
{
    HidDevice* device = HidDevice::device();
    connect(device, &HidDevice::updateCompleted, this, &UpdateDialog::on_UpdateComplete);
    connect(device, &HidDevice::updateFailed, this, &UpdateDialog::on_UpdateFailed);
    connect(device, &HidDevice::updatePercentChanged, this, &UpdateDialog::on_percentChanged);
}

void UpdateDialog::disconnectHID()
{
    HidDevice* device = HidDevice::device();
    disconnect(device, &HidDevice::updateCompleted, this, &UpdateDialog::on_UpdateComplete);
    disconnect(device, &HidDevice::updateFailed, this, &UpdateDialog::on_UpdateFailed);
    disconnect(device, &HidDevice::updatePercentChanged, this, &UpdateDialog::on_percentChanged);
}
