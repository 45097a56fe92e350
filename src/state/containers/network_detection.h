#pragma once
// The public-address check of the dashboard's network-detection tile: its state lives in
// networkDetectionProvider; a check is asked for through startCheck (debounced, tag checkIp), and
// only the newest of overlapping checks sets the final state.

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "bridge/http/request.h"
#include "models/reported.h"
#include "state/framework/container.h"

namespace varnel::state {

// The lookup a check runs: the client's IP check unless overridden (tests).
using IpLookup = std::function<QCoro::Task<Result<IpInfo>>(std::shared_ptr<CancelToken>)>;
extern const Provider<IpLookup> ipLookupProvider;

struct NetworkDetection {
    Root& root;
    // Runs one check after the checkIp quiet period.
    void startCheck();
    // One check now (what startCheck runs).
    QCoro::Task<void> checkIp();
};

} // namespace varnel::state
