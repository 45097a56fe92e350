// The public-address check: only after start-up, one lookup per burst, no second lookup while the
// proxy stays stopped, and only the newest of overlapping checks sets the final state.

#include <QCoro/QCoroTimer>

#include "common/future.h"
#include "common/print.h"
#include "state/containers/derived.h"
#include "state/containers/network_detection.h"
#include "state/containers/runtime.h"
#include "state/qml/state_value.h"
#include "test_support.h"

using namespace varnel;
using namespace varnel::state;
using varnel::test::ScopedTimings;
using varnel::test::spin;
using varnel::test::waitUntil;

namespace {

struct FakeLookup {
    int calls = 0;
    std::optional<IpInfo> answer = IpInfo{.ip = "203.0.113.7", .countryCode = "NL"};
    std::chrono::milliseconds delay{0};
    // A lookup started while this is set answers only once it is completed.
    std::optional<Completer<bool>> hold;
    int answered = 0;

    IpLookup fn() {
        return [this](std::shared_ptr<CancelToken> token) -> QCoro::Task<Result<IpInfo>> {
            ++calls;
            const auto wait = delay;
            const auto value = answer;
            const auto gate = hold;
            if (wait.count() > 0) {
                co_await QCoro::sleepFor(wait);
            }
            if (gate) {
                co_await gate->future();
            }
            ++answered;
            if (token->isCancelled()) {
                co_return Result<IpInfo>::error(QStringLiteral("cancelled"));
            }
            co_return value ? Result<IpInfo>::success(*value) : Result<IpInfo>{};
        };
    }
};

TEST(NetworkDetectionTest, ChecksOnlyAfterStartUpAndOncePerBurst) {
    ScopedTimings fast(0.05); // 300 ms -> 15 ms
    FakeLookup lookup;
    Root root({ipLookupProvider.overrideWithValue(lookup.fn())});
    NetworkDetection{root}.startCheck();
    spin(std::chrono::milliseconds(80));
    EXPECT_EQ(lookup.calls, 0); // start-up has not finished

    root.set(initProvider, true);
    for (int i = 0; i < 3; ++i) {
        NetworkDetection{root}.startCheck();
    }
    QStringList lines;
    commonPrint().setSink(CommonPrint::Sink([&](LogLevel, const QString& line) { lines << line; }));
    ASSERT_TRUE(waitUntil([&] { return !root.read(networkDetectionProvider).isLoading; }));
    spin(std::chrono::milliseconds(80));
    commonPrint().clearSink();
    EXPECT_EQ(lookup.calls, 1);
    // The answer is logged in the result's text form.
    EXPECT_TRUE(lines.contains(QStringLiteral("[APP] checkIp res: Result<IpInfo>(data: ") +
                               lookup.answer->toString() +
                               QStringLiteral(", type: ResultType.success, message: )")))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(root.read(networkDetectionProvider).ipInfo->countryCode, QStringLiteral("NL"));

    // Still stopped: the address cannot have changed, no lookup.
    NetworkDetection{root}.startCheck();
    spin(std::chrono::milliseconds(80));
    EXPECT_EQ(lookup.calls, 1);
    // Once the proxy runs, the next check looks again.
    root.set(runTimeProvider, std::optional<qint64>(5));
    NetworkDetection{root}.startCheck();
    ASSERT_TRUE(waitUntil([&] { return lookup.calls == 2; }));
}

TEST(NetworkDetectionTest, NoAnswerEndsNotLoadingAndTheNewestCheckWins) {
    FakeLookup lookup;
    lookup.answer.reset();
    Root root({ipLookupProvider.overrideWithValue(lookup.fn()), initProvider.overrideWithValue(true)});
    varnel::test::runTask(NetworkDetection{root}.checkIp());
    EXPECT_EQ(root.read(networkDetectionProvider),
              (NetworkDetectionState{.isLoading = false, .ipInfo = std::nullopt}));

    // An older check cancelled by a newer one leaves the state to the newer.
    lookup.answer = IpInfo{.ip = "198.51.100.1", .countryCode = "DE"};
    lookup.delay = std::chrono::milliseconds(50);
    const int answeredBefore = lookup.answered;
    NetworkDetection{root}.checkIp();
    spin(std::chrono::milliseconds(5));
    lookup.delay = std::chrono::milliseconds(0);
    Completer<bool> release;
    lookup.hold = release;
    NetworkDetection{root}.checkIp();
    lookup.hold.reset();
    // The first (cancelled) lookup has answered; the newer one is still out.
    ASSERT_TRUE(waitUntil([&] { return lookup.answered == answeredBefore + 1; }));
    EXPECT_TRUE(root.read(networkDetectionProvider).isLoading);
    release.complete(true);
    ASSERT_TRUE(waitUntil([&] { return !root.read(networkDetectionProvider).isLoading; }));
    EXPECT_EQ(lookup.answered, answeredBefore + 2);
    EXPECT_EQ(root.read(networkDetectionProvider).ipInfo->ip, QStringLiteral("198.51.100.1"));
}

TEST(StateValueTest, NotifiesQmlOnlyWhenTheContainerValueChanges) {
    Root root;
    StateValue* value = bindState(root, isStartProvider);
    int changes = 0;
    QObject::connect(value, &StateValue::valueChanged, [&] { ++changes; });
    EXPECT_EQ(value->value(), QVariant(false));
    root.set(runTimeProvider, std::optional<qint64>(1));
    root.set(runTimeProvider, std::optional<qint64>(2)); // still started
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(value->value(), QVariant(true));

    // Records reach QML as maps of their fields.
    std::unique_ptr<StateValue> proxy(bindState(root, proxyStateProvider));
    const QVariantMap map = proxy->value().toMap();
    EXPECT_EQ(map.value("isStart"), QVariant(true));
    EXPECT_EQ(map.value("port").toLongLong(), 7890);
    delete value;
}

} // namespace
