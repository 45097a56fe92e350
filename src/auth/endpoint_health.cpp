/*
 * Computes the cooldown of an endpoint from its run of failures, converts that state to and from
 * JSON, and words a failed attempt as text. Recording a success or failure changes nothing in
 * place: it returns a new state, which the caller must keep.
 */
#include "auth/endpoint_health.h"

#include <QStringList>

#include "auth/json_values.h"
#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(AuthEndpointHealthState)
VARNEL_RECORD_IMPL(AuthEndpointAttemptSummary)

namespace {
constexpr qint64 kMinute = 60 * 1000;
}

qint64 AuthEndpointHealthState::cooldownForFailure(qint64 n) {
    // Stored health outlives this code: these are policy, not waits, so they are not in Timings.
    if (n <= 1) {
        // Also covers 0 and negative counts, which stored data can hold.
        return 2 * kMinute;
    }
    if (n == 2) {
        return 10 * kMinute;
    }
    if (n == 3) {
        return 30 * kMinute;
    }
    return 120 * kMinute;
}

// Keeps lastFailedAtMs; the zero count makes the next failure start again at 2 minutes.
AuthEndpointHealthState AuthEndpointHealthState::recordSuccess(qint64 nowMs) const {
    return {
        .failureCount = 0, .lastFailedAtMs = lastFailedAtMs, .lastSuccessAtMs = nowMs, .cooldownUntilMs = 0};
}

// With failureCount 1 and nowMs 1000000, n is 2 and the cooldown 600000, so it ends at 1600000;
// isCoolingDown is already false at that instant.
AuthEndpointHealthState AuthEndpointHealthState::recordFailure(qint64 nowMs) const {
    const qint64 n = failureCount + 1;
    return {.failureCount = n,
            .lastFailedAtMs = nowMs,
            .lastSuccessAtMs = lastSuccessAtMs,
            .cooldownUntilMs = nowMs + cooldownForFailure(n)};
}

// The key names must match those toJson writes: a key that is not found reads as 0, which would
// end a stored cooldown.
AuthEndpointHealthState AuthEndpointHealthState::fromJson(const Json& map) {
    auto read = [&](std::string_view key) -> qint64 {
        return auth::_intValue(auth::member(&map, key)).value_or(0);
    };
    return {.failureCount = read("failureCount"),
            .lastFailedAtMs = read("lastFailedAtMs"),
            .lastSuccessAtMs = read("lastSuccessAtMs"),
            .cooldownUntilMs = read("cooldownUntilMs")};
}

Json AuthEndpointHealthState::toJson() const {
    Json out = Json::object();
    out["failureCount"] = failureCount;
    out["lastFailedAtMs"] = lastFailedAtMs;
    out["lastSuccessAtMs"] = lastSuccessAtMs;
    out["cooldownUntilMs"] = cooldownUntilMs;
    return out;
}

QString AuthEndpointAttemptSummary::describe() const {
    QString text = preferenceKey + QStringLiteral(" [") +
                   (viaBootstrap ? QStringLiteral("bootstrap") : QStringLiteral("direct")) +
                   QStringLiteral("] ") + (host.isEmpty() ? QStringLiteral("unknown-host") : host) +
                   QStringLiteral(" -> ") + failureKind;
    QStringList parts;
    if (statusCode) {
        parts.append(QStringLiteral("status=") + QString::number(*statusCode));
    }
    if (!summary.trimmed().isEmpty()) {
        parts.append(summary.trimmed());
    }
    // With status 502 and a blank summary the text ends in (status=502); with neither, no
    // parentheses are added.
    if (!parts.isEmpty()) {
        text += QStringLiteral(" (") + parts.join(QStringLiteral("; ")) + QLatin1Char(')');
    }
    return text;
}

// The match is exact and case-sensitive; a kind not listed, an empty one included, gives false.
bool auth::isNetworkPathFailureKind(const QString& kind) {
    static const QStringList kinds{
        QStringLiteral("network_timeout"),     QStringLiteral("dns_failure"),
        QStringLiteral("tls_failure"),         QStringLiteral("network_connection_error"),
        QStringLiteral("network_unreachable"), QStringLiteral("api_not_found"),
        QStringLiteral("server_unavailable"),  QStringLiteral("api_html_response")};
    return kinds.contains(kind);
}

} // namespace varnel
