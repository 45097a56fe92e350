#pragma once
// The facade of the service-account layer. Every operation that talks to the provider's panel runs
// through the machinery here:
//   - zone visiting: the zone's configurations are tried one after another, first the cached ones,
//     then, when none succeeded, again after a forced refresh of the remote configuration;
//   - endpoint order: inside one configuration the panel routes are tried by route kind (through a
//     bootstrap proxy before direct), the route that last worked first within its kind, and routes
//     cooling down after a network-path failure last;
//   - endpoint health: each network-path failure puts a route into a growing cooldown, a success
//     clears it; both, and the last route that worked, live in the key-value store per zone;
//   - a fresh HTTP client for every visit of one route, direct or through a bootstrap run of the core.
// What an operation does on a route belongs to the operation (sign-in, syncs, links, ...).
//
// Every caller makes its own object; objects share nothing but the key-value store. UI thread only.

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "auth/control_plane_client.h"
#include "auth/endpoint_health.h"
#include "auth/local_state_service.h"
#include "auth/remote_config.h"
#include "auth/remote_config_service.h"

namespace varnel {

namespace auth {
// A preference key for log lines: its base URL cut to scheme and host.
QString loggablePreferenceKey(const QString& key);
} // namespace auth

struct AuthServiceOptions {
    auth::StoreAccess store; // default: the process-wide key-value store
    auth::Clock clock;       // default: the system clock
    BootstrapSessionOptions bootstrap;
};

class AuthService {
public:
    using ZoneVisitor = std::function<QCoro::Task<bool>(AuthZoneConfig)>;
    using AbortCheck = std::function<bool()>;
    using HealthMap = QMap<QString, AuthEndpointHealthState>;

    AuthService();
    explicit AuthService(AuthServiceOptions options);
    ~AuthService();
    AuthService(const AuthService&) = delete;
    AuthService& operator=(const AuthService&) = delete;

    AuthRemoteConfigService& remoteConfigService() { return *m_remoteConfigService; }
    AuthLocalStateService& localStateService() { return m_localStateService; }
    const AuthControlPlaneClient& controlPlaneClient() const { return m_controlPlaneClient; }

    // Visits the cached configurations, then (unless shouldAbort says so) the refreshed ones; true as
    // soon as a visitor answers true. A visitor's error passes through.
    QCoro::Task<bool> _visitZoneConfigs(AuthSite site, ZoneVisitor visitor, AbortCheck shouldAbort = {});
    // The cached (or built-in) configuration, and with allowRemoteRefresh the refreshed one when it
    // differs; those with a usable route equal to the zone's last successful one first.
    QCoro::Task<QList<AuthZoneConfig>> _loadZoneConfigsForSite(AuthSite site,
                                                               bool allowRemoteRefresh = false);
    // The usable routes of the configuration in trying order.
    QList<AuthEndpointCandidate> _orderedEndpointCandidates(AuthSite site, const AuthZoneConfig& config);
    // Rank first, then position (a key without a position counts as 0); negative when a goes first.
    static int _compareEndpointCandidates(const AuthEndpointCandidate& a, const AuthEndpointCandidate& b,
                                          const HealthMap& health, const QHash<QString, int>& positions,
                                          const QString& lastSuccessfulKey, qint64 nowMs);
    // 0 bootstrap and last successful, 1 bootstrap, 2 direct and last successful, 3 direct,
    // 4 bootstrap cooling down, 5 direct cooling down.
    static int _endpointRouteRank(const AuthEndpointCandidate& candidate, const HealthMap& health,
                                  const QString& lastSuccessfulKey, qint64 nowMs);
    // The action with a fresh client for the route; closed (or the bootstrap run ended) afterwards.
    // The action's error, and a failure to start the bootstrap run, pass through.
    template <typename T>
    QCoro::Task<T> _withEndpointHttpClient(AuthEndpointCandidate candidate, AuthHttpAction<T> action);
    // A direct panel client (no allow-list, the process-wide proxy rule).
    std::unique_ptr<AuthHttpClient> _buildHttpClient(const QString& baseUrl) const;
    // The lower-case hosts of the URLs that parse, in order, each once.
    static QStringList _allowedHostsForUrls(const QStringList& urls);
    void _rememberSuccessfulEndpoint(AuthSite site, const AuthEndpointCandidate& candidate);
    // Recorded only for network-path failure kinds.
    void _rememberEndpointFailure(AuthSite site, const AuthEndpointCandidate& candidate,
                                  const AuthEndpointAttemptSummary& attempt);

    // Identifies a configuration within one load (backend, URLs, subscription bases, proxies).
    static QString zoneConfigSignature(const AuthZoneConfig& config);

private:
    AuthServiceOptions m_options;
    std::unique_ptr<AuthRemoteConfigService> m_remoteConfigService;
    AuthLocalStateService m_localStateService;
    AuthControlPlaneClient m_controlPlaneClient;
};

template <typename T>
QCoro::Task<T> AuthService::_withEndpointHttpClient(AuthEndpointCandidate candidate,
                                                    AuthHttpAction<T> action) {
    if (candidate.bootstrapProxy) {
        // Braced lists inside a co_await expression trip g++ 12; the arguments are named first.
        const QStringList urls{candidate.baseUrl};
        const QStringList hosts = _allowedHostsForUrls(urls);
        co_return co_await m_controlPlaneClient.run<T>(std::move(action), hosts, candidate.baseUrl,
                                                       candidate.bootstrapProxy);
    }
    std::unique_ptr<AuthHttpClient> client = _buildHttpClient(candidate.baseUrl);
    std::exception_ptr error;
    std::optional<T> result;
    try {
        result.emplace(co_await action(*client));
    } catch (...) {
        error = std::current_exception();
    }
    client->close(true);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return std::move(*result);
}

} // namespace varnel
