// Worker tasks: JSON decoding into a requested type, YAML encoding of maps only, the group
// computation from the core's proxies answer, and the log export text. All run on workers and are
// awaited from the test's event loop.

#include <gtest/gtest.h>

#include <random>

#include "common/text.h"
#include "pipeline/compute.h"
#include "pipeline/worker_tasks.h"
#include "test_support.h"

namespace varnel {
namespace {

using test::runTask;

// Checks the worker tasks by running each to its end and comparing the answer with a value written
// out here or, for sorted groups, with reference functions. Small builders make proxy and group
// entries as JSON, and a groups state joins these entries, keyed by name, with the list of names
// that sets the order. The fixed tests take decoding, encoding and group building one rule at a
// time. The last test calls the group computation directly on seeded random profiles and holds
// each sorted group against the unsorted result of the same state.
Json proxyEntry(const std::string& name, const std::string& type) {
    return Json{{"name", name}, {"type", type}};
}

// The first member also becomes "now", the group's current choice; a group without members gets an
// empty text there.
Json groupEntry(const std::string& name, const std::string& type, std::vector<std::string> members) {
    // Starts as an explicit array: a default Json is null, so a group without members would
    // otherwise carry null in "all" instead of [].
    Json all = Json::array();
    for (auto& m : members) {
        all.push_back(m);
    }
    return Json{
        {"name", name}, {"type", type}, {"all", all}, {"now", members.empty() ? "" : members.front()}};
}

// Keys each entry by its own "name", so of two entries with one name the later wins, and an entry
// that is not an object with a text name throws here, before any task runs. The list is passed on
// unchecked, which lets a test name proxies that have no entry.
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

// The first key must be "z": a JSON object that sorts its keys would begin with "a". The id is
// 2^53 + 1, the first whole number a double cannot hold, so a detour through floating point would
// return 9007199254740992.
TEST(DecodeJsonTask, DecodesKeepingOrderAndIntoRecords) {
    const auto json =
        runTask(decodeJSONTask(QStringLiteral(R"({"z":1,"a":[true,null],"id":9007199254740993})")));
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->begin().key(), "z");
    EXPECT_EQ((*json)["id"].get<qint64>(), 9007199254740993LL);

    const auto proxy = runTask(decodeJSONTask<Proxy>(QStringLiteral(R"({"name":"A","type":"Shadowsocks"})")));
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->name, QStringLiteral("A"));

    // Three failures that stay distinct: text that is no JSON fails in the parser, valid JSON of
    // the wrong shape for a record fails as JsonReadError, and a plain type such as int reports
    // the JSON library's own type error.
    EXPECT_THROW(runTask(decodeJSONTask(QStringLiteral("{nope"))), Json::parse_error);
    EXPECT_THROW(runTask(decodeJSONTask<Proxy>(QStringLiteral("[1]"))), JsonReadError);
    EXPECT_THROW(runTask(decodeJSONTask<int>(QStringLiteral("\"text\""))), Json::type_error);
}

// Text values come out quoted, numbers bare, and an empty list as [] on the key's own line. A list
// at the top level is refused with an exception, not encoded.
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
    // The line feed inside the payload is written as it is, so these two entries give three lines
    // of text: the export cannot be split back into entries by line.
    const Log two{.logLevel = LogLevel::warning,
                  .payload = QStringLiteral("a\nb"),
                  .dateTime = QStringLiteral("2026-12-14 09:05:02")};
    EXPECT_EQ(
        runTask(encodeLogsTask({one, two})).value(),
        QStringLiteral("Log(logLevel: LogLevel.info, payload: started, dateTime: 2026-12-14 09:05:01)\n"
                       "Log(logLevel: LogLevel.warning, payload: a\nb, dateTime: 2026-12-14 09:05:02)"));
}

// The name list decides the order, so GLOBAL comes last although its entry is built before Proxy.
// Of the six names three drop out: A is a plain proxy, Missing has no entry, and the type "select"
// of Odd is not one of the group types.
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
    // Auto lists B, A and Gone; Gone has no entry and is left out, and the other two keep the
    // group's own order.
    EXPECT_EQ(memberNames(groups->at(1)), (QStringList{"B", "A"}));
    // The first member of Proxy is the group Auto, so a member may itself be a group and then
    // carries the group's type.
    EXPECT_EQ(groups->at(0).all.at(0).type, QStringLiteral("URLTest"));
    EXPECT_EQ(groups->at(1).type, GroupType::URLTest);

    // Sorting reorders the members inside a group, B, A to A, B, while Auto keeps its place at
    // index 1 among the groups.
    state.sortType = ProxiesSortType::name;
    EXPECT_EQ(memberNames(runTask(toGroupsTask(state))->at(1)), (QStringList{"A", "B"}));
}

TEST(ToGroupsTask, EmptyProxiesGiveNoGroupsAndBadShapesFail) {
    // The list still names Proxy, but with no entries there is nothing to build from: the answer
    // is an empty list and not an error.
    ComputeGroupsState empty = groupsState({}, {QStringLiteral("Proxy")});
    EXPECT_TRUE(runTask(toGroupsTask(empty))->isEmpty());

    // "all" is a text where a list of names is expected. Unlike an unknown member, which is
    // skipped, a wrong shape fails the whole computation.
    ComputeGroupsState badAll =
        groupsState({Json{{"name", "G"}, {"type", "Selector"}, {"all", "A"}}}, {QStringLiteral("G")});
    EXPECT_THROW(runTask(toGroupsTask(badAll)), JsonReadError);

    // Filled by hand because groupsState reads "name" from each entry and would itself throw on an
    // array.
    ProxiesData::ProxyMap map;
    map["G"] = Json::array({1});
    ComputeGroupsState badEntry{.proxiesData = ProxiesData(map, {QStringLiteral("G")})};
    EXPECT_THROW(runTask(toGroupsTask(badEntry)), JsonReadError);
}

TEST(ToGroupsTask, SortedOrdersMatchTheirKeysOnGeneratedProfiles) {
    // Random profiles with what the fast paths must get right: names beyond ASCII (accents, the
    // private-use block and a variation selector whose UTF-8 and UTF-16 orders differ, emoji), a
    // proxy whose name is not its key, groups inside groups (also in cycles), blank and padded test
    // URLs, failed, untested and measured delays. Each sorted group must be a permutation of the
    // core's order whose keys never decrease, the keys taken from the reference functions.
    const std::vector<std::string> allLetters{
        "a", "B", "z", "\xC3\xA9", "\xEE\x80\x80", "\xEF\xB8\x8F", "\xF0\x9F\x87\xAD", "_", " "};
    std::vector<std::string> withoutSelector = allLetters;
    // U+FE0F is EF B8 8F in UTF-8 and sorts before the emoji's F0, but in UTF-16 the emoji starts
    // with the surrogate D83C and sorts before FE0F. U+E000 (EE 80 80) swaps with the emoji in the
    // same way.
    std::erase(withoutSelector, "\xEF\xB8\x8F");
    std::vector<std::string> orderedAlike = withoutSelector;
    std::erase(orderedAlike, "\xEE\x80\x80");
    // The first two differ only in blanks and must count as one address; the last is blank, so a
    // group carrying it has a test URL that names nothing.
    const QStringList urls{QStringLiteral("https://t.test/204"), QStringLiteral(" https://t.test/204 "),
                           QStringLiteral("https://other.test"), QString()};
    // Seed 13 is large enough for the work to be split over several workers. The seeds after it leave
    // out the variation selector, whose lead byte alone turns the name sort's fast path (the map's own
    // order) off: the private-use names, whose UTF-8 and UTF-16 orders differ as well, must still keep
    // it off; and from seed 16 those go too, and the fast path sorts names whose two orders agree.
    for (unsigned seed = 1; seed <= 18; ++seed) {
        const bool large = seed == 13;
        const std::vector<std::string>& letters = seed <= 13   ? allLetters
                                                  : seed <= 15 ? withoutSelector
                                                               : orderedAlike;
        const int proxyCount = large ? 3000 : 60;
        const int groupCount = large ? 200 : 8;
        // The engine's output for a seed is fixed by the C++ standard, and a plain remainder is
        // used instead of a library distribution, whose results may differ between libraries. A
        // failing seed can so be replayed. The order of the draws is part of the profile: adding
        // one changes all that follows it. pick needs n above zero, which is why empty member
        // lists are tested for before a draw.
        std::mt19937 rng(seed);
        const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        ProxiesData::ProxyMap map;
        QStringList all;
        std::vector<std::string> proxyNames;
        for (int i = 0; i < proxyCount; ++i) {
            std::string name;
            for (std::size_t k = 0, n = 1 + pick(4); k < n; ++k) {
                name += letters[pick(letters.size())];
            }
            name += std::to_string(i % (large ? 2900 : 23)); // some names repeat: one entry per key
            proxyNames.push_back(name);
            Json entry = proxyEntry(name, i % 2 ? "Trojan" : "Shadowsocks");
            // Seeds 4, 8, 12 and 16 do this to the sixth proxy. A later proxy that repeats the
            // same key overwrites the entry and undoes it.
            if (seed % 4 == 0 && i == 5) {
                entry["name"] = "renamed"; // the key and the name differ
            }
            map[name] = entry;
            all.append(QString::fromStdString(name));
        }
        std::vector<std::string> groupNames;
        // All group names exist before any group is filled, so a group can list itself or one that
        // comes later, which is how cycles arise. The "G" start, absent from the letters, and the
        // index at the end keep group keys apart from proxy keys and from each other; the count
        // check further down relies on that.
        for (int g = 0; g < groupCount; ++g) {
            groupNames.push_back("G" + letters[pick(letters.size())] + std::to_string(g));
        }
        std::vector<TextMap::Entry> selected;
        for (std::size_t g = 0; g < groupNames.size(); ++g) {
            std::vector<std::string> members;
            for (std::size_t m = 0, n = pick(large ? 120 : 25); m < n; ++m) {
                members.push_back(pick(6) == 0 ? groupNames[pick(groupNames.size())]
                                               : proxyNames[pick(proxyNames.size())]);
            }
            Json entry = groupEntry(groupNames[g], g % 3 == 0 ? "URLTest" : "Selector", members);
            // With four URLs u runs from 0 to 4: 3 gives a blank testUrl, and 4 leaves the field
            // out altogether.
            if (const std::size_t u = pick(urls.size() + 1); u < static_cast<std::size_t>(urls.size())) {
                entry["testUrl"] = urls[static_cast<qsizetype>(u)].toStdString();
            }
            map[groupNames[g]] = entry;
            // Groups go in front, so the last one made is the first in the core's order and the
            // proxies follow.
            all.prepend(QString::fromStdString(groupNames[g]));
            if (!members.empty() && pick(2) == 0) {
                selected.emplace_back(QString::fromStdString(groupNames[g]),
                                      QString::fromStdString(members[pick(members.size())]));
            }
        }
        DelayMap delays;
        for (const QString& url : urls) {
            for (const std::string& name : proxyNames) {
                // About a third of the draws store nothing, which leaves a proxy untested for that
                // URL.
                if (pick(3) != 0) {
                    const qint64 values[] = {-1, 0, 5, 80, 80, 300, -40};
                    // Stored under the trimmed URL, so the first two passes fill the same table
                    // and the second overwrites much of the first. The repeated 80 makes ties
                    // likelier.
                    delays[url.trimmed()][QString::fromStdString(name)] = values[pick(7)];
                }
            }
        }
        ComputeGroupsState state{.proxiesData = ProxiesData(std::move(map), all),
                                 .delayMap = delays,
                                 .selectedMap = TextMap(selected),
                                 .defaultTestUrl = QStringLiteral(" https://t.test/204")};
        // Taken before a sort type is set, this result is the baseline for both sorts and also the
        // group list handed to the reference function.
        const QList<Group> core = toGroups(state);
        ASSERT_EQ(core.size(), groupCount);
        for (const ProxiesSortType type : {ProxiesSortType::name, ProxiesSortType::delay}) {
            state.sortType = type;
            const QList<Group> sorted = toGroups(state);
            ASSERT_EQ(sorted.size(), core.size());
            for (qsizetype g = 0; g < core.size(); ++g) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << " group " << g << " sort " << int(type));
                // With the baseline's members put in place of the sorted ones, one comparison
                // covers each of the group's other fields: sorting may change nothing but the
                // member order.
                Group header = sorted[g];
                header.all = core[g].all;
                EXPECT_EQ(header, core[g]);
                QStringList got = memberNames(sorted[g]);
                QStringList want = memberNames(core[g]);
                // Keeps the order under test, since got is sorted next to compare the two member
                // lists regardless of order.
                const QStringList order = got;
                got.sort();
                want.sort();
                EXPECT_EQ(got, want);
                // One address per group, picked from its own testUrl and the state's default, so
                // both neighbours are measured by the same table.
                const QString base = takeFirstValid(core[g].testUrl, QStringList{state.defaultTestUrl});
                for (qsizetype i = 1; i < order.size(); ++i) {
                    if (type == ProxiesSortType::name) {
                        // Equal neighbours pass, as a member can be listed twice. QString compares
                        // UTF-16 code units, the order the name sort has to produce even where the
                        // map's UTF-8 order differs.
                        EXPECT_FALSE(order[i] < order[i - 1])
                            << order[i - 1].toStdString() << " / " << order[i].toStdString();
                    } else {
                        const DelayState a =
                            computeProxyDelayState(delays, core, order[i - 1], state.selectedMap, base);
                        const DelayState b =
                            computeProxyDelayState(delays, core, order[i], state.selectedMap, base);
                        EXPECT_LE(a.compareTo(b), 0)
                            << order[i - 1].toStdString() << " / " << order[i].toStdString();
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace varnel
