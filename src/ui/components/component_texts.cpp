/*
 * Holds the component library's built-in English texts and the host's overrides, and the state
 * behind the theme and language quick actions. Host texts are laid over the English map and read
 * back by key, with the key itself as the last resort. Each setter returns early on an equal value
 * and otherwise stores before it emits, so a handler that reads the property sees the new value.
 * Locale texts are reduced to a lower-case language code, from which the badge and the menu label
 * are picked.
 */
#include "ui/components/component_texts.h"

namespace varnel::ui {

QVariantMap ComponentTexts::englishTexts() {
    return {
        {QStringLiteral("search"), QStringLiteral("Search")},
        {QStringLiteral("reset"), QStringLiteral("Reset")},
        {QStringLiteral("submit"), QStringLiteral("Submit")},
        {QStringLiteral("confirm"), QStringLiteral("Confirm")},
        {QStringLiteral("cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("emptyTip"), QStringLiteral("{label} cannot be empty")},
        {QStringLiteral("key"), QStringLiteral("Key")},
        {QStringLiteral("value"), QStringLiteral("Value")},
        {QStringLiteral("auto"), QStringLiteral("Auto")},
        {QStringLiteral("light"), QStringLiteral("Light")},
        {QStringLiteral("dark"), QStringLiteral("Dark")},
        {QStringLiteral("theme"), QStringLiteral("Theme")},
        {QStringLiteral("language"), QStringLiteral("Language")},
        {QStringLiteral("defaultText"), QStringLiteral("Default")},
        {QStringLiteral("add"), QStringLiteral("Add")},
        {QStringLiteral("edit"), QStringLiteral("Edit")},
        {QStringLiteral("selectAll"), QStringLiteral("Select all")},
        {QStringLiteral("noData"), QStringLiteral("No data")},
        {QStringLiteral("tip"), QStringLiteral("Tip")},
        {QStringLiteral("existsTip"), QStringLiteral("Current {label} already exists")},
        // The labels before a subscription's expiry date (not catalogue messages: the host gives them).
        {QStringLiteral("expires"), QStringLiteral("Expires")},
        {QStringLiteral("expired"), QStringLiteral("Expired")},
        {QStringLiteral("resetPageChangesTip"),
         QStringLiteral("The current page has changes. Are you sure you want to reset?")},
    };
}

ComponentTexts::ComponentTexts(QObject* parent) : QObject(parent), m_texts(englishTexts()) {}

// Starts from the English map rather than the current one, so a key given in an earlier call but
// absent now goes back to English. Keys unknown to the English map are kept too.
void ComponentTexts::setTexts(const QVariantMap& texts) {
    QVariantMap merged = englishTexts();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        // An empty or non-text value is skipped, which leaves the English text in place instead of
        // a blank label.
        if (it.value().canConvert<QString>() && !it.value().toString().isEmpty())
            merged.insert(it.key(), it.value().toString());
    }
    if (merged == m_texts)
        return;
    m_texts = merged;
    emit textsChanged();
}

// A key the map lacks is returned as its own text, so a mistyped key shows up on screen.
QString ComponentTexts::text(const QString& key) const {
    return m_texts.value(key, key).toString();
}

// Every "{label}" is replaced: "existsTip" with "Key" gives "Current Key already exists" in
// English. A text without the placeholder comes back unchanged.
QString ComponentTexts::withLabel(const QString& key, const QString& label) const {
    QString t = text(key);
    t.replace(QStringLiteral("{label}"), label);
    return t;
}

void QuickActionSettings::setThemeMode(const QString& mode) {
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    emit themeModeChanged();
}

void QuickActionSettings::setLocale(const QString& locale) {
    if (locale == m_locale)
        return;
    m_locale = locale;
    emit localeChanged();
}

void QuickActionSettings::setInterfaceLanguage(const QString& language) {
    if (language == m_interfaceLanguage)
        return;
    m_interfaceLanguage = language;
    emit interfaceLanguageChanged();
}

// The page is held through a QPointer, so it is not owned here and reads as null once destroyed;
// that change emits no signal.
void QuickActionSettings::setThemePage(QQmlComponent* page) {
    if (page == m_themePage)
        return;
    m_themePage = page;
    emit themePageChanged();
}

QString QuickActionSettings::languageCode(const QString& setting) {
    if (setting.isEmpty())
        return {};
    // One to three parts: language, optional script, optional country.
    const QStringList parts = setting.split(QLatin1Char('_'));
    // "zh_Hans_CN" has three parts and gives "zh"; "_CN" has an empty first part and gives an
    // empty code.
    if (parts.size() > 3 || parts.first().isEmpty())
        return {};
    return parts.first().toLower();
}

QString QuickActionSettings::badgeForLocale(const QString& setting, const QString& interfaceLanguage) {
    QString code = languageCode(setting);
    // The interface language counts only when the setting yields no code: "" with "ja_JP" gives
    // JA, while "fr" with "ja_JP" gives EN.
    if (code.isEmpty())
        code = languageCode(interfaceLanguage);
    if (code == QLatin1String("zh"))
        return QStringLiteral("ZH");
    if (code == QLatin1String("ja"))
        return QStringLiteral("JA");
    if (code == QLatin1String("ru"))
        return QStringLiteral("RU");
    return QStringLiteral("EN");
}

QString QuickActionSettings::labelForLocale(const QString& value) {
    const QString code = languageCode(value);
    if (code == QLatin1String("zh"))
        return QStringLiteral("简体中文");
    if (code == QLatin1String("ja"))
        return QStringLiteral("日本語");
    if (code == QLatin1String("ru"))
        return QStringLiteral("Русский");
    return QStringLiteral("English");
}

} // namespace varnel::ui
