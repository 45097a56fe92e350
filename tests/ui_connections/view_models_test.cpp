// The page view models on their own: the connections page's refresh cycle (paced by its window's
// frames, a second apart, keeping its list when a fetch gives none), and the requests and logs pages
// following their containers newest first, at most one update per throttle window.

#include <QQuickWindow>

#include <gtest/gtest.h>

#include "../app/app_test_support.h"
#include "connections_test_support.h"
#include "state/containers/runtime.h"
#include "state/qml/state_value.h"
#include "test_support.h"
#include "ui/app/connections/connections_view_model.h"
#include "ui/app/connections/logs_view_model.h"
#include "ui/app/connections/requests_view_model.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

struct PublishedRoot {
    state::Root root;
    state::Root* saved = state::processRoot();
    PublishedRoot() { state::setProcessRoot(&root); }
    ~PublishedRoot() { state::setProcessRoot(saved); }
};

// A core stand-in for the view model: answers the scripted lists in turn, then the last one again.
struct ScriptedCore {
    std::vector<std::optional<QList<TrackerInfo>>> answers;
    int fetches = 0;
    std::shared_ptr<Gate> hold; // while set, fetches wait on it

    ConnectionsViewModel::Fetch fetch() {
        return [this]() -> QCoro::Task<std::optional<QList<TrackerInfo>>> {
            ++fetches;
            if (hold) {
                std::shared_ptr<Gate> gate = hold;
                co_await gate->wait();
            }
            const std::size_t i = std::min(static_cast<std::size_t>(fetches - 1), answers.size() - 1);
            co_return answers[i];
        };
    }
};

QString keysOf(const QAbstractItemModel& model) {
    return column(model, "key").join(u' ');
}

} // namespace

TEST(ConnectionsViewModel, PollsASecondApartAndKeepsItsListWhenAFetchGivesNone) {
    Timings t = timings();
    t.connectionsPoll = 100ms;
    ScopedTimings scoped(t);
    ScriptedCore core;
    core.answers = {QList<TrackerInfo>{tracker("a"), tracker("b")}, std::nullopt,
                    QList<TrackerInfo>{tracker("b"), tracker("c")}};
    ConnectionsViewModel vm;
    ModelWatch watch(vm.model());
    vm.setFetch(core.fetch());
    vm.start();
    ASSERT_TRUE(waitUntil([&] { return core.fetches >= 1 && vm.isIdle() && vm.model()->rowCount() == 2; }));
    EXPECT_EQ(keysOf(*vm.model()), QStringLiteral("a b"));
    // The second fetch gives nothing: the list stays; the third brings the change.
    ASSERT_TRUE(waitUntil([&] { return core.fetches >= 2; }));
    spin(20ms);
    EXPECT_EQ(keysOf(*vm.model()), QStringLiteral("a b"));
    ASSERT_TRUE(waitUntil([&] { return keysOf(*vm.model()) == QStringLiteral("b c"); }));
    EXPECT_EQ(watch.resets, 0);

    // About one fetch per period, never a burst: three more fetches span at least two periods (a
    // loaded machine only spreads them further; two loops would bring them twice as fast).
    const int before = core.fetches;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return core.fetches >= before + 3; }, 10s));
    EXPECT_GE(clock.elapsed(), 2 * t.connectionsPoll.count() * 9 / 10); // a coarse timer is 5% early at most
}

TEST(ConnectionsViewModel, SearchNarrowsTheShownRows) {
    ScriptedCore core;
    core.answers = {QList<TrackerInfo>{tracker("1", "a.test", {"Proxy"}, "curl", "DOMAIN", "a.test"),
                                       tracker("2", "b.test", {"DIRECT"}, "curl"),
                                       tracker("3", "c.test", {"Proxy", "node"}, "wget", "MATCH")}};
    ConnectionsViewModel vm;
    vm.setFetch(core.fetch());
    vm.start();
    ASSERT_TRUE(waitUntil([&] { return vm.model()->rowCount() == 3; }));
    const struct {
        QStringList keywords;
        const char* query;
        const char* shown;
    } cases[] = {
        {{"Proxy"}, "", "1 3"},       {{"DOMAIN(a.test)"}, "", "1"}, // the rule chip's keyword
        {{"Proxy", "wget"}, "", "3"}, {{}, " b.TEST ", "2"},         {{}, "", "1 2 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        vm.setKeywords(c.keywords);
        vm.setQuery(QString::fromLatin1(c.query));
        EXPECT_TRUE(waitUntil([&] {
            return vm.isIdle() && keysOf(*vm.model()) == QString::fromLatin1(c.shown);
        })) << keysOf(*vm.model()).toStdString();
    }
}

// The cycle waits while nothing shows the page: a hidden window draws no frame; a page left on the
// stack of a tab the user moved away from is not shown while its window goes on drawing (the
// dashboard's clock ticks). It fetches nothing until it is shown again.
TEST(ConnectionsViewModel, TheCycleWaitsWhileNothingShowsThePage) {
    Timings t = timings();
    t.connectionsPoll = 50ms;
    ScopedTimings scoped(t);
    ScriptedCore core;
    core.answers = {QList<TrackerInfo>{tracker("a")}};
    QQuickWindow window;
    ConnectionsViewModel vm;
    vm.setWindow(&window);
    vm.setFetch(core.fetch());
    vm.start();
    spin(300ms);
    EXPECT_EQ(core.fetches, 0) << "a hidden window draws no frame";
    window.resize(100, 100);
    window.show();
    EXPECT_TRUE(waitUntil([&] { return core.fetches >= 3; }));

    int frames = 0;
    QObject::connect(&window, &QQuickWindow::afterAnimating, [&] { ++frames; });
    const auto drawFrames = [&](int count) {
        frames = 0;
        return waitUntil([&] {
            window.update();
            return frames >= count;
        });
    };
    // Not shown: a fetch already under way may end, no other starts however many frames come.
    vm.setShown(false);
    const int atHide = core.fetches;
    ASSERT_TRUE(drawFrames(10));
    EXPECT_LE(core.fetches, atHide + 1);
    const int settled = core.fetches;
    ASSERT_TRUE(drawFrames(10));
    EXPECT_EQ(core.fetches, settled) << "a page not shown fetches nothing";

    vm.setShown(true);
    EXPECT_TRUE(waitUntil([&] { return core.fetches >= settled + 2; }));
}

TEST(ConnectionsViewModel, GoingAwayWhileAFetchWaitsLeavesNothingBehind) {
    ScriptedCore core;
    core.answers = {QList<TrackerInfo>{tracker("a")}};
    core.hold = std::make_shared<Gate>();
    std::shared_ptr<Gate> gate = core.hold;
    {
        ConnectionsViewModel vm;
        vm.setFetch(core.fetch());
        vm.start();
        ASSERT_TRUE(waitUntil([&] { return core.fetches == 1; }));
    }
    gate->open();
    spin(50ms);
    EXPECT_EQ(core.fetches, 1) << "no further cycle";
}

TEST(ConnectionsViewModel, AListThatArrivesAfterTheViewModelWentIsFreedOnAWorker) {
    // The record's id shares its text with `probe` for as long as something holds the record.
    const QString probe = QString::fromLatin1("gone-%1").arg(1);
    auto gate = std::make_shared<Gate>();
    auto fetchAlive = std::make_shared<int>(0);
    const std::weak_ptr<int> fetchRuns = fetchAlive;
    bool asked = false;
    {
        ConnectionsViewModel vm;
        vm.setFetch([&asked, gate, probe,
                     fetchAlive = std::move(fetchAlive)]() -> QCoro::Task<std::optional<QList<TrackerInfo>>> {
            asked = true;
            co_await gate->wait();
            co_return QList<TrackerInfo>{tracker(probe)};
        });
        vm.start();
        ASSERT_TRUE(waitUntil([&] { return asked; }));
    }
    PoolHold hold;
    gate->open();
    // The fetch has ended once nothing holds its function any more.
    ASSERT_TRUE(waitUntil([&] { return fetchRuns.expired(); }));
    EXPECT_FALSE(probe.isDetached()) << "the list was freed on this thread";
    hold.release();
    EXPECT_TRUE(probe.isDetached());
}

TEST(RequestsViewModel, FollowsTheContainerNewestFirstOneUpdatePerWindow) {
    Timings t = timings();
    t.throttleViews = 100ms;
    ScopedTimings scoped(t);
    PublishedRoot published;
    state::Requests requests{published.root};
    published.root.set(state::requestsProvider, FixedList<TrackerInfo>(5));
    requests.addRequest(tracker("old"));

    RequestsViewModel vm;
    ModelWatch watch(vm.model());
    vm.start();
    // The records held when the page was made.
    ASSERT_TRUE(waitUntil([&] { return keysOf(*vm.model()) == QStringLiteral("old"); }));
    const int revision = vm.revision();

    // A burst: one update at the end of the window, with everything.
    for (const char* id : {"r1", "r2", "r3"}) {
        requests.addRequest(tracker(id));
    }
    // Halfway through the window the list is as it was: a timer of the test's own, due before the
    // window's, looks (timers due together fire in the order of their ends, however late).
    std::optional<QString> halfway;
    QObject context;
    QTimer::singleShot(t.throttleViews / 2, Qt::PreciseTimer, &context,
                       [&] { halfway = keysOf(*vm.model()); });
    ASSERT_TRUE(waitUntil([&] { return keysOf(*vm.model()) == QStringLiteral("r3 r2 r1 old"); }));
    ASSERT_TRUE(waitUntil([&] { return halfway.has_value(); }));
    EXPECT_EQ(halfway, std::optional<QString>(QStringLiteral("old"))) << "not before the window ends";
    spin(250ms);
    EXPECT_EQ(vm.revision(), revision + 1);

    // The container keeps five: the oldest go.
    for (const char* id : {"r4", "r5", "r6"}) {
        requests.addRequest(tracker(id));
    }
    ASSERT_TRUE(waitUntil([&] { return keysOf(*vm.model()) == QStringLiteral("r6 r5 r4 r3 r2"); }));

    // A keyword from a row narrows the list; deleting it restores it.
    requests.addRequest(tracker("p", "p.test", {"Proxy"}));
    ASSERT_TRUE(
        waitUntil([&] { return vm.model()->rowCount() == 5 && keysOf(*vm.model()).startsWith(u'p'); }));
    vm.setKeywords({QStringLiteral("Proxy")});
    ASSERT_TRUE(waitUntil([&] { return keysOf(*vm.model()) == QStringLiteral("p"); }));
    vm.setKeywords({});
    ASSERT_TRUE(waitUntil([&] { return keysOf(*vm.model()) == QStringLiteral("p r6 r5 r4 r3"); }));

    // A full setup of the core: an empty list of 500, the page empties.
    published.root.set(state::requestsProvider, FixedList<TrackerInfo>(500));
    ASSERT_TRUE(waitUntil([&] { return vm.model()->rowCount() == 0; }));
    EXPECT_EQ(watch.resets, 0);
}

TEST(LogsViewModel, NewestFirstAndFilteredByLevelKeywords) {
    Timings t = timings();
    t.throttleViews = 50ms;
    ScopedTimings scoped(t);
    PublishedRoot published;
    published.root.set(state::logsProvider, FixedList<Log>(1000));
    LogsViewModel vm;
    vm.start();
    state::Logs logs{published.root};
    logs.addLog(logEntry(LogLevel::info, QStringLiteral("first")));
    ASSERT_TRUE(waitUntil([&] { return vm.model()->rowCount() == 1; }));
    logs.addLog(logEntry(LogLevel::warning, QStringLiteral("second")));
    logs.addLog(logEntry(LogLevel::error, QStringLiteral("third")));
    ASSERT_TRUE(waitUntil([&] { return vm.model()->rowCount() == 3; }));
    EXPECT_EQ(column(*vm.model(), "payload"), (QStringList{"third", "second", "first"}));
    EXPECT_EQ(column(*vm.model(), "levelName"), (QStringList{"error", "warning", "info"}));

    vm.setKeywords({QStringLiteral("warning")});
    ASSERT_TRUE(waitUntil([&] { return column(*vm.model(), "payload") == QStringList{"second"}; }));
    vm.setKeywords({QStringLiteral("warning"), QStringLiteral("error")});
    ASSERT_TRUE(waitUntil([&] { return vm.isIdle() && vm.model()->rowCount() == 0; }));
    vm.setKeywords({});
    vm.setQuery(QStringLiteral("IR"));
    ASSERT_TRUE(waitUntil([&] { return column(*vm.model(), "payload") == QStringList{"third", "first"}; }));
}
