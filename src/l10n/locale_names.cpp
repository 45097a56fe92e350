/*
 * Turns locale names from a stored setting or from the system into LocaleId values, and picks the
 * supported locale that fits them best. Deprecated language and region codes are replaced when
 * codes are read out or compared, while a LocaleId keeps the text it was built from.
 * localeFromSetting and localeFromTag parse, resolveLocale matches a preference list against
 * supportedLocales, and displayLocale joins these steps. The string helpers work on plain names,
 * and localeNameFor links them to LocaleId. The tables and the supported list are function-local
 * statics, built on first use and then shared read-only.
 */
#include "l10n/locale_names.h"

#include <QHash>
#include <QLocale>

namespace varnel::l10n {

namespace {

// Deprecated language subtags of the IANA Language Subtag Registry with their preferred values.
// None of them touches en, ja, ru or zh; they matter only so that a deprecated code is compared by
// the language it stands for (iw is Hebrew, not a supported language).
const QHash<QString, QString>& languageReplacements() {
    static const QHash<QString, QString> table = {
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
        {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
        {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"},
        {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"},
        {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
        {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
        {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
        {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
        {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
        {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
        {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
        {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
        {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
    };
    return table;
}

const QHash<QString, QString>& regionReplacements() {
    static const QHash<QString, QString> table = {
        {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
    };
    return table;
}

// Index of the separator that splits a locale name into language and the rest: at 2 or else 3.
int separatorIndex(const QString& name) {
    // The size test comes first so that name[i] is never read past the end of a short name.
    auto isSep = [&](int i) { return i < name.size() && (name[i] == '-' || name[i] == '_'); };
    if (isSep(2)) {
        return 2;
    }
    if (isSep(3)) {
        return 3;
    }
    return -1;
}

} // namespace

// The lookup is case-sensitive and a code without an entry comes back unchanged: "iw" gives "he",
// but "IW" stays "IW".
QString preferredLanguageCode(const QString& code) {
    return languageReplacements().value(code, code);
}

QString preferredRegionCode(const QString& code) {
    return regionReplacements().value(code, code);
}

QString LocaleId::languageCode() const {
    return preferredLanguageCode(language);
}

QString LocaleId::countryCode() const {
    // An absent country gives a null string, which callers treat like an empty one through
    // isEmpty().
    return country ? preferredRegionCode(*country) : QString();
}

// Joins language, script and country with underscores and skips empty parts. Replacements apply to
// language and country but not to script, so "iw" with "IL" gives "he_IL".
QString LocaleId::toString() const {
    QString out = languageCode();
    if (script && !script->isEmpty()) {
        out += '_' + *script;
    }
    if (country && !country->isEmpty()) {
        out += '_' + countryCode();
    }
    return out;
}

QString canonicalizedLocale(const QString& name) {
    // Five characters is the shortest full form, such as "en_us"; anything shorter is returned as
    // it is.
    if (name.size() < 5) {
        return name;
    }
    const int sep = separatorIndex(name);
    if (sep < 0) {
        return name;
    }
    const QString head = name.left(sep);
    QString tail = name.mid(sep + 1);
    // A short tail is a bare region, so "en-us" becomes "en_US". A longer one such as "Hans_CN"
    // holds a script whose mixed case must survive.
    if (tail.size() <= 3) {
        tail = tail.toUpper();
    }
    return head + '_' + tail;
}

QString shortLocale(const QString& name) {
    if (name.size() < 2) {
        return name;
    }
    const int sep = separatorIndex(name);
    if (sep >= 0) {
        return name.left(sep).toLower();
    }
    // Without a separator, two or three characters count as a bare language code and are
    // lowercased; longer names are left alone.
    return name.size() < 4 ? name.toLower() : name;
}

QString localeNameFor(const LocaleId& locale) {
    QString name;
    // A country that is present but empty differs from an absent one: it drops the script too. The
    // setting "zh_Hans_" yields "zh", while script Hans with no country at all yields "zh_Hans".
    if (locale.country && locale.country->isEmpty()) {
        name = locale.languageCode();
    } else {
        name = locale.toString();
    }
    return canonicalizedLocale(name);
}

std::optional<LocaleId> localeFromSetting(const std::optional<QString>& setting) {
    if (!setting || setting->isEmpty()) {
        return std::nullopt;
    }
    // Empty parts are kept, so "zh_" has two parts and gets a present but empty country.
    const QStringList parts = setting->split('_');
    switch (parts.size()) {
    case 1:
        return LocaleId(parts[0]);
    case 2:
        return LocaleId(parts[0], parts[1]);
    case 3:
        // The text order is language, script, country, as toString writes it, but the constructor
        // takes the country before the script.
        return LocaleId(parts[0], parts[2], parts[1]);
    default:
        // Four or more parts count as no setting, so callers fall back to the system locales.
        return std::nullopt;
    }
}

std::optional<LocaleId> localeFromTag(const QString& tag) {
    // replace() edits in place, hence the copy of the const argument.
    const QStringList parts = QString(tag).replace('_', '-').split('-', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    LocaleId out(parts[0].toLower());
    for (int i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        // A script is accepted only ahead of the country, and the first match of each kind wins.
        // "zh-hans-cn" gives zh, Hans, CN, and "es-419" gets its country from the three-character
        // branch that needs a leading digit.
        if (p.size() == 4 && !out.script && !out.country) {
            out.script = p.left(1).toUpper() + p.mid(1).toLower();
        } else if ((p.size() == 2 || (p.size() == 3 && p[0].isDigit())) && !out.country) {
            out.country = p.toUpper();
        }
    }
    return out;
}

QList<LocaleId> systemPreferredLocales() {
    QList<LocaleId> out;
    for (const QString& tag : QLocale::system().uiLanguages()) {
        if (auto l = localeFromTag(tag)) {
            out.append(*l);
        }
    }
    return out;
}

// The order matters: the first entry is the final fallback of resolveLocale, so the list must
// never be empty.
const QList<LocaleId>& supportedLocales() {
    static const QList<LocaleId> list = {LocaleId("en"), LocaleId("ja"), LocaleId("ru"),
                                         LocaleId("zh", QStringLiteral("CN"))};
    return list;
}

// Compares languages alone, so zh with country TW counts as supported although the list has zh
// with CN.
bool isSupportedLocale(const LocaleId& locale) {
    const QString lang = locale.languageCode();
    for (const auto& s : supportedLocales()) {
        if (s.languageCode() == lang) {
            return true;
        }
    }
    return false;
}

LocaleId resolveLocale(const QList<LocaleId>& preferred) {
    const auto& supported = supportedLocales();
    if (preferred.isEmpty()) {
        return supported.first();
    }
    // Returns the first hit as a pointer into the static list, which stays valid because the list
    // is never changed.
    auto find = [&](auto pred) -> const LocaleId* {
        for (const auto& s : supported) {
            if (pred(s)) {
                return &s;
            }
        }
        return nullptr;
    };
    // Weaker candidates are kept here while later preferences may still give a better match. For
    // de, ru_RU, zh_CN, ru is remembered first, yet zh_CN wins because language and country both
    // match.
    const LocaleId* languageMatch = nullptr;
    const LocaleId* countryMatch = nullptr;
    for (int i = 0; i < preferred.size(); ++i) {
        const LocaleId& user = preferred[i];
        const QString lang = user.languageCode();
        if (auto m = find([&](const LocaleId& s) { return s == user; })) {
            return *m;
        }
        if (!user.scriptCode().isEmpty()) {
            if (auto m = find([&](const LocaleId& s) {
                    return s.languageCode() == lang && s.scriptCode() == user.scriptCode();
                })) {
                return *m;
            }
        }
        if (!user.countryCode().isEmpty()) {
            if (auto m = find([&](const LocaleId& s) {
                    return s.languageCode() == lang && s.countryCode() == user.countryCode();
                })) {
                return *m;
            }
        }
        // A language-only match of a higher preference wins once this one brings nothing better.
        if (languageMatch) {
            return *languageMatch;
        }
        if (auto m = find([&](const LocaleId& s) { return s.languageCode() == lang; })) {
            languageMatch = m;
            // The first preference is usually the one that matters: take it at once, unless the
            // next preference is the same language and may match better.
            const bool nextSameLanguage = i + 1 < preferred.size() && preferred[i + 1].languageCode() == lang;
            // With zh_TW followed by zh_CN the loop goes on to the second entry; with zh_TW
            // followed by en it returns at once.
            if (i == 0 && !nextSameLanguage) {
                return *languageMatch;
            }
        }
        // The country alone is the weakest hint and is used only if no language matches: de_CN by
        // itself resolves to zh_CN, but de_CN followed by en_US resolves to en.
        if (!countryMatch && !user.countryCode().isEmpty()) {
            countryMatch = find([&](const LocaleId& s) { return s.countryCode() == user.countryCode(); });
        }
    }
    if (languageMatch) {
        return *languageMatch;
    }
    if (countryMatch) {
        return *countryMatch;
    }
    return supported.first();
}

// Unlike displayLocale, this does not reduce the result to a supported locale: the setting "fr_FR"
// stays fr_FR here, while displayLocale turns it into en.
LocaleId startupLocale(const std::optional<QString>& setting, const QList<LocaleId>& systemLocales) {
    if (auto l = localeFromSetting(setting)) {
        return *l;
    }
    return systemLocales.isEmpty() ? LocaleId(QStringLiteral("en")) : systemLocales.first();
}

LocaleId displayLocale(const std::optional<QString>& setting, const QList<LocaleId>& systemLocales) {
    if (auto l = localeFromSetting(setting)) {
        // A usable setting is resolved on its own, so the system locales have no say even when its
        // language is unsupported.
        return resolveLocale({*l});
    }
    return resolveLocale(systemLocales);
}

} // namespace varnel::l10n
