// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/updater.h"

#include "base/settings.h"
#include "device/hiddevice.h"
#include "protocol/powerunit.h"
#include "updates/downloader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcUpdater, "ampora.updater")

namespace {
// All update settings live in this group.
const QString kGroup = QStringLiteral("Update");
const QString kServerKey = QStringLiteral("server");
const QString kDefaultServer = QStringLiteral("https://updates.quenlor.example");
const QString kSoftwareCheckKey = QStringLiteral("software");
const QString kFirmwareCheckPrefix = QStringLiteral("firmware_");

QString checkKey(const QString& serial)
{
    // An empty serial stands for the software check; each unit gets its own key, e.g. "firmware_"
    // followed by its serial.
    return serial.isEmpty() ? kSoftwareCheckKey : kFirmwareCheckPrefix + serial;
}

QVariant readSetting(const QString& key, const QVariant& fallback)
{
    // A fresh settings object per call keeps the group scope local to this read.
    Settings settings;
    settings.beginGroup(kGroup);
    return settings.value(key, fallback);
}

void writeSetting(const QString& key, const QVariant& value)
{
    Settings settings;
    settings.beginGroup(kGroup);
    settings.setValue(key, value);
}
} // namespace

Updater::Updater(QObject* parent, int firstCheckDelayMs)
    : QObject(parent)
    , m_firmwareDownloader(new Downloader(this))
    , m_softwareDownloader(new Downloader(this))
{
    // Both automatic checks are on until a setting says otherwise.
    m_autoCheckSoftware = readSetting(QStringLiteral("auto-check-soft"), true).toBool();
    m_autoCheckFirmware = readSetting(QStringLiteral("auto-check-firm"), true).toBool();
    // Each downloader answers one kind of question, so its completion says
    // which answer arrived even when both checks overlap.
    connect(m_softwareDownloader, &Downloader::downloadInfoComplete, this, &Updater::evaluateSoftware);
    connect(m_firmwareDownloader, &Downloader::downloadInfoComplete, this, &Updater::evaluateFirmware);
    // The software check runs only when its day has passed, and only after the delay.
    if (m_autoCheckSoftware && needCheckForUpdate(QString()))
        QTimer::singleShot(firstCheckDelayMs, this, &Updater::on_checkUpdatesSW);
}

QUrl Updater::serverUrl()
{
    // The server can be changed in the settings; without an entry the default is used.
    return QUrl(readSetting(kServerKey, kDefaultServer).toString());
}

qint64 Updater::versionNumber(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return 0;
    return parts[0].toLongLong() * 1000000 + parts[1].toLongLong() * 1000 + parts[2].toLongLong();
}

QUrl Updater::firmwareQuery(const QString& serial)
{
    QString model = QStringLiteral("other");
    QString revision = QStringLiteral("0");
    // The serial's prefix picks model and revision; any other serial is asked about as "other",
    // revision "0".
    if (serial.startsWith(PowerUnit::kModel500Code)) {
        model = QStringLiteral("kelvanepower");
        revision = QStringLiteral("1");
    } else if (serial.startsWith(PowerUnit::kModel600Code)) {
        model = QStringLiteral("kelvanepower600");
        revision = QStringLiteral("1");
    }
    QUrl url = serverUrl();
    // Path and query replace whatever the configured server address carried.
    url.setPath(QStringLiteral("/getfirmware"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("ampora"));
    query.addQueryItem(QStringLiteral("model"), model);
    query.addQueryItem(QStringLiteral("revision"), revision);
    query.addQueryItem(QStringLiteral("sn"), serial);
    query.addQueryItem(QStringLiteral("os"), QStringLiteral("win"));
    url.setQuery(query);
    return url;
}

bool Updater::isWebLink(const QUrl& link)
{
    const QString scheme = link.scheme().toLower();
    // The address needs a host and a web scheme; file or other schemes never reach the browser.
    return link.isValid() && !link.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool Updater::openDownloadLink(const QString& link)
{
    // Strict parsing turns a malformed link into an invalid URL, which isWebLink refuses.
    const QUrl url(link, QUrl::StrictMode);
    if (!isWebLink(url)) {
        qCWarning(lcUpdater) << "refused download link" << link;
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool Updater::needCheckForUpdate(const QString& serial) const
{
    const qint64 last = readSetting(checkKey(serial), 0).toLongLong();
    // A missing entry reads as 0, so the first check is always due; a check 90000000 ms ago is
    // due, one 80000000 ms ago is not.
    return QDateTime::currentMSecsSinceEpoch() - last > kCheckIntervalMs;
}

void Updater::storeCheckTime(const QString& key)
{
    writeSetting(key, QDateTime::currentMSecsSinceEpoch());
}

void Updater::on_checkUpdatesSW()
{
    QUrl url = serverUrl();
    url.setPath(QStringLiteral("/getsoftware"));
    url.setQuery(QStringLiteral("model=ampora&os=linux"));
    m_softwareDownloader->startDownloadInfo(url);
}

void Updater::on_checkUpdatesFW(const QString& serial)
{
    // A check that overlaps a running one is dropped without a signal.
    if (m_firmwareDownloader->state() == Downloader::kBusy)
        return;
    // The attached unit decides what is asked; the check time is kept under
    // the serial the caller's once-a-day test reads.
    const QString attached = HidDevice::device()->serialNumber();
    // The check time is stored under this serial once the answer arrives.
    m_firmwareSerial = serial.isEmpty() ? attached : serial;
    qCDebug(lcUpdater) << "Updater::on_checkUpdatesFW() unit" << attached;
    m_firmwareDownloader->startDownloadInfo(firmwareQuery(attached));
}

void Updater::on_deviceConnected(const QString& serial)
{
    if (m_autoCheckFirmware && needCheckForUpdate(serial))
        on_checkUpdatesFW(serial);
}

void Updater::on_startDownloadFW()
{
    m_firmwareDownloader->startDownloadFw();
}

void Updater::evaluateSoftware()
{
    const QString reported = m_softwareDownloader->version();
    qCDebug(lcUpdater) << "Updater::on_downloadInfoComplete()" << "SW" << reported;
    // When the check failed, the version is empty, which gives 0, so no newer software is
    // reported.
    const bool newer = versionNumber(QCoreApplication::applicationVersion()) < versionNumber(reported);
    writeSetting(QStringLiteral("sw-version"), reported);
    writeSetting(QStringLiteral("has-new-sw"), newer);
    // A failed check waits its day too: an answer that fails now would
    // fail at every start.
    storeCheckTime(checkKey(QString()));
    emit newSWAvailable(newer);
}

void Updater::evaluateFirmware()
{
    const QString reported = m_firmwareDownloader->version();
    qCDebug(lcUpdater) << "Updater::on_downloadInfoComplete()" << "FW" << reported;
    // The comparison is with the last version the server reported, not with the unit's: starting
    // from "0.0.0", a first answer "2.1.0" counts as newer (0 < 2001000), and the same answer next
    // time does not.
    const QString previous = readSetting(QStringLiteral("fw-version"), QStringLiteral("0.0.0")).toString();
    const bool newer = versionNumber(previous) < versionNumber(reported);
    // A failed check stores an empty version, so the next good answer counts as newer again.
    writeSetting(QStringLiteral("fw-version"), reported);
    writeSetting(QStringLiteral("has-new-fw"), newer);
    storeCheckTime(checkKey(m_firmwareSerial));
    emit newFWAvailable(newer);
}
