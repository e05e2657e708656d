// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/readprogress.h"

#include "recording/progressdialog.h"
#include "recording/swapfile.h"
#include "recording/waitindicator.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReadProgress, "ampora.readprogress")

ReadProgress::ReadProgress(SwapFile* swapFile)
    : m_swapFile(swapFile)
{
}

ReadProgress::~ReadProgress() = default;

// The dialog is window-modal but not blocking; a Close click it gets while
// the load starts stops the load at its next record.
void ReadProgress::loadStarted()
{
    m_dialog = std::make_unique<ProgressDialog>(0, 100);
    QObject::connect(m_dialog.get(), &ProgressDialog::canceled, m_swapFile, [swapFile = m_swapFile] {
        qCDebug(lcReadProgress) << "on_actionLoad canceled";
        swapFile->terminate();
    });
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->show();
    QCoreApplication::processEvents();
}

void ReadProgress::loadProgress(int percent)
{
    if (m_dialog)
        m_dialog->setValue(percent);
}

void ReadProgress::loadFinished()
{
    m_dialog.reset();
}

void ReadProgress::waitStarted()
{
    m_wait = std::make_unique<WaitIndicator>();
}

void ReadProgress::waitFinished()
{
    m_wait.reset();
}
