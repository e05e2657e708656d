// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/downloader.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QXmlStreamReader>

#include <utility>

Q_LOGGING_CATEGORY(lcDownloader, "downloader")

Downloader::Downloader(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_watchdog(new QTimer(this))
    , m_deadline(new QTimer(this))
{
    // Both timers fire once per start; the watchdog is restarted by progressTmr on each progress
    // report, and the deadline runs once for the whole request.
    m_watchdog->setSingleShot(true);
    m_deadline->setSingleShot(true);
    // Every reply of this manager ends in fileDownloaded, including aborted and out-of-date ones;
    // fileDownloaded tells the current reply apart from the rest.
    connect(m_network, &QNetworkAccessManager::finished, this, &Downloader::fileDownloaded);
    // Both timeouts go through stop, whose reason later becomes the problem reported for the
    // request.
    connect(m_watchdog, &QTimer::timeout, this, [this] { stop(tr("The download stalled and was stopped.")); });
    connect(m_deadline, &QTimer::timeout, this, [this] { stop(tr("The download took too long and was stopped.")); });
}

void Downloader::addCaCertificates(const QList<QSslCertificate>& certificates)
{
    // Certificates add up over calls and are never removed; they apply from the next request
    // built.
    m_extraCa += certificates;
}

void Downloader::setLimits(const Limits& limits)
{
    // Timers that are already running keep their intervals, but sizeLimit reads the limits at
    // every check, so a running transfer sees new byte limits at once.
    m_limits = limits;
}

QNetworkRequest Downloader::request(const QUrl& url) const
{
    QNetworkRequest request(url);
    // Without extra authorities the request keeps its own SSL configuration; with them it starts
    // from the default one, so the system's authorities still count.
    if (!m_extraCa.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_extraCa);
        request.setSslConfiguration(ssl);
    }
    // A redirect may not leave https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Unpacked bytes would not match the stated length, and could be many
    // times the size that was sent.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

void Downloader::startDownloadInfo(const QUrl& url)
{
    qCDebug(lcDownloader) << "start download " << url.toString();
    start(url, true);
}

void Downloader::startDownloadFw()
{
    // The link comes from the last parsed information document; an empty link makes an empty URL,
    // which start refuses as not https.
    start(QUrl(m_link), false);
}

void Downloader::start(const QUrl& url, bool info)
{
    // A second request while one runs is dropped without any completion signal for it.
    if (m_state == kBusy)
        return;
    m_state = kBusy;
    m_infoMode = info;
    // Results of the previous request are cleared, but the version only in info mode, so a
    // firmware download keeps the version the information named.
    m_file.clear();
    m_stopReason.clear();
    m_answered = false;
    if (info)
        m_version.clear();
    // An empty scheme or http is refused. Until the queued completion runs, the state stays busy,
    // so any start in between is also dropped.
    if (url.scheme() != QLatin1String("https")) {
        qCWarning(lcDownloader) << "refused an address that is not https:" << url.toString();
        // Queued, so callers hear back as they do from the network.
        QMetaObject::invokeMethod(
            this, [this] { complete(tr("The address is not secure (https) and was not used.")); },
            Qt::QueuedConnection);
        return;
    }
    // m_reply marks the one reply whose completion counts; fileDownloaded compares against it.
    m_reply = m_network->get(request(url));
    // metaDataChanged lets the stated length be checked as soon as the headers arrive, before any
    // body bytes.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Downloader::refuseAnnouncedSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::takeBody);
    // The deadline covers the whole request, from the request to the last byte.
    m_deadline->start(info ? m_limits.infoTimeoutMs : m_limits.fileTimeoutMs);
    if (!info) {
        // Progress is forwarded and watched for stalls only for firmware files.
        connect(m_reply, &QNetworkReply::downloadProgress, this, &Downloader::progress);
        connect(m_reply, &QNetworkReply::downloadProgress, this, &Downloader::progressTmr);
        // A server that never sends a byte must not hang the transfer either.
        m_watchdog->start(m_limits.stallTimeoutMs);
    }
}

qint64 Downloader::sizeLimit() const
{
    return m_infoMode ? m_limits.infoBytes : m_limits.fileBytes;
}

void Downloader::refuseAnnouncedSize()
{
    // After completion m_reply is null and nothing is checked; a missing Content-Length gives an
    // invalid value, which passes here and is caught by takeBody instead.
    const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    if (length.isValid() && length.toLongLong() > sizeLimit())
        stop(tr("The download is larger than expected and was stopped."));
}

// The body is taken as it arrives, so a large answer costs no more than the
// limit.
void Downloader::takeBody()
{
    if (!m_reply)
        return;
    // With the default limits a file may total 512 + 1048576 = 1049088 bytes, so the chunk that
    // brings the total to 1049089 stops the transfer.
    m_file += m_reply->readAll();
    if (m_file.size() > sizeLimit())
        stop(tr("The download is larger than expected and was stopped."));
}

void Downloader::stop(const QString& reason)
{
    // Once the reply is gone or a stop is already under way, later calls are ignored, so when the
    // watchdog and the deadline both fire, only the first reason is reported.
    if (!m_reply || !m_stopReason.isEmpty())
        return;
    qCWarning(lcDownloader).noquote() << "download stopped:" << reason << m_reply->url().toString();
    // The reason is stored before abort so that the completion finds it, whenever abort delivers
    // that completion.
    m_stopReason = reason;
    m_reply->abort(); // finishes the reply, which reports the completion
}

void Downloader::reset()
{
    // The version and the state are left as they are.
    m_error.clear();
    m_failure = kNoFailure;
    m_info.clear();
    m_link.clear();
    m_file.clear();
}

void Downloader::fileDownloaded(QNetworkReply* reply)
{
    // Every finished reply is scheduled for deletion, the current one and stale ones alike.
    reply->deleteLater();
    if (reply != m_reply)
        return;
    // Cleared before completion, so takeBody, refuseAnnouncedSize and stop do nothing for this
    // reply afterwards.
    m_reply = nullptr;
    complete(answerProblem(reply));
}

QString Downloader::answerProblem(QNetworkReply* reply)
{
    if (!m_stopReason.isEmpty())
        return std::exchange(m_stopReason, QString());
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    // From here on an answer counts as received, so any problem found below is filed as
    // kUnreadableAnswer.
    m_answered = true;
    // Bytes that takeBody has not yet read are added before the final size check.
    m_file += reply->readAll();
    if (m_file.size() > sizeLimit())
        return tr("The download is larger than expected and was stopped.");
    // Only firmware files must prove they are whole.
    if (!m_infoMode && !isComplete(reply))
        return tr("The firmware file arrived incomplete.");
    return QString();
}

// A file cut short would be flashed as if whole: its length must be stated
// and met, or the protocol must mark the end (chunks, HTTP/2 streams).
bool Downloader::isComplete(const QNetworkReply* reply) const
{
    // With Content-Length 1000 and 900 bytes received, the file counts as incomplete.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        return length.toLongLong() == m_file.size();
    // Without a stated length, only chunked encoding or HTTP/2 marks the end; a body that simply
    // ends when the connection closes is treated as incomplete.
    return reply->rawHeader("Transfer-Encoding").toLower().contains("chunked")
           || reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
}

void Downloader::complete(const QString& problem)
{
    // The state is idle before the signals go out, so a slot may start the next request.
    m_state = kIdle;
    m_watchdog->stop();
    m_deadline->stop();
    if (!problem.isEmpty()) {
        fail(problem, m_answered ? kUnreadableAnswer : kNoAnswer);
    } else if (m_infoMode) {
        m_error.clear();
        m_failure = kNoFailure;
        // parse may itself call fail; its return value is ignored because the outcome is already
        // in the error and failure fields.
        parse(m_file);
    } else if (isHTML(m_file)) {
        fail(tr("Server does not have firmware file."), kUnreadableAnswer);
    } else {
        m_error.clear();
        m_failure = kNoFailure;
    }
    // One of the two completion signals goes out for every request that started, success or
    // failure, including refused addresses.
    if (m_infoMode)
        emit downloadInfoComplete();
    else
        emit downloadFileComplete();
}

// The partial or refused body is dropped; the reason stays for whoever
// looks later.
void Downloader::fail(const QString& error, Failure kind)
{
    m_error = error;
    m_failure = kind;
    // The error also replaces the information text, so whatever displays the info shows the
    // reason.
    m_info = error;
    m_link.clear();
    m_file.clear();
}

void Downloader::progressTmr(qint64, qint64)
{
    // Only file transfers are connected here; each progress report restarts the stall countdown.
    m_watchdog->start(m_limits.stallTimeoutMs);
}

bool Downloader::isHTML(const QByteArray& body)
{
    return QString::fromUtf8(body).contains(QStringLiteral("<html>"));
}

// A pull parser with a depth count: a hostile document cannot recurse, and
// parsing ends at the first level no real answer has.
bool Downloader::parse(const QByteArray& body)
{
    // parse is public and may get bytes that never went through the download limits, so it checks
    // the size again.
    if (body.size() > m_limits.infoBytes) {
        qCWarning(lcDownloader) << "Wrong XML content: larger than" << m_limits.infoBytes << "bytes";
        fail(tr("The update information could not be read."), kUnreadableAnswer);
        return false;
    }
    QXmlStreamReader xml(body);
    QString info, version, link;
    QString* field = nullptr; // the child of the root being read
    // The root element is depth 1 and its children are depth 2.
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // raiseError makes atEnd true, so the loop ends after this break.
            if (++depth > kMaxInfoDepth) {
                xml.raiseError(QStringLiteral("nested deeper than %1 levels").arg(kMaxInfoDepth));
                break;
            }
            // Only children of the root are read; a repeated child clears its field, so the last
            // one wins, e.g. the second of two VERSION elements.
            if (depth == 2) {
                const QStringView name = xml.name();
                field = name == QLatin1String("INFO") ? &info
                        : name == QLatin1String("VERSION") ? &version
                        : name == QLatin1String("LINK") ? &link
                                                         : nullptr;
                // Unknown names leave field null, so their text is dropped.
                if (field)
                    field->clear();
            }
            break;
        case QXmlStreamReader::EndElement:
            // Post-decrement: leaving a depth-2 element clears the field, while deeper elements
            // keep it, so <INFO>a<b>c</b></INFO> gives "ac".
            if (depth-- == 2)
                field = nullptr;
            break;
        case QXmlStreamReader::Characters:
            // The reader may split text into several pieces, so they are appended rather than
            // assigned.
            if (field)
                field->append(xml.text());
            break;
        case QXmlStreamReader::DTD:
            // Real answers declare nothing; entities only cost.
            xml.raiseError(QStringLiteral("declarations are not taken"));
            break;
        default:
            break;
        }
    }
    // This also catches malformed or truncated documents, not only the errors raised above.
    if (xml.hasError()) {
        qCWarning(lcDownloader).noquote() << "Wrong XML content: " + xml.errorString() + "[line "
                                                 + QString::number(xml.lineNumber()) + " column "
                                                 + QString::number(xml.columnNumber()) + "]";
        fail(tr("The update information could not be read."), kUnreadableAnswer);
        return false;
    }
    // An empty INFO falls back to a default heading.
    m_info = info.isEmpty() ? QStringLiteral("Version info:") : info;
    m_version = version;
    // A missing LINK leaves the link empty, so hasDownloadLink reports false.
    m_link = link;
    return true;
}
