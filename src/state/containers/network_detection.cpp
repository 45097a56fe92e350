/*
 * Looks up the public address and publishes the progress and outcome in networkDetectionProvider.
 * startCheck() debounces requests and then runs checkIp(), which cancels the previous lookup,
 * records its own start time and awaits the function held by ipLookupProvider. The bookkeeping
 * that overlapping checks share sits in a CheckFields object kept by the root, because
 * NetworkDetection itself is a short-lived handle.
 */
#include "state/containers/network_detection.h"

#include <QDateTime>

#include "common/function.h"
#include "common/print.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"

namespace varnel::state {

namespace {
// What the notifier keeps besides its value, for the life of the root.
struct CheckFields {
    // Empty until a check has got past the early returns. Empty does not equal false, so the first
    // check with the proxy off still runs.
    std::optional<bool> lastStarted;
    std::shared_ptr<CancelToken> cancel;
    qint64 latestStart = 0;
};
// The provider holds a pointer, so checks change the shared fields in place without a set().
const Provider<std::shared_ptr<CheckFields>> checkFieldsProvider = provider<std::shared_ptr<CheckFields>>(
    QStringLiteral("networkDetectionFieldsProvider"), [](Ref&) { return std::make_shared<CheckFields>(); },
    false);
} // namespace

const Provider<IpLookup> ipLookupProvider = provider<IpLookup>(
    QStringLiteral("ipLookupProvider"),
    [](Ref&) -> IpLookup {
        return [](std::shared_ptr<CancelToken> token) { return request().checkIp(token); };
    },
    false);

void NetworkDetection::startCheck() {
    // The debounced call runs later, when the root may be gone; the weak pointer turns it into a
    // no-op then.
    QPointer<Root> weak(&root);
    debouncer().call(
        FunctionTag::checkIp,
        [weak]() {
            if (weak) {
                NetworkDetection{*weak}.checkIp();
            }
        },
        functionTagPeriod(FunctionTag::checkIp));
}

// The handle made in startCheck() is destroyed as soon as this coroutine first suspends. After the
// co_await, use only locals such as weak and fields, not the member root.
QCoro::Task<void> NetworkDetection::checkIp() {
    QPointer<Root> weak(&root);
    if (!root.read(initProvider)) {
        co_return;
    }
    auto fields = root.read(checkFieldsProvider);
    const bool started = root.read(isStartProvider);
    // Without the proxy the address does not change by itself: one answer is enough.
    if (!started && fields->lastStarted == false && root.read(networkDetectionProvider).ipInfo) {
        co_return;
    }
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    // Recorded before the await, so a later check can outdate this one while it waits.
    fields->latestStart = startedAt;
    if (fields->cancel) {
        fields->cancel->cancel();
    }
    auto token = std::make_shared<CancelToken>();
    fields->cancel = token;
    commonPrint().log(QStringLiteral("checkIp start"));
    root.set(networkDetectionProvider, NetworkDetectionState{.isLoading = true, .ipInfo = std::nullopt});
    fields->lastStarted = started;
    const IpLookup lookup = root.read(ipLookupProvider);
    const Result<IpInfo> result = co_await lookup(token);
    commonPrint().log(QStringLiteral("checkIp res: ") + result.toString());
    if (!weak) {
        co_return;
    }
    // If check A starts at 1000 and B at 1200, A resumes to find 1200 <= 1000 false, and its
    // failure or empty answer is dropped.
    const bool newest = fields->latestStart <= startedAt;
    if (!result.isSuccess()) {
        if (newest) {
            weak->set(networkDetectionProvider,
                      NetworkDetectionState{.isLoading = true, .ipInfo = std::nullopt});
        }
        co_return;
    }
    if (result.data) {
        weak->set(networkDetectionProvider, NetworkDetectionState{.isLoading = false, .ipInfo = result.data});
        co_return;
    }
    if (newest) {
        weak->set(networkDetectionProvider,
                  NetworkDetectionState{.isLoading = false, .ipInfo = std::nullopt});
    }
}

} // namespace varnel::state
