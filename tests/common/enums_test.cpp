/*
 * Checks that the text, index and JSON forms of the program's enumerations agree with each other,
 * and pins the small tables keyed by them. The helpers in the unnamed namespace walk
 * enumValues<E>(): one takes each value through the conversions and back, one repeats that for a
 * list of types, and one gathers names in order. Round trips only show that two directions match,
 * so the later tests compare with literals, which catch a change made to both directions alike.
 * The tests share no state and need no order among themselves.
 */
#include "common/enums.h"
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <set>

using namespace varnel;
using Json = nlohmann::ordered_json;

namespace {

// Every value of an enumeration survives name, stored-text, index and JSON round trips, and its text
// form is "<Type>.<name>".
template <typename E> void expectRoundTrips() {
    // The set compares characters, so two values with the same name fail the insert below even if
    // their texts are stored in different places.
    std::set<std::string_view> names;
    // Counts along with the loop, so enumValues must list the values in index order, from 0 and
    // without gaps.
    int expectedIndex = 0;
    for (E v : enumValues<E>()) {
        SCOPED_TRACE(enumToString(v));
        EXPECT_EQ(enumIndex(v), expectedIndex++);
        EXPECT_TRUE(names.insert(enumName(v)).second) << "duplicate name";
        EXPECT_EQ(enumFromName<E>(enumName(v)), v);
        // Name and stored text are looked up separately because they can differ: DnsMode::fakeIp
        // is named "fakeIp" but stored as "fake-ip".
        EXPECT_EQ(enumFromStored<E>(enumStored(v)), v);
        EXPECT_EQ(parseEnum<E>(enumStoredQ(v)), v);
        EXPECT_EQ(enumFromIndex<E>(enumIndex(v)), v);
        EXPECT_EQ(QString::fromStdString(enumToString(v)),
                  QString::fromUtf8(enumTypeName<E>().data()) + QLatin1Char('.') + enumNameQ(v));
        // Goes through the type's own JSON conversion. Reading the result as a string throws if a
        // number was written, so this also shows that the index is not what gets stored.
        Json j = v;
        EXPECT_EQ(j.get<std::string>(), enumStored(v));
        EXPECT_EQ(j.get<E>(), v);
    }
    // The count is the first index past the end: LogLevel has five values, so 0 to 4 are valid and
    // 5 must give nothing.
    EXPECT_FALSE(enumFromIndex<E>(static_cast<int>(enumCount<E>())).has_value());
    EXPECT_FALSE(enumFromIndex<E>(-1).has_value());
}

// The fold over the comma operator runs the check for one type after another, from left to right.
template <typename... E> void expectAllRoundTrips() {
    (expectRoundTrips<E>(), ...);
}

template <typename E> std::vector<std::string> namesOf() {
    std::vector<std::string> out;
    for (E v : enumValues<E>()) {
        out.emplace_back(enumName(v));
    }
    return out;
}

} // namespace

TEST(Enums, EveryEnumerationRoundTrips) {
    // The list is kept by hand, so a new enumeration is covered only once it is added here.
    // FindProcessMode passes like the rest, since its fallback acts only on texts it does not
    // know.
    expectAllRoundTrips<Mode, LogLevel, FindProcessMode, GeodataLoader, ExternalControllerStatus, TunStack,
                        DnsMode, RouteMode, GroupType, CoreEventType, ActionMethod, ResultType, AuthorizeCode,
                        WindowsHelperServiceStatus, CoreStatus, DashboardWidget, HotAction, KeyboardModifier,
                        ProxiesType, ProxiesSortType, ProxiesLayout, ProxyCardType, ProxiesIconStyle,
                        AccessControlMode, AccessSortType, RestoreStrategy, RestoreOption, OverwriteType,
                        RuleScene, ProfileType, Language, PageLabel, NavigationItemMode, ViewMode,
                        SupportPlatform, TrafficUnit, ChipType, CommonCardType, QueryTag, LoadingTag,
                        HomeBackAction, FunctionTag>();
}

TEST(Enums, ValueOrderAndNames) {
    using V = std::vector<std::string>;
    // Order matters as much as spelling, because the index follows it: a value inserted before
    // "error" would move that one from index 3 to 4.
    EXPECT_EQ(namesOf<LogLevel>(), (V{"debug", "info", "warning", "error", "silent"}));
    EXPECT_EQ(namesOf<GroupType>(), (V{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"}));
    EXPECT_EQ(namesOf<ChipType>(), (V{"action", "delete"}));
    EXPECT_EQ(namesOf<LoadingTag>(), (V{"profiles", "backup_restore", "proxies"}));
    EXPECT_EQ(namesOf<FunctionTag>(),
              (V{"updateConfig", "updateStatus", "updateGroups", "applyProfile", "savePreferences",
                 "changeProxy", "checkIp", "handleWill", "updateDelay", "autoLaunch", "renderPause", "logs",
                 "requests", "loadedProvider"}));
    // With 40 actions the valid indices are 0 to 39. An action added before crash shifts its index
    // away from 30 and fails below, even if the count here is updated.
    EXPECT_EQ(enumCount<ActionMethod>(), 40u);
    EXPECT_EQ(enumName(ActionMethod::message), "message");
    EXPECT_EQ(enumIndex(ActionMethod::crash), 30);
    EXPECT_EQ(enumName(ActionMethod::getCurrentProfileName), "getCurrentProfileName");
    EXPECT_EQ(enumIndex(DashboardWidget::memoryInfo), 9);
    EXPECT_EQ(toQString(LogLevel::error), QStringLiteral("LogLevel.error"));
    EXPECT_EQ(enumToString(DnsMode::fakeIp), "DnsMode.fakeIp");
}

TEST(Enums, StoredTextsThatDifferFromNames) {
    // An empty mode means the text must be refused, which shows in two ways: enumFromStored
    // returns nothing, while reading it from JSON throws.
    struct Case {
        std::string stored;
        std::optional<DnsMode> mode;
    };
    // Only the exact stored text is accepted. The name "fakeIp" is refused although "fake-ip" is
    // read, and "Normal" fails on its capital letter.
    for (const Case& c :
         {Case{"normal", DnsMode::normal}, Case{"fake-ip", DnsMode::fakeIp},
          Case{"redir-host", DnsMode::redirHost}, Case{"hosts", DnsMode::hosts}, Case{"fakeIp", std::nullopt},
          Case{"redirHost", std::nullopt}, Case{"Normal", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(enumFromStored<DnsMode>(c.stored), c.mode);
        if (c.mode) {
            EXPECT_EQ(Json(*c.mode).get<std::string>(), c.stored);
        } else {
            EXPECT_THROW(Json(c.stored).get<DnsMode>(), EnumParseError);
        }
    }
    EXPECT_EQ(Json(ExternalControllerStatus::close).get<std::string>(), "");
    EXPECT_EQ(Json(ExternalControllerStatus::open).get<std::string>(), "127.0.0.1:9090");
    EXPECT_EQ(Json("").get<ExternalControllerStatus>(), ExternalControllerStatus::close);
    // The name is no substitute for the stored text: open is stored as its address and port, so
    // the word "open" is unknown here.
    EXPECT_THROW(Json("open").get<ExternalControllerStatus>(), EnumParseError);
    EXPECT_EQ(externalControllerText(ExternalControllerStatus::open), "127.0.0.1:9090");
}

TEST(Enums, UnknownTextsFailExceptForFindProcessMode) {
    EXPECT_THROW(parseEnum<LogLevel>("Error"), EnumParseError);
    EXPECT_THROW(Json("verbose").get<LogLevel>(), EnumParseError);
    EXPECT_THROW(Json(3).get<Mode>(), EnumParseError); // not the integer index
    EXPECT_THROW(Json(nullptr).get<Mode>(), EnumParseError);
    // Caught by hand because the message is checked too; it names the refused text and the type.
    // FAIL() covers the case where nothing is thrown.
    try {
        parseEnum<Mode>("Rule");
        FAIL();
    } catch (const EnumParseError& e) {
        EXPECT_STREQ(e.what(), "Rule is not a value of Mode");
    }
    EXPECT_EQ(Json("off").get<FindProcessMode>(), FindProcessMode::off);
    EXPECT_EQ(Json("strict").get<FindProcessMode>(), FindProcessMode::always);
    // Matching is case-sensitive, so "OFF" is an unknown text and reads as always, not as off.
    EXPECT_EQ(Json("OFF").get<FindProcessMode>(), FindProcessMode::always);
    EXPECT_EQ(Json(1).get<FindProcessMode>(), FindProcessMode::always);
    EXPECT_EQ(parseEnum<FindProcessMode>(QStringLiteral("whatever")), FindProcessMode::always);
}

TEST(Enums, EnumerationsInsideOrderedJsonContainers) {
    Json j;
    j["modifiers"] = std::vector<KeyboardModifier>{KeyboardModifier::capsLock, KeyboardModifier::fn};
    j["mode"] = DnsMode::redirHost;
    // ordered_json writes keys in the order they were added. A sorting container would put "mode"
    // before "modifiers", and this comparison would fail.
    EXPECT_EQ(j.dump(), R"({"modifiers":["capsLock","fn"],"mode":"redir-host"})");
    EXPECT_EQ(j["modifiers"].get<std::vector<KeyboardModifier>>(),
              (std::vector<KeyboardModifier>{KeyboardModifier::capsLock, KeyboardModifier::fn}));
}

TEST(Enums, ResultCodesAndGroupKeywords) {
    // The result code is separate from the index: error is -1, while indices start at 0.
    EXPECT_EQ(resultTypeCode(ResultType::success), 0);
    EXPECT_EQ(resultTypeCode(ResultType::error), -1);
    EXPECT_EQ(resultTypeFromCode(0), ResultType::success);
    EXPECT_EQ(resultTypeFromCode(-1), ResultType::error);
    EXPECT_FALSE(resultTypeFromCode(1).has_value());

    // The keyword is another text form beside the name, so "select" is accepted below and the name
    // "Selector" is not.
    const std::vector<std::pair<GroupType, std::string_view>> keywords{
        {GroupType::Selector, "select"},
        {GroupType::URLTest, "url-test"},
        {GroupType::Fallback, "fallback"},
        {GroupType::LoadBalance, "load-balance"},
        {GroupType::Relay, "relay"}};
    for (const auto& [type, keyword] : keywords) {
        EXPECT_EQ(groupTypeKeyword(type), keyword);
        EXPECT_EQ(groupTypeFromKeyword(keyword), type);
    }
    EXPECT_FALSE(groupTypeFromKeyword("Selector").has_value());
    EXPECT_TRUE(GroupTypeExtension::isComputedSelected(GroupType::URLTest));
    EXPECT_TRUE(GroupTypeExtension::isComputedSelected(GroupType::Fallback));
    EXPECT_FALSE(GroupTypeExtension::isComputedSelected(GroupType::Selector));
    EXPECT_FALSE(GroupTypeExtension::isComputedSelected(GroupType::LoadBalance));
    EXPECT_FALSE(GroupTypeExtension::isComputedSelected(GroupType::Relay));
    EXPECT_EQ(GroupTypeExtension::valueList().size(), 5u);
    EXPECT_EQ(GroupTypeExtension::valueList()[1], "URLTest");
}

TEST(Enums, LogLevelColours) {
    // Comparing an optional with a plain number also requires that it holds one, so a missing
    // colour fails here.
    EXPECT_EQ(LogLevelExt::color(LogLevel::debug), 0xFFBDBDBDu);
    EXPECT_FALSE(LogLevelExt::color(LogLevel::info).has_value()); // default colour, not black
    EXPECT_EQ(LogLevelExt::color(LogLevel::warning), 0xFFFF950Du);
    EXPECT_EQ(LogLevelExt::color(LogLevel::error), 0xFFFF5252u);
    EXPECT_EQ(LogLevelExt::color(LogLevel::silent), 0xFF616161u);
}

TEST(Enums, DashboardTilesMapCellsBackByIdentity) {
    std::vector<int> columns;
    std::vector<DashboardWidget> shown;
    for (DashboardWidget w : enumValues<DashboardWidget>()) {
        columns.push_back(dashboardGridItem(w).columns);
        if (isDashboardWidgetSupported(w)) {
            shown.push_back(w);
        }
    }
    // Ten tiles have a width, but nine are shown: vpnButton is the one left out on Windows and
    // accepted when Android is passed.
    EXPECT_EQ(columns, (std::vector<int>{8, 8, 4, 4, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(shown.size(), 9u);
    EXPECT_FALSE(isDashboardWidgetSupported(DashboardWidget::vpnButton));
    EXPECT_TRUE(isDashboardWidgetSupported(DashboardWidget::vpnButton, SupportPlatform::Android));
    EXPECT_EQ(currentPlatform, SupportPlatform::Windows);

    // A stored tile list naming vpnButton still reads.
    const auto stored = Json::parse(R"(["vpnButton","networkSpeed"])").get<std::vector<DashboardWidget>>();
    EXPECT_EQ(stored.front(), DashboardWidget::vpnButton);

    // An edited grid in some order maps back to its tiles in that order, although several cells
    // have the same width.
    const std::vector<DashboardWidget> order{DashboardWidget::memoryInfo, DashboardWidget::outboundModeV2,
                                             DashboardWidget::networkSpeed, DashboardWidget::tunButton};
    // Holds addresses, not copies, since a cell is recognised by which object it is.
    // dashboardGridItem must therefore return a reference to the same lasting object at each call.
    std::vector<const DashboardGridItem*> grid;
    for (auto w : order) {
        grid.push_back(&dashboardGridItem(w));
    }
    std::vector<DashboardWidget> back;
    for (const auto* item : grid) {
        // value() throws for a cell that belongs to no tile, so an unrecognised one fails the test
        // instead of being skipped.
        back.push_back(getDashboardWidget(*item).value());
    }
    EXPECT_EQ(back, order);
    // Made with 8, the width of the first two tiles, yet it is an object of its own and must match
    // neither.
    const DashboardGridItem foreign{8};
    EXPECT_FALSE(getDashboardWidget(foreign).has_value());
}

TEST(Enums, ModifierPhysicalKeys) {
    // Copies the keys into a vector so that they can be compared with a literal list, in which
    // order counts: alt must give 0x700E2 before 0x700E6.
    auto keys = [](KeyboardModifier m) {
        auto s = physicalKeys(m);
        return std::vector<std::uint32_t>(s.begin(), s.end());
    };
    using K = std::vector<std::uint32_t>;
    EXPECT_EQ(keys(KeyboardModifier::alt), (K{0x700E2, 0x700E6}));
    EXPECT_EQ(keys(KeyboardModifier::capsLock), (K{0x70039}));
    EXPECT_EQ(keys(KeyboardModifier::control), (K{0x700E0, 0x700E4}));
    EXPECT_EQ(keys(KeyboardModifier::fn), (K{0x12}));
    EXPECT_EQ(keys(KeyboardModifier::meta), (K{0x700E3, 0x700E7}));
    EXPECT_EQ(keys(KeyboardModifier::shift), (K{0x700E1, 0x700E5}));
}
