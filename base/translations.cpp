// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace Translations {

QStringList folders()
{
    // The program's own folders first: a build beside an installed package
    // must show its own texts, not the package's older ones.
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString above = QDir(programFolder + QStringLiteral("/..")).canonicalPath();
    QStringList result;
    for (const QString& folder : {programFolder, above}) {
        if (!folder.isEmpty() && !result.contains(folder))
            result << folder;
    }
    for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("ampora"),
                                                           QStandardPaths::LocateDirectory)) {
        if (!result.contains(folder))
            result << folder;
    }
    return result;
}

bool load(QTranslator& ui, QTranslator& qt, const QString& code)
{
    // load() empties a translator before it looks, so a failed look also
    // takes back the previous language.
    bool found = false;
    for (const QString& folder : folders()) {
        found = ui.load(QStringLiteral("QtLanguage_") + code, folder, QString(), QString());
        if (found)
            break;
    }
    // English has no file of Qt's: the emptied translator is then right.
    static_cast<void>(qt.load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    return found;
}

void useLocaleOf(const QString& code)
{
    const QLocale system = QLocale::system();
    QLocale locale = system.name().section(QLatin1Char('_'), 0, 0) == code ? system : QLocale(code);
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
}

void installSystemLanguage()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    for (const QString& language : QLocale::system().uiLanguages()) {
        const QString code = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        if (code == QLatin1String("en") || code == QLatin1String("C"))
            return; // the texts are written in English
        auto* ui = new QTranslator(app);
        auto* qt = new QTranslator(app);
        if (load(*ui, *qt, code)) {
            QCoreApplication::installTranslator(qt);
            QCoreApplication::installTranslator(ui);
            return;
        }
        delete ui;
        delete qt;
    }
}

} // namespace Translations
