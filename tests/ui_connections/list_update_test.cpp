// The lists of the connections, requests and logs pages updated by difference: live connections by
// id (rows stay in place, change, come and go), the request and log streams by their place in the
// stream, each update applied to a real model under the item-model tester.

#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include "common/fixed.h"
#include "connections_test_support.h"
#include "ui/app/connections/list_edit.h"
#include "ui/app/connections/list_snapshots.h"
#include "ui/app/connections/log_list_model.h"
#include "ui/app/connections/tracker_list_model.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace varnel::ui::connections;

namespace {

QList<TrackerInfo> connectionsNamed(const QString& ids) {
    QList<TrackerInfo> out;
    for (const QString& id : ids.split(u' ', Qt::SkipEmptyParts)) {
        out << tracker(id, id + QStringLiteral(".test"));
    }
    return out;
}

// Feeds lists of connections to a model the way the page does and checks what it shows.
struct LiveList {
    TrackerListModel model;
    ModelWatch watch{&model};
    std::shared_ptr<const TrackerSnapshot> snapshot;

    void show(std::optional<QList<TrackerInfo>> list, const TrackerFilter& filter = {}) {
        TrackerUpdate update = updateConnections(snapshot, std::move(list), filter);
        snapshot = update.snapshot;
        model.apply(std::move(update));
    }
    QString keys() const { return column(model, "key").join(u' '); }
};

} // namespace

TEST(ConnectionList, RowsStayChangeComeAndGoWithoutAReset) {
    const struct {
        const char* before;
        const char* next;
        const char* shown;
    } cases[] = {
        {"", "a b c", "a b c"},
        {"a b c", "a b c", "a b c"},
        {"a b c", "a c", "a c"},
        {"a b c", "a b c d e", "a b c d e"},
        {"a b c", "x a b c", "x a b c"},
        {"a b c d", "a c e f", "a c e f"},
        {"a b c", "", ""},
        // A core that reorders: rows that stay keep their places, new ones follow their predecessor.
        {"a b c", "c b a", "a b c"},
        {"a b c", "c x b a", "a b c x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.next);
        LiveList list;
        list.show(connectionsNamed(QString::fromLatin1(c.before)));
        list.show(connectionsNamed(QString::fromLatin1(c.next)));
        EXPECT_EQ(list.keys(), QString::fromLatin1(c.shown));
        EXPECT_EQ(list.watch.resets, 0);
        EXPECT_EQ(list.watch.layouts, 0);
    }
}

TEST(ConnectionList, AChangedConnectionChangesItsRowOnlyAndKeptRowsKeepTheirIndexes) {
    LiveList list;
    list.show(connectionsNamed(QStringLiteral("a b c d")));
    const QPersistentModelIndex c(list.model.index(2));
    QList<TrackerInfo> next = connectionsNamed(QStringLiteral("a c d e"));
    next[1].download = 4096;                    // c moved data: only its second line shows that
    next[2].chains = {QStringLiteral("Proxy")}; // d took another route: its chips change
    const int changesBefore = list.watch.changed;
    list.show(next);
    EXPECT_EQ(list.keys(), QStringLiteral("a c d e"));
    EXPECT_EQ(list.watch.changed - changesBefore, 1) << "only d looks different";
    EXPECT_EQ(column(list.model, "labels").size(), 4);
    EXPECT_EQ(list.model.rowAt(2).info.chains, QStringList{QStringLiteral("Proxy")});
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(c.data(TrackerListModel::KeyRole).toString(), QStringLiteral("c"));
    EXPECT_EQ(c.row(), 1);
    EXPECT_EQ(list.model.rowAt(1).info.download, 4096);
    // The same list once more: nothing moves, nothing is told.
    const int inserted = list.watch.inserted, removed = list.watch.removed, changed = list.watch.changed;
    list.show(next);
    EXPECT_EQ(list.watch.inserted, inserted);
    EXPECT_EQ(list.watch.removed, removed);
    EXPECT_EQ(list.watch.changed, changed);
}

TEST(ConnectionList, ARowWhoseCountersMovedKeepsTheTextsItHad) {
    LiveList list;
    list.show(connectionsNamed(QStringLiteral("a b")));
    const TrackerRow a = list.model.rowAt(0);
    const TrackerRow b = list.model.rowAt(1);
    // Decoded anew, as every fetch is: equal texts in copies of their own.
    QList<TrackerInfo> next = connectionsNamed(QStringLiteral("a b"));
    // The same connections: the same start (the fixture stamps the time it was made).
    next[0].start = a.info.start;
    next[1].start = b.info.start;
    next[0].download = 4096;
    next[0].uploadSpeed = 10;
    next[1].download = 4096;
    next[1].metadata.host = QStringLiteral("elsewhere.test");
    list.show(next);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(list.model.rowAt(row).info, next[row]) << row;
        EXPECT_EQ(list.model.rowAt(row).hash, qHash(next[row])) << row;
    }
    const TrackerRow& movedA = list.model.rowAt(0);
    EXPECT_TRUE(movedA.info.metadata.host.isSharedWith(a.info.metadata.host));
    EXPECT_TRUE(movedA.info.id.isSharedWith(a.info.id));
    EXPECT_TRUE(movedA.lowerHost.isSharedWith(a.lowerHost));
    // Anything but the counters: a row of its own.
    const TrackerRow& movedB = list.model.rowAt(1);
    EXPECT_FALSE(movedB.info.id.isSharedWith(b.info.id));
    EXPECT_EQ(movedB.lowerHost, QStringLiteral("elsewhere.test"));
}

TEST(ConnectionList, RepeatedIdsGetRowsOfTheirOwn) {
    LiveList list;
    QList<TrackerInfo> twice = connectionsNamed(QStringLiteral("a b a"));
    list.show(twice);
    EXPECT_EQ(list.keys(), QStringLiteral("a b a#1"));
    twice.removeAt(0);
    list.show(twice); // "b a": the second record with id a is now the only one
    EXPECT_EQ(list.model.rowCount(), 2);
}

TEST(ConnectionList, RandomTrafficOfAThousandConnectionsEndsInTheCoresList) {
    // A core that keeps its order: opened connections are appended, closed ones vanish anywhere,
    // counters move. After every refresh the model shows exactly the core's list.
    std::mt19937 random(7);
    LiveList list;
    QList<TrackerInfo> live;
    int serial = 0;
    for (int second = 0; second < 30; ++second) {
        for (int i = static_cast<int>(random() % 60); i > 0 && !live.isEmpty(); --i) {
            live.removeAt(static_cast<qsizetype>(random() % live.size()));
        }
        for (int i = static_cast<int>(random() % 80); i > 0; --i) {
            ++serial;
            live << tracker(QStringLiteral("c%1").arg(serial), QStringLiteral("h%1.test").arg(serial));
        }
        for (TrackerInfo& t : live) {
            if (random() % 10 == 0) {
                t.download += 100;
            }
        }
        if (second == 10) {
            live = live.mid(0, 1000);
        }
        const TrackerFilter filter =
            second % 7 == 3 ? TrackerFilter({}, QStringLiteral("h1")) : TrackerFilter();
        list.show(live, filter);
        QStringList expected;
        for (const TrackerInfo& t : live) {
            if (second % 7 != 3 || t.metadata.host.startsWith(QStringLiteral("h1"))) {
                expected << t.id;
            }
        }
        ASSERT_EQ(list.keys(), expected.join(u' ')) << "second " << second;
        QHash<QString, TrackerInfo> byId;
        for (const TrackerInfo& t : live) {
            byId.insert(t.id, t);
        }
        for (int row = 0; row < list.model.rowCount(); ++row) {
            ASSERT_EQ(list.model.rowAt(row).info, byId.value(list.model.rowAt(row).key)) << "row " << row;
        }
    }
    EXPECT_EQ(list.watch.resets, 0);
    EXPECT_EQ(list.watch.layouts, 0);
}

TEST(ConnectionList, ANewSearchOnTheSameConnectionsRemovesAndRestoresRows) {
    LiveList list;
    QList<TrackerInfo> live = {tracker("1", "a.test", {"Proxy"}, "curl"), tracker("2", "b.test", {"DIRECT"}),
                               tracker("3", "c.test", {"Proxy", "node"})};
    list.show(live);
    list.show(std::nullopt, TrackerFilter({QStringLiteral("Proxy")}, QString()));
    EXPECT_EQ(list.keys(), QStringLiteral("1 3"));
    list.show(std::nullopt, TrackerFilter());
    EXPECT_EQ(list.keys(), QStringLiteral("1 2 3"));
    EXPECT_EQ(list.watch.resets, 0);
}

TEST(ConnectionList, AnEditInStagesEndsInTheSameRowsWhetherRunsOrTheDeadlineEndTheStages) {
    // Runs: b, d and f removed one by one, x y inserted after g, h removed.
    const struct {
        const char* name;
        int maxRuns;
        bool deadlinePassed;
        int stages;
        const char* afterFirstStage; // the rows part way, as a view reads them between frames
    } cases[] = {
        {"all at once", std::numeric_limits<int>::max(), false, 1, "a c e g x y"},
        {"two runs a stage", 2, false, 3, "a c e f g h"},
        // A stage that is late from its start still applies a run, so the edit moves on.
        {"deadline passed", std::numeric_limits<int>::max(), true, 5, "a c d e f g h"},
        {"deadline passed, two runs a stage", 2, true, 5, "a c d e f g h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveList list;
        list.show(connectionsNamed(QStringLiteral("a b c d e f g h")));
        TrackerUpdate update =
            updateConnections(list.snapshot, connectionsNamed(QStringLiteral("a c e g x y")), {});
        ASSERT_EQ(update.edit.steps.size(), 5u);
        list.snapshot = update.snapshot;
        auto deadline = [&] {
            return c.deadlinePassed ? QDeadlineTimer(0) : QDeadlineTimer(QDeadlineTimer::Forever);
        };
        int stages = 1;
        bool done = list.model.apply(std::move(update), c.maxRuns, deadline());
        EXPECT_EQ(list.keys(), QString::fromLatin1(c.afterFirstStage));
        while (!done) {
            ASSERT_LT(stages, 10);
            ++stages;
            done = list.model.proceed(c.maxRuns, deadline());
        }
        EXPECT_EQ(stages, c.stages);
        EXPECT_EQ(list.keys(), QStringLiteral("a c e g x y"));
        EXPECT_EQ(list.watch.removed, 4);
        EXPECT_EQ(list.watch.inserted, 8 + 2);
        EXPECT_EQ(list.watch.resets, 0);
    }
}

TEST(ConnectionList, AShortListGrowsAFewRowsAStageAndALongOneTakesItsInsertionsWhole) {
    QStringList hundred;
    for (int i = 0; i < 100; ++i) {
        hundred << QString::number(i);
    }
    const TrackerListModel::Lead lead{10, 3};
    const int anyRuns = std::numeric_limits<int>::max();
    const QDeadlineTimer never(QDeadlineTimer::Forever);
    LiveList list;
    // Stages until the update is complete, with the row count after each.
    auto stages = [&](TrackerUpdate update) {
        list.snapshot = update.snapshot;
        std::vector<int> counts;
        bool done = list.model.apply(std::move(update), anyRuns, never, lead);
        counts.push_back(list.model.rowCount());
        while (!done && counts.size() < 20) {
            done = list.model.proceed(anyRuns, never, lead);
            counts.push_back(list.model.rowCount());
        }
        return counts;
    };
    // One run of a hundred rows into an empty list: three rows a stage while it holds fewer than ten.
    EXPECT_EQ(stages(updateConnections(nullptr, connectionsNamed(hundred.join(u' ')), {})),
              (std::vector<int>{3, 6, 9, 12, 100}));
    EXPECT_EQ(list.keys(), hundred.join(u' '));
    EXPECT_EQ(list.watch.inserted, 100);
    // Twenty new rows ahead of them: the list is long, one stage.
    QStringList more;
    for (int i = 100; i < 120; ++i) {
        more << QString::number(i);
    }
    EXPECT_EQ(stages(updateConnections(list.snapshot, connectionsNamed((more + hundred).join(u' ')), {})),
              (std::vector<int>{120}));
    EXPECT_EQ(list.keys(), (more + hundred).join(u' '));
    EXPECT_EQ(list.watch.inserted, 120);
    // Every row replaced (all closed, new ones came): the old rows go first, so the new ones arrive
    // into a short list, a few a stage, rather than a screenful of new rows in one.
    QStringList fresh;
    for (int i = 200; i < 250; ++i) {
        fresh << QString::number(i);
    }
    EXPECT_EQ(stages(updateConnections(list.snapshot, connectionsNamed(fresh.join(u' ')), {})),
              (std::vector<int>{3, 6, 9, 12, 50}));
    EXPECT_EQ(list.keys(), fresh.join(u' '));
    EXPECT_EQ(list.watch.removed, 120);
    EXPECT_EQ(list.watch.resets, 0);
}

TEST(ConnectionList, AModelThatGoesLeavesItsRowsToAWorker) {
    auto model = std::make_unique<TrackerListModel>();
    TrackerUpdate update = updateConnections(nullptr, connectionsNamed(QStringLiteral("a b c")), {});
    const std::weak_ptr<const TrackerRow> row = update.rows.front();
    model->apply(std::move(update)); // the model holds the rows alone from here on
    ASSERT_FALSE(row.expired());
    // Every worker busy meanwhile: rows freed on this thread would be gone at once.
    PoolHold hold;
    model.reset();
    EXPECT_FALSE(row.expired());
    hold.release();
    EXPECT_TRUE(row.expired());
}

TEST(StreamOverlap, FindsWhatIsLeftOfAListThatGrowsAtItsEnd) {
    const struct {
        const char* before;
        const char* next;
        int kept;
    } cases[] =
        {
            {"", "abc", 0},      {"abc", "", 0},     {"abc", "abc", 3},
            {"abc", "abcd", 3},  {"abc", "bcde", 2}, {"abc", "cdef", 1},
            {"abc", "xyz", 0},   {"aaa", "aaaa", 3}, // alike entries: the most that can have stayed
            {"abab", "abx", 2},                      // a partial match in the middle does not count
            {"abcab", "abd", 2},                     // only the end of `before` counts
            {"aab", "ab", 2},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.next);
        const std::string before = c.before, next = c.next;
        const std::vector<char> b(before.begin(), before.end()), n(next.begin(), next.end());
        EXPECT_EQ(overlapLength(b, n, [](char x, char y) { return x == y; }), c.kept);
    }
}

TEST(RequestList, NewestFirstTheOldestDroppedAndAReplacedListStartsOver) {
    TrackerListModel model;
    ModelWatch watch(&model);
    std::shared_ptr<const TrackerSnapshot> snapshot;
    auto show = [&](const QList<TrackerInfo>& list, const TrackerFilter& filter = {}) {
        TrackerUpdate update = updateRequests(snapshot, list, filter);
        snapshot = update.snapshot;
        model.apply(std::move(update));
        return column(model, "key").join(u' ');
    };
    EXPECT_EQ(show(connectionsNamed(QStringLiteral("a b c"))), QStringLiteral("c b a"));
    EXPECT_EQ(show(connectionsNamed(QStringLiteral("b c d e"))), QStringLiteral("e d c b"));
    // Two records alike (same id and content) are two rows.
    QList<TrackerInfo> alike = connectionsNamed(QStringLiteral("b c d e"));
    alike << alike.last();
    EXPECT_EQ(show(alike), QStringLiteral("e e d c b"));
    const int inserted = watch.inserted;
    EXPECT_EQ(show(alike), QStringLiteral("e e d c b"));
    EXPECT_EQ(watch.inserted, inserted) << "the same list changes nothing";
    // A full setup: an empty list, then new records.
    EXPECT_EQ(show({}), QString());
    EXPECT_EQ(show(connectionsNamed(QStringLiteral("x"))), QStringLiteral("x"));
    EXPECT_EQ(watch.resets, 0);
}

TEST(LogList, ABurstIntoAFullListMovesOnlyItsEnds) {
    LogListModel model;
    ModelWatch watch(&model);
    std::shared_ptr<const LogSnapshot> snapshot;
    FixedList<Log> logs(100);
    int serial = 0;
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i) {
            logs.add(logEntry(LogLevel::info, QStringLiteral("line %1").arg(++serial)));
        }
    };
    auto show = [&](const LogFilter& filter = {}) {
        LogUpdate update = updateLogs(snapshot, logs.list(), filter);
        snapshot = update.snapshot;
        const std::size_t steps = update.edit.steps.size();
        model.apply(std::move(update));
        return steps;
    };
    add(100);
    show();
    ASSERT_EQ(model.rowCount(), 100);
    add(30);
    // 30 new at the top, the 30 oldest gone at the bottom: two runs, whatever the list length.
    EXPECT_EQ(show(), 2u);
    EXPECT_EQ(model.data(model.index(0)).toString(), QStringLiteral("line 130"));
    EXPECT_EQ(model.data(model.index(99)).toString(), QStringLiteral("line 31"));
    // The same line many times is still told apart by its place.
    for (int i = 0; i < 10; ++i) {
        logs.add(logEntry(LogLevel::warning, QStringLiteral("same")));
    }
    show();
    EXPECT_EQ(column(model, "payload").mid(0, 11).join(u','),
              QStringLiteral("same,same,same,same,same,same,same,same,same,same,line 130"));
    EXPECT_EQ(watch.resets, 0);
}
