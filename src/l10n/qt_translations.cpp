#include "l10n/qt_translations.h"

#include "common/print.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>

namespace varnel::l10n {

namespace {

struct Installed {
    QPointer<QTranslator> translator; // owned by the application object
    QString language;                 // what was asked for last (also when no file had it)
};

Installed& installed() {
    static Installed s;
    return s;
}

} // namespace

QStringList qtTranslationFolders() {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
        if (!folders.contains(beside)) {
            folders.append(beside);
        }
    }
    return folders;
}

bool followQtTranslations(const QString& language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        return false;
    }
    const QString wanted = language == QLatin1String("en") ? QString() : language;
    Installed& s = installed();
    if (s.language == wanted) {
        return !s.translator.isNull();
    }
    if (s.translator) {
        QCoreApplication::removeTranslator(s.translator);
        delete s.translator;
    }
    s.language = wanted;
    if (wanted.isEmpty()) {
        return false;
    }
    auto* translator = new QTranslator(app);
    // "qt_<language>.qm" names the modules' files (qtbase, ...) and loads them with it.
    for (const QString& folder : qtTranslationFolders()) {
        if (translator->load(QLocale(wanted), QStringLiteral("qt"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            s.translator = translator;
            return true;
        }
    }
    delete translator;
    commonPrint().log(QStringLiteral("l10n: no Qt translations for ") + wanted + QStringLiteral(" in ") +
                          qtTranslationFolders().join(QStringLiteral(", ")) +
                          QStringLiteral("; file dialogs and Qt's own buttons stay in English"),
                      LogLevel::info);
    return false;
}

QString qtTranslationsLanguage() {
    const Installed& s = installed();
    return s.translator ? s.language : QString();
}

} // namespace varnel::l10n
