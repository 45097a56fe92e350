// Worker tasks: JSON decoding into a requested type, YAML encoding of maps only, the group
// computation from the core's proxies answer, and the log export text. All run on workers and are
// awaited from the test's event loop.

#include <gtest/gtest.h>

#include "pipeline/worker_tasks.h"
#include "test_support.h"

namespace varnel {
namespace {

using test::runTask;

Json proxyEntry(const std::string& name, const std::string& type) {
    return Json{{"name", name}, {"type", type}};
}

Json groupEntry(const std::string& name, const std::string& type, std::vector<std::string> members) {
    Json all = Json::array();
    for (auto& m : members) {
        all.push_back(m);
    }
    return Json{
        {"name", name}, {"type", type}, {"all", all}, {"now", members.empty() ? "" : members.front()}};
}

ComputeGroupsState groupsState(std::vector<Json> entries, QStringList all) {
    ProxiesData::ProxyMap map;
    for (Json& e : entries) {
        map[e["name"].get<std::string>()] = e;
    }
    return ComputeGroupsState{.proxiesData = ProxiesData(std::move(map), std::move(all)),
                              .defaultTestUrl = QStringLiteral("https://t.test/204")};
}

QStringList names(const QList<Group>& groups) {
    QStringList out;
    for (const Group& g : groups) {
        out.append(g.name);
    }
    return out;
}

QStringList memberNames(const Group& group) {
    QStringList out;
    for (const Proxy& p : group.all) {
        out.append(p.name);
    }
    return out;
}

TEST(DecodeJsonTask, DecodesKeepingOrderAndIntoRecords) {
    const auto json =
        runTask(decodeJSONTask(QStringLiteral(R"({"z":1,"a":[true,null],"id":9007199254740993})")));
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->begin().key(), "z");
    EXPECT_EQ((*json)["id"].get<qint64>(), 9007199254740993LL);

    const auto proxy = runTask(decodeJSONTask<Proxy>(QStringLiteral(R"({"name":"A","type":"Shadowsocks"})")));
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->name, QStringLiteral("A"));

    EXPECT_THROW(runTask(decodeJSONTask(QStringLiteral("{nope"))), Json::parse_error);
    EXPECT_THROW(runTask(decodeJSONTask<Proxy>(QStringLiteral("[1]"))), JsonReadError);
    EXPECT_THROW(runTask(decodeJSONTask<int>(QStringLiteral("\"text\""))), Json::type_error);
}

TEST(EncodeYamlTask, EncodesMapsAndRefusesOtherValues) {
    const auto text = runTask(encodeYamlTask(Json{{"mode", "rule"}, {"port", 0}, {"rules", Json::array()}}));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QStringLiteral("mode: \"rule\"\nport: 0\nrules: []\n"));
    EXPECT_THROW(runTask(encodeYamlTask(Json::array({1, 2}))), std::invalid_argument);
}

TEST(EncodeLogsTask, OneLinePerEntryWithoutATrailingLineFeed) {
    EXPECT_EQ(runTask(encodeLogsTask({})).value(), QString());
    const Log one{.logLevel = LogLevel::info,
                  .payload = QStringLiteral("started"),
                  .dateTime = QStringLiteral("2026-12-14 09:05:01")};
    EXPECT_EQ(
        runTask(encodeLogsTask({one})).value(),
        QStringLiteral("Log(logLevel: LogLevel.info, payload: started, dateTime: 2026-12-14 09:05:01)"));
    const Log two{.logLevel = LogLevel::warning,
                  .payload = QStringLiteral("a\nb"),
                  .dateTime = QStringLiteral("2026-12-14 09:05:02")};
    EXPECT_EQ(
        runTask(encodeLogsTask({one, two})).value(),
        QStringLiteral("Log(logLevel: LogLevel.info, payload: started, dateTime: 2026-12-14 09:05:01)\n"
                       "Log(logLevel: LogLevel.warning, payload: a\nb, dateTime: 2026-12-14 09:05:02)"));
}

TEST(ToGroupsTask, KeepsGroupsInCoreOrderWithKnownMembersOnly) {
    ComputeGroupsState state =
        groupsState({proxyEntry("A", "Shadowsocks"), proxyEntry("B", "Trojan"),
                     groupEntry("Auto", "URLTest", {"B", "A", "Gone"}),
                     groupEntry("GLOBAL", "Selector", {"Proxy", "Auto", "A"}),
                     groupEntry("Proxy", "Selector", {"Auto", "A"}),
                     Json{{"name", "Odd"}, {"type", "select"}, {"all", {"A"}}}},
                    {QStringLiteral("Proxy"), QStringLiteral("A"), QStringLiteral("Auto"),
                     QStringLiteral("Missing"), QStringLiteral("Odd"), QStringLiteral("GLOBAL")});
    const auto groups = runTask(toGroupsTask(state));
    ASSERT_TRUE(groups.has_value());
    EXPECT_EQ(names(*groups), (QStringList{"Proxy", "Auto", "GLOBAL"}));
    EXPECT_EQ(memberNames(groups->at(1)), (QStringList{"B", "A"}));
    EXPECT_EQ(groups->at(0).all.at(0).type, QStringLiteral("URLTest"));
    EXPECT_EQ(groups->at(1).type, GroupType::URLTest);

    state.sortType = ProxiesSortType::name;
    EXPECT_EQ(memberNames(runTask(toGroupsTask(state))->at(1)), (QStringList{"A", "B"}));
}

TEST(ToGroupsTask, EmptyProxiesGiveNoGroupsAndBadShapesFail) {
    ComputeGroupsState empty = groupsState({}, {QStringLiteral("Proxy")});
    EXPECT_TRUE(runTask(toGroupsTask(empty))->isEmpty());

    ComputeGroupsState badAll =
        groupsState({Json{{"name", "G"}, {"type", "Selector"}, {"all", "A"}}}, {QStringLiteral("G")});
    EXPECT_THROW(runTask(toGroupsTask(badAll)), JsonReadError);

    ProxiesData::ProxyMap map;
    map["G"] = Json::array({1});
    ComputeGroupsState badEntry{.proxiesData = ProxiesData(map, {QStringLiteral("G")})};
    EXPECT_THROW(runTask(toGroupsTask(badEntry)), JsonReadError);
}

} // namespace
} // namespace varnel
