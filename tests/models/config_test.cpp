/*
 * Checks how stored settings are read from JSON, compared, hashed and written back. A test parses
 * a literal or a fixture, builds a record from it and compares that with the default record, with
 * literal values or with the rewritten JSON. Two kinds of reading run through the cases: strict
 * ones throw JsonReadError and yield no record, tolerant ones replace the damaged part with its
 * default. The account password takes a path of its own: it is accepted from JSON, left out of the
 * written form, and kept through storeDavPassword in a secret store.
 */
#include <gtest/gtest.h>

#include "models/config.h"
#include "models/secret_store.h"
#include "test_support.h"

using namespace varnel;

namespace {
Json parse(const char* text) {
    return Json::parse(text);
}
Json fixture(const char* name) {
    return Json::parse(test::readFixture(QStringLiteral("models/") + name).toStdString());
}
} // namespace

TEST(Config, EmptyOrMissingDocumentIsAllDefault) {
    const Config c = Config::fromJson(Json::object());
    EXPECT_EQ(c, Config::realFromJson(Json()));
    EXPECT_EQ(c, Config());
    EXPECT_FALSE(c.currentProfileId.has_value());
    EXPECT_FALSE(c.overrideDns);
    EXPECT_TRUE(c.hotKeyActions.isEmpty());
    EXPECT_FALSE(c.davProps.has_value());
    EXPECT_EQ(c.windowProps, WindowProps());
    // An unset window position is absent rather than 0, so it cannot be mistaken for the screen
    // edge.
    EXPECT_FALSE(c.windowProps.top.has_value());
    EXPECT_EQ(c.themeProps, defaultThemeProps());
    EXPECT_EQ(c.patchKestrixConfig, defaultKestrixConfig());
    EXPECT_EQ(c.appSettingProps.dashboardWidgets.size(), 7);
    EXPECT_EQ(c.networkProps.bypassDomain.size(), 17);
    // Size, one middle entry and the last entry together notice a dropped, added or moved bypass
    // pattern without repeating the whole list.
    EXPECT_EQ(c.networkProps.bypassDomain[5], QStringLiteral("localhost"));
    EXPECT_EQ(c.networkProps.bypassDomain.last(), QStringLiteral("192.168.*"));
    EXPECT_EQ(c.appSettingProps.restoreStrategy, RestoreStrategy::compatible);
}

TEST(Config, FixtureRoundTripKeepsEverythingButThePassword) {
    const Config c = Config::fromJson(fixture("legacy_settings.json"));
    // This id is far above 2^53, so it would come back changed if the reader passed it through a
    // double.
    EXPECT_EQ(c.currentProfileId, 1734567890123456789LL);
    ASSERT_EQ(c.hotKeyActions.size(), 2);
    EXPECT_EQ(c.hotKeyActions[0].modifiers,
              (QSet<KeyboardModifier>{KeyboardModifier::alt, KeyboardModifier::control}));
    EXPECT_EQ(c.hotKeyActions[1], HotKeyAction{.action = HotAction::mode});
    // The repeated trafficUsage shows that the tile list keeps duplicates and order; reading it
    // through a set would lose both.
    EXPECT_EQ(c.appSettingProps.dashboardWidgets,
              (QList<DashboardWidget>{DashboardWidget::trafficUsage, DashboardWidget::trafficUsage,
                                      DashboardWidget::vpnButton}));
    EXPECT_EQ(c.appSettingProps.restoreStrategy, RestoreStrategy::override);
    ASSERT_TRUE(c.davProps.has_value());
    EXPECT_EQ(c.davProps->password, QStringLiteral("s3cret"));
    EXPECT_EQ(c.davProps->fileName, QStringLiteral("backup.zip"));
    EXPECT_EQ(c.themeProps.primaryColor, 0xFF03A9F4u);
    EXPECT_EQ(c.themeProps.textScale, (TextScale{.enable = false, .scale = 2.0}));
    EXPECT_EQ(c.windowProps.size(), QSizeF(800, 600));
    EXPECT_EQ(c.patchKestrixConfig.mixedPort, 7899);

    const Json written = c.toJson();
    EXPECT_EQ(written.size(), 11u);
    // Sorted keys would put "appSettingProps" first, so this also holds the writer to insertion
    // order.
    EXPECT_EQ(written.begin().key(), "currentProfileId");
    EXPECT_EQ(written["currentProfileId"].dump(), "1734567890123456789");
    EXPECT_FALSE(written["davProps"].contains("password"));
    // Searching the whole text catches the password under whatever key or nesting level it might
    // appear.
    EXPECT_EQ(written.dump().find("s3cret"), std::string::npos);
    EXPECT_EQ(c.toString().indexOf(QStringLiteral("s3cret")), -1);
    EXPECT_TRUE(
        c.davProps->toString().startsWith(QStringLiteral("DAVProps(uri: https://dav.example/remote.php, ")));

    const Config back = Config::fromJson(written);
    EXPECT_NE(back, c); // the password stays behind
    // Blanking the password alone makes both records equal, which proves that no other field was
    // lost on the way.
    EXPECT_EQ(back, c.copyWith({.davProps = c.davProps->copyWith({.password = QString()})}));
    EXPECT_EQ(back.toJson().dump(), written.dump());
}

TEST(Config, StrictAndTolerantSections) {
    // With fails set, the whole Config read must throw; one bad value in a strict section is
    // enough to get no Config at all.
    struct Case {
        const char* json;
        bool fails;
    };
    // The theme appears on both sides: the text "dark" is not an object and throws, while an
    // object with a bad themeMode is tolerated. A null section counts as missing, even davProps,
    // whose empty object is rejected.
    const Case cases[] = {
        {R"({"davProps": {}})", true},
        {R"({"davProps": {"uri": "u"}})", true},
        {R"({"appSettingProps": {"restoreStrategy": "merge"}})", true},
        {R"({"overrideDns": "true"})", true},
        {R"({"themeProps": "dark"})", true},
        {R"({"appSettingProps": {"dashboardWidgets": "networkSpeed"}})", true},
        {R"({"hotKeyActions": [{"key": 4}]})", true},
        {R"({"hotKeyActions": [{"action": "view", "modifiers": ["hyper"]}]})", true},
        {R"({"networkProps": {"routeMode": "all"}})", true},
        {R"({"windowProps": {"width": "800"}})", true},
        {R"({"davProps": null, "themeProps": null, "windowProps": null})", false},
        {R"({"themeProps": {"themeMode": 1}})", false},
    };
    for (const Case& c : cases) {
        if (c.fails) {
            EXPECT_THROW(Config::fromJson(parse(c.json)), JsonReadError) << c.json;
        } else {
            EXPECT_NO_THROW(Config::fromJson(parse(c.json))) << c.json;
        }
    }
    // A number written with a fraction part is still taken as an id: 12.0 becomes 12.
    EXPECT_EQ(Config::fromJson(parse(R"({"currentProfileId": 12.0})")).currentProfileId, 12);
    // The bad themeMode costs only the theme; overrideDns from the same document must survive.
    const Config theme = Config::fromJson(parse(R"({"themeProps": {"themeMode": 1}, "overrideDns": true})"));
    EXPECT_EQ(theme.themeProps, defaultThemeProps());
    EXPECT_TRUE(theme.overrideDns);
}

// One unknown name or non-text entry discards the whole list, so the valid "networkSpeed" is not
// kept on its own. An empty list is a valid choice and stays empty, whereas null means nothing was
// stored and gives the defaults.
TEST(Config, DashboardTilesReadTolerantly) {
    EXPECT_EQ(dashboardWidgetsSafeFormJson(parse(R"(["networkSpeed", "weather"])")),
              defaultDashboardWidgets());
    EXPECT_TRUE(dashboardWidgetsSafeFormJson(Json::array()).isEmpty());
    EXPECT_EQ(dashboardWidgetsSafeFormJson(parse(R"(["memoryInfo", 3])")), defaultDashboardWidgets());
    EXPECT_EQ(dashboardWidgetsSafeFormJson(Json()), defaultDashboardWidgets());
}

TEST(Config, WindowSizeAndHotkeys) {
    // Both sides must be positive or neither is used: 0 x 800 gives 650 x 570, not 650 x 800.
    EXPECT_EQ((WindowProps{.width = 0, .height = 800}).size(), QSizeF(650, 570));
    EXPECT_EQ((WindowProps{.width = 900, .height = -1}).size(), QSizeF(650, 570));
    const HotKeyAction view = HotKeyAction::fromJson(parse(R"({"action": "view"})"));
    EXPECT_FALSE(view.key.has_value());
    EXPECT_TRUE(view.modifiers.isEmpty());
    // Sets are equal regardless of order and written as lists.
    const auto a = HotKeyAction::fromJson(parse(R"({"action": "tun", "modifiers": ["shift", "alt"]})"));
    const auto b = HotKeyAction::fromJson(parse(R"({"action": "tun", "modifiers": ["alt", "shift"]})"));
    EXPECT_EQ(a, b);
    // Equal records must hash equally, or lookups in a QSet or QHash would miss them; the hash
    // therefore may not depend on the order of the modifiers.
    EXPECT_EQ(qHash(a), qHash(b));
    // The input named shift first and the output names alt first, so the written order does not
    // follow the input. The missing key is written as an explicit null.
    EXPECT_EQ(a.toJson().dump(), R"({"action":"tun","key":null,"modifiers":["alt","shift"]})");
}

TEST(Theme, ReadingRules) {
    // The same bad input goes through both readers: safeFromJson gives the complete default theme,
    // fromJson throws.
    for (const char* bad : {R"({"themeMode": 1})", R"({"primaryColors": [1, "x"]})", R"({"textScale": true})",
                            R"({"schemeVariant": "vivid"})"}) {
        EXPECT_EQ(ThemeProps::safeFromJson(parse(bad)), defaultThemeProps()) << bad;
        EXPECT_THROW(ThemeProps::fromJson(parse(bad)), JsonReadError) << bad;
    }
    EXPECT_EQ(ThemeProps::safeFromJson(Json()).primaryColor, 0xFFD8C0C3u);

    // An empty object is valid input, unlike null, so each field takes its own default. That
    // differs from defaultThemeProps: here primaryColor is unset, there it is 0xFFD8C0C3.
    const ThemeProps empty = ThemeProps::safeFromJson(Json::object());
    EXPECT_FALSE(empty.primaryColor.has_value());
    EXPECT_EQ(empty.primaryColors, defaultPrimaryColors());
    EXPECT_EQ(empty.themeMode, ThemeMode::dark);
    EXPECT_EQ(empty.schemeVariant, SchemeVariant::content);
    EXPECT_EQ(empty.textScale, TextScale());

    EXPECT_EQ(ThemeProps::fromJson(parse(R"({"primaryColor": 4278430196})")).primaryColor, 0xFF03A9F4u);
    // An empty palette is kept as given; only a missing one is filled with the default colors.
    EXPECT_TRUE(ThemeProps::fromJson(parse(R"({"primaryColors": []})")).primaryColors.isEmpty());
    EXPECT_EQ(ThemeProps::fromJson(parse(R"({"textScale": {"enable": true}})")).textScale,
              (TextScale{.enable = true, .scale = 1.0}));

    const Json written = empty.toJson();
    EXPECT_TRUE(written["primaryColor"].is_null());
    // The scale must stay a floating-point number in the text, "1.0" and not "1".
    EXPECT_EQ(written["textScale"]["scale"].dump(), "1.0");
    EXPECT_EQ(ThemeProps::fromJson(written), empty);

    // Passing an empty optional means "clear this field", while leaving the field out, as two
    // lines below, means "keep it". A plain null test in copyWith could not tell the two apart.
    const ThemeProps cleared = defaultThemeProps().copyWith({.primaryColor = std::optional<quint32>()});
    EXPECT_FALSE(cleared.primaryColor.has_value());
    EXPECT_EQ(defaultThemeProps().copyWith({.pureBlack = true}).primaryColor, 0xFFD8C0C3u);
    EXPECT_EQ(defaultThemeProps().copyWithTextScale({.enable = true}).textScale.scale, 1.0);
}

TEST(Settings, LegacyPasswordIsReadAndTheStoreFollowsSavedPasswords) {
    // A document of an older version still carries the password in clear text; the record takes it
    // (Preferences moves it into the protected store as it reads), and the JSON form never has it.
    InMemorySecretStore secrets;
    const Config legacy = Config::realFromJson(fixture("legacy_settings.json"));
    EXPECT_EQ(legacy.davProps->password, QStringLiteral("s3cret"));
    EXPECT_FALSE(legacy.toJson()["davProps"].contains("password"));

    // A saved password reaches the store, a change replaces it, removing the account clears it.
    storeDavPassword(legacy.davProps, secrets);
    EXPECT_EQ(secrets.get(QString::fromLatin1(kDavPasswordSecretKey)), QStringLiteral("s3cret"));
    // The steps share one store and build on each other: without the earlier saves, the final
    // check for a missing entry would pass even if removal did nothing.
    storeDavPassword(legacy.davProps->copyWith({.password = QStringLiteral("new")}), secrets);
    EXPECT_EQ(secrets.get(QString::fromLatin1(kDavPasswordSecretKey)), QStringLiteral("new"));
    storeDavPassword(std::nullopt, secrets);
    EXPECT_FALSE(secrets.get(QString::fromLatin1(kDavPasswordSecretKey)).has_value());
    EXPECT_EQ(Config::realFromJson(Json()), Config());
}
