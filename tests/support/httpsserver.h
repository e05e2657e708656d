// SPDX-License-Identifier: GPL-3.0-or-later
// A small HTTPS server on loopback for the update tests. Its certificate is
// made at test time and trusted only by the downloaders a test hands it to.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QSslSocket;

class HttpsServer : public QTcpServer
{
    Q_OBJECT
public:
    // How the end of a body is told to the client.
    enum class Framing {
        Length,  // Content-Length, then the body
        Short,   // a Content-Length beyond the body, then the connection closes
        Close,   // no length: the body ends when the connection closes
        Chunked, // chunked transfer encoding
    };

    struct Route
    {
        QByteArray body;
        QByteArray contentType = "application/xml";
        int status = 200;
        bool stall = false; // send part of the body, then nothing
        Framing framing = Framing::Length;
        int dripMs = 0;      // send the body one byte per this many ms
        QByteArray location{}; // a redirect's target
    };

    // Makes a self-signed certificate for 127.0.0.1 in dir with openssl.
    bool makeCertificate(const QString& dir);
    // makeCertificate in dir, then listening on loopback.
    bool start(const QString& dir);

    QSslCertificate certificate() const { return m_certificate; }
    QUrl url(const QString& path = QString()) const;
    void setRoute(const QString& path, const Route& route) { m_routes[path] = route; }
    // Request targets (path and query) in arrival order.
    QStringList requests() const { return m_requests; }

signals:
    void requested(const QString& target);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(QSslSocket* socket);
    static QByteArray head(const Route& route);
    static QByteArray framedBody(const Route& route);
    static void drip(QSslSocket* socket, const QByteArray& body, const Route& route);

    QSslKey m_key;
    QSslCertificate m_certificate;
    QHash<QString, Route> m_routes;
    QHash<QSslSocket*, QByteArray> m_pending;
    QStringList m_requests;
};
