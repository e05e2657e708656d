// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar with the desktop's usual keys, files handed to the window by
// the file manager or a second start, and the help text behind F1.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/settings.h"
#include "plot/glwidget.h"
#include "recording/recoverydialog.h"
#include "recording/swapfile.h"
#include "recording/unsavedrecordings.h"

#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>

// The menus are built with empty titles and texts, and retranslateMenuBar fills them at the end,
// so one function sets every text.
void MainWindow::createMenuBar()
{
    // The toolbar's own actions, so that a key and a click do the same.
    m_actionOpen->setShortcut(QKeySequence::Open);
    m_actionSave->setShortcut(QKeySequence::Save);
    m_fileMenu = menuBar()->addMenu(QString());
    m_fileMenu->setObjectName(QStringLiteral("menuFile"));
    m_fileMenu->addAction(m_actionOpen);
    m_fileMenu->addAction(m_actionSave);
    m_fileMenu->addSeparator();
    m_actionRecover = m_fileMenu->addAction(QString(), this, &MainWindow::recoverRecordings);
    m_actionRecover->setObjectName(QStringLiteral("actionRecover"));
    m_fileMenu->addSeparator();
    // Quit closes the window as its own close would, so the window's close handling runs rather
    // than the process ending at once.
    m_actionQuit = m_fileMenu->addAction(QString(), this, &QWidget::close);
    m_actionQuit->setShortcut(QKeySequence::Quit);
    // QuitRole lets Qt move the action into the application menu on macOS.
    m_actionQuit->setMenuRole(QAction::QuitRole);

    m_helpMenu = menuBar()->addMenu(QString());
    m_helpMenu->setObjectName(QStringLiteral("menuHelp"));
    m_actionManual = m_helpMenu->addAction(QString(), this, &MainWindow::showManual);
    m_actionManual->setShortcut(QKeySequence::HelpContents);
    retranslateMenuBar();
}

void MainWindow::retranslateMenuBar()
{
    // Until createMenuBar has run the menus do not exist, so an earlier call does nothing.
    if (!m_fileMenu)
        return;
    m_fileMenu->setTitle(tr("&File"));
    m_actionRecover->setText(tr("Recover recordings…"));
    m_actionQuit->setText(tr("&Quit"));
    m_helpMenu->setTitle(tr("&Help"));
    m_actionManual->setText(tr("Quenlor Ampora &Help"));
}

void MainWindow::openFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        // A run keeps the window's tabs as they are, as Open does.
        if (!m_actionOpen->isEnabled()) {
            // The message stays ten seconds in the status bar, and the remaining paths are still
            // tried.
            showStatusError(tr("%1 was not opened: a run is recording").arg(QDir::toNativeSeparators(path)), 10000);
            continue;
        }
        // Each path is handled on its own. With two paths where the first is missing or a
        // directory, the first gets an error box and the second still loads.
        if (!QFileInfo(path).isFile()) {
            QMessageBox::critical(this, tr("Open file"),
                                  tr("%1 cannot be opened: there is no such file.").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        loadFile(path);
    }
}

// Any time, not only at the start: what is listed is what no tab of this
// window holds.
void MainWindow::recoverRecordings()
{
    // This collects the absolute paths of the swap files the open tabs hold, so a relative and an
    // absolute name of the same file compare equal; tabs that are not plot widgets are skipped.
    QSet<QString> open;
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        if (auto* widget = qobject_cast<GLWidget*>(ui->tabWidget->widget(i)))
            open.insert(QFileInfo(widget->swapFile()->fileName()).absoluteFilePath());
    }
    QList<UnsavedRecording> left;
    // Each unsaved recording found in the settings' directory is kept only if no tab holds its
    // file.
    for (const UnsavedRecording& recording : UnsavedRecordings::find(Settings::unsavedRecordingsDir())) {
        if (!open.contains(QFileInfo(recording.path).absoluteFilePath()))
            left << recording;
    }
    // With nothing left, the user is told so and recover is not called.
    if (left.isEmpty()) {
        QMessageBox::information(this, tr("Recover recordings"), tr("There are no unsaved recordings to recover."));
        return;
    }
    recover(left);
}

void MainWindow::showManual()
{
    // The box lives on the stack: exec returns when it is closed, and the box goes with the
    // function.
    QMessageBox box(this);
    box.setWindowTitle(tr("Quenlor Ampora Help"));
    box.setIcon(QMessageBox::Information);
    // Rich text makes the heading, bold and teletype tags in the help render rather than show as
    // markup.
    box.setTextFormat(Qt::RichText);
    box.setText(tr("<h3>Quenlor Ampora</h3>"
                   "<p><b>Record:</b> tick up to five channels in the Control panel, choose a rate and press Start; "
                   "Esc stops the run. The measuring time in the toolbar ends a run by itself.</p>"
                   "<p><b>Browse:</b> drag the plot or its time axis to move, turn the wheel to zoom about the pointer; "
                   "Left/Right, PgUp/PgDn, Home/End and + and − do the same from the keyboard. "
                   "\"Fit all\" in the View menu shows the whole recording.</p>"
                   "<p><b>Files:</b> Ctrl+O opens a recording, Ctrl+S saves the shown one; recordings also open "
                   "from the file manager or with <tt>ampora FILE</tt>. File → Recover recordings lists the "
                   "recordings an earlier start left unsaved.</p>"
                   "<p><b>Command line:</b> <tt>ampora info</tt>, <tt>export</tt> and <tt>stats</tt> work on "
                   "recordings without a window; <tt>ampora --help</tt> and <tt>man ampora</tt> tell more.</p>"
                   "<p>Ctrl+Q quits; F1 shows this text.</p>"));
    // Close is the only button, since there is nothing to confirm.
    box.setStandardButtons(QMessageBox::Close);
    box.exec();
}
