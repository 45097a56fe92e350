#pragma once
// Failures of sign-in and of the managed subscription, as the user, the support staff and the
// endpoint bookkeeping need them: every error becomes a descriptor (machine kind, user message,
// diagnostic text, short summary, HTTP status); the sign-in collects one summary per endpoint it
// tried and raises AuthLoginFailure when none worked. Texts are recognised on their lower-cased form
// and cover the panels' English and Chinese replies and the wording of the HTTP client's transport
// errors (bridge/http/failure_reason.cpp words them so: "Failed host lookup", "Connection refused",
// "TLS handshake failed", "timed out").
//
// The network conflict probe tells which VPN or proxy adapters may stand in the way after a
// network-path failure.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "auth/endpoint_health.h"
#include "models/json.h"

namespace varnel {

struct AuthFailureDescriptor {
    QString kind;
    QString message;
    QString diagnostic;
    QString summary;
    std::optional<int> statusCode;

    VARNEL_RECORD(AuthFailureDescriptor, kind, message, diagnostic, summary, statusCode)
};

// Raised by sign-in when every endpoint failed; the text is the user message.
class AuthLoginFailure : public std::runtime_error {
public:
    AuthLoginFailure(QString message, QString kind, QString diagnostic,
                     QList<AuthEndpointAttemptSummary> attempts);

    QString message() const { return m_message; }
    QString kind() const { return m_kind; }
    QString diagnostic() const { return m_diagnostic; }
    const QList<AuthEndpointAttemptSummary>& attempts() const { return m_attempts; }

    bool looksLikeNetworkPathIssue() const;
    // "<kind>: <diagnostic>", or the message when there is no diagnostic.
    QString diagnosticError() const;
    // For the diagnostic report, in this order: login_failure_kind, login_failure_message,
    // login_endpoint_attempt_count and, with attempts, login_endpoint_attempts (one line each).
    QList<std::pair<QString, QVariant>> diagnosticDetails() const;

private:
    QString m_message;
    QString m_kind;
    QString m_diagnostic;
    QList<AuthEndpointAttemptSummary> m_attempts;
};

struct AuthNetworkConflictSnapshot {
    // "bluetooth", "wifi", "ethernet", "mobile", "none", "vpn" or "other", as the platform reports.
    QStringList connectivity;
    bool networkHasVpnTransport = false;
    QStringList suspiciousInterfaces;

    // network_probe, network_connectivity ("unknown" when empty), network_has_vpn_transport,
    // network_suspicious_interfaces.
    QList<std::pair<QString, QVariant>> diagnosticDetails() const;

    VARNEL_RECORD(AuthNetworkConflictSnapshot, connectivity, networkHasVpnTransport, suspiciousInterfaces)
};

// Where the probe looks; each part may throw (the probe then reports nothing of that part).
struct AuthNetworkProbe {
    std::function<QStringList()> connectivity;
    std::function<QStringList()> interfaceNames;

    // The platform's: Qt's network information (reachability and transport medium) and the names of
    // the machine's network interfaces. Qt reports no VPN transport; the interface names carry that.
    static AuthNetworkProbe platform();
};

namespace auth {

inline constexpr auto kLoginFailedText = "Login failed.";

// The failure kinds, in the order the text rules test them (plus startup_pending).
namespace failure_kind {
inline constexpr auto subscriptionEmptyResponse = "subscription_empty_response";
inline constexpr auto subscriptionHtmlResponse = "subscription_html_response";
inline constexpr auto subscriptionInvalidPayload = "subscription_invalid_payload";
inline constexpr auto subscriptionDownloadFailed = "subscription_download_failed";
inline constexpr auto subscriptionExpired = "subscription_expired";
inline constexpr auto subscriptionMissing = "subscription_missing";
inline constexpr auto credentialRejected = "credential_rejected";
inline constexpr auto apiHtmlResponse = "api_html_response";
inline constexpr auto networkTimeout = "network_timeout";
inline constexpr auto dnsFailure = "dns_failure";
inline constexpr auto tlsFailure = "tls_failure";
inline constexpr auto networkConnectionError = "network_connection_error";
inline constexpr auto apiNotFound = "api_not_found";
inline constexpr auto serverUnavailable = "server_unavailable";
inline constexpr auto networkUnreachable = "network_unreachable";
inline constexpr auto unknown = "unknown";
inline constexpr auto serverRejected = "server_rejected";
inline constexpr auto startupPending = "startup_pending";
} // namespace failure_kind

// The message a status or a short plain text stands for; none when neither says anything.
std::optional<QString> authLoginStatusFallbackMessage(const QString& text, std::optional<int> statusCode);
// A reply body that is text (not decoded JSON) as the reader of texts from outside keeps it (outsideLine,
// common/text.h: one short plain line); none for decoded JSON and for text that says nothing.
std::optional<QString> _responseText(const Json& body);
// Raw reply bytes, UTF-8, the same way; none when they say nothing or are not UTF-8.
std::optional<QString> _responseText(const QByteArray& body);

bool authLooksLikeCredentialFailure(const QString& text);
bool authLooksLikeNetworkPathFailure(const QString& text);
bool authLooksLikeMissingManagedSubscriptionFailure(const QString& text);
bool authLooksLikeExpiredManagedSubscriptionFailure(const QString& text);
// The subscription-format phrases.
bool authLooksLikeSubscriptionFormatFailure(const QString& text);
// A failure after which no other subscription URL or route is worth trying (a format the core
// refuses, an expired or missing plan); sign-in stops on it too.
bool _isTerminalSubscriptionImportFailure(const QString& text);

// The names that look like VPN or proxy adapters, trimmed, each once, sorted ignoring case.
QStringList authSuspiciousNetworkInterfaces(const QStringList& names);
// Never fails: what cannot be read is left out.
QCoro::Task<AuthNetworkConflictSnapshot>
inspectAuthNetworkConflicts(AuthNetworkProbe probe = AuthNetworkProbe::platform());

} // namespace auth
} // namespace varnel
