// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// A slash in a key splits it into an ini section and a name: "Options/dark-color" is the name
// dark-color in the [Options] section.
const QString kDarkColor = QStringLiteral("Options/dark-color");
const QString kNativeTime = QStringLiteral("Options/native-time");
const QString kSavePath = QStringLiteral("Main/save-path");
const QString kLoadPath = QStringLiteral("Main/load-path");
const QString kTimeLengthIndex = QStringLiteral("Options/time-length-index");
const QString kCustomTimeLength = QStringLiteral("Options/serie-length-sec");
const QString kRunConditions = QStringLiteral("Control/conditions");
const QString kMainGeometry = QStringLiteral("Main/geometry");
const QString kMainState = QStringLiteral("Main/state");
} // namespace

// The file name is fixed at construction from the application name, so that name must be set
// before the first Settings is made. The ini format is chosen explicitly, giving one file format
// on every platform.
Settings::Settings()
    : QSettings(localDataPath(QCoreApplication::applicationName() + QStringLiteral(".ini")),
                QSettings::IniFormat)
{
}

QString Settings::localDataDir()
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    // Ends in a slash so that localDataPath can append a name directly.
    return home + QStringLiteral("/Quenlor/") + QCoreApplication::applicationName() + QLatin1Char('/');
}

QString Settings::localDataPath(const QString& name)
{
    return localDataDir() + name;
}

QString Settings::unsavedRecordingsDir()
{
    // The trailing slash marks a folder, consistent with localDataDir.
    return localDataPath(QStringLiteral("unsaved/"));
}

QStringList Settings::languageNames()
{
    // Parallel to languageCodes: entry i of each list is the same language, so adding a language
    // means adding to both in the same position.
    return {QStringLiteral("English"), QStringLiteral("Українська")};
}

QStringList Settings::languageCodes()
{
    return {QStringLiteral("en"), QStringLiteral("uk")};
}

bool Settings::darkColor() const
{
    return value(kDarkColor, false).toBool();
}

void Settings::setDarkColor(bool dark)
{
    setValue(kDarkColor, dark);
}

bool Settings::nativeTime() const
{
    return value(kNativeTime, false).toBool();
}

void Settings::setNativeTime(bool native)
{
    setValue(kNativeTime, native);
}

QString Settings::savePath() const
{
    // Until something is saved, the data folder is returned.
    return value(kSavePath, localDataDir()).toString();
}

void Settings::setSavePathOf(const QString& file)
{
    // Only the folder is kept: "/a/b/run.ampora" stores "/a/b". A relative name is resolved
    // against the current directory.
    setValue(kSavePath, QFileInfo(file).absolutePath());
}

QString Settings::loadPath() const
{
    return value(kLoadPath, localDataDir()).toString();
}

void Settings::setLoadPathOf(const QString& file)
{
    setValue(kLoadPath, QFileInfo(file).absolutePath());
}

int Settings::timeLengthIndex() const
{
    // Index 1 when nothing is stored.
    return value(kTimeLengthIndex, 1).toInt();
}

void Settings::setTimeLengthIndex(int index)
{
    setValue(kTimeLengthIndex, index);
}

int Settings::customTimeLength() const
{
    // 10 seconds when nothing is stored.
    return value(kCustomTimeLength, 10).toInt();
}

void Settings::setCustomTimeLength(int seconds)
{
    setValue(kCustomTimeLength, seconds);
}

QByteArray Settings::mainGeometry() const
{
    // An empty array when never stored; the same holds for mainState.
    return value(kMainGeometry).toByteArray();
}

QByteArray Settings::mainState() const
{
    return value(kMainState).toByteArray();
}

// Geometry and state are written together so the two always come from the same window layout.
void Settings::setMainLayout(const QByteArray& geometry, const QByteArray& state)
{
    setValue(kMainGeometry, geometry);
    setValue(kMainState, state);
}

QStringList Settings::runConditions() const
{
    // An empty list when no run has stored its conditions.
    return value(kRunConditions).toStringList();
}

void Settings::setRunConditions(const QStringList& conditions)
{
    setValue(kRunConditions, conditions);
}
