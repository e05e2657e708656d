// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "base/runguard.h"
#include "base/settings.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QTimer>

namespace {
const char kInstanceKey[] = "quenlor-ampora-single-instance";
} // namespace

int runApplication(int argc, char* argv[])
{
    // Before anything that needs a display or claims the single instance.
    if (CommandLine::isCommand(argc, argv))
        return CommandLine::run(argc, argv);
    RunGuard guard(QString::fromLatin1(kInstanceKey));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kApplicationVersion));
    QApplication app(argc, argv);

    if (!guard.tryToRun()) {
        QMessageBox::warning(nullptr, QObject::tr("Can't launch"),
                             QObject::tr("Another instance of the Ampora already running. Terminate it please."),
                             QMessageBox::Ok);
        return 0;
    }

    QApplication::setStyle(QStringLiteral("fusion"));
    MainWindow window;
    window.show();
    // The unsaved recordings are this instance's while it runs; what is there
    // when it takes them over was left by one that ended without closing.
    const QString unsaved = Settings::unsavedRecordingsDir();
    QDir().mkpath(unsaved);
    QLockFile owner(QDir(unsaved).filePath(QStringLiteral(".owner")));
    if (owner.tryLock(0))
        QTimer::singleShot(0, &window, &MainWindow::offerRecovery);
    return app.exec();
}
