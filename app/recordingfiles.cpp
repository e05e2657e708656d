// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's whole-recording actions: save, save all, open, close.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/helpers.h"
#include "app/popup.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "plot/glwidget.h"
#include "plot/powerplot.h"
#include "recording/powerpanel.h"
#include "recording/swapfile.h"
#include "recording/movewithprogress.h"
#include "recording/recoverydialog.h"
#include "widgets/widgethelpers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QLabel>
#include <QMessageBox>

namespace {
QList<int> channelsOf(const SwapFileHeader& header)
{
    const bool model600 = header.deviceKind == SwapFileHeader::kPower600;
    const quint8* list = model600 ? header.channelList32 : header.channelList;
    const int count = qBound(0, int(header.channelCount), model600 ? 32 : 8);
    return QList<int>(list, list + count);
}
} // namespace

QString MainWindow::chooseSaveName(int index)
{
    const QString name = ui->tabWidget->tabText(index).remove(QLatin1Char('*'));
    const QString suggestion = QDir(Settings().savePath()).absoluteFilePath(name + QLatin1String(SwapFile::kExtension));
    const QString chosen = QFileDialog::getSaveFileName(this, tr("Save file"), suggestion,
                                                        QLatin1String(SwapFile::kFileFilter));
    if (!chosen.isEmpty())
        Settings().setSavePathOf(chosen);
    return chosen;
}

void MainWindow::on_actionSave()
{
    save(ui->tabWidget->currentIndex());
}

bool MainWindow::save(int index)
{
    auto* widget = qobject_cast<GLWidget*>(ui->tabWidget->widget(index));
    if (!widget)
        return false;
    const QString path = chooseSaveName(index);
    // The move replaces a file already at path in one step, so a failed
    // save leaves both the recording and the old file as they were.
    if (path.isEmpty())
        return false;
    if (!moveWithProgress(widget->swapFile(), path, this)) {
        showStatusError(tr("Couldn't save file ") + widget->swapFile()->lastError(), 5000);
        return false;
    }
    ui->tabWidget->setTabText(index, QFileInfo(path).baseName());
    widget->setSaved(true);
    if (!widget->writeUnwritten()) {
        showStatusError(tr("Saved without the newest points, which could not be written: ")
                        + widget->swapFile()->lastError());
        return false;
    }
    showStatusMessage(tr("Saved"), 10000);
    return true;
}

// Before tabs close: a saved tab no longer owns its file, so its close must
// not remove what was just saved.
void MainWindow::saveAll()
{
    for (int index = 0; index < ui->tabWidget->count(); ++index) {
        auto* widget = qobject_cast<GLWidget*>(ui->tabWidget->widget(index));
        if (widget && !widget->isSaved())
            save(index);
    }
}

void MainWindow::on_actionLoad()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"),
                                                      Settings().loadPath(), QLatin1String(SwapFile::kFileFilter));
    if (path.isEmpty())
        return;
    Settings().setLoadPathOf(path);
    loadFile(path);
}

bool MainWindow::loadFile(const QString& path)
{
    const SwapFileHeader header = SwapFile::readHeader(path);
    if (header.deviceKind == SwapFileHeader::kUnreadable) {
        QMessageBox::critical(this, tr("Open file"), tr("The file is corrupted or in the wrong format"));
        return false;
    }
    if (header.deviceKind != SwapFileHeader::kPower500 && header.deviceKind != SwapFileHeader::kPower600) {
        QMessageBox::critical(this, tr("Open file"), tr("The file is in the wrong format"));
        return false;
    }

    GLWidget* widget = addTab();
    widget->setCursor(Qt::WaitCursor);
    const bool model600 = header.deviceKind == SwapFileHeader::kPower600;
    // An attached unit keeps its mode, channels and choices; the file
    // decides only how its own tab is read and drawn.
    const bool unitAttached = HidDevice::device() && HidDevice::device()->isOpen();
    if (!unitAttached)
        adoptModelOfFile(model600);
    widget->setRecordedModel(header.deviceKind);
    if (widget->data().isEmpty())
        widget->addChannels(channelsOf(header));
    SwapFile* swap = widget->swapFile();
    const bool ok = widget->loadRecording(path, m_viewSpan);

    const SwapFileHeader& loaded = swap->header();
    widget->adjustAxisName(channelsOf(loaded), loaded.temperatureScale == 1);
    requestReplot();
    if (!unitAttached)
        m_powerPanel->updateControls(loaded);
    widget->setCursor(Qt::ArrowCursor);

    const int index = ui->tabWidget->indexOf(widget);
    if (ok)
        warnOfBadRecords(path);
    if (ok) {
        ui->tabWidget->setTabText(index, QFileInfo(path).baseName());
        m_newTabDue = false;
        showStatusMessage(tr("Loaded"), 10000);
        widget->setBrowseInteractions();
        on_plottableDoubleClick(nullptr, nullptr);
        widget->addTitle();
    } else if (ui->tabWidget->count() > 1) {
        ui->tabWidget->removeTab(index);
        widget->deleteLater();
    }
    enableToolbar(true, false);
    // The hint was asked for when the tab appeared, before its records.
    updateHint();
    if (PowerPlot* plot = widget->plotter())
        plot->timeAxis()->setTwoRowLabels(true);
    return ok;
}

// A file from another program or a damaged disk opens, but the user learns
// which parts of it cannot be trusted. The pass over every record runs in
// the background: a day-long recording takes seconds to read.
void MainWindow::warnOfBadRecords(const QString& path)
{
    auto* watcher = new QFutureWatcher<SwapFile::Audit>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        const SwapFile::Audit audit = watcher->result();
        if (audit.isClean())
            return;
        QStringList faults;
        if (!audit.readable)
            faults << tr("not all of it could be read");
        if (audit.badTimes > 0)
            faults << tr("%1 of its %2 records have times that are not finite or do not rise")
                          .arg(audit.badTimes)
                          .arg(audit.records);
        if (audit.badValues > 0)
            faults << tr("%1 values are not finite numbers").arg(audit.badValues);
        QMessageBox::warning(this, tr("Open file"),
                             tr("%1 is open, but %2. Those parts may be drawn in the wrong place or not at all.")
                                 .arg(QFileInfo(path).fileName(), faults.join(tr(", and "))));
    });
    watcher->setFuture(QtConcurrent::run(&SwapFile::audit, path));
}

void MainWindow::offerRecovery()
{
    const QList<UnsavedRecording> left = UnsavedRecordings::find(Settings::unsavedRecordingsDir());
    if (left.isEmpty())
        return;
    RecoveryDialog dialog(left, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QString& path : dialog.toOpen())
        openUnsaved(path);
}

// A recovered recording opens as what it is: unsaved, its file still among
// the unsaved ones until the user saves or discards it.
void MainWindow::openUnsaved(const QString& path)
{
    if (!loadFile(path))
        return;
    const int index = ui->tabWidget->currentIndex();
    currentWidget()->setSaved(false);
    ui->tabWidget->setTabText(index, QLatin1Char('*') + QFileInfo(path).completeBaseName());
}

// With no unit attached, the window shows the recording's model, as a unit
// of that model would.
void MainWindow::adoptModelOfFile(bool model600)
{
    Helpers::power600Mode = model600;
    Helpers::powerMode = !model600;
    if (model600)
        setPower600Mode();
    else
        setPowerMode();
}

void MainWindow::on_closeTab(int index)
{
    auto* widget = qobject_cast<GLWidget*>(ui->tabWidget->widget(index));
    if (!widget)
        return;
    if (Helpers::isMeasuring)
        terminateMeasuring();
    const QString title = tr("Close");
    const QString name = ui->tabWidget->tabText(index);
    bool close = false;
    if (widget->isSaved()) {
        // Nothing is lost here, and the '*' of a finished run is no longer true.
        QString shown = name;
        if (shown.startsWith(QLatin1Char('*')))
            shown.remove(0, 1);
        close = WidgetHelpers::question(this, title, tr("Close %1?").arg(shown), QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::Yes)
                == QMessageBox::Yes;
    } else {
        const auto answer = WidgetHelpers::warning(this, title,
                                             tr("%1 is not saved. Want to save it before closing?").arg(name),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                             QMessageBox::Yes);
        close = answer == QMessageBox::No || (answer == QMessageBox::Yes && save(index));
    }
    if (!close)
        return;
    ui->tabWidget->removeTab(index);
    delete widget;
    finishEmptyTabs();
}

// The last tab closed: an empty one takes its place.
void MainWindow::finishEmptyTabs()
{
    if (ui->tabWidget->count() > 0)
        return;
    addTab()->addChannels({});
    m_newTabDue = true;
    m_readoutLabel->setText(m_readoutFormat.arg(QStringLiteral("#0: --"), QStringLiteral("#1: --"),
                                                QStringLiteral("#2: --"), QStringLiteral(" --")));
    m_popup->setPopupText(QString());
}

void MainWindow::closeTabSilent(int index, bool addEmptyTab)
{
    QWidget* page = ui->tabWidget->widget(index);
    if (!page)
        return;
    if (Helpers::isMeasuring)
        terminateMeasuring();
    ui->tabWidget->removeTab(index);
    delete page;
    if (Helpers::loggerMode() && addEmptyTab)
        finishEmptyTabs();
}

void MainWindow::closeAllTabs()
{
    for (int count = ui->tabWidget->count(); count > 0; --count)
        closeTabSilent(0, false);
}

void MainWindow::on_swapFileError(int code)
{
    const QString message = SwapFile::errorText(code);
    qDebug() << "on_swapFileError" << message;
    showStatusError(message, 5000);
}
