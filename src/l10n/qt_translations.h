#pragma once
// Qt's own texts (the file dialogs' "Save As", "Look in" and "File name", the standard buttons) in the
// interface's language. The message catalogue does not hold them: they come from Qt's translation
// files, where the system has them, installed at start-up and again at every change of language.

#include <QString>
#include <QStringList>

namespace varnel::l10n {

// Where Qt's translation files are looked for, in this order: Qt's translations folder, then a
// "translations" folder beside the executable (where a Windows deployment puts them).
QStringList qtTranslationFolders();

// Makes Qt's texts follow a table's language ("zh_CN", "ja", "ru"; "en" or "" for English): installs
// Qt's translations for it in place of those installed before, or removes them for English or when
// no folder has a file for it (Qt's texts are then English). Only on the application object's thread,
// once it exists. Answers whether translations for the language are installed.
bool followQtTranslations(const QString& language);

// The language of the installed Qt translations; empty while none are installed.
QString qtTranslationsLanguage();

} // namespace varnel::l10n
