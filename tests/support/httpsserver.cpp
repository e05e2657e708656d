// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/httpsserver.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QSslSocket>

bool HttpsServer::makeCertificate(const QString& dir)
{
    const QString key = dir + QStringLiteral("/server.key");
    const QString cert = dir + QStringLiteral("/server.crt");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile keyFile(key);
    QFile certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return false;
    m_key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    m_certificate = QSslCertificate(certFile.readAll());
    return !m_key.isNull() && !m_certificate.isNull();
}

bool HttpsServer::start(const QString& dir)
{
    return makeCertificate(dir) && listen(QHostAddress::LocalHost);
}

QUrl HttpsServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void HttpsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { serve(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A client that refuses the certificate ends the handshake; nothing to do.
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    socket->startServerEncryption();
}

void HttpsServer::serve(QSslSocket* socket)
{
    QByteArray& request = m_pending[socket];
    request += socket->readAll();
    if (!request.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    m_pending.remove(socket);
    const QString target = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
    m_requests << target;
    const Route route = m_routes.value(QUrl(target).path(), Route{"<html>not found</html>", "text/html", 404});
    const qint64 announced = route.body.size() + (route.stall ? 100000 : 0);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nContent-Type: "
                        + route.contentType + "\r\nContent-Length: " + QByteArray::number(announced)
                        + "\r\nConnection: close\r\n\r\n" + route.body;
    socket->write(answer);
    if (!route.stall)
        socket->disconnectFromHost();
}
