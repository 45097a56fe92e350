// The settings and runtime containers: seeding from the stored document and the initial runtime
// record, the update builder, telling only of differing values, and the debounced save.

#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "test_support.h"

using namespace varnel;
using namespace varnel::state;
using varnel::test::ScopedTimings;
using varnel::test::spin;
using varnel::test::waitUntil;

namespace {

// Builds the document that the tests below seed from. It sets a profile id and a WebDAV account,
// both of which are none in a fresh container, so a seed that got lost would show up as a
// difference.
Config storedDocument() {
    Config c;
    c.currentProfileId = 42;
    c.overrideDns = true;
    // Changes the one named field and keeps the rest of the section at its defaults.
    c.appSettingProps = c.appSettingProps.copyWith({.autoRun = true});
    c.davProps = DAVProps{.uri = "https://dav.example", .user = "u", .password = "", .fileName = "b.zip"};
    return c;
}

// Goes both ways: the document is split into one override per container, and configProvider puts
// the sections together again.
TEST(SettingsContainers, SeededFromTheStoredDocumentAndAssembledBack) {
    const Config stored = storedDocument();
    Root root(buildConfigOverrides(stored));
    // Pins the number of seeded containers. A section added to or dropped from the builder changes
    // this count and has to be followed here.
    EXPECT_EQ(buildConfigOverrides(stored).size(), 11u);
    EXPECT_EQ(root.read(currentProfileIdProvider), std::optional<qint64>(42));
    EXPECT_TRUE(root.read(overrideDnsProvider));
    // Compares the whole document, so a section that is seeded but not assembled back fails here
    // even though it has no check of its own.
    EXPECT_EQ(root.read(configProvider), stored);

    // Without seeds every section has its default; profile id and WebDAV account are none.
    Root fresh;
    EXPECT_EQ(fresh.read(currentProfileIdProvider), std::nullopt);
    EXPECT_EQ(fresh.read(davSettingProvider), std::nullopt);
    EXPECT_EQ(fresh.read(patchKestrixConfigProvider), defaultKestrixConfig());
    // The containers' own defaults must add up to a default-constructed document. If one default
    // differed between the two places, an unseeded start would already look like a changed
    // document.
    EXPECT_EQ(fresh.read(configProvider), Config{});
}

// Two counters watch the same writes: one on the section itself, one on the document assembled
// from it. A write that leaves the section equal must reach neither.
TEST(SettingsContainers, UpdateTellsOnlyOfADifferingSection) {
    Root root(buildConfigOverrides(storedDocument()));
    int told = 0;
    auto sub = root.listen<KestrixConfig>(patchKestrixConfigProvider,
                                          [&](const KestrixConfig*, const KestrixConfig&) { ++told; });
    int configs = 0;
    auto doc = root.listen<Config>(configProvider, [&](const Config*, const Config&) { ++configs; });

    // The DNS listen address set to the value it already has: nobody told, no new document.
    root.update<KestrixConfig>(patchKestrixConfigProvider, [](const KestrixConfig& c) {
        // Hands back a complete new record that equals the old one, so the container has to
        // compare by value. Treating any returned record as a change would raise both counters.
        return c.copyWith({.dns = c.dns.copyWith({.listen = c.dns.listen})});
    });
    // An empty result from the builder means that there is nothing to write, which is a different
    // path from returning an equal record.
    root.update<KestrixConfig>(patchKestrixConfigProvider, [](const KestrixConfig&) { return std::nullopt; });
    EXPECT_EQ(told, 0);
    EXPECT_EQ(configs, 0);

    // The counters were still 0 after the two writes above, so the single call expected in each
    // comes from this port change.
    root.update<KestrixConfig>(patchKestrixConfigProvider,
                               [](const KestrixConfig& c) { return c.copyWith({.mixedPort = 7891}); });
    EXPECT_EQ(told, 1);
    // One changed section gives one new document, and the new port can be read through it.
    EXPECT_EQ(configs, 1);
    EXPECT_EQ(root.read(configProvider).patchKestrixConfig.mixedPort, 7891);
}

// The container's value is itself optional, so this covers both a missing account and an update
// that declines to write.
TEST(SettingsContainers, WebDavFileNameChangeWithoutAccountDoesNothing) {
    Root root;
    int told = 0;
    auto sub = root.listen<std::optional<DAVProps>>(
        davSettingProvider, [&](const std::optional<DAVProps>*, const std::optional<DAVProps>&) { ++told; });
    // The result has two optional layers: the outer one says whether to write at all, the inner
    // one is the account to store. The return type is spelled out because the two return
    // statements have different types, and so that nullopt empties the outer layer instead of
    // storing "no account".
    auto rename = [](const std::optional<DAVProps>& dav) -> std::optional<std::optional<DAVProps>> {
        if (!dav) {
            return std::nullopt;
        }
        return dav->copyWith({.fileName = QStringLiteral("new.zip")});
    };
    // With no account stored the builder declines, so the listener is not called and no account is
    // made up just to hold a file name.
    root.update<std::optional<DAVProps>>(davSettingProvider, rename);
    EXPECT_EQ(told, 0);
    root.set(davSettingProvider, std::optional<DAVProps>(DAVProps{.uri = "https://d", .user = "u"}));
    root.update<std::optional<DAVProps>>(davSettingProvider, rename);
    // One call for setting the account and one for the rename that now finds it. The earlier
    // rename without an account adds nothing.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(root.read(davSettingProvider)->fileName, QStringLiteral("new.zip"));
}

// Three different sections change in quick succession, and the debounced saver must hand over one
// document that holds all three changes.
TEST(SettingsContainers, OneSaveAfterABurstOfChanges) {
    ScopedTimings fast(0.05); // 600 ms -> 30 ms
    Root root(buildConfigOverrides(storedDocument()));
    std::vector<Config> saved;
    // Each saved document is kept, not just counted, so that its contents can be checked
    // afterwards.
    auto saver = watchConfigForSave(root, [&](const Config& c) { saved.push_back(c); });

    root.update<AppSettingProps>(appSettingProvider,
                                 [](const AppSettingProps& p) { return p.copyWith({.openLogs = true}); });
    root.update<NetworkProps>(networkSettingProvider,
                              [](const NetworkProps& p) { return p.copyWith({.systemProxy = false}); });
    root.set(windowSettingProvider, WindowProps{.width = 800, .height = 600});
    EXPECT_TRUE(saved.empty()); // nothing before the quiet period

    ASSERT_TRUE(waitUntil([&] { return !saved.empty(); }));
    // Waits on for five times the shortened 30 ms delay after the first save, so a second save
    // caused by the same burst would have arrived before the count is checked.
    spin(std::chrono::milliseconds(150));
    // Stops the test on a wrong count, since the lines below index the first element.
    ASSERT_EQ(saved.size(), 1u);
    // The save must carry the state after the last change. A document captured at the first change
    // would have openLogs set but miss the proxy and window values.
    EXPECT_TRUE(saved[0].appSettingProps.openLogs);
    EXPECT_FALSE(saved[0].networkProps.systemProxy);
    EXPECT_EQ(saved[0].windowProps.width, 800);

    // Writing back an equal section saves nothing.
    root.set(windowSettingProvider, WindowProps{.width = 800, .height = 600});
    // The section was written with equal contents, so the saver must not even start a new quiet
    // period. The wait is again long enough for a wrong save to show.
    spin(std::chrono::milliseconds(150));
    EXPECT_EQ(saved.size(), 1u);
}

TEST(RuntimeContainers, SeededFromTheInitialRecord) {
    // Light is chosen because an unseeded container starts dark, as checked at the end. The seeded
    // brightness can therefore not be mistaken for the default.
    AppState state = AppState::initial(Brightness::light, 10);
    const auto overrides = buildAppStateOverrides(state);
    EXPECT_EQ(overrides.size(), 22u);
    Root root(overrides);
    EXPECT_EQ(root.read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(root.read(versionProvider), 10);
    EXPECT_EQ(root.read(systemBrightnessProvider), Brightness::light);
    // The bounds travel with the seeded lists: they are part of the list value, not a constant
    // applied when something is added.
    EXPECT_EQ(root.read(logsProvider).maxLength(), 1000);
    EXPECT_EQ(root.read(trafficsProvider).maxLength(), 30);
    EXPECT_EQ(root.read(runTimeProvider), std::nullopt);

    Root unseeded;
    EXPECT_EQ(unseeded.read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(unseeded.read(systemBrightnessProvider), Brightness::dark);
}

TEST(RuntimeContainers, BoundedListListenersSeeTheRealPreviousValue) {
    // Traffic samples (30) and log lines (1000), below and at their capacity: each listener call gets
    // the list as it was before the add and the list after it, and values read earlier keep their items.
    Root root(buildAppStateOverrides(AppState::initial(Brightness::dark, 0)));
    // One entry per listener call: the lengths before and after the add, and the newest sample in
    // each list, which tells whether the previous list is really the older one.
    struct Seen {
        int previous, next;
        double previousLast, nextLast;
    };
    std::vector<Seen> traffic;
    auto t = root.listen<FixedList<Traffic>>(
        trafficsProvider, [&](const FixedList<Traffic>* previous, const FixedList<Traffic>& next) {
            // Inside a lambda this returns from the lambda alone. A null previous value therefore
            // also shows up as a missing entry in the count below.
            ASSERT_NE(previous, nullptr);
            // An empty previous list is recorded as -1, which no sample can be mistaken for
            // because the samples are numbered from 1.
            traffic.push_back({previous->length(), next.length(),
                               previous->isEmpty() ? -1 : (*previous)[previous->length() - 1].up,
                               next[next.length() - 1].up});
        });
    std::vector<std::pair<int, int>> logLengths;
    QString lastPreviousLog;
    auto l = root.listen<FixedList<Log>>(
        logsProvider, [&](const FixedList<Log>* previous, const FixedList<Log>& next) {
            ASSERT_NE(previous, nullptr);
            logLengths.emplace_back(previous->length(), next.length());
            lastPreviousLog = previous->isEmpty() ? QString() : (*previous)[previous->length() - 1].payload;
        });

    // Taken while the list is still empty and checked after all the adds, to show that a value
    // read earlier does not change with the container.
    const FixedList<Traffic> before = root.read(trafficsProvider);
    // Five more samples than the list holds: the first 30 make it grow, and each of the last five
    // pushes out the oldest one.
    for (int i = 1; i <= 35; ++i) {
        Traffics{root}.addTraffic(Traffic{double(i), 0});
    }
    const FixedList<Traffic> full = root.read(trafficsProvider);
    ASSERT_EQ(traffic.size(), 35u);
    for (int i = 1; i <= 35; ++i) {
        const Seen& s = traffic[std::size_t(i - 1)];
        // For i = 30 the lengths go from 29 to 30, for i = 31 from 30 to 30. Updating the list in
        // place would show the new length and the new last sample in the previous list as well.
        EXPECT_EQ(s.previous, std::min(i - 1, 30)) << i;
        EXPECT_EQ(s.next, std::min(i, 30)) << i;
        EXPECT_EQ(s.previousLast, i == 1 ? -1 : i - 1) << i;
        EXPECT_EQ(s.nextLast, i) << i;
    }
    // Pushes out one more sample after the full list was read. That copy must still hold samples 6
    // to 35, since 35 - 30 + 1 = 6, and not 7 to 36.
    Traffics{root}.addTraffic(Traffic{36, 0});
    EXPECT_TRUE(before.isEmpty());
    EXPECT_EQ(full.length(), 30);
    EXPECT_EQ(full[0].up, 6);
    EXPECT_EQ(full[29].up, 35);

    // One line more than the capacity, so that the last call is the one where the length stays at
    // 1000 while the contents move on.
    for (int i = 1; i <= 1001; ++i) {
        Logs{root}.addLog(Log::app(QString::number(i)));
    }
    ASSERT_EQ(logLengths.size(), 1001u);
    EXPECT_EQ(logLengths[0], std::make_pair(0, 1));
    EXPECT_EQ(logLengths[998], std::make_pair(998, 999));
    EXPECT_EQ(logLengths[999], std::make_pair(999, 1000));
    EXPECT_EQ(logLengths[1000], std::make_pair(1000, 1000));
    EXPECT_TRUE(lastPreviousLog.endsWith(QStringLiteral(" 1000")) ||
                lastPreviousLog == QStringLiteral("1000"))
        << lastPreviousLog.toStdString();
}

// Adding a run at once must give the same list as adding its records one by one, but with a single
// call to the listener.
TEST(RuntimeContainers, ARunOfRequestsIsOneChangeKeepingTheNewestInOrder) {
    auto record = [](const QString& id) {
        TrackerInfo t;
        t.id = id;
        return t;
    };
    // Numbers the ids from 0 behind the prefix, such as new0, new1. The prefix must be three
    // characters long, because the order check below splits the ids at that position.
    auto run = [&](const QString& prefix, int count) {
        std::vector<TrackerInfo> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(record(prefix + QString::number(i)));
        }
        return out;
    };
    struct Case {
        int bound;     // 0: no limit
        int before;    // records already in the list
        int incoming;  // records in the run
        QString first; // the oldest kept afterwards
        QString last;
        int length;
    };
    // Worked through for a bound of 5: two old and four new records make six, so old0 goes and
    // old1 is the oldest left. Of a run of twelve, new0 to new11, the last five stay, which begin
    // at new7.
    for (const Case& c : std::vector<Case>{
             {5, 2, 2, "old0", "new1", 4},   // fits
             {5, 2, 4, "old1", "new3", 5},   // pushes out the oldest already kept
             {5, 2, 12, "new7", "new11", 5}, // longer than the list: only its newest
             {0, 1, 3, "old0", "new2", 4},   // no limit
         }) {
        Root root(buildAppStateOverrides(AppState::initial(Brightness::dark, 0)));
        // Replaces the seeded list by an empty one with the bound of this case. This comes before
        // the listener is added, so it does not count as a change.
        root.set(requestsProvider, FixedList<TrackerInfo>(c.bound));
        for (const TrackerInfo& t : run("old", c.before)) {
            Requests{root}.addRequest(t);
        }
        const FixedList<TrackerInfo> earlier = root.read(requestsProvider);
        int told = 0;
        // Added after the old records are in place, so the counter sees nothing but the run
        // itself.
        auto sub = root.listen<FixedList<TrackerInfo>>(
            requestsProvider, [&](const FixedList<TrackerInfo>*, const FixedList<TrackerInfo>&) { ++told; });
        const std::vector<TrackerInfo> incoming = run("new", c.incoming);
        Requests{root}.addRequests(incoming);
        const FixedList<TrackerInfo> now = root.read(requestsProvider);
        EXPECT_EQ(told, 1) << c.incoming;
        ASSERT_EQ(now.length(), c.length) << c.incoming;
        EXPECT_EQ(now[0].id, c.first) << c.incoming;
        EXPECT_EQ(now[now.length() - 1].id, c.last) << c.incoming;
        // First, last and length would not notice records swapped in the middle. Within one prefix
        // the numbers must rise by one; the step from the old records to the new ones is left out.
        for (int i = 1; i < now.length(); ++i) {
            const bool sameRun = now[i].id.left(3) == now[i - 1].id.left(3);
            if (sameRun) {
                EXPECT_EQ(now[i].id.mid(3).toInt(), now[i - 1].id.mid(3).toInt() + 1) << c.incoming;
            }
        }
        EXPECT_EQ(earlier.length(), c.before) << "an earlier list is a value of its own";
        Requests{root}.addRequests({});
        EXPECT_EQ(told, 1) << "an empty run changes nothing";
    }
}

// Sets the containers whose writes are told each time against those that compare first and stay
// silent on an equal value.
TEST(RuntimeContainers, ListWritesAreAlwaysToldAndEqualValuesAreNot) {
    Root root(buildAppStateOverrides(AppState::initial(Brightness::dark, 0)));
    int logs = 0, delays = 0, counters = 0, sides = 0;
    auto a = root.listen<FixedList<Log>>(logsProvider,
                                         [&](const FixedList<Log>*, const FixedList<Log>&) { ++logs; });
    auto b =
        root.listen<DelayMap>(delayDataSourceProvider, [&](const DelayMap*, const DelayMap&) { ++delays; });
    auto c = root.listen<qint64>(checkIpNumProvider, [&](const qint64*, const qint64&) { ++counters; });
    auto d = root.listen<double>(sideWidthProvider, [&](const double*, const double&) { ++sides; });

    Logs{root}.addLog(Log::app("a"));
    // The same text again is still a new line: the list grows to two, and its listener must hear
    // of both adds.
    Logs{root}.addLog(Log::app("a"));
    EXPECT_EQ(logs, 2);
    EXPECT_EQ(root.read(logsProvider).length(), 2);

    DelayDataSource{root}.setDelay("u", "p", 120);
    DelayDataSource{root}.setDelay("u", "p", 120); // equal: no new map
    EXPECT_EQ(delays, 1);

    checkIpNum(root).add();
    EXPECT_EQ(root.read(checkIpNumProvider), 1);
    EXPECT_EQ(counters, 1);

    // This write is not among the two calls expected below, which belong to the two NaN writes.
    // NaN is unequal even to itself, so the second one counts as a change too.
    root.set(sideWidthProvider, 0.0);
    root.set(sideWidthProvider, std::nan("")); // not a number always counts as changed
    root.set(sideWidthProvider, std::nan(""));
    EXPECT_EQ(sides, 2);

    Traffics{root}.addTraffic(Traffic{1, 2});
    // Clearing drops the samples but must keep the bound of 30, otherwise the list would grow
    // without limit afterwards.
    Traffics{root}.clear();
    EXPECT_TRUE(root.read(trafficsProvider).isEmpty());
    EXPECT_EQ(root.read(trafficsProvider).maxLength(), 30);
}

// A provider made from a key names a container of its own, so writing under one key must not show
// under another.
TEST(RuntimeContainers, FamiliesKeepTheirKeysApart) {
    Root root;
    root.set(isUpdatingProvider(QStringLiteral("profile_1")), true);
    EXPECT_FALSE(root.read(isUpdatingProvider(QStringLiteral("provider_1"))));
    // Each call goes through a new temporary object, so the selection has to live in the root
    // under its key. 5 goes in, 6 goes in, and the second 5 takes the first one out, which leaves
    // 6.
    SelectedItems{root, "rules"}.toggle(5);
    SelectedItems{root, "rules"}.toggle(6);
    SelectedItems{root, "rules"}.toggle(5);
    EXPECT_EQ(root.read(selectedItemsProvider(QStringLiteral("rules"))), QVariantList{6});
    EXPECT_TRUE(root.read(selectedItemsProvider(QStringLiteral("other"))).isEmpty());
}

TEST(RuntimeContainers, BusyFlagHeldForItsMinimum) {
    ScopedTimings fast(0.05); // 1 s -> 50 ms
    Root root;
    Loading{root, LoadingTag::profiles}.start();
    EXPECT_TRUE(root.read(loadingProvider(LoadingTag::profiles)));
    // Comes right after the start, well inside the shortened 50 ms, so the flag has to stay up and
    // be lowered later by itself.
    Loading{root, LoadingTag::profiles}.stop();
    EXPECT_TRUE(root.read(loadingProvider(LoadingTag::profiles))); // not before the minimum
    EXPECT_FALSE(root.read(loadingProvider(LoadingTag::proxies)));
    ASSERT_TRUE(waitUntil([&] { return !root.read(loadingProvider(LoadingTag::profiles)); }));
    spin(std::chrono::milliseconds(60));
    Loading{root, LoadingTag::profiles}.stop(); // long after the start: at once
    EXPECT_FALSE(root.read(loadingProvider(LoadingTag::profiles)));
}

} // namespace
