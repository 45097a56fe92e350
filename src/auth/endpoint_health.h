#pragma once
// The health of one panel endpoint, kept per zone under its preference key: a network-path failure
// puts the endpoint into a cooldown that grows with each failure in a row (2, 10, 30, then 120
// minutes); a success clears it. Times are milliseconds since the Unix epoch, 0 meaning never; the
// current time is passed in, so the rules run on any clock.

#include <QString>

#include <optional>

#include "models/json.h"
#include "models/record.h"

namespace varnel {

struct AuthEndpointHealthState {
    qint64 failureCount = 0;
    qint64 lastFailedAtMs = 0;
    qint64 lastSuccessAtMs = 0;
    qint64 cooldownUntilMs = 0;

    // The cooldown after the n-th failure in a row (n >= 1), in milliseconds.
    static qint64 cooldownForFailure(qint64 n);

    AuthEndpointHealthState recordSuccess(qint64 nowMs) const;
    AuthEndpointHealthState recordFailure(qint64 nowMs) const;
    bool isCoolingDown(qint64 nowMs) const { return nowMs < cooldownUntilMs; }

    // Each key on its own: an integer, another number cut to an integer, a decimal text (0 when it
    // does not parse); anything else 0.
    static AuthEndpointHealthState fromJson(const Json& map);
    Json toJson() const;

    VARNEL_RECORD(AuthEndpointHealthState, failureCount, lastFailedAtMs, lastSuccessAtMs, cooldownUntilMs)
};

// One failed endpoint attempt, as the operations report it to the endpoint bookkeeping.
struct AuthEndpointAttemptSummary {
    QString preferenceKey;
    QString host;
    bool viaBootstrap = false;
    QString failureKind;
    std::optional<int> statusCode;
    QString summary;

    // "<key> [bootstrap|direct] <host> -> <kind> (status=<code>; <summary>)".
    QString describe() const;

    VARNEL_RECORD(AuthEndpointAttemptSummary, preferenceKey, host, viaBootstrap, failureKind, statusCode,
                  summary)
};

namespace auth {
// The failure kinds that say the route itself is bad (as opposed to the account or the request).
bool isNetworkPathFailureKind(const QString& kind);
} // namespace auth

} // namespace varnel
