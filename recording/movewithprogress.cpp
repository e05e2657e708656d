// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/movewithprogress.h"

#include "recording/filemove.h"
#include "recording/swapfile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>

// Runs work on a pool thread while this thread shows a dialog; the two share only the atomics,
// which the work's progress callback writes and a 100 ms timer reads.
bool runWithProgress(const QString& label, QWidget* parent, const std::function<bool(const Progress&)>& work)
{
    constexpr int kSteps = 1000;
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};

    QProgressDialog dialog(label, QCoreApplication::translate("moveWithProgress", "Cancel"), 0, kSteps, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300);
    // Without auto reset, reaching the maximum does not reset the dialog while the work is still
    // finishing.
    dialog.setAutoReset(false);
    // Cancel only sets the flag; the work stops the next time it asks progress.
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&cancelled] { cancelled = true; });
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &dialog, [&] {
        const qint64 all = total;
        // Progress is scaled to 1000 steps: 3 MiB of 12 MiB shows 250; an unknown total of 0 shows
        // nothing.
        dialog.setValue(all > 0 ? int(done * kSteps / all) : 0);
    });
    ticks.start(100);

    // The local loop keeps the window responsive, and waiting here keeps the locals captured by
    // reference alive until the work ends.
    QEventLoop loop;
    QFutureWatcher<bool> watcher;
    QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&] {
        return work([&](qint64 now, qint64 all) {
            done = now;
            total = all;
            return !cancelled;
        });
    }));
    // Quick work is over before the loop would start.
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}

bool moveWithProgress(SwapFile* file, const QString& path, QWidget* parent)
{
    return runWithProgress(
        QCoreApplication::translate("moveWithProgress", "Saving %1").arg(QFileInfo(path).fileName()), parent,
        [file, &path](const Progress& progress) { return file->moveTo(path, progress); });
}

bool moveWithProgress(const QString& from, const QString& path, QWidget* parent, QString* error)
{
    return runWithProgress(
        QCoreApplication::translate("moveWithProgress", "Saving %1").arg(QFileInfo(path).fileName()), parent,
        [&](const Progress& progress) { return moveFile(from, path, progress, error); });
}
