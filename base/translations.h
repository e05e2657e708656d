// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QTranslator;

namespace Translations {

// Where the "QtLanguage_" files are looked for, in order: the program's own
// folder (a build tree), the folder above it, and the system's data folders
// (a package puts them in /usr/share/ampora).
QStringList folders();

// Loads the program's texts for a language code into `ui` and Qt's own
// (standard buttons, file dialogs) into `qt`. A language without a file
// leaves both empty, which shows the English texts. Returns whether the
// program's file was found.
bool load(QTranslator& ui, QTranslator& qt, const QString& code);

// Numbers, dates and times as the language writes them: the system's own
// conventions when its language is this one, else the language's usual ones.
// Thousands are never grouped, so numbers stay one word.
void useLocaleOf(const QString& code);

// For the command line: the texts in the language the environment asks for
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), installed into the application.
void installSystemLanguage();

} // namespace Translations
