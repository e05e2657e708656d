// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "updates/firmwareimage.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

// Fetches update information (a small XML document) and firmware files from
// the update server. One request at a time; results stay until the next one.
// Whatever the server sends, every request ends within its limits and
// reports its completion.
class Downloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIdle = 2;
    static constexpr int kBusy = 1;
    // Real information documents are three levels deep.
    static constexpr int kMaxInfoDepth = 32;

    // What one request may cost before it is given up. Tests shrink them.
    struct Limits
    {
        // Real information documents are a few hundred bytes.
        qint64 infoBytes = 1024 * 1024;
        qint64 fileBytes = FirmwareImage::kMaxFileSize;
        // From the request to the last byte. The file's allows the largest
        // image at under 4 kB/s.
        int infoTimeoutMs = 30000;
        int fileTimeoutMs = 300000;
        // A file transfer that reports no progress for this long is given up.
        int stallTimeoutMs = 30000;
    };

    explicit Downloader(QObject* parent = nullptr);

    void startDownloadInfo(const QUrl& url);
    void startDownloadFw();

    int state() const { return m_state; }
    bool hasDownloadLink() const { return !m_link.isEmpty(); }
    QString downloadLink() const { return m_link; }
    QString version() const { return m_version; }
    QString info() const { return m_info; }
    QString error() const { return m_error; }
    // What went wrong with the last request: no answer came (network, TLS,
    // timeouts), or one came that could not be used.
    enum Failure { kNoFailure, kNoAnswer, kUnreadableAnswer };
    Failure failure() const { return m_failure; }
    QByteArray file() const { return m_file; }
    void reset();

    // Trusted in addition to the system's authorities; verification stays on.
    void addCaCertificates(const QList<QSslCertificate>& certificates);
    void setLimits(const Limits& limits);

    static bool isHTML(const QByteArray& body);
    // Takes an information document; one that cannot be read fails the
    // request, with the reason as error.
    bool parse(const QByteArray& body);

signals:
    void downloadFileComplete();
    void downloadInfoComplete();
    void progress(qint64 received, qint64 total);

public slots:
    void fileDownloaded(QNetworkReply* reply);
    void progressTmr(qint64 received, qint64 total);

private:
    void start(const QUrl& url, bool info);
    QNetworkRequest request(const QUrl& url) const;
    qint64 sizeLimit() const;
    void refuseAnnouncedSize();
    void takeBody();
    void stop(const QString& reason);
    QString answerProblem(QNetworkReply* reply);
    bool isComplete(const QNetworkReply* reply) const;
    void complete(const QString& problem);
    void fail(const QString& error, Failure kind);

    int m_state = kIdle;
    QNetworkAccessManager* m_network = nullptr;
    QByteArray m_file;
    QNetworkReply* m_reply = nullptr;
    QString m_link;
    QString m_info;
    QString m_version;
    QString m_error;
    Failure m_failure = kNoFailure;
    bool m_answered = false; // the server's answer arrived whole
    QTimer* m_watchdog = nullptr;
    QTimer* m_deadline = nullptr;
    bool m_infoMode = false;
    QString m_stopReason; // why the running reply was aborted
    Limits m_limits;
    QList<QSslCertificate> m_extraCa;
};
