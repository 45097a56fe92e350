#include "l10n/app_localizations.h"

#include "l10n/message_catalogue.h"
#include "l10n/message_table.h"
#include "l10n/qt_translations.h"

#include <QCoreApplication>
#include <QtDebug>
#include <QThread>

namespace varnel {

using namespace l10n;

namespace {

// The English table supplies every accessor's default text.
const Message* englishMessage(const QString& key) {
    static const MessageTable* const english = builtInTable(QStringLiteral("en"));
    return english->find(key);
}

// What a load changes for readers: the language name and the table it reaches.
struct Signature {
    QString language;
    const MessageTable* table;
    bool operator==(const Signature&) const = default;
};

Signature signature() {
    return {currentMessageLanguage(), currentTable()};
}

} // namespace

AppLocalizations& AppLocalizations::instance() {
    // Never destroyed: screens and services may read texts until the process ends.
    static AppLocalizations* const self = [] {
        auto* object = new AppLocalizations();
        if (auto* app = QCoreApplication::instance(); app && object->thread() != app->thread()) {
            object->moveToThread(app->thread());
        }
        return object;
    }();
    return *self;
}

AppLocalizations* AppLocalizations::load(const LocaleId& locale) {
    const Signature before = signature();
    const QString name = localeNameFor(locale);
    initializeMessages(name);
    setCurrentMessageLanguage(name);
    // Qt's own texts in the language our texts are shown in (English where no table is reached).
    const MessageTable* table = currentTable();
    followQtTranslations(table ? table->name() : QString());
    AppLocalizations& self = instance();
    if (signature() != before) {
        emit self.languageChanged();
    }
    return &self;
}

AppLocalizations* AppLocalizations::loadForStartup(const std::optional<QString>& languageSetting) {
    return load(startupLocale(languageSetting, systemPreferredLocales()));
}

AppLocalizations* AppLocalizations::applyLanguageSetting(const std::optional<QString>& languageSetting) {
    return load(displayLocale(languageSetting, systemPreferredLocales()));
}

void AppLocalizations::applySetting(const QString& languageSetting) {
    applyLanguageSetting(languageSetting.isEmpty() ? std::nullopt : std::optional<QString>(languageSetting));
}

QString AppLocalizations::localeName() const {
    return currentMessageLanguage();
}

QString AppLocalizations::text(const QString& key) const {
    if (key == QLatin1String("proxies")) {
        return proxies();
    }
    const Message* fallback = englishMessage(key);
    if (!fallback) {
        qWarning().noquote() << "message catalogue: unknown key" << key;
        return key;
    }
    const MessageTable* table = currentTable();
    const Message* message = table && !key.isEmpty() ? table->find(key) : nullptr;
    const Message* chosen = message ? message : fallback;
    if (chosen->kind != ArgumentKind::none) {
        qWarning().noquote() << "message catalogue: key" << key << "takes an argument";
        return chosen->format(QString());
    }
    return chosen->text;
}

QString AppLocalizations::textWithLabel(const QString& key, const QString& label) const {
    const MessageTable* table = currentTable();
    const Message* message = table ? table->find(key) : nullptr;
    if (!message || message->kind == ArgumentKind::none) {
        message = englishMessage(key);
    }
    if (!message) {
        qWarning().noquote() << "message catalogue: unknown key" << key;
        return key;
    }
    return message->format(label);
}

QString AppLocalizations::textWithCount(const QString& key, qint64 count) const {
    const MessageTable* table = currentTable();
    const Message* message = table ? table->find(key) : nullptr;
    if (!message || message->kind == ArgumentKind::none) {
        message = englishMessage(key);
    }
    if (!message) {
        qWarning().noquote() << "message catalogue: unknown key" << key;
        return key;
    }
    return message->format(count, currentMessageLanguage());
}

QString AppLocalizations::composed(const QString& key) const {
    const MessageTable* table = currentTable();
    const Message* message = table && !key.isEmpty() ? table->find(key) : nullptr;
    if (!message) {
        return key;
    }
    return message->kind == ArgumentKind::none ? message->text : message->format(QString());
}

QString AppLocalizations::proxies() const {
    if (currentMessageLanguage().startsWith(QLatin1String("zh"))) {
        return QStringLiteral("节点");
    }
    const QString key = QStringLiteral("proxies");
    const MessageTable* table = currentTable();
    const Message* message = table ? table->find(key) : nullptr;
    return message && message->kind == ArgumentKind::none ? message->text : englishMessage(key)->text;
}

QString AppLocalizations::pageLabelText(const QString& labelName) const {
    const bool chinese = currentMessageLanguage().startsWith(QLatin1String("zh"));
    if (labelName == QLatin1String("proxies") && chinese) {
        return QStringLiteral("节点");
    }
    // As the account page titles itself; the catalogue's "账户" names the WebDAV account.
    if (labelName == QLatin1String("account") && chinese) {
        return QStringLiteral("账号");
    }
    return composed(labelName);
}

} // namespace varnel
