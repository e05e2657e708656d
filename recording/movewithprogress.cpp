// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/movewithprogress.h"

#include "recording/swapfile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>

bool moveWithProgress(SwapFile* file, const QString& path, QWidget* parent)
{
    constexpr int kSteps = 1000;
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};

    QProgressDialog dialog(QCoreApplication::translate("moveWithProgress", "Saving %1").arg(QFileInfo(path).fileName()),
                           QCoreApplication::translate("moveWithProgress", "Cancel"), 0, kSteps, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300);
    dialog.setAutoReset(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&cancelled] { cancelled = true; });
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &dialog, [&] {
        const qint64 all = total;
        dialog.setValue(all > 0 ? int(done * kSteps / all) : 0);
    });
    ticks.start(100);

    QEventLoop loop;
    QFutureWatcher<bool> watcher;
    QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&] {
        return file->moveTo(path, [&](qint64 copied, qint64 size) {
            done = copied;
            total = size;
            return !cancelled;
        });
    }));
    // A rename is over before the loop would start.
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}
