// Reading texts through the accessor: English defaults, installed tables, plural forms, composed keys
// and language switches.

#include "l10n/app_localizations.h"
#include "l10n/message_catalogue.h"
#include "l10n/message_table.h"
#include "l10n/qt_translations.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using l10n::LocaleId;

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override { l10n::resetMessageCatalogueForTesting(); }
    void TearDown() override { l10n::resetMessageCatalogueForTesting(); }
    AppLocalizations& loc = appLocalizations();
};

TEST_F(LookupTest, BeforeAnyLoadTextsAreTheEnglishDefaults) {
    EXPECT_EQ(loc.cancel(), "Cancel");
    EXPECT_EQ(loc.text("cancel"), "Cancel");
    EXPECT_EQ(loc.composed("global"), "global"); // composed keys read as themselves
    EXPECT_EQ(loc.proxies(), "Proxies");
    EXPECT_EQ(loc.minutesAgo(1), "1 minute ago");
    EXPECT_EQ(loc.minutesAgo(0), "0 minutes ago");
    EXPECT_EQ(loc.minutesAgo(2), "2 minutes ago");
    EXPECT_EQ(loc.deleteTip("profile"), "Are you sure you want to delete the current profile?");
    EXPECT_EQ(loc.connectivity(), "Connectivity:");
    EXPECT_EQ(loc.localeName(), "en_US"); // reading the unset language sets it
}

TEST_F(LookupTest, EnglishTableAnswersWhatTheDefaultsAnswer) {
    QStringList plainBefore;
    const auto* en = l10n::builtInTable("en");
    QStringList plainKeys;
    for (const QString& key : en->keys()) {
        if (en->find(key)->kind == l10n::ArgumentKind::none) {
            plainKeys << key;
            plainBefore << loc.text(key);
        }
    }
    AppLocalizations::load(LocaleId("en"));
    QStringList plainAfter;
    for (const QString& key : plainKeys) {
        plainAfter << loc.text(key);
    }
    EXPECT_EQ(plainBefore, plainAfter);
    EXPECT_EQ(loc.composed("global"), "Global");
    EXPECT_EQ(loc.text("ago"), " Ago");
    EXPECT_EQ(loc.entries(), " entries");
    EXPECT_EQ(loc.tip(), "Tip");
    EXPECT_EQ(loc.composed("expand"), "Standard");
    EXPECT_EQ(loc.text("dataCollectionContent").count('\n'), 2);
    EXPECT_EQ(loc.yearsAgo(1), "1 year ago");
    EXPECT_EQ(loc.daysAgo(12), "12 days ago");
    EXPECT_EQ(loc.details("Profile"), "Profile details");
}

TEST_F(LookupTest, KeyMissingFromTheTableFallsBackToEnglish) {
    QString error;
    auto partial =
        l10n::MessageTable::fromJson("xx", R"({"cancel": "X-Cancel", "global": "X-Global"})", &error);
    ASSERT_TRUE(partial) << error.toStdString();
    l10n::installTableForTesting("xx", partial.get());
    l10n::setCurrentMessageLanguage("xx");

    EXPECT_EQ(loc.cancel(), "X-Cancel");
    EXPECT_EQ(loc.confirm(), "Confirm");
    EXPECT_EQ(loc.daysAgo(3), "3 days ago");
    EXPECT_EQ(loc.emptyTip("Name"), "Name cannot be empty");
    EXPECT_EQ(loc.outboundModeText("global"), "X-Global");
    EXPECT_EQ(loc.outboundModeText("direct"), "direct"); // a composed key falls back to itself
    EXPECT_EQ(loc.text("noSuchKey"), "noSuchKey");
    l10n::resetMessageCatalogueForTesting(); // before `partial` goes
}

TEST_F(LookupTest, RussianCountsTakeTheirPluralForms) {
    AppLocalizations::load(LocaleId("ru", QStringLiteral("RU")));
    const std::pair<qint64, const char*> days[] = {
        {1, "1 день назад"},     {2, "2 дня назад"},    {3, "3 дня назад"},      {4, "4 дня назад"},
        {5, "5 дней назад"},     {11, "11 дней назад"}, {12, "12 дней назад"},   {14, "14 дней назад"},
        {20, "20 дней назад"},   {21, "21 день назад"}, {22, "22 дня назад"},    {24, "24 дня назад"},
        {25, "25 дней назад"},   {0, "0 дней назад"},   {101, "101 день назад"}, {111, "111 дней назад"},
        {112, "112 дней назад"},
    };
    for (const auto& [count, expected] : days) {
        EXPECT_EQ(loc.daysAgo(count), QString::fromUtf8(expected)) << count;
    }
    EXPECT_EQ(loc.yearsAgo(5), "5 лет назад");
    EXPECT_EQ(loc.yearsAgo(1), "1 год назад");
    EXPECT_EQ(loc.yearsAgo(3), "3 года назад");
    EXPECT_EQ(loc.minutesAgo(21), "21 минута назад");
    EXPECT_EQ(loc.hoursAgo(22), "22 часа назад");
    EXPECT_EQ(loc.monthsAgo(11), "11 месяцев назад");
    EXPECT_EQ(loc.textWithCount("selectedCountTitle", 1), "Выбрано 1 элементов");
    EXPECT_EQ(loc.textWithCount("selectedCountTitle", 3), "Выбрано 3 элементов");
    EXPECT_EQ(loc.details(loc.connection()), "Детали Соединение");
    EXPECT_EQ(QString::number(12) + loc.entries(), "12 записей");
}

TEST_F(LookupTest, JapaneseAndChineseCountsDoNotVary) {
    AppLocalizations::load(LocaleId("ja", QStringLiteral("JP")));
    EXPECT_EQ(loc.daysAgo(5), "5日前");
    EXPECT_EQ(loc.daysAgo(1), "1日前");
    EXPECT_EQ(loc.textWithCount("selectedCountTitle", 3), "3 項目が選択されています");
    EXPECT_EQ(QString::number(12) + loc.entries(), "12 エントリ");
    AppLocalizations::load(LocaleId("zh", QStringLiteral("CN")));
    EXPECT_EQ(loc.daysAgo(5), "5 天前");
    EXPECT_EQ(loc.daysAgo(1), "1 天前");
    EXPECT_EQ(loc.textWithCount("selectedCountTitle", 3), "已选择 3 项");
    EXPECT_EQ(QString::number(12) + loc.entries(), "12个条目");
}

TEST_F(LookupTest, ComposedKeysFromValueNames) {
    AppLocalizations::load(LocaleId("en"));
    EXPECT_EQ(loc.outboundModeText(Mode::rule), "Rule");
    EXPECT_EQ(loc.outboundModeText(Mode::direct), "Direct");
    EXPECT_EQ(loc.hotActionText(HotAction::start), "Start/Stop");
    EXPECT_EQ(loc.hotActionText(HotAction::tun), "TUN");
    EXPECT_EQ(loc.schemeVariantText("fruitSalad"), "FruitSalad");
    EXPECT_EQ(loc.restoreStrategyText(RestoreStrategy::override), "Override");
    EXPECT_EQ(loc.proxyCardTypeText(ProxyCardType::expand), "Standard");
    EXPECT_EQ(loc.proxiesTypeText(ProxiesType::list), "List");
    EXPECT_EQ(loc.pageLabelText(PageLabel::connections), "Connections");
    EXPECT_EQ(loc.navigationDescriptionText("logsDesc"), "Log capture records");
    EXPECT_EQ(loc.schemeVariantText("unheardOf"), "unheardOfScheme");

    // Every value of the composed families has a key in every table.
    QStringList keys;
    for (auto v : enumValues<Mode>())
        keys << enumNameQ(v);
    for (auto v : enumValues<HotAction>())
        keys << "action_" + enumNameQ(v);
    for (auto v : enumValues<RestoreStrategy>())
        keys << "restoreStrategy_" + enumNameQ(v);
    for (auto v : enumValues<ProxyCardType>())
        keys << enumNameQ(v);
    for (auto v : enumValues<ProxiesType>())
        keys << enumNameQ(v);
    for (auto v : enumValues<PageLabel>())
        keys << enumNameQ(v);
    for (const char* v : {"tonalSpot", "fidelity", "monochrome", "neutral", "vibrant", "expressive",
                          "content", "rainbow", "fruitSalad"}) {
        keys << QString(v) + "Scheme";
    }
    keys << "requestsDesc"
         << "connectionsDesc"
         << "logsDesc"
         << "resourcesDesc";
    for (const QString& name : l10n::tableNames()) {
        for (const QString& key : keys) {
            EXPECT_TRUE(l10n::builtInTable(name)->find(key))
                << name.toStdString() << " " << key.toStdString();
        }
    }

    AppLocalizations::load(LocaleId("ja"));
    EXPECT_EQ(loc.hotActionText(HotAction::mode), "モード切替");
    EXPECT_EQ(loc.pageLabelText(PageLabel::proxies), "プロキシ");
    AppLocalizations::load(LocaleId("zh", QStringLiteral("CN")));
    EXPECT_EQ(loc.pageLabelText(PageLabel::proxies), "节点");
    EXPECT_EQ(loc.pageLabelText(PageLabel::account), "账号");
    EXPECT_EQ(loc.text("account"), "账户"); // the WebDAV account keeps the table's word
    EXPECT_EQ(loc.text("proxies"), "节点"); // the table's own text never reaches the screens
    EXPECT_EQ(loc.composed("proxies"), "代理");
    EXPECT_EQ(loc.hotActionText(HotAction::tun), "虚拟网卡");
}

TEST_F(LookupTest, LoadingPicksTheTableByName) {
    struct Case {
        LocaleId locale;
        const char* name;
        const char* cancel;
    };
    const Case cases[] = {
        {LocaleId("en"), "en", "Cancel"},
        {LocaleId("en", QString("")), "en", "Cancel"},
        {LocaleId("en", QStringLiteral("US")), "en_US", "Cancel"},
        {LocaleId("ja", QStringLiteral("JP")), "ja_JP", "キャンセル"},
        {LocaleId("ru", QStringLiteral("RU")), "ru_RU", "Отмена"},
        {LocaleId("zh", QStringLiteral("CN")), "zh_CN", "取消"},
        {LocaleId("zh", QStringLiteral("TW")), "zh_TW", "Cancel"},
        {LocaleId("zh", QStringLiteral("CN"), QStringLiteral("Hans")), "zh_Hans_CN", "Cancel"},
        {LocaleId("zh"), "zh", "Cancel"},
        {LocaleId("pt", QStringLiteral("BR")), "pt_BR", "Cancel"},
        {LocaleId("iw", QStringLiteral("IL")), "he_IL", "Cancel"},
    };
    for (const auto& c : cases) {
        l10n::resetMessageCatalogueForTesting();
        AppLocalizations::load(c.locale);
        EXPECT_EQ(loc.localeName(), c.name) << c.name;
        EXPECT_EQ(loc.cancel(), QString::fromUtf8(c.cancel)) << c.name;
    }
    l10n::resetMessageCatalogueForTesting();
    EXPECT_FALSE(l10n::initializeMessages("zh_TW"));
    EXPECT_TRUE(l10n::initializeMessages("ja_JP"));
    AppLocalizations::load(LocaleId("zh", QStringLiteral("TW")));
    EXPECT_EQ(loc.proxies(), "节点"); // by the language alone, whatever is installed
    EXPECT_EQ(loc.minutesAgo(2), "2 minutes ago");
}

TEST_F(LookupTest, SwitchingLanguageReachesEarlierInstancesAndSignalsOnce) {
    AppLocalizations* underEnglish = AppLocalizations::load(LocaleId("en"));
    QSignalSpy changed(&loc, &AppLocalizations::languageChanged);
    AppLocalizations::load(LocaleId("ja"));
    EXPECT_EQ(underEnglish->cancel(), "キャンセル");
    EXPECT_EQ(changed.count(), 1);
    AppLocalizations::load(LocaleId("ja"));
    EXPECT_EQ(changed.count(), 1); // nothing changed
    AppLocalizations::load(LocaleId("en"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(underEnglish->cancel(), "Cancel");
}

TEST_F(LookupTest, EachTableIsBuiltOnce) {
    for (int round = 0; round < 2; ++round) {
        AppLocalizations::load(LocaleId("en"));
        AppLocalizations::load(LocaleId("ja"));
        AppLocalizations::load(LocaleId("en"));
    }
    EXPECT_EQ(l10n::tableBuildCount("en"), 1);
    EXPECT_EQ(l10n::tableBuildCount("ja"), 1);
}

TEST_F(LookupTest, LanguageChosenFromTheSettingOrTheSystem) {
    using l10n::displayLocale;
    using l10n::startupLocale;
    const QList<LocaleId> system{LocaleId("ja", QStringLiteral("JP")), LocaleId("en", QStringLiteral("US"))};

    AppLocalizations::load(startupLocale(QStringLiteral("ru"), system));
    EXPECT_EQ(loc.localeName(), "ru");
    EXPECT_EQ(loc.cancel(), "Отмена");

    AppLocalizations::load(startupLocale(std::nullopt, system));
    EXPECT_EQ(loc.localeName(), "ja_JP");
    EXPECT_EQ(loc.cancel(), "キャンセル");
    AppLocalizations::load(displayLocale(std::nullopt, system));
    EXPECT_EQ(loc.localeName(), "ja");

    AppLocalizations::load(displayLocale(QStringLiteral("zh_CN"), system));
    EXPECT_EQ(loc.localeName(), "zh_CN");
    EXPECT_EQ(loc.cancel(), "取消");

    // A system language without a table still reaches Simplified Chinese or English in the window.
    AppLocalizations::load(startupLocale(std::nullopt, {LocaleId("zh", QStringLiteral("TW"))}));
    EXPECT_EQ(loc.cancel(), "Cancel");
    AppLocalizations::load(displayLocale(std::nullopt, {LocaleId("zh", QStringLiteral("TW"))}));
    EXPECT_EQ(loc.cancel(), "取消");
    AppLocalizations::load(displayLocale(std::nullopt, {LocaleId("pt", QStringLiteral("BR"))}));
    EXPECT_EQ(loc.localeName(), "en");

    // The invokable form the language quick action uses: "" means the system's language.
    loc.applySetting(QStringLiteral("ja"));
    EXPECT_EQ(loc.localeName(), "ja");
    loc.applySetting(QString());
    EXPECT_EQ(loc.localeName(),
              l10n::localeNameFor(l10n::displayLocale(std::nullopt, l10n::systemPreferredLocales())));
}

TEST_F(LookupTest, ViewsReachTextsThroughTheMetaObject) {
    // What QML binds to: named properties that follow the language, and invokable lookups.
    AppLocalizations::load(LocaleId("ru"));
    EXPECT_EQ(loc.property("cancel").toString(), "Отмена");
    EXPECT_EQ(loc.property("delete_").toString(), "Удалить");
    EXPECT_EQ(loc.property("proxies").toString(), "Прокси");
    const QMetaProperty cancel = loc.metaObject()->property(loc.metaObject()->indexOfProperty("cancel"));
    EXPECT_EQ(cancel.notifySignal().name(), "languageChanged");
    QString text;
    ASSERT_TRUE(QMetaObject::invokeMethod(&loc, "daysAgo", Q_RETURN_ARG(QString, text), Q_ARG(qint64, 22)));
    EXPECT_EQ(text, "22 дня назад");
    ASSERT_TRUE(QMetaObject::invokeMethod(&loc, "hotActionText", Q_RETURN_ARG(QString, text),
                                          Q_ARG(QString, QStringLiteral("view"))));
    EXPECT_EQ(text, "Показать/Скрыть");
}

TEST_F(LookupTest, OtherThreadsReadTheEnglishDefaults) {
    AppLocalizations::load(LocaleId("ja"));
    QString onWorker;
    QThread* worker = QThread::create(
        [&] { onWorker = appLocalizations().cancel() + "|" + appLocalizations().daysAgo(2); });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_EQ(onWorker, "Cancel|2 days ago");
    EXPECT_EQ(loc.cancel(), "キャンセル");
}

// Qt's own texts (a file dialog's title) follow the language of ours: each load replaces the Qt
// translations of the language before, and a language without a table of ours leaves them English.
TEST_F(LookupTest, QtsOwnTextsFollowTheLanguage) {
    const auto saveAs = [] { return QCoreApplication::translate("QFileDialog", "Save As"); };
    const auto present = [](const char* file) {
        for (const QString& folder : l10n::qtTranslationFolders()) {
            if (QDir(folder).exists(QString::fromLatin1(file))) {
                return true;
            }
        }
        return false;
    };
    if (!present("qt_zh_CN.qm") || !present("qt_ja.qm")) {
        GTEST_SKIP() << "Qt's Chinese or Japanese translations are not on this system (looked in "
                     << l10n::qtTranslationFolders().join(", ").toStdString()
                     << "; Debian ships them in qt6-translations-l10n)";
    }
    AppLocalizations::load(LocaleId("zh", QStringLiteral("CN")));
    EXPECT_EQ(l10n::qtTranslationsLanguage(), "zh_CN");
    EXPECT_EQ(saveAs(), QString::fromUtf8("另存为"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8("查找范围："));
    AppLocalizations::load(LocaleId("ja", QStringLiteral("JP")));
    EXPECT_EQ(saveAs(), QString::fromUtf8("名前を付けて保存"));
    AppLocalizations::load(LocaleId("en", QStringLiteral("US")));
    EXPECT_EQ(l10n::qtTranslationsLanguage(), "");
    EXPECT_EQ(saveAs(), "Save As");
    // Our texts stay English for Taiwan (no table of ours), and so do Qt's.
    AppLocalizations::load(LocaleId("zh", QStringLiteral("CN")));
    AppLocalizations::load(LocaleId("zh", QStringLiteral("TW")));
    EXPECT_EQ(loc.cancel(), "Cancel");
    EXPECT_EQ(saveAs(), "Save As");
}

} // namespace
} // namespace varnel
