// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSettings>
#include <QStringList>

// The application's one ini file below the home folder. Short-lived: create
// one on the stack, read or write, let it go.
class Settings : public QSettings
{
    Q_OBJECT
public:
    Settings();

    // Both follow the application name at call time.
    static QString localDataDir();
    static QString localDataPath(const QString& name);
    // Where runs record until they are saved: kept across a reboot, unlike
    // the system's temporary folder.
    static QString unsavedRecordingsDir();

    // The language table: index = what the dialogs show and "language" stores.
    static QStringList languageNames();
    static QStringList languageCodes();

    // Keys more than one place reads or writes.
    bool darkColor() const;
    void setDarkColor(bool dark);
    bool nativeTime() const;
    void setNativeTime(bool native);
    // Folders of the last saved and opened recordings, the data folder at first.
    QString savePath() const;
    void setSavePathOf(const QString& file);
    QString loadPath() const;
    void setLoadPathOf(const QString& file);
    // The run time limit: an index into the window's list, and the custom seconds.
    int timeLengthIndex() const;
    void setTimeLengthIndex(int index);
    int customTimeLength() const;
    void setCustomTimeLength(int seconds);
    // The conditions of the last run, each as Condition::text() writes it.
    QStringList runConditions() const;
    void setRunConditions(const QStringList& conditions);
    QByteArray mainGeometry() const;
    QByteArray mainState() const;
    void setMainLayout(const QByteArray& geometry, const QByteArray& state);
};
