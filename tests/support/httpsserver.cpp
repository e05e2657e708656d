// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/httpsserver.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

#include <memory>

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
    // waitForFinished also returns false when openssl could not be started at all, so a missing
    // program fails here too.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile keyFile(key);
    QFile certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return false;
    // The key is read as PEM, the default encoding of QSslKey.
    m_key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    m_certificate = QSslCertificate(certFile.readAll());
    return !m_key.isNull() && !m_certificate.isNull();
}

// The certificate must exist before listen, since incomingConnection hands it to every socket;
// port 0 lets the system pick a free loopback port.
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
    // Parented to the server and deleted on disconnect, so no socket outlives the server.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Set before startServerEncryption, which begins the handshake with them.
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    // Each readyRead hands serve the decrypted bytes so far, so a request that arrives in pieces
    // is gathered in m_pending.
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { serve(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A client that refuses the certificate ends the handshake; nothing to do.
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    socket->startServerEncryption();
}

void HttpsServer::serve(QSslSocket* socket)
{
    // The first call for a socket inserts an empty buffer.
    QByteArray& request = m_pending[socket];
    request += socket->readAll();
    // Only the header block matters; anything after the blank line is never read as a body.
    if (!request.contains("\r\n\r\n"))
        return;
    // "GET /u.xml?v=2 HTTP/1.1" splits into three parts; the second is the target with its query.
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    m_pending.remove(socket);
    const QString target = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
    m_requests << target;
    emit requested(target);
    // Routes match the path alone, so "/u.xml?v=2" uses the route set for "/u.xml"; an unknown
    // path gets a 404 HTML page framed by Content-Length.
    const Route route = m_routes.value(QUrl(target).path(), Route{"<html>not found</html>", "text/html", 404});
    const QByteArray body = framedBody(route);
    // The head goes out at once and the body byte by byte; the socket stays open until drip
    // finishes.
    if (route.dripMs > 0) {
        socket->write(head(route));
        drip(socket, body, route);
        return;
    }
    socket->write(head(route) + body);
    // A stalled route leaves the connection open, so the client keeps waiting for bytes the head
    // promised.
    if (!route.stall)
        socket->disconnectFromHost();
}

QByteArray HttpsServer::head(const Route& route)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nContent-Type: " + route.contentType
                      + "\r\n";
    if (!route.location.isEmpty())
        head += "Location: " + route.location + "\r\n";
    const qint64 size = route.body.size();
    switch (route.framing) {
    case Framing::Length:
        // With stall the length promises 100000 bytes more than are sent: a 20-byte body
        // advertises 100020.
        head += "Content-Length: " + QByteArray::number(size + (route.stall ? 100000 : 0)) + "\r\n";
        break;
    case Framing::Short:
        // Promises 100 bytes more than are sent; serve then closes the connection, so the client
        // sees the body cut short.
        head += "Content-Length: " + QByteArray::number(size + 100) + "\r\n";
        break;
    case Framing::Close:
        break;
    case Framing::Chunked:
        head += "Transfer-Encoding: chunked\r\n";
        break;
    }
    // Every response asks the client to close after it.
    return head + "Connection: close\r\n\r\n";
}

QByteArray HttpsServer::framedBody(const Route& route)
{
    if (route.framing != Framing::Chunked)
        return route.body;
    // One chunk holding the whole body, its size in hex, then the zero-size last chunk: a 26-byte
    // body becomes "1a\r\n", the body, "\r\n0\r\n\r\n".
    return QByteArray::number(route.body.size(), 16) + "\r\n" + route.body + "\r\n0\r\n\r\n";
}

void HttpsServer::drip(QSslSocket* socket, const QByteArray& body, const Route& route)
{
    // Parented to the socket, so the timer goes away with it.
    auto* timer = new QTimer(socket);
    // The lambda copies its captures and is not mutable, so the running count lives behind a
    // shared pointer.
    auto sent = std::make_shared<qsizetype>(0);
    // Each tick writes one byte: a 5-byte body at 10 ms goes out over five ticks, and the sixth
    // stops the timer and closes unless stalled.
    QObject::connect(timer, &QTimer::timeout, socket, [=] {
        if (*sent < body.size()) {
            socket->write(body.mid((*sent)++, 1));
            return;
        }
        timer->stop();
        if (!route.stall)
            socket->disconnectFromHost();
    });
    timer->start(route.dripMs);
}
