// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/markers.h"

#include "recording/filemove.h"
#include "recording/recordreader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {
// Written into every companion; fromJson refuses a larger number, and a missing key reads as 0 and
// is accepted.
constexpr int kFormat = 1;
const QLatin1String kFormatKey("format");
const QLatin1String kMarkersKey("markers");
const QLatin1String kTimeKey("time");
const QLatin1String kTextKey("text");
} // namespace

QString MarkerList::companionPath(const QString& recordingPath)
{
    return recordingPath + QStringLiteral(".markers");
}

// Control characters and the Unicode line and paragraph separators become blanks, and trimming
// comes before the cut, so "  a\nb " becomes "a b" and leading blanks use none of the length.
QString MarkerList::cleanText(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return clean.trimmed().left(kMaxText);
}

int MarkerList::add(double time, const QString& text)
{
    // upper_bound finds the first later time, so equal times keep insertion order: with times 1,
    // 2, 2, 3 a new marker at 2 gets index 3.
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), time,
                                     [](double t, const Marker& m) { return t < m.time; });
    const int index = int(at - m_items.begin());
    m_items.insert(index, Marker{time, cleanText(text)});
    return index;
}

bool MarkerList::setText(int index, const QString& text)
{
    if (index < 0 || index >= m_items.size())
        return false;
    m_items[index].text = cleanText(text);
    return true;
}

bool MarkerList::remove(int index)
{
    if (index < 0 || index >= m_items.size())
        return false;
    m_items.removeAt(index);
    return true;
}

int MarkerList::find(const QString& reference) const
{
    if (reference.startsWith(QLatin1Char('@'))) {
        const QString text = reference.mid(1);
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items[i].text == text)
                return i;
        }
        // An exact text wins over a prefix anywhere in the list; an empty text is kept out of this
        // pass, where it would match every marker.
        for (int i = 0; i < m_items.size(); ++i) {
            if (!text.isEmpty() && m_items[i].text.startsWith(text))
                return i;
        }
        // With no text match the rest is tried again without the '@': "@3" is then the third
        // marker if there are at least three.
        return find(text);
    }
    bool ok = false;
    const int number = reference.toInt(&ok);
    // toInt fails on text or trailing characters; 0, negatives and numbers past the count give -1.
    return ok && number >= 1 && number <= m_items.size() ? number - 1 : -1;
}

QByteArray MarkerList::toJson() const
{
    QJsonArray list;
    for (const Marker& marker : m_items)
        list.append(QJsonObject{{kTimeKey, marker.time}, {kTextKey, marker.text}});
    return QJsonDocument(QJsonObject{{kFormatKey, kFormat}, {kMarkersKey, list}}).toJson(QJsonDocument::Indented);
}

// Companions come from other machines and other hands: a marker whose time
// no record could have is left out, the rest is kept.
bool MarkerList::fromJson(const QByteArray& json, QString* error)
{
    // Cleared first, so a refused document leaves the list empty, as load promises.
    m_items.clear();
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (!document.isObject()) {
        if (error)
            *error = tr("the markers are not readable (%1)").arg(parse.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    if (root.value(kFormatKey).toInt() > kFormat) {
        if (error)
            *error = tr("the markers were written by a newer version");
        return false;
    }
    const QJsonArray list = root.value(kMarkersKey).toArray();
    // Entries go through add, so an unsorted file comes out in time order with cleaned texts; the
    // cap counts kept markers only.
    for (const QJsonValue& value : list) {
        if (m_items.size() >= kMaxMarkers)
            break;
        const QJsonObject object = value.toObject();
        // A missing or non-numeric time reads as NaN and meets the same isUsableTime check.
        const double time = object.value(kTimeKey).toDouble(qQNaN());
        if (!RecordReader::isUsableTime(time))
            continue;
        add(time, object.value(kTextKey).toString());
    }
    return true;
}

bool MarkerList::load(const QString& recordingPath, QString* error)
{
    m_items.clear();
    QFile file(companionPath(recordingPath));
    // No companion is no error: the list stays empty.
    if (!file.exists())
        return true;
    // A directory or a file over kMaxFileBytes (32 MiB) is refused before anything is read.
    if (!QFileInfo(file).isFile() || file.size() > kMaxFileBytes) {
        if (error)
            *error = tr("%1 is no markers file").arg(file.fileName());
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return fromJson(file.readAll(), error);
}

bool MarkerList::save(const QString& recordingPath, QString* error) const
{
    const QString path = companionPath(recordingPath);
    // An empty list deletes the companion; one already gone counts as success.
    if (m_items.isEmpty()) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = tr("%1 could not be deleted").arg(path);
        return false;
    }
    QSaveFile file(path);
    // QSaveFile renames its temporary file over the companion only on commit, so a failure leaves
    // the old companion whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool MarkerList::moveAlong(const QString& from, const QString& to, QString* error)
{
    const QString source = companionPath(from);
    const QString target = companionPath(to);
    if (!QFileInfo(source).isFile()) {
        // No markers: none may stay at the target from a file it replaced.
        QFile::remove(target);
        return true;
    }
    // The progress always answers true, so the companion's move cannot be cancelled.
    return moveFile(source, target, [](qint64, qint64) { return true; }, error);
}

void MarkerList::removeAlong(const QString& recordingPath)
{
    // A failed or needless removal is not reported.
    QFile::remove(companionPath(recordingPath));
}
