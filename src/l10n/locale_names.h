#pragma once
// Locale names as the catalogue uses them: which table a name reaches, how the active language is
// chosen from the language setting or the system's preferred languages, and the four supported ones.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace varnel::l10n {

// A locale as language, optional script and optional country. A country that is present but empty
// differs from none: it makes the locale's name the language alone.
struct LocaleId {
    QString language;
    std::optional<QString> script;
    std::optional<QString> country;

    LocaleId() = default;
    explicit LocaleId(QString lang, std::optional<QString> countryCode = std::nullopt,
                      std::optional<QString> scriptCode = std::nullopt)
        : language(std::move(lang)), script(std::move(scriptCode)), country(std::move(countryCode)) {}

    // Language code and country code with deprecated codes replaced by their preferred ones.
    QString languageCode() const;
    QString countryCode() const;
    QString scriptCode() const { return script.value_or(QString()); }

    // language, then "_script" and "_country" where present and not empty (replaced codes).
    QString toString() const;

    bool operator==(const LocaleId& other) const {
        return languageCode() == other.languageCode() && scriptCode() == other.scriptCode() &&
               countryCode() == other.countryCode();
    }
};

// Deprecated language and region subtags with their preferred values (IANA subtag registry).
QString preferredLanguageCode(const QString& code);
QString preferredRegionCode(const QString& code);

// Canonical form: "zh-cn" -> "zh_CN", "en_us" -> "en_US"; a part after the separator longer than three
// characters stays as it is ("zh_Hans_CN"); names shorter than five characters are unchanged.
QString canonicalizedLocale(const QString& name);
// Two-letter form: the part before the first separator in lower case ("ja_JP" -> "ja").
QString shortLocale(const QString& name);

// The message-language name a load uses for a locale (already in canonical form).
QString localeNameFor(const LocaleId& locale);

// The locale that the language setting names: "en", "zh_CN", "zh_Hant_TW"; none for an absent or
// empty setting or any other shape.
std::optional<LocaleId> localeFromSetting(const std::optional<QString>& setting);

// A locale from a system language tag such as "en-US", "zh-Hans-CN" or "ru_RU"; none when empty.
std::optional<LocaleId> localeFromTag(const QString& tag);

// The system's preferred locales, most preferred first.
QList<LocaleId> systemPreferredLocales();

// en, ja, ru, zh_CN, in this order; English is where resolution ends when nothing matches.
const QList<LocaleId>& supportedLocales();

// True when the locale's (replaced) language is one of en, ja, ru, zh (every Chinese locale).
bool isSupportedLocale(const LocaleId& locale);

// Picks one of the supported locales for a list of preferred locales: full match, then language and
// script, then language and country, then language alone (with a look at the next preference), then
// country alone, then English.
LocaleId resolveLocale(const QList<LocaleId>& preferred);

// What start-up loads: the setting's locale, else the first system locale (English when none).
LocaleId startupLocale(const std::optional<QString>& setting, const QList<LocaleId>& systemLocales);

// What the window loads: the setting's locale, or the system's list, resolved to a supported locale.
LocaleId displayLocale(const std::optional<QString>& setting, const QList<LocaleId>& systemLocales);

} // namespace varnel::l10n
