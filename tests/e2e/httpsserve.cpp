// SPDX-License-Identifier: GPL-3.0-or-later
// An update server on loopback for the end-to-end tests:
//   ampora_httpsserve <folder> <body file> <path>...
// makes its certificate in folder (server.crt, server.key), answers each
// path with the body file's bytes, writes the port it listens on to
// folder/port once it listens, and prints each request target on a line.
#include "support/httpsserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: ampora_httpsserve <folder> <body file> <path>...\n");
        return 2;
    }
    const QString folder = args[1];
    QFile bodyFile(args[2]);
    if (!bodyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[2]));
        return 1;
    }
    HttpsServer server;
    HttpsServer::Route route;
    route.body = bodyFile.readAll();
    for (const QString& path : args.mid(3))
        server.setRoute(path, route);
    QObject::connect(&server, &HttpsServer::requested, [](const QString& target) {
        std::printf("%s\n", qPrintable(target));
        std::fflush(stdout);
    });
    if (!server.start(folder)) {
        std::fprintf(stderr, "no certificate or no port: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // Whole or absent: the test reads the port as soon as the file is there.
    QSaveFile port(folder + QStringLiteral("/port"));
    if (!port.open(QIODevice::WriteOnly) || port.write(QByteArray::number(server.serverPort()) + '\n') < 0
        || !port.commit())
        return 1;
    return app.exec();
}
