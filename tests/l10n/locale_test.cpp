// Locale names, the choice among the supported locales and the plural rules.

#include "l10n/locale_names.h"
#include "l10n/plural_rules.h"

#include <gtest/gtest.h>

namespace varnel::l10n {
namespace {

LocaleId tag(const char* t) {
    return *localeFromTag(QString::fromLatin1(t));
}

TEST(LocaleNames, CanonicalAndTwoLetterForms) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // name, canonical, two-letter
        {"zh-cn", "zh_CN", "zh"},
        {"en_us", "en_US", "en"},
        {"zh_Hans_CN", "zh_Hans_CN", "zh"},
        {"en", "en", "en"},
        {"EN", "EN", "en"},
        {"ja_JP", "ja_JP", "ja"},
        {"fil_ph", "fil_PH", "fil"},
        {"english", "english", "english"},
        {"e", "e", "e"},
        {"pt-BR", "pt_BR", "pt"},
    };
    for (const auto& [name, canonical, two] : cases) {
        EXPECT_EQ(canonicalizedLocale(name), canonical) << name;
        EXPECT_EQ(shortLocale(name), two) << name;
    }
}

TEST(LocaleNames, LoadNamesReplaceDeprecatedCodes) {
    EXPECT_EQ(localeNameFor(LocaleId("en", QString(""))), "en");
    EXPECT_EQ(localeNameFor(LocaleId("zh")), "zh");
    EXPECT_EQ(localeNameFor(LocaleId("ja", QStringLiteral("JP"))), "ja_JP");
    EXPECT_EQ(localeNameFor(LocaleId("zh", QStringLiteral("CN"), QStringLiteral("Hans"))), "zh_Hans_CN");
    EXPECT_EQ(localeNameFor(LocaleId("iw", QStringLiteral("IL"))), "he_IL");
    EXPECT_EQ(localeNameFor(LocaleId("my", QStringLiteral("BU"))), "my_MM");
    EXPECT_EQ(localeNameFor(LocaleId("tnf")), "prs");
    EXPECT_EQ(localeNameFor(LocaleId("drw", QStringLiteral("AF"))), "prs_AF");
}

TEST(LocaleNames, SettingsAndSystemTags) {
    EXPECT_EQ(localeFromSetting(QStringLiteral("zh_CN")), LocaleId("zh", QStringLiteral("CN")));
    EXPECT_EQ(localeFromSetting(QStringLiteral("en")), LocaleId("en"));
    const auto three = localeFromSetting(QStringLiteral("zh_Hant_TW"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->scriptCode(), "Hant");
    EXPECT_EQ(three->countryCode(), "TW");
    EXPECT_FALSE(localeFromSetting(QStringLiteral("a_b_c_d")));
    EXPECT_FALSE(localeFromSetting(QString()));
    EXPECT_FALSE(localeFromSetting(std::nullopt));

    EXPECT_EQ(tag("zh-Hans-CN"), LocaleId("zh", QStringLiteral("CN"), QStringLiteral("Hans")));
    EXPECT_EQ(tag("en-US"), LocaleId("en", QStringLiteral("US")));
    EXPECT_EQ(tag("ru"), LocaleId("ru"));
    EXPECT_EQ(tag("es-419"), LocaleId("es", QStringLiteral("419")));
}

TEST(LocaleNames, SupportedLanguages) {
    EXPECT_TRUE(isSupportedLocale(LocaleId("zh", QStringLiteral("TW"))));
    EXPECT_TRUE(isSupportedLocale(LocaleId("ja")));
    EXPECT_FALSE(isSupportedLocale(LocaleId("pt", QStringLiteral("BR"))));
    EXPECT_FALSE(isSupportedLocale(LocaleId("iw"))); // Hebrew
}

TEST(LocaleNames, ResolutionAmongSupportedLocales) {
    struct Case {
        QList<LocaleId> preferred;
        const char* expected;
    };
    const Case cases[] = {
        {{tag("en-US")}, "en"},
        {{tag("ja-JP")}, "ja"},
        {{tag("ru-RU")}, "ru"},
        {{tag("zh-TW")}, "zh_CN"},
        {{tag("zh-HK")}, "zh_CN"},
        {{tag("zh-Hans-CN")}, "zh_CN"},
        {{tag("zh")}, "zh_CN"},
        {{tag("pt-BR")}, "en"},
        {{}, "en"},
        {{tag("fr-FR"), tag("ja-JP")}, "ja"}, // first language-only match further down
        {{tag("pt-BR"), tag("ru")}, "ru"},
        {{tag("de-CN")}, "zh_CN"},            // same country, when nothing else matches
        {{tag("de-CN"), tag("ru")}, "ru"},    // a language match beats a country match
        {{tag("en-GB"), tag("zh-CN")}, "en"}, // the first preference wins on language alone
        {{tag("zh-TW"), tag("zh-CN")}, "zh_CN"},
        {{tag("ja"), tag("ja-JP"), tag("ru")}, "ja"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveLocale(c.preferred).toString(), c.expected)
            << (c.preferred.isEmpty() ? std::string("(none)") : c.preferred.first().toString().toStdString());
    }
}

TEST(LocaleNames, StartupAndWindowChoices) {
    const QList<LocaleId> japanese{tag("ja-JP")};
    EXPECT_EQ(localeNameFor(startupLocale(QStringLiteral("en"), japanese)), "en");
    EXPECT_EQ(localeNameFor(startupLocale(std::nullopt, japanese)), "ja_JP");
    EXPECT_EQ(localeNameFor(displayLocale(std::nullopt, japanese)), "ja");
    EXPECT_EQ(localeNameFor(displayLocale(QStringLiteral("zh_CN"), japanese)), "zh_CN");
    EXPECT_EQ(localeNameFor(displayLocale(QStringLiteral("zh_Hant_TW"), japanese)), "zh_CN");
    EXPECT_EQ(localeNameFor(startupLocale(std::nullopt, {})), "en");
}

TEST(PluralRules, CardinalCategories) {
    using P = PluralCategory;
    const std::tuple<const char*, qint64, P> cases[] = {
        {"en", 1, P::one},   {"en", 0, P::other},    {"en", 2, P::other},     {"en_US", 1, P::one},
        {"ja", 1, P::other}, {"zh_CN", 1, P::other}, {"pt_BR", 1, P::other},  {"ru", 1, P::one},
        {"ru", 21, P::one},  {"ru", 101, P::one},    {"ru", 11, P::many},     {"ru", 2, P::few},
        {"ru", 4, P::few},   {"ru", 22, P::few},     {"ru", 12, P::many},     {"ru", 14, P::many},
        {"ru", 5, P::many},  {"ru", 0, P::many},     {"ru_RU", 111, P::many}, {"ru", -21, P::one},
    };
    for (const auto& [locale, n, expected] : cases) {
        EXPECT_EQ(pluralCategory(QString(locale), n), expected) << locale << " " << n;
    }
    EXPECT_EQ(pluralCategory(QStringLiteral("ru"), 1.5), P::other);
    EXPECT_EQ(pluralCategory(QStringLiteral("ru"), 2.0), P::few);
    EXPECT_EQ(pluralCategory(QStringLiteral("en"), 1.0), P::one);
}

} // namespace
} // namespace varnel::l10n
