#include "l10n/message_catalogue.h"

#include "l10n/locale_names.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <optional>

namespace varnel::l10n {

namespace {

struct CatalogueState {
    std::optional<QHash<QString, const MessageTable*>> installed; // absent before the first install
    QString language;                                             // empty while unset
    // The table found for the current language, reused while the language and the installed set stay.
    QString cachedLanguage;
    const MessageTable* cachedTable = nullptr;
    bool cacheValid = false;
};

CatalogueState& state() {
    static CatalogueState s;
    return s;
}

bool onUiThread() {
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The name itself, its canonical form and its two-letter form, in this order. The locale-alias swaps
// (iw/he, fil/tl, id/in, no/nb) and the "fallback" name never reach one of the four tables, so they
// are not tried.
QStringList candidates(const QString& name) {
    return {name, canonicalizedLocale(name), shortLocale(name)};
}

} // namespace

bool initializeMessages(const QString& localeName) {
    QString tableName;
    for (const QString& c : candidates(localeName)) {
        if (tableNames().contains(c)) {
            tableName = c;
            break;
        }
    }
    if (tableName.isEmpty()) {
        return false;
    }
    auto& s = state();
    if (!s.installed) {
        s.installed.emplace();
    }
    if (!s.installed->contains(tableName)) {
        const MessageTable* table = builtInTable(tableName);
        s.installed->insert(tableName, table);
        s.installed->insert(canonicalizedLocale(tableName), table);
        s.cacheValid = false;
    }
    return true;
}

QString currentMessageLanguage() {
    if (!onUiThread()) {
        return QStringLiteral("en_US");
    }
    auto& s = state();
    if (s.language.isEmpty()) {
        s.language = QStringLiteral("en_US");
    }
    return s.language;
}

void setCurrentMessageLanguage(const QString& localeName) {
    state().language = localeName;
}

const MessageTable* installedTableFor(const QString& localeName) {
    const auto& s = state();
    if (!onUiThread() || !s.installed) {
        return nullptr;
    }
    for (const QString& c : candidates(localeName)) {
        if (auto it = s.installed->constFind(c); it != s.installed->constEnd()) {
            return *it;
        }
    }
    return nullptr;
}

const MessageTable* currentTable() {
    if (!onUiThread() || !state().installed) {
        return nullptr;
    }
    const QString language = currentMessageLanguage();
    auto& s = state();
    if (!s.cacheValid || s.cachedLanguage != language) {
        s.cachedTable = installedTableFor(language);
        s.cachedLanguage = language;
        s.cacheValid = true;
    }
    return s.cachedTable;
}

void installTableForTesting(const QString& name, const MessageTable* table) {
    auto& s = state();
    if (!s.installed) {
        s.installed.emplace();
    }
    s.installed->insert(name, table);
    s.cacheValid = false;
}

void resetMessageCatalogueForTesting() {
    state() = CatalogueState();
}

} // namespace varnel::l10n
