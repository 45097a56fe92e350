// The shipped tables pass every check, and each check catches the fault it is there for.

#include "catalogue_checker.h"

#include "l10n/message_table.h"

#include <gtest/gtest.h>

namespace varnel::l10n::test {
namespace {

std::unique_ptr<MessageTable> table(const QString& name, const QByteArray& json) {
    QString error;
    auto t = MessageTable::fromJson(name, json, &error);
    EXPECT_TRUE(t) << error.toStdString();
    return t;
}

TEST(CatalogueCheck, ShippedTablesPassEveryCheck) {
    const MessageTable* en = builtInTable("en");
    QList<const MessageTable*> translated{builtInTable("ja"), builtInTable("ru"), builtInTable("zh_CN")};
    ASSERT_EQ(en->size(), 589);
    int withArgument = 0;
    for (const QString& key : en->keys()) {
        withArgument += en->find(key)->kind != ArgumentKind::none ? 1 : 0;
    }
    EXPECT_EQ(withArgument, 36);
    // Ascending by UTF-16 code unit, which QString's comparison is.
    QStringList sorted = en->keys();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, en->keys());

    const QStringList problems = checkCatalogue(*en, translated, loadCatalogueRules());
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST(CatalogueCheck, EveryFixedTextIsCoveredByTheRules) {
    // The fixed texts carry the complete English table and the argument messages of every language.
    const CatalogueRules rules = loadCatalogueRules();
    EXPECT_EQ(rules.fixedTexts["en"].size(), 537u);
    for (const char* lang : {"ja", "ru", "zh_CN"}) {
        int messages = 0;
        for (const auto& [key, value] : rules.fixedTexts[lang].items()) {
            messages += value.is_object() ? 1 : 0;
        }
        EXPECT_EQ(messages, 15) << lang;
    }
}

const QByteArray kEnglish = R"({
  "cancel": "Cancel",
  "connectivity": "Connectivity:",
  "daysAgo": {"arg": "count", "one": "1 day ago", "other": "{count} days ago"},
  "deleteTip": {"arg": "label", "other": "Delete the current {label}?"},
  "dnsMode": "DNS mode",
  "selectedCountTitle": {"arg": "count", "other": "{count} items have been selected"}
})";

const QByteArray kJapanese = R"({
  "cancel": "キャンセル",
  "connectivity": "接続性：",
  "daysAgo": {"arg": "count", "other": "{count}日前"},
  "deleteTip": {"arg": "label", "other": "現在の{label}を削除しますか？"},
  "dnsMode": "DNSモード",
  "selectedCountTitle": {"arg": "count", "other": "{count} 項目が選択されています"}
})";

const QByteArray kRussian = R"({
  "cancel": "Отмена",
  "connectivity": "Связь:",
  "daysAgo": {"arg": "count", "one": "{count} день назад", "few": "{count} дня назад", "many": "{count} дней назад", "other": "{count} дня назад"},
  "deleteTip": {"arg": "label", "other": "Удалить текущий {label}?"},
  "dnsMode": "Режим DNS",
  "selectedCountTitle": {"arg": "count", "other": "Выбрано {count} элементов"}
})";

CatalogueRules smallRules() {
    CatalogueRules rules;
    rules.fixedTexts = nlohmann::ordered_json::parse(R"({"ja": {"connectivity": "接続性："}})");
    rules.termRules = nlohmann::ordered_json::parse(R"({
      "latinTerms": ["DNS"], "termsThatPrefixWords": [],
      "pluralCategories": {"en": ["one", "other"], "ja": ["other"], "ru": ["one", "few", "many", "other"]},
      "lowerCaseFirst": {}, "upperCaseFirst": {}, "multiLine": {}, "requiredTerms": {}, "latinTermExceptions": {},
      "sentenceCase": ["en", "ru"], "punctuation": {"fullWidth": ["ja"], "halfWidth": ["en", "ru"]}
    })");
    return rules;
}

QByteArray replaced(QByteArray json, const char* from, const char* to) {
    const int at = json.indexOf(from);
    EXPECT_GE(at, 0) << from;
    return json.replace(at, int(qstrlen(from)), to);
}

TEST(CatalogueCheck, SoundSmallTablesPass) {
    auto en = table("en", kEnglish);
    auto ja = table("ja", kJapanese);
    auto ru = table("ru", kRussian);
    EXPECT_EQ(checkCatalogue(*en, {ja.get(), ru.get()}, smallRules()), QStringList());
}

TEST(CatalogueCheck, EachFaultIsReported) {
    struct Case {
        const char* what;
        QByteArray ja;
        const char* expected;
    };
    const Case cases[] = {
        {"missing key", replaced(kJapanese, R"("cancel": "キャンセル",)", ""), "ja cancel: missing"},
        {"empty text", replaced(kJapanese, "キャンセル", ""), "ja cancel: empty text"},
        {"text equal to its key", replaced(kJapanese, "キャンセル", "cancel"),
         "ja cancel: text equals its key"},
        {"percent sign", replaced(kJapanese, "キャンセル", "キャンセル%"), "ja cancel: forbidden character"},
        {"placeholder in a plain text", replaced(kJapanese, "キャンセル", "{label}キャンセル"),
         "ja cancel: forbidden character"},
        {"line break", replaced(kJapanese, "キャンセル", "キャン\\nセル"), "ja cancel: 1 line breaks"},
        {"wrong placeholder", replaced(kJapanese, "現在の{label}", "現在の{count}"),
         "ja deleteTip: foreign placeholder"},
        {"placeholder dropped", replaced(kJapanese, "{count}日前", "数日前"),
         "ja daysAgo: placeholder {count} used 0"},
        {"placeholder twice", replaced(kJapanese, "{count}日前", "{count}日前{count}"),
         "ja daysAgo: placeholder {count} used 2"},
        {"plural form the language lacks",
         replaced(kJapanese, R"({"arg": "count", "other": "{count}日前"})",
                  R"({"arg": "count", "one": "{count}日前", "other": "{count}日前"})"),
         "ja daysAgo: plural forms do not fit"},
        {"plain text where English takes an argument",
         replaced(kJapanese, R"({"arg": "label", "other": "現在の{label}を削除しますか？"})",
                  R"("削除しますか？")"),
         "ja deleteTip: argument kind differs"},
        {"label message read as a count", replaced(kJapanese, R"("arg": "label")", R"("arg": "count")"),
         "ja deleteTip: argument kind differs"},
        {"fixed text changed", replaced(kJapanese, "接続性：", "接続性:"),
         "ja connectivity: differs from the fixed text"},
        {"Latin term translated", replaced(kJapanese, "DNSモード", "ディーエヌエスモード"),
         "ja dnsMode: term DNS not kept"},
        {"keys out of order",
         replaced(replaced(kJapanese, R"("cancel": "キャンセル",)", ""), R"("dnsMode")",
                  R"("cancel": "キャンセル", "dnsMode")"),
         "ja: keys not in the English order"},
    };
    auto en = table("en", kEnglish);
    for (const auto& c : cases) {
        auto ja = table("ja", c.ja);
        ASSERT_TRUE(ja) << c.what;
        const QStringList problems = checkCatalogue(*en, {ja.get()}, smallRules());
        EXPECT_TRUE(problems.join('\n').contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << problems.join('\n').toStdString();
    }
}

// Each table in the case and punctuation of its own script: English and Russian texts begin with a
// capital and use half-width punctuation, Japanese and Chinese use full-width punctuation beside
// their own characters.
TEST(CatalogueCheck, CaseAndPunctuationOfEachScript) {
    struct Case {
        const char* what;
        QByteArray en;
        QByteArray ja;
        QByteArray ru;
        const char* expected;
    };
    const Case cases[] = {
        {"full-width colon in English", replaced(kEnglish, "Connectivity:", "Connectivity："), kJapanese,
         kRussian, "en connectivity: full-width punctuation"},
        {"English title in lower case", replaced(kEnglish, R"("Cancel")", R"("cancel it")"), kJapanese,
         kRussian, "en cancel: begins in lower case"},
        {"English count message in lower case", replaced(kEnglish, "{count} items", "items: {count}"),
         kJapanese, kRussian, "en selectedCountTitle: begins in lower case"},
        {"full-width colon in Russian", kEnglish, kJapanese, replaced(kRussian, "Связь:", "Связь："),
         "ru connectivity: full-width punctuation"},
        {"Russian text in lower case", kEnglish, kJapanese, replaced(kRussian, "Отмена", "отмена"),
         "ru cancel: begins in lower case"},
        {"half-width question mark after kana", kEnglish,
         replaced(kJapanese, "削除しますか？", "削除しますか?"), kRussian,
         "ja deleteTip: half-width punctuation"},
        {"half-width comma between ideographs", kEnglish, replaced(kJapanese, "DNSモード", "DNS,モード"),
         kRussian, "ja dnsMode: half-width punctuation"},
    };
    for (const auto& c : cases) {
        auto en = table("en", c.en);
        auto ja = table("ja", c.ja);
        auto ru = table("ru", c.ru);
        ASSERT_TRUE(en && ja && ru) << c.what;
        const QStringList problems = checkCatalogue(*en, {ja.get(), ru.get()}, smallRules());
        EXPECT_TRUE(problems.join('\n').contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << problems.join('\n').toStdString();
    }
}

TEST(CatalogueCheck, RussianCountMessagesNeedAllFourForms) {
    auto en = table("en", kEnglish);
    auto ru = table("ru", replaced(kRussian, R"("many": "{count} дней назад", )", ""));
    const QStringList problems = checkCatalogue(*en, {ru.get()}, smallRules());
    EXPECT_TRUE(problems.join('\n').contains("ru daysAgo: plural forms do not fit"))
        << problems.join('\n').toStdString();
    // A message that does not vary with the count keeps its single form in every language.
    auto ru2 = table(
        "ru",
        replaced(
            kRussian, R"({"arg": "count", "other": "Выбрано {count} элементов"})",
            R"({"arg": "count", "one": "Выбран {count} элемент", "few": "a {count}", "many": "b {count}", "other": "c {count}"})"));
    EXPECT_TRUE(checkCatalogue(*en, {ru2.get()}, smallRules())
                    .join('\n')
                    .contains("ru selectedCountTitle: plural forms"));
}

} // namespace
} // namespace varnel::l10n::test
