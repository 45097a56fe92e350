// The container framework on its own: value, derived, asynchronous and stream containers, families,
// lifetimes, change notification by value, selections, listeners and overrides.

#include <QString>

#include <QCoro/QCoroTimer>

#include "state/framework/container.h"
#include "test_support.h"

using namespace varnel;
using namespace varnel::state;
using varnel::test::spin;
using varnel::test::waitUntil;

namespace {

struct Pair {
    int a = 0;
    QString b;
    bool operator==(const Pair&) const = default;
};

int g_doubledBuilds = 0;
int g_sumBuilds = 0;

const auto countProvider = provider<int>(
    QStringLiteral("countProvider"), [](Ref&) { return 1; }, false);
const auto pairProvider = provider<Pair>(
    QStringLiteral("pairProvider"),
    [](Ref&) {
        return Pair{1, "x"};
    },
    false);
const auto doubledProvider = provider<int>(QStringLiteral("doubledProvider"), [](Ref& ref) {
    ++g_doubledBuilds;
    return ref.watch(countProvider) * 2;
});
// Diamond: sum watches count and doubled, both of which change together.
const auto sumProvider = provider<int>(QStringLiteral("sumProvider"), [](Ref& ref) {
    ++g_sumBuilds;
    return ref.watch(countProvider) + ref.watch(doubledProvider);
});
const auto parityProvider = provider<bool>(QStringLiteral("parityProvider"),
                                           [](Ref& ref) { return ref.watch(countProvider) % 2 == 0; });
const auto pairAProvider = provider<int>(QStringLiteral("pairAProvider"), [](Ref& ref) {
    return ref.watch(pairProvider, [](const Pair& p) { return p.a; });
});
const auto alwaysProvider = provider<QList<int>>(
    QStringLiteral("alwaysProvider"), [](Ref&) { return QList<int>{}; }, false, notifyAlways<QList<int>>());

int g_memberBuilds = 0;
const Family<QString, QString> greetingProvider(QStringLiteral("greetingProvider"),
                                                [](Ref& ref, const QString& key) {
                                                    ++g_memberBuilds;
                                                    return key + QString::number(ref.watch(countProvider));
                                                });

const auto slowProvider = asyncProvider<int>(QStringLiteral("slowProvider"), [](Ref ref) -> QCoro::Task<int> {
    const int base = ref.watch(countProvider);
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (base < 0) {
        throw std::runtime_error("negative");
    }
    co_return base * 10;
});
const auto slowPlusOneProvider =
    asyncProvider<int>(QStringLiteral("slowPlusOneProvider"), [](Ref ref) -> QCoro::Task<int> {
        co_return (co_await ref.future(slowProvider)) + 1;
    });

template <typename V> struct Recorder {
    std::vector<std::pair<std::optional<V>, V>> calls;
    auto fn() {
        return [this](const V* prev, const V& next) {
            calls.emplace_back(prev ? std::optional<V>(*prev) : std::nullopt, next);
        };
    }
};

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_doubledBuilds = 0;
        g_sumBuilds = 0;
        g_memberBuilds = 0;
    }
};

TEST_F(FrameworkTest, DerivedValueFollowsItsInputAndListenersGetPreviousAndNew) {
    Root root;
    Recorder<int> rec;
    auto sub = root.listen<int>(doubledProvider, rec.fn());
    EXPECT_EQ(root.read(doubledProvider), 2);
    root.set(countProvider, 3);
    root.set(countProvider, 4);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], std::make_pair(std::optional<int>(2), 6));
    EXPECT_EQ(rec.calls[1], std::make_pair(std::optional<int>(6), 8));
    // Setting an equal value tells nobody and recomputes nothing.
    const int builds = g_doubledBuilds;
    root.set(countProvider, 4);
    EXPECT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(g_doubledBuilds, builds);
}

TEST_F(FrameworkTest, DerivedValueEqualToTheLastTellsNobody) {
    Root root;
    Recorder<bool> rec;
    auto sub = root.listen<bool>(parityProvider, rec.fn());
    root.set(countProvider, 3); // odd -> odd: recomputed, equal
    root.set(countProvider, 5);
    EXPECT_TRUE(rec.calls.empty());
    root.set(countProvider, 6);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].second, true);
}

TEST_F(FrameworkTest, DiamondComputesOnceFromConsistentInputs) {
    Root root;
    std::vector<int> seen;
    auto sub = root.listen<int>(sumProvider, [&](const int*, const int& v) { seen.push_back(v); });
    EXPECT_EQ(root.read(sumProvider), 3);
    g_sumBuilds = 0;
    root.set(countProvider, 2);
    EXPECT_EQ(g_sumBuilds, 1);
    EXPECT_EQ(seen, std::vector<int>{6}); // never 2 + old doubled
}

TEST_F(FrameworkTest, SelectionFiltersChangesOfOtherFields) {
    Root root;
    Recorder<int> rec;
    auto sub = root.listen<int>(pairAProvider, rec.fn());
    Recorder<QString> selected;
    auto sel = root.listenSelect(
        pairProvider, [](const Pair& p) { return p.b; },
        std::function<void(const QString*, const QString&)>(selected.fn()));
    root.set(pairProvider, Pair{1, "y"}); // only b
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_EQ(selected.calls.size(), 1u);
    EXPECT_EQ(selected.calls[0].first, std::optional<QString>("x"));
    EXPECT_EQ(selected.calls[0].second, QStringLiteral("y"));
    root.set(pairProvider, Pair{2, "y"}); // only a
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].second, 2);
    EXPECT_EQ(selected.calls.size(), 1u);
}

TEST_F(FrameworkTest, UpdateWithNoneAndAlwaysNotifyingContainers) {
    Root root;
    Recorder<Pair> rec;
    auto sub = root.listen<Pair>(pairProvider, rec.fn());
    root.update<Pair>(pairProvider, [](const Pair&) { return std::nullopt; });
    root.update<Pair>(pairProvider, [](const Pair& p) { return p; }); // an equal copy
    EXPECT_TRUE(rec.calls.empty());
    root.update<Pair>(pairProvider, [](const Pair& p) { return Pair{p.a + 1, p.b}; });
    EXPECT_EQ(rec.calls.size(), 1u);

    // A container whose rule counts every new list as a change.
    Recorder<QList<int>> lists;
    auto sub2 = root.listen<QList<int>>(alwaysProvider, lists.fn());
    root.set(alwaysProvider, QList<int>{});
    root.set(alwaysProvider, QList<int>{});
    EXPECT_EQ(lists.calls.size(), 2u);
}

TEST_F(FrameworkTest, FamilyMembersWithEqualKeysShareOneNode) {
    Root root;
    EXPECT_EQ(greetingProvider(QStringLiteral("a")), greetingProvider(QStringLiteral("a")));
    EXPECT_FALSE(greetingProvider(QStringLiteral("a")) == greetingProvider(QStringLiteral("b")));
    EXPECT_EQ(greetingProvider(QStringLiteral("a")).toString(), QStringLiteral("greetingProvider(a)"));
    EXPECT_EQ(greetingProvider.toString(), QStringLiteral("greetingProvider"));

    Recorder<QString> rec;
    auto sub = root.listen<QString>(greetingProvider(QStringLiteral("a")), rec.fn());
    root.set(greetingProvider(QStringLiteral("a")), QStringLiteral("set"));
    EXPECT_EQ(root.read(greetingProvider(QStringLiteral("a"))), QStringLiteral("set"));
    EXPECT_EQ(root.read(greetingProvider(QStringLiteral("b"))), QStringLiteral("b1"));
    EXPECT_EQ(rec.calls.size(), 1u);

    EXPECT_EQ(greetingProvider.call(std::any(QStringLiteral("a"))), greetingProvider(QStringLiteral("a")));
    EXPECT_THROW(greetingProvider.call(std::any(42)), KeyTypeError);
}

TEST_F(FrameworkTest, AutoDisposedContainerIsDroppedWhenUnwatchedAndBuiltAgain) {
    Root root;
    const auto member = greetingProvider(QStringLiteral("k"));
    {
        auto sub = root.listen<QString>(member, [](const QString*, const QString&) {});
        root.set(member, QStringLiteral("changed"));
        spin(std::chrono::milliseconds(20));
        EXPECT_TRUE(root.exists(member)); // watched: kept
    }
    spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(root.exists(member));
    EXPECT_EQ(root.read(member), QStringLiteral("k1")); // rebuilt from its build
    // A container that is not auto-disposed stays after a plain read.
    root.read(countProvider);
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(root.exists(countProvider));
    EXPECT_FALSE(root.exists(member));
}

TEST_F(FrameworkTest, DroppingAWatcherReleasesWhatOnlyItWatched) {
    Root root;
    {
        auto sub = root.listen<int>(sumProvider, [](const int*, const int&) {});
        EXPECT_EQ(root.watcherCount(doubledProvider), 1);
    }
    spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(root.exists(sumProvider));
    EXPECT_FALSE(root.exists(doubledProvider));
    EXPECT_TRUE(root.exists(countProvider));
}

TEST_F(FrameworkTest, OverridesSeedEveryBuild) {
    Root root({greetingProvider(QStringLiteral("s")).overrideWithValue(QStringLiteral("seed")),
               countProvider.overrideWithValue(7)});
    EXPECT_EQ(root.read(countProvider), 7);
    EXPECT_EQ(root.read(doubledProvider), 14);
    const auto member = greetingProvider(QStringLiteral("s"));
    root.set(member, QStringLiteral("other"));
    spin(std::chrono::milliseconds(20));
    EXPECT_EQ(root.read(member), QStringLiteral("seed")); // dropped and rebuilt: the seed again
}

TEST_F(FrameworkTest, AsynchronousValueLoadsKeepsPreviousDataAndFails) {
    Root root;
    std::vector<AsyncValue<int>> seen;
    auto sub = root.listen<AsyncValue<int>>(
        slowProvider, [&](const AsyncValue<int>*, const AsyncValue<int>& v) { seen.push_back(v); });
    EXPECT_TRUE(root.read(slowProvider).isLoading());
    ASSERT_TRUE(waitUntil([&] { return root.read(slowProvider).hasData(); }));
    EXPECT_EQ(*root.read(slowProvider).dataOrNone(), 10);

    root.set(countProvider, 2);
    const auto reloading = root.read(slowProvider);
    EXPECT_TRUE(reloading.isLoading());
    EXPECT_EQ(reloading.valueOrPrevious(), std::optional<int>(10)); // last data readable meanwhile
    ASSERT_TRUE(waitUntil([&] { return root.read(slowProvider).dataOrNone() == std::optional<int>(20); }));

    root.set(countProvider, -1);
    ASSERT_TRUE(waitUntil([&] { return root.read(slowProvider).hasError(); }));
    EXPECT_EQ(root.read(slowProvider).valueOrPrevious(), std::optional<int>(20));
    EXPECT_EQ(errorText(root.read(slowProvider).error()), QStringLiteral("negative"));
}

TEST_F(FrameworkTest, WaitingForAnotherAsynchronousValueRecordsADependency) {
    Root root;
    auto sub = root.listen<AsyncValue<int>>(slowPlusOneProvider,
                                            [](const AsyncValue<int>*, const AsyncValue<int>&) {});
    ASSERT_TRUE(
        waitUntil([&] { return root.read(slowPlusOneProvider).dataOrNone() == std::optional<int>(11); }));
    root.set(countProvider, 3);
    ASSERT_TRUE(
        waitUntil([&] { return root.read(slowPlusOneProvider).dataOrNone() == std::optional<int>(31); }));
    root.set(countProvider, -5);
    ASSERT_TRUE(waitUntil([&] { return root.read(slowPlusOneProvider).hasError(); }));
}

TEST_F(FrameworkTest, SettledWaitsOutsideABuildAndFollowsARebuildStartedMeanwhile) {
    Root root;
    // Nothing watches the container: waiting keeps it alive until it has settled.
    EXPECT_EQ(varnel::test::runTask(root.settled(slowPlusOneProvider)), 11);
    EXPECT_EQ(varnel::test::runTask(root.settled(slowPlusOneProvider)), 11) << "settled already: at once";

    // An input changes while the first computation runs: the answer is the newer one, never the stale one.
    root.set(countProvider, 2);
    auto waiting = root.settled(slowPlusOneProvider);
    root.set(countProvider, 4);
    EXPECT_EQ(varnel::test::runTask(std::move(waiting)), 41);

    root.set(countProvider, -1);
    EXPECT_THROW(varnel::test::runTask(root.settled(slowPlusOneProvider)), std::runtime_error);
}

TEST_F(FrameworkTest, StreamValueFollowsItsSourceUntilDropped) {
    struct Source {
        StreamSink<int> sink;
        bool open = false;
    };
    auto source = std::make_shared<Source>();
    const auto streamProvider = provider<AsyncValue<int>>(
        QStringLiteral("streamProvider"), streamBuild<int>([source](Ref&, StreamSink<int> sink) {
            source->sink = sink;
            source->open = true;
            return std::shared_ptr<void>(nullptr, [source](void*) { source->open = false; });
        }));
    Root root;
    {
        std::vector<AsyncValue<int>> seen;
        auto sub = root.listen<AsyncValue<int>>(
            streamProvider, [&](const AsyncValue<int>*, const AsyncValue<int>& v) { seen.push_back(v); });
        EXPECT_TRUE(source->open);
        EXPECT_TRUE(root.read(streamProvider).isLoading());
        source->sink.value(1);
        source->sink.value(1); // equal data: nobody told
        source->sink.value(2);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].dataOrNone(), std::optional<int>(2));
        source->sink.error(std::make_exception_ptr(std::runtime_error("gone")));
        EXPECT_TRUE(root.read(streamProvider).hasError());
        EXPECT_EQ(root.read(streamProvider).valueOrPrevious(), std::optional<int>(2));
    }
    spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(source->open); // dropped with its last watcher
}

TEST_F(FrameworkTest, ListenerMayWriteOtherContainers) {
    Root root;
    std::vector<int> doubled;
    auto a = root.listen<int>(countProvider, [&](const int*, const int& v) {
        if (v < 10) {
            root.set(countProvider, v + 10);
        }
    });
    auto b = root.listen<int>(doubledProvider, [&](const int*, const int& v) { doubled.push_back(v); });
    root.set(countProvider, 2);
    EXPECT_EQ(root.read(countProvider), 12);
    EXPECT_EQ(doubled, (std::vector<int>{4, 24}));
}

TEST_F(FrameworkTest, FireImmediatelyGivesTheCurrentValueWithoutPrevious) {
    Root root;
    Recorder<int> rec;
    auto sub = root.listen<int>(countProvider, rec.fn(), true);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], std::make_pair(std::optional<int>(), 1));
}

TEST_F(FrameworkTest, SelfWatchIsACycle) {
    Provider<int> self;
    self = provider<int>(QStringLiteral("selfProvider"), [&self](Ref& ref) { return ref.watch(self) + 1; });
    Root root;
    EXPECT_THROW(root.read(self), CycleError);
}

} // namespace
