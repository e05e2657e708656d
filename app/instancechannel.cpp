// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/instancechannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>

#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "ampora.instance")

// The first instance creates its socket only after its window is built, which
// can take a few seconds on a loaded machine.
constexpr int kConnectWaitMs = 10000;
constexpr int kRetryMs = 100;
constexpr int kAnswerWaitMs = 10000;
// A request is a few paths; anything longer is not from us.
constexpr qint64 kMaxRequest = 1 << 20;
const char kAcknowledge[] = "ok\n";

// One path a line, percent-encoded so that any file name fits; an empty
// line ends the list.
QStringList parseRequest(const QByteArray& bytes)
{
    QStringList files;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.isEmpty())
            files << QString::fromUtf8(QByteArray::fromPercentEncoding(line));
    }
    return files;
}
} // namespace

InstanceChannel::InstanceChannel(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

QString InstanceChannel::socketPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("quenlor-ampora-%1.socket").arg(::getuid()));
}

bool InstanceChannel::listen()
{
    // Only one instance runs at a time (the run guard), so a socket file
    // found here was left by one that did not end cleanly.
    QLocalServer::removeServer(socketPath());
    return m_server->listen(socketPath());
}

QString InstanceChannel::errorString() const
{
    return m_server->errorString();
}

void InstanceChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxRequest) {
                socket->abort();
                return;
            }
            const QByteArray bytes = socket->peek(socket->bytesAvailable());
            if (!bytes.endsWith("\n\n") && bytes != "\n")
                return;
            socket->readAll();
            const QStringList files = parseRequest(bytes);
            qCDebug(lcInstance) << "files from another start:" << files;
            socket->write(kAcknowledge);
            socket->flush();
            emit filesReceived(files);
        });
    }
}

bool InstanceChannel::send(const QStringList& files)
{
    QByteArray request;
    for (const QString& file : files)
        request += QDir::cleanPath(QDir::current().absoluteFilePath(file)).toUtf8().toPercentEncoding("/") + '\n';
    request += '\n';

    QLocalSocket socket;
    const QDeadlineTimer connectBy(kConnectWaitMs);
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(kRetryMs))
            break;
        if (connectBy.hasExpired()) {
            qCDebug(lcInstance) << "no running window answers:" << socket.errorString();
            return false;
        }
        QThread::msleep(kRetryMs);
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(kAnswerWaitMs))
        return false;
    QByteArray answer;
    const QDeadlineTimer answerBy(kAnswerWaitMs);
    while (!answer.endsWith('\n') && !answerBy.hasExpired()) {
        if (!socket.waitForReadyRead(int(answerBy.remainingTime())))
            break;
        answer += socket.readAll();
    }
    return answer == kAcknowledge;
}
