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
#include "recording/recordreader.h"
#include "recording/swapfile.h"
#include "recording/movewithprogress.h"
#include "recording/recording.h"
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
    Recording* recording = widget->recording();
    const QString label = tr("Saving %1").arg(QFileInfo(path).fileName());
    const bool moved = recording->saveAs(path, [this, &label](const std::function<bool(const Progress&)>& work) {
        return runWithProgress(label, this, work);
    });
    if (!moved) {
        showStatusError(tr("Couldn't save file ") + recording->errorString(), 5000);
        return false;
    }
    // A saved run goes on recording into the saved file.
    ui->tabWidget->setTabText(index, QFileInfo(path).completeBaseName());
    if (!recording->writeUnwritten()) {
        showStatusError(tr("Saved without the newest points, which could not be written: ")
                        + recording->file()->lastError());
        return false;
    }
    showStatusMessage(recording->isRunning() ? tr("Saved; the recording goes on into %1").arg(path) : tr("Saved"),
                      10000);
    return true;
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
    SwapFileHeader header;
    {
        RecordReader reader;
        if (!reader.open(path)) {
            QMessageBox::critical(this, tr("Open file"), reader.errorString());
            return false;
        }
        header = reader.header();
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
    auto* watcher = new QFutureWatcher<RecordReader::Audit>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        const RecordReader::Audit audit = watcher->result();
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
        if (audit.tornBytes > 0)
            faults << tr("its last record is incomplete");
        QMessageBox::warning(this, tr("Open file"),
                             tr("%1 is open, but %2. Those parts may be drawn in the wrong place or not at all.")
                                 .arg(QFileInfo(path).fileName(), faults.join(tr(", and "))));
    });
    // Read, not mapped: a file cut meanwhile reads short instead of killing the program.
    watcher->setFuture(QtConcurrent::run([path] {
        RecordReader reader;
        RecordReader::Audit audit;
        audit.readable = false;
        return reader.open(path) ? reader.audit() : audit;
    }));
}

void MainWindow::offerRecovery()
{
    const QList<UnsavedRecording> left = UnsavedRecordings::find(Settings::unsavedRecordingsDir());
    if (!left.isEmpty())
        recover(left);
}

void MainWindow::recover(const QList<UnsavedRecording>& left)
{
    RecoveryDialog dialog(left, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QString& path : dialog.toOpen())
        openUnsaved(path);
}

// A recovered recording opens as what it is: unsaved, its file still among
// the unsaved ones until the user saves or discards it. Whatever was kept of
// a file a crash may have left in any state is not trusted.
void MainWindow::openUnsaved(const QString& path)
{
    if (!loadFile(path))
        return;
    const int index = ui->tabWidget->currentIndex();
    currentWidget()->recording()->buildSummary();
    currentWidget()->recording()->setSaved(false);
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

QList<GLWidget*> MainWindow::pages() const
{
    QList<GLWidget*> result;
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        if (auto* page = qobject_cast<GLWidget*>(ui->tabWidget->widget(i)))
            result << page;
    }
    return result;
}

void MainWindow::on_closeTab(int index)
{
    auto* widget = qobject_cast<GLWidget*>(ui->tabWidget->widget(index));
    if (!widget)
        return;
    // Nothing is lost closing a saved recording, but a click on a tab's
    // cross is easily a slip.
    if (widget->isSaved() && !widget->isRunning()
        && WidgetHelpers::question(this, tr("Close"), tr("Close %1?").arg(ui->tabWidget->tabText(index)),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               != QMessageBox::Yes)
        return;
    if (closeTabs({widget}))
        finishEmptyTabs();
}

// Every close of tabs comes here: the window's, the tab menu's, a model
// change's. One question names every recording that would be lost; a
// cancelled or failed save closes nothing, and a file goes only when the
// user chose to discard it.
bool MainWindow::closeTabs(const QList<GLWidget*>& closing, const QString& why)
{
    QStringList unsaved;
    GLWidget* running = nullptr;
    for (GLWidget* page : closing) {
        if (page->isRunning())
            running = page;
        if (!page->isSaved())
            unsaved << ui->tabWidget->tabText(ui->tabWidget->indexOf(page)).remove(QLatin1Char('*'));
    }
    bool discard = false;
    if (!unsaved.isEmpty()) {
        QString text = tr("Not saved: %1. Save before closing?").arg(unsaved.join(QStringLiteral(", ")));
        if (!why.isEmpty())
            text = why + QLatin1Char(' ') + text;
        if (running)
            text = tr("%1 is recording; closing stops it.").arg(ui->tabWidget->tabText(ui->tabWidget->indexOf(running)).remove(QLatin1Char('*')))
                   + QLatin1Char(' ') + text;
        QMessageBox box(QMessageBox::Warning, tr("Close"), text, QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("closeQuestion"));
        QPushButton* save = box.addButton(tr("Save…"), QMessageBox::AcceptRole);
        QPushButton* drop = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(save);
        box.exec();
        if (box.clickedButton() != save && box.clickedButton() != drop)
            return false;
        discard = box.clickedButton() == drop;
    } else if (running) {
        const QString name = ui->tabWidget->tabText(ui->tabWidget->indexOf(running));
        if (WidgetHelpers::question(this, tr("Close"), tr("%1 is recording. Stop the recording and close it?").arg(name),
                                    QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
            != QMessageBox::Yes)
            return false;
    }
    // The saves come first: a run goes on into its saved file, and goes on
    // as it was when a save does not happen.
    for (GLWidget* page : closing) {
        if (!discard && !page->isSaved() && !save(ui->tabWidget->indexOf(page)))
            return false; // kept, tab, file and run: nothing closes after a save that did not happen
    }
    if (running)
        stopRun(Recording::End::Closed);
    for (GLWidget* page : closing) {
        if (discard && !page->isSaved())
            page->recording()->discard();
    }
    for (GLWidget* page : closing) {
        ui->tabWidget->removeTab(ui->tabWidget->indexOf(page));
        delete page;
    }
    return true;
}

// The last tab closed: an empty one takes its place.
void MainWindow::finishEmptyTabs()
{
    if (ui->tabWidget->count() > 0)
        return;
    addTab()->addChannels({});
    m_newTabDue = true;
    showEmptyReadout();
    m_popup->setPopupText(QString());
}

bool MainWindow::closeAllTabs()
{
    return closeTabs(pages());
}

void MainWindow::on_swapFileError(int code)
{
    const QString message = SwapFile::errorText(code);
    qDebug() << "on_swapFileError" << message;
    // A save says why it failed itself; this bare word, sent from the
    // move's thread, would come after it and put it out.
    if (code == SwapFile::SaveFailed)
        return;
    showStatusError(message, 5000);
}
