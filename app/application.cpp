// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "app/commandline.h"
#include "app/dbusservice.h"
#include "app/instancechannel.h"
#include "app/mainwindow.h"
#include "base/runguard.h"
#include "base/settings.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

namespace {
const char kInstanceKey[] = "quenlor-ampora-single-instance";
} // namespace

int runApplication(int argc, char* argv[])
{
    // Before anything that needs a display or claims the single instance.
    CommandLine::enableUnitCommands();
    if (CommandLine::isCommand(argc, argv))
        return CommandLine::run(argc, argv);
    // Diagnostics are for whoever asks with QT_LOGGING_RULES, not for every start.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    RunGuard guard(QString::fromLatin1(kInstanceKey));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kApplicationVersion));
    QApplication app(argc, argv);
    // What is left after Qt took its own options: the files to open.
    const QStringList files = CommandLine::filesToOpen(QCoreApplication::arguments().mid(1));

    if (!guard.tryToRun()) {
        if (!files.isEmpty() && InstanceChannel::send(files))
            return 0;
        QMessageBox::warning(nullptr, QObject::tr("Can't launch"),
                             QObject::tr("Another instance of the Ampora already running. Terminate it please."),
                             QMessageBox::Ok);
        return 0;
    }

    QApplication::setStyle(QStringLiteral("fusion"));
    MainWindow window;
    window.show();
    InstanceChannel channel;
    if (!channel.listen())
        qWarning().noquote() << "ampora: other starts cannot hand files to this window:" << channel.errorString();
    QObject::connect(&channel, &InstanceChannel::filesReceived, &window, [&window](const QStringList& files) {
        window.openFiles(files);
        window.activateWindow();
        window.raise();
    });
    if (!files.isEmpty())
        QTimer::singleShot(0, &window, [&window, files] { window.openFiles(files); });
    // Without a session bus (a bare X session, a container) the window works as before.
    auto* service = new DBusService(&window);
    QString busError;
    if (!service->registerOn(QDBusConnection::sessionBus(), &busError))
        qInfo().noquote() << "ampora: not offered on the session bus:" << busError;
    // The unsaved recordings are this instance's while it runs; what is there
    // when it takes them over was left by one that ended without closing.
    const QString unsaved = Settings::unsavedRecordingsDir();
    QDir().mkpath(unsaved);
    QLockFile owner(QDir(unsaved).filePath(QStringLiteral(".owner")));
    if (owner.tryLock(0))
        QTimer::singleShot(0, &window, &MainWindow::offerRecovery);
    return app.exec();
}
