// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

// A time in a recording with a short text.
struct Marker
{
    double time = 0; // seconds from the start of the run
    QString text;

    bool operator==(const Marker& other) const { return time == other.time && text == other.text; }
};

// The markers of one recording, in time order. They live in a companion
// file beside the recording ("run.ampora" has "run.ampora.markers"), so the
// recording file keeps its layout and every earlier version reads it as
// before; whatever moves or deletes a recording takes the companion along.
class MarkerList
{
    Q_DECLARE_TR_FUNCTIONS(MarkerList)
public:
    static constexpr int kMaxText = 200;       // a label, not a note
    static constexpr int kMaxMarkers = 100000; // what a companion may hold
    static constexpr qint64 kMaxFileBytes = 32LL << 20;

    static QString companionPath(const QString& recordingPath);

    const QList<Marker>& items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const Marker& at(int index) const { return m_items.at(index); }

    // Keeps time order; a marker at a time already taken goes after it.
    // Answers its index. Texts are cut to kMaxText, line breaks become blanks.
    int add(double time, const QString& text);
    int add(const Marker& marker) { return add(marker.time, marker.text); }
    bool setText(int index, const QString& text);
    bool remove(int index);
    void clear() { m_items.clear(); }

    // "@TEXT" (the first marker whose text is TEXT, else the first that
    // begins with it, else "@N") or a number N counted from 1; -1 when none.
    int find(const QString& reference) const;

    // Reads the companion of the recording at path; none is an empty list.
    // False with error when it cannot be read or trusted (the list is then empty).
    bool load(const QString& recordingPath, QString* error = nullptr);
    // Replaces the companion at once and durably; an empty list removes it.
    bool save(const QString& recordingPath, QString* error = nullptr) const;

    // After the recording moved from one path to another: its companion follows.
    static bool moveAlong(const QString& from, const QString& to, QString* error = nullptr);
    // After the recording was deleted.
    static void removeAlong(const QString& recordingPath);

    QByteArray toJson() const;
    bool fromJson(const QByteArray& json, QString* error);

private:
    static QString cleanText(const QString& text);

    QList<Marker> m_items;
};
