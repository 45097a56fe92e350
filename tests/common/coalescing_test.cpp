#include "common/fixed.h"
#include "common/function.h"
#include "common/future.h"
#include "common/print.h"
#include "common/render.h"
#include "test_support.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <deque>
#include <random>

#include <QCoro/QCoroTimer>

using namespace std::chrono_literals;
using namespace varnel;
using varnel::test::runTask;
using varnel::test::spin;
using varnel::test::waitUntil;

namespace {

qint64 since(const QElapsedTimer& t) {
    return t.elapsed();
}

// Captures what the logger hands on once a sink is attached.
struct LogCapture {
    struct Entry {
        LogLevel level;
        QString line;
        QString stamp;
    };
    std::vector<Entry> entries;
    LogCapture() {
        commonPrint().setSink(
            CommonPrint::StampedSink([this](LogLevel level, const QString& line, const QString& stamp) {
                entries.push_back({level, line, stamp});
            }));
    }
    ~LogCapture() { commonPrint().clearSink(); }
    bool has(const QString& line) const {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.line == line; });
    }
};

QCoro::Task<int> valueAfter(Millis delay, int value) {
    co_await QCoro::sleepFor(delay);
    co_return value;
}

QCoro::Task<int> failAfter(Millis delay) {
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("boom");
}

} // namespace

TEST(Throttler, FirstCallWinsAndRunsAtTheWindowsEnd) {
    Throttler throttle;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<int, qint64>> runs;
    EXPECT_FALSE(throttle.call(
        FunctionTag::logs, [&] { runs.emplace_back(1, since(clock)); }, 300ms));
    // The second call comes once events have run, well inside the window even on a busy machine.
    QCoreApplication::processEvents();
    EXPECT_TRUE(throttle.call(
        FunctionTag::logs, [&] { runs.emplace_back(2, since(clock)); }, 300ms));
    EXPECT_TRUE(throttle.isBusy(FunctionTag::logs));
    EXPECT_TRUE(runs.empty());
    ASSERT_TRUE(waitUntil([&] { return !runs.empty(); }));
    spin(400ms);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 1);
    EXPECT_GE(runs[0].second, 295);
    EXPECT_FALSE(throttle.isBusy(FunctionTag::logs));

    // Another tag has its own window; after the window the tag is free again.
    int other = 0;
    EXPECT_FALSE(throttle.call(
        FunctionTag::requests, [&] { ++other; }, 50ms));
    EXPECT_FALSE(throttle.call(
        FunctionTag::logs, [&] { ++other; }, 50ms));
    EXPECT_TRUE(waitUntil([&] { return other == 2; }));
}

TEST(Throttler, FireRunsAtOnceAndCancelFreesTheTag) {
    Throttler throttle;
    int ran = 0;
    EXPECT_FALSE(throttle.call(
        FunctionTag::renderPause, [&] { ++ran; }, 200ms, true));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(throttle.call(
        FunctionTag::renderPause, [&] { ++ran; }, 200ms, true));
    EXPECT_EQ(ran, 1);

    throttle.cancel(FunctionTag::renderPause);
    EXPECT_FALSE(throttle.isBusy(FunctionTag::renderPause));
    int dropped = 0;
    EXPECT_FALSE(throttle.call(
        FunctionTag::renderPause, [&] { ++dropped; }, 50ms));
    throttle.cancel(FunctionTag::renderPause); // a waiting call is dropped for good
    spin(200ms);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(ran, 1);
}

TEST(Throttler, DefaultWindowComesFromTimings) {
    varnel::test::ScopedTimings scaled(0.05); // 600 ms -> 30 ms
    Throttler throttle;
    int ran = 0;
    throttle.call(FunctionTag::logs, [&] { ++ran; });
    EXPECT_TRUE(waitUntil([&] { return ran == 1; }, 10s));
}

TEST(Debouncer, LastCallWinsWithItsArguments) {
    Debouncer debounce;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<QString, int>> runs;
    qint64 secondCallAt = 0;
    qint64 ranAt = 0;
    auto apply = [&](QString profile, int id) {
        runs.emplace_back(profile, id);
        ranAt = since(clock);
    };
    // A short gap in a long quiet period: the first call stays waiting even when a busy machine
    // stretches the gap many times over, and a run timed from the first call (at 750 ms after the
    // second) tells apart from one timed from the second.
    constexpr auto quiet = 800ms;
    debounce.callWithArgs(FunctionTag::applyProfile, quiet, apply, QStringLiteral("first"), 1);
    spin(50ms);
    secondCallAt = since(clock);
    debounce.callWithArgs(FunctionTag::applyProfile, quiet, apply, QStringLiteral("second"), 2);
    ASSERT_TRUE(waitUntil([&] { return !runs.empty(); }));
    spin(200ms);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, QStringLiteral("second"));
    EXPECT_EQ(runs[0].second, 2);
    EXPECT_GE(ranAt - secondCallAt, quiet.count() - 5);
    EXPECT_FALSE(debounce.isBusy(FunctionTag::applyProfile));
}

TEST(Debouncer, CancelDropsThePendingCallAndTheFunctionMayDebounceAgain) {
    Debouncer debounce;
    int ran = 0;
    debounce.call(
        FunctionTag::handleWill, [&] { ++ran; }, 50ms);
    debounce.cancel(FunctionTag::handleWill);
    spin(150ms);
    EXPECT_EQ(ran, 0);

    // updateDelay asks for updateGroups when it runs; the tag of the running call is already free.
    int groups = 0;
    debounce.call(
        FunctionTag::updateDelay,
        [&] {
            debounce.call(
                FunctionTag::updateGroups, [&] { ++groups; }, 20ms);
            debounce.call(
                FunctionTag::updateDelay, [&] { ++ran; }, 20ms);
        },
        20ms);
    EXPECT_TRUE(waitUntil([&] { return groups == 1 && ran == 1; }, 10s));
}

TEST(Debouncer, DefaultQuietPeriodComesFromTimings) {
    varnel::test::ScopedTimings scaled(0.05);
    QElapsedTimer clock;
    clock.start();
    qint64 ranAt = -1;
    debouncer().call(FunctionTag::savePreferences, [&] { ranAt = since(clock); });
    ASSERT_TRUE(waitUntil([&] { return ranAt >= 0; }, 10s));
    EXPECT_GE(ranAt, 29);
}

TEST(Coalescing, AFiredTimerLetsGoOfItsHandlerAndOfItsOwner) {
    // Handlers capture their owner (here a token standing for it). Once a timer has fired, nothing of
    // it may keep the handler, and an owner coalescer destroyed right after must not be reached when
    // the fired timer is finally deleted.
    for (const bool throttle : {false, true}) {
        SCOPED_TRACE(throttle ? "throttler" : "debouncer");
        auto owner = std::make_shared<int>(0);
        {
            auto debouncer = std::make_unique<Debouncer>();
            auto throttler = std::make_unique<Throttler>();
            // The timer fires inside this loop; its deferred deletion waits until events are
            // processed again, so right after exec the fired timer still exists.
            QEventLoop loop;
            const auto handler = [owner, &loop] {
                ++*owner;
                loop.quit();
            };
            if (throttle) {
                throttler->call(FunctionTag::logs, handler, Millis(5));
            } else {
                debouncer->call(FunctionTag::updateGroups, handler, Millis(5));
            }
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            ASSERT_EQ(*owner, 1);
            EXPECT_EQ(owner.use_count(), 2); // this test's own handler and nothing else
            debouncer.reset();
            throttler.reset();
        }
        // The fired timers are deleted now, after their owners.
        spin(std::chrono::milliseconds(20));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(*owner, 1);
    }
}

TEST(Coalescing, PeriodOfEveryTag) {
    using namespace std::chrono;
    std::map<FunctionTag, Millis> expected{
        {FunctionTag::updateConfig, 600ms},    {FunctionTag::updateStatus, 300ms},
        {FunctionTag::updateGroups, 600ms},    {FunctionTag::applyProfile, 600ms},
        {FunctionTag::savePreferences, 600ms}, {FunctionTag::changeProxy, 600ms},
        {FunctionTag::checkIp, 300ms},         {FunctionTag::handleWill, 300ms},
        {FunctionTag::updateDelay, 5s},        {FunctionTag::autoLaunch, 600ms},
        {FunctionTag::renderPause, 5s},        {FunctionTag::logs, 300ms},
        {FunctionTag::requests, 300ms},        {FunctionTag::loadedProvider, 5s}};
    ASSERT_EQ(expected.size(), enumCount<FunctionTag>());
    for (const auto& [tag, period] : expected) {
        EXPECT_EQ(functionTagPeriod(tag), period) << enumToString(tag);
    }
}

TEST(Retry, AttemptsDelaysAndLastResult) {
    struct Case {
        int maxAttempts;
        Millis delay;
        int succeedOn; // attempt that gives a value; 0 = never
        int expectedAttempts;
        std::optional<int> expected;
    };
    for (const Case& c : {Case{3, 0ms, 0, 3, std::nullopt}, Case{3, 0ms, 2, 2, 7},
                          Case{0, 0ms, 0, 1, std::nullopt}, Case{-4, 0ms, 1, 1, 7}, Case{5, 20ms, 4, 4, 7}}) {
        SCOPED_TRACE(c.maxAttempts);
        int attempts = 0;
        QElapsedTimer clock;
        clock.start();
        auto task = [&]() -> QCoro::Task<std::optional<int>> {
            ++attempts;
            co_return attempts == c.succeedOn ? std::optional<int>(7) : std::nullopt;
        };
        const auto result = runTask(retry<std::optional<int>>(
            task, [](const std::optional<int>& r) { return !r.has_value(); }, c.maxAttempts, c.delay));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(attempts, c.expectedAttempts);
        EXPECT_GE(since(clock), (c.expectedAttempts - 1) * c.delay.count());
    }
}

TEST(Retry, AnErrorEndsTheLoopAtOnce) {
    int attempts = 0;
    auto task = [&]() -> QCoro::Task<int> {
        ++attempts;
        if (attempts == 2) {
            throw std::runtime_error("second attempt failed");
        }
        co_return 0;
    };
    EXPECT_THROW(runTask(retry<int>(
                     task, [](int) { return true; }, 5, 0ms)),
                 std::runtime_error);
    EXPECT_EQ(attempts, 2);
}

TEST(WithTimeout, ResultInTimeStillRunsTheLateCleanUp) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastAt = -1;
    int lastRuns = 0;
    qint64 resultAt = -1;
    TimeoutOptions<int> options;
    options.duration = 400ms;
    options.onLast = [&] {
        ++lastRuns;
        lastAt = since(clock);
    };
    // Delivered when it arrived, not at the limit: a timer set between the two had not fired yet.
    // Timers that are due together fire in the order of their ends, so a stalled event loop keeps
    // that order where a wall-clock bound would not.
    bool midwayPassed = false;
    std::optional<bool> midwayPassedAtResult;
    QObject midway; // goes before what its timer writes
    QTimer::singleShot(250ms, Qt::PreciseTimer, &midway, [&] { midwayPassed = true; });
    const auto value = runTask([&]() -> QCoro::Task<int> {
        const int v = co_await withTimeout(valueAfter(100ms, 42), options);
        resultAt = since(clock);
        midwayPassedAtResult = midwayPassed;
        co_return v;
    }());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 42);
    EXPECT_EQ(midwayPassedAtResult, std::optional<bool>(false));
    EXPECT_EQ(lastRuns, 0);
    ASSERT_TRUE(waitUntil([&] { return lastRuns > 0; }, 5s));
    EXPECT_GE(lastAt, 695); // limit + 300 ms
    spin(200ms);
    EXPECT_EQ(lastRuns, 1);
}

TEST(WithTimeout, LimitGivesReplacementOrNamedError) {
    {
        TimeoutOptions<int> options;
        options.duration = 50ms;
        options.onTimeout = [] { return -1; };
        EXPECT_EQ(runTask(withTimeout(valueAfter(2s, 1), options)), -1);
    }
    {
        TimeoutOptions<int> options;
        options.duration = 50ms;
        options.tag = QStringLiteral("getProxies");
        try {
            runTask(withTimeout(valueAfter(2s, 1), options));
            FAIL() << "expected a time-out";
        } catch (const TimeoutError& e) {
            EXPECT_STREQ(e.what(), "getProxies timeout");
        }
    }
    {
        TimeoutOptions<int> options;
        options.duration = 50ms;
        try {
            runTask(withTimeout(valueAfter(2s, 1), options));
            FAIL() << "expected a time-out";
        } catch (const TimeoutError& e) {
            EXPECT_STREQ(e.what(), "int timeout");
        }
    }
    // Errors of the task pass through unchanged.
    TimeoutOptions<int> options;
    options.duration = 2s;
    EXPECT_THROW(runTask(withTimeout(failAfter(20ms), options)), std::runtime_error);
    // Void tasks, with the default limit from timings.
    bool done = false;
    EXPECT_TRUE(runTask(withTimeout<void>([&]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(10ms);
        done = true;
    }())));
    EXPECT_TRUE(done);
}

TEST(Completer, SafeCompleterCompletesOnlyOnce) {
    Completer<int> open;
    std::optional<std::optional<int>> got;
    auto waiter = [](Completer<int> c, std::optional<std::optional<int>>* out) -> QCoro::Task<void> {
        *out = co_await c.future();
    }(open, &got);
    EXPECT_FALSE(got.has_value());
    safeCompleter(open);
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
    EXPECT_FALSE(open.complete(5)); // already completed: refused

    Completer<int> done;
    EXPECT_TRUE(done.complete(5));
    safeCompleter(done); // does nothing
    EXPECT_EQ(runTask(done.future()), std::optional<int>(5));
}

namespace {
struct FakeFrames : FrameScheduler {
    int* detached;
    int* reattached;
    int* scheduled;
    FakeFrames(int* d, int* r, int* s) : detached(d), reattached(r), scheduled(s) {}
    void detachFrameCallbacks() override { ++*detached; }
    void reattachFrameCallbacks() override { ++*reattached; }
    void scheduleFrame() override { ++*scheduled; }
};
} // namespace

TEST(Render, PausesAfterTheWindowFromTheFirstRequestAndResumes) {
    varnel::test::ScopedTimings timingsGuard(varnel::timings());
    LogCapture log;
    int detached = 0, reattached = 0, scheduled = 0;
    Render r(std::make_unique<FakeFrames>(&detached, &reattached, &scheduled));
    // What a check timer saw when it fired. Timers that are due together fire in the order of their
    // ends, so comparing the product's timer with one of the test's own holds on a stalled event loop.
    QObject checks; // goes before the Render its timers read
    auto pausedWhenDue = [&](Millis after) {
        auto seen = std::make_shared<std::optional<bool>>();
        QTimer::singleShot(after, Qt::PreciseTimer, &checks, [&r, seen] { *seen = r.isPaused(); });
        return seen;
    };

    // A pause followed by a resume within the window never pauses: not even after a whole window
    // counted from the resume, which ends after the window of the request.
    varnel::timings().throttleRenderPause = 600ms;
    r.pause();
    spin(50ms);
    r.resume();
    const auto afterResume = pausedWhenDue(600ms);
    ASSERT_TRUE(waitUntil([&] { return afterResume->has_value(); }));
    EXPECT_EQ(*afterResume, std::optional<bool>(false));
    EXPECT_FALSE(r.isPaused());
    EXPECT_EQ(detached, 0);
    EXPECT_FALSE(log.has(QStringLiteral("[APP] pause")));
    EXPECT_FALSE(log.has(QStringLiteral("[APP] resume")));

    // Later requests do not push the pause back. The second request comes at least 300 ms into a
    // window of 1 s; a check 800 ms after it is due after the window of the first request and before
    // the one of the second. One just short of the first window finds drawing still on.
    varnel::timings().throttleRenderPause = 1000ms;
    const auto beforeWindow = pausedWhenDue(950ms);
    r.pause();
    spin(300ms);
    ASSERT_FALSE(r.isPaused()) << "the window ran out before the second request";
    r.pause();
    const auto betweenWindows = pausedWhenDue(800ms);
    ASSERT_TRUE(waitUntil([&] { return betweenWindows->has_value(); }));
    EXPECT_EQ(*beforeWindow, std::optional<bool>(false));
    EXPECT_EQ(*betweenWindows, std::optional<bool>(true));
    EXPECT_EQ(detached, 1);
    EXPECT_TRUE(log.has(QStringLiteral("[APP] pause")));

    r.resume();
    EXPECT_FALSE(r.isPaused());
    EXPECT_EQ(reattached, 1);
    EXPECT_EQ(scheduled, 1);
    EXPECT_TRUE(log.has(QStringLiteral("[APP] resume")));

    // active: drawing goes on, then stops again after the window.
    varnel::timings().throttleRenderPause = 200ms;
    r.active();
    EXPECT_FALSE(r.isPaused());
    EXPECT_TRUE(waitUntil([&] { return r.isPaused(); }));
    EXPECT_EQ(detached, 2);
    r.resume();
}

TEST(FixedList, BoundsSharingAndIdentity) {
    FixedList<int> unbounded(0);
    for (int i = 0; i < 2000; ++i) {
        unbounded.add(i);
    }
    EXPECT_EQ(unbounded.length(), 2000);

    FixedList<int> three(3, {1});
    for (int i = 2; i <= 5; ++i) {
        three.add(i);
    }
    EXPECT_EQ(three.list(), (QList<int>{3, 4, 5}));
    EXPECT_EQ(three[0], 3);

    FixedList<int> seeded(2, {1, 2, 3, 4});
    EXPECT_EQ(seeded.list(), (QList<int>{3, 4}));

    // copyWith is a new value; a plain copy is the same value until either changes. Adding to or
    // clearing one copy leaves every other as it was.
    FixedList<int> copy = three.copyWith();
    EXPECT_FALSE(copy == three);
    FixedList<int> same = three;
    EXPECT_TRUE(same == three);
    copy.add(6);
    EXPECT_EQ(copy.list(), (QList<int>{4, 5, 6}));
    EXPECT_EQ(three.list(), (QList<int>{3, 4, 5}));
    same.add(7);
    EXPECT_FALSE(same == three);
    EXPECT_EQ(same.list(), (QList<int>{4, 5, 7}));
    EXPECT_EQ(copy.list(), (QList<int>{4, 5, 6}));
    three.clear();
    EXPECT_TRUE(three.isEmpty());
    EXPECT_EQ(copy.list(), (QList<int>{4, 5, 6}));
    EXPECT_EQ(same.list(), (QList<int>{4, 5, 7}));
    three.add(8);
    EXPECT_EQ(three.list(), (QList<int>{8}));
}

// An item large enough to be held through a pointer (a connection record is).
struct WideItem {
    int value = 0;
    char rest[200] = {};
    WideItem(int v = 0) : value(v) {} // NOLINT: made from the same numbers as the plain items
    bool operator==(const WideItem& other) const { return value == other.value; }
    friend void PrintTo(const WideItem& item, std::ostream* out) { *out << item.value; }
};

template <typename Item> void checkCopiesAgainstAModel() {
    // Several lists that are copied from each other at random, each checked against a plain model;
    // items come one by one or in runs.
    struct Pair {
        FixedList<Item> list;
        std::deque<Item> model;
    };
    for (const int capacity : {0, 1, 4, 30}) {
        std::mt19937 rng(static_cast<unsigned>(capacity) + 1);
        std::vector<Pair> lists{{FixedList<Item>(capacity), {}}};
        for (int step = 0; step < 4000; ++step) {
            const std::size_t i = rng() % lists.size();
            const unsigned op = rng() % 10;
            if (op == 0 && lists.size() < 8) {
                lists.push_back(op % 2 ? Pair{lists[i].list, lists[i].model}
                                       : Pair{lists[i].list.copyWith(), lists[i].model});
            } else if (op == 1 && rng() % 20 == 0) {
                lists[i].list.clear();
                lists[i].model.clear();
            } else if (op == 2 && lists.size() > 1) {
                lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (op == 3) {
                // A run at once, as long as twice the bound and a little more.
                std::vector<Item> run(rng() % static_cast<unsigned>(2 * capacity + 4));
                for (Item& v : run) {
                    v = step * 1000 + static_cast<int>(&v - run.data());
                }
                if (rng() % 2) {
                    lists[i].list.addAll(run);
                } else {
                    std::vector<Item> taken = run;
                    lists[i].list.takeAll(taken);
                }
                lists[i].model.insert(lists[i].model.end(), run.begin(), run.end());
                while (capacity > 0 && static_cast<int>(lists[i].model.size()) > capacity) {
                    lists[i].model.pop_front();
                }
            } else {
                lists[i].list.add(step);
                lists[i].model.push_back(step);
                if (capacity > 0 && static_cast<int>(lists[i].model.size()) > capacity) {
                    lists[i].model.pop_front();
                }
            }
            for (const Pair& p : lists) {
                ASSERT_EQ(p.list.list(), QList<Item>(p.model.begin(), p.model.end()))
                    << "capacity " << capacity << " step " << step;
                ASSERT_EQ(p.list.length(), static_cast<int>(p.model.size()));
                if (!p.model.empty()) {
                    ASSERT_EQ(p.list[0], p.model.front());
                    ASSERT_EQ(p.list[p.list.length() - 1], p.model.back());
                }
            }
        }
    }
}

TEST(FixedList, CopiesMatchAModelUnderRandomAddsCopiesAndClears) {
    // Plain items, and large ones held through a pointer each.
    checkCopiesAgainstAModel<int>();
    checkCopiesAgainstAModel<WideItem>();
}

TEST(CommonPrint, LinesReachTheListOnlyAfterAttachment) {
    commonPrint().clearSink();
    commonPrint().log(QStringLiteral("before"));
    LogCapture log;
    commonPrint().log(QStringLiteral("[INIT] started"));
    commonPrint().log(QStringLiteral("careful"), LogLevel::warning);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].line, QStringLiteral("[APP] [INIT] started"));
    EXPECT_EQ(log.entries[0].level, LogLevel::info);
    EXPECT_EQ(log.entries[1].level, LogLevel::warning);
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(stamp.match(log.entries[0].stamp).hasMatch()) << log.entries[0].stamp.toStdString();

    // The plain two-argument sink keeps working.
    std::vector<QString> lines;
    commonPrint().setSink(CommonPrint::Sink([&](LogLevel, const QString& line) { lines.push_back(line); }));
    commonPrint().log(QStringLiteral("x"));
    EXPECT_EQ(lines, std::vector<QString>{QStringLiteral("[APP] x")});
}

TEST(CommonPrint, LinesFromWorkersReachTheSinkOnTheUiThread) {
    LogCapture log;
    std::vector<bool> onUiThread;
    commonPrint().setSink(CommonPrint::StampedSink([&](LogLevel, const QString& line, const QString&) {
        onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        log.entries.push_back({LogLevel::info, line, {}});
    }));
    std::unique_ptr<QThread> worker(
        QThread::create([] { commonPrint().log(QStringLiteral("from worker")); }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(waitUntil([&] { return !log.entries.empty(); }));
    EXPECT_EQ(log.entries[0].line, QStringLiteral("[APP] from worker"));
    EXPECT_EQ(onUiThread, std::vector<bool>{true});
}
