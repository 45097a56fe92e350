/*
 * Chooses the order in which an account operation tries a zone's configs and routes, remembers how
 * each route fared, and ends account work on stop. _visitZoneConfigs feeds configs from
 * _loadZoneConfigsForSite to a visitor, and a visitor can ask _orderedEndpointCandidates for the
 * routes of its config. The _remember methods write the last successful key and the endpoint
 * health to m_localStateService, and the next ordering reads them back, so preferenceKey() must
 * name a route the same way in both directions. Once stop() has set m_stopped, the visit loop
 * raises instead of starting another config.
 */
#include "auth/auth_service.h"

#include <QUrl>

#include <algorithm>

#include "auth/auth_log.h"
#include "auth/credential_signature.h"
#include "bridge/http/url_text.h"
#include "common/print.h"
#include "models/secret_store.h"

namespace varnel {

// Only the part before the first bar is cut to its origin; the bar and what follows stay, so
// routes sharing a base address remain distinct in the log. With key "B|d", bar is 1, base is "B"
// and the suffix is "|d". A key without a bar has no suffix, and a base that yields no origin is
// kept as it is.
QString auth::loggablePreferenceKey(const QString& key) {
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    const QString base = bar < 0 ? key : key.left(bar);
    const QString origin = urlOrigin(QUrl(base, QUrl::TolerantMode));
    return (origin.isEmpty() ? base : origin) + (bar < 0 ? QString() : key.mid(bar));
}

AuthService::AuthService() : AuthService(AuthServiceOptions{}) {}

namespace {
// The secret store of a service: the given one; an in-memory one when only the key-value store was
// injected (so a test's service never writes the user's protected store); else the process-wide one.
auth::SecretAccess secretAccessFor(const AuthServiceOptions& options, std::shared_ptr<SecretStore>& own) {
    if (options.secrets) {
        return options.secrets;
    }
    // The store is handed back through own as well as captured by the accessor, so it lives as
    // long as either holder and sharedOptions can pass on the same one.
    if (options.store) {
        own = std::make_shared<InMemorySecretStore>();
        return [secrets = own] { return secrets.get(); };
    }
    return auth::defaultSecretAccess();
}
} // namespace

// Initialising m_storage calls secretAccessFor, which assigns m_ownSecrets. That member must
// therefore be declared before m_storage, or it would be written before its own construction.
AuthService::AuthService(AuthServiceOptions options)
    : m_options(std::move(options))
    , m_remoteConfigService(std::make_unique<AuthRemoteConfigService>(AuthRemoteConfigServiceOptions{
          .store = m_options.store,
          .clock = m_options.clock,
          .controlPlane = AuthControlPlaneClient(m_options.bootstrap),
      }))
    , m_localStateService(m_options.store, m_options.clock)
    , m_controlPlaneClient(m_options.bootstrap)
    , m_storage(m_options.store, secretAccessFor(m_options, m_ownSecrets)) {
    // Endpoint keys name bootstrap proxies by a digest keyed for this installation.
    auth::ensureCredentialSignatureKey(m_storage.secretStore());
}

AuthService::~AuthService() = default;

// A service built from plain m_options would create an in-memory secret store of its own. Filling
// in options.secrets makes secretAccessFor take its first branch, so both services see the same
// secrets.
AuthServiceOptions AuthService::sharedOptions() const {
    AuthServiceOptions options = m_options;
    if (m_ownSecrets) {
        options.secrets = [secrets = m_ownSecrets] { return secrets.get(); };
    }
    return options;
}

// Identity of a config for removing duplicates in _loadZoneConfigsForSite. List order counts: the
// same proxies in another order give another signature, and both configs are kept.
QString AuthService::zoneConfigSignature(const AuthZoneConfig& config) {
    QStringList proxies;
    for (const AuthBootstrapProxy& proxy : config.effectiveBootstrapProxies()) {
        proxies.append(proxy.signature());
    }
    return QStringList{enumNameQ(config.backendType),
                       config.effectiveBackendApiBaseUrl(),
                       config.authFallbackApiBaseUrl.trimmed(),
                       config.effectiveFrontendBaseUrl(),
                       config.effectiveSubscribeBaseUrls().join(QLatin1Char('|')),
                       proxies.join(QLatin1Char('|'))}
        .join(QStringLiteral("||"));
}

void AuthService::stop() {
    if (m_stopped) {
        return;
    }
    // Set before any client is closed, because operations resume inside close() and must already
    // find the service stopped.
    m_stopped = true;
    auth::logLine(QStringLiteral("[AUTH] account work stopped; requests in flight=") +
                  QString::number(m_liveClients.size()));
    // Closing fails a request at once and resumes its operation right here, which ends as stopped
    // (_tracked) and may end other clients of the set with it: the set is read afresh each time, and
    // holds only clients still in use.
    QSet<AuthHttpClient*> closed;
    for (;;) {
        AuthHttpClient* next = nullptr;
        for (AuthHttpClient* client : std::as_const(m_liveClients)) {
            if (!closed.contains(client)) {
                next = client;
                break;
            }
        }
        if (!next) {
            break;
        }
        // Marked before close(), which can change m_liveClients while it runs. A client still
        // listed afterwards is not picked again, so the loop comes to an end.
        closed.insert(next);
        next->close(true);
    }
}

// Raises the same exception as a sign-out during a sync, which fullSyncZoneVisit passes on at once
// instead of trying the next route.
void AuthService::_throwIfStopped() const {
    if (m_stopped) {
        throw AuthManagedSyncSessionChanged();
    }
}

// Visits the cached config first and asks for a remote refresh only if no visit returned true. The
// refreshed list starts from the cached config again, so a visitor may meet the same config twice
// and must tolerate that. A false result means that nothing succeeded or that shouldAbort ended
// the visit.
QCoro::Task<bool> AuthService::_visitZoneConfigs(AuthSite site, ZoneVisitor visitor, AbortCheck shouldAbort) {
    const QString zone = enumNameQ(site);
    // The coroutine lambda captures nothing and takes its state as parameters: those are copied
    // into the coroutine frame and survive suspension, whereas captures would live only as long as
    // the closure object.
    auto batch = [](const AuthService* self, QString zoneName, QList<AuthZoneConfig> configs,
                    ZoneVisitor visit, AbortCheck abort) -> QCoro::Task<bool> {
        auth::logLine(QStringLiteral("[AUTH] visiting zone configs site=") + zoneName +
                      QStringLiteral(" count=") + QString::number(configs.size()));
        for (const AuthZoneConfig& config : configs) {
            self->_throwIfStopped();
            if (abort && abort()) {
                co_return false;
            }
            const bool done = co_await visit(config);
            if (done) {
                co_return true;
            }
        }
        co_return false;
    };
    auth::logLine(QStringLiteral("[AUTH] loading cached zone configs site=") + zone);
    const QList<AuthZoneConfig> cached = co_await _loadZoneConfigsForSite(site);
    const bool first = co_await batch(this, zone, cached, visitor, shouldAbort);
    if (first) {
        co_return true;
    }
    _throwIfStopped();
    if (shouldAbort && shouldAbort()) {
        co_return false;
    }
    auth::logLine(QStringLiteral("[AUTH] refreshing remote zone configs site=") + zone);
    const QList<AuthZoneConfig> refreshed = co_await _loadZoneConfigsForSite(site, true);
    const bool second = co_await batch(this, zone, refreshed, visitor, shouldAbort);
    co_return second;
}

QCoro::Task<QList<AuthZoneConfig>> AuthService::_loadZoneConfigsForSite(AuthSite site,
                                                                        bool allowRemoteRefresh) {
    QList<AuthZoneConfig> configs;
    QSet<QString> signatures;
    auto add = [&](const AuthZoneConfig& config) {
        const QString signature = zoneConfigSignature(config);
        if (!signatures.contains(signature)) {
            signatures.insert(signature);
            configs.append(config);
        }
    };
    const AuthZoneConfig cached = co_await m_remoteConfigService->loadZoneConfig(site, false, true);
    add(cached);
    if (allowRemoteRefresh) {
        const AuthZoneConfig refreshed = co_await m_remoteConfigService->loadZoneConfig(site, true, false);
        add(refreshed);
    }
    const QString lastKey = m_localStateService.loadLastSuccessfulEndpointKey(site);
    if (!lastKey.isEmpty()) {
        auto hasLast = [&lastKey](const AuthZoneConfig& config) {
            const auto candidates = config.endpointCandidates();
            return std::any_of(candidates.begin(), candidates.end(), [&](const AuthEndpointCandidate& c) {
                return c.isUsable() && c.preferenceKey() == lastKey;
            });
        };
        // Puts a config offering the last successful route first. If only the refreshed config has
        // it, the order cached, refreshed becomes refreshed, cached; if both or neither have it,
        // the stable sort leaves them alone.
        std::stable_sort(configs.begin(), configs.end(),
                         [&](const AuthZoneConfig& a, const AuthZoneConfig& b) {
                             return (hasLast(a) ? 0 : 1) < (hasLast(b) ? 0 : 1);
                         });
    }
    co_return configs;
}

// Lower ranks are tried first. Cooling down is checked before the last success, so a recently good
// route still drops to 4 or 5. Among the others, a proxy route at 1 goes ahead even of the last
// successful direct route at 2.
int AuthService::_endpointRouteRank(const AuthEndpointCandidate& candidate, const HealthMap& health,
                                    const QString& lastSuccessfulKey, qint64 nowMs) {
    const QString key = candidate.preferenceKey();
    const bool viaProxy = candidate.bootstrapProxy.has_value();
    const auto state = health.constFind(key);
    if (state != health.cend() && state->isCoolingDown(nowMs)) {
        return viaProxy ? 4 : 5;
    }
    const bool last = key == lastSuccessfulKey;
    if (viaProxy) {
        return last ? 0 : 1;
    }
    return last ? 2 : 3;
}

int AuthService::_compareEndpointCandidates(const AuthEndpointCandidate& a, const AuthEndpointCandidate& b,
                                            const HealthMap& health, const QHash<QString, int>& positions,
                                            const QString& lastSuccessfulKey, qint64 nowMs) {
    const int rankA = _endpointRouteRank(a, health, lastSuccessfulKey, nowMs);
    const int rankB = _endpointRouteRank(b, health, lastSuccessfulKey, nowMs);
    if (rankA != rankB) {
        return rankA - rankB;
    }
    // Equal ranks fall back to the config's own order.
    return positions.value(a.preferenceKey(), 0) - positions.value(b.preferenceKey(), 0);
}

QList<AuthEndpointCandidate> AuthService::_orderedEndpointCandidates(AuthSite site,
                                                                     const AuthZoneConfig& config) {
    QList<AuthEndpointCandidate> candidates;
    for (const AuthEndpointCandidate& candidate : config.endpointCandidates()) {
        if (candidate.isUsable()) {
            candidates.append(candidate);
        }
    }
    const HealthMap health = m_localStateService.loadEndpointHealth(site);
    const QString lastKey = m_localStateService.loadLastSuccessfulEndpointKey(site);
    // Read once for the whole sort: a cooldown running out between two comparisons would make the
    // ordering inconsistent, which std::stable_sort does not allow.
    const qint64 now = m_localStateService.nowMs();
    QHash<QString, int> positions;
    for (int i = 0; i < candidates.size(); ++i) {
        positions.insert(candidates[i].preferenceKey(), i);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const AuthEndpointCandidate& a, const AuthEndpointCandidate& b) {
                         return _compareEndpointCandidates(a, b, health, positions, lastKey, now) < 0;
                     });
    QStringList keys;
    for (const AuthEndpointCandidate& candidate : candidates) {
        keys.append(auth::loggablePreferenceKey(candidate.preferenceKey()));
    }
    auth::logLine(QStringLiteral("[AUTH] ordered endpoints site=") + enumNameQ(site) +
                  QStringLiteral(" count=") + QString::number(candidates.size()) + QStringLiteral(" order=") +
                  keys.join(QLatin1Char(',')));
    return candidates;
}

std::unique_ptr<AuthHttpClient> AuthService::_buildHttpClient(const QString& baseUrl) const {
    return AuthControlPlaneClient::_buildHttpClient({}, baseUrl);
}

// Yields lower-case hosts without ports, in first-seen order and without repeats. Text lacking a
// scheme parses as a path, has no host and is skipped.
QStringList AuthService::_allowedHostsForUrls(const QStringList& urls) {
    QStringList out;
    for (const QString& text : urls) {
        const QUrl url(text.trimmed(), QUrl::TolerantMode);
        if (!url.isValid()) {
            continue;
        }
        const QString host = url.host().toLower();
        if (!host.isEmpty() && !out.contains(host)) {
            out.append(host);
        }
    }
    return out;
}

void AuthService::_rememberSuccessfulEndpoint(AuthSite site, const AuthEndpointCandidate& candidate) {
    const QString key = candidate.preferenceKey();
    m_localStateService.saveLastSuccessfulEndpointKey(site, key);
    m_localStateService.recordEndpointSuccess(site, key);
}

void AuthService::_rememberEndpointFailure(AuthSite site, const AuthEndpointCandidate& candidate,
                                           const AuthEndpointAttemptSummary& attempt) {
    // Only failures of the network path count against a route; any other failure leaves its
    // recorded health, and so its rank, unchanged.
    if (auth::isNetworkPathFailureKind(attempt.failureKind)) {
        m_localStateService.recordEndpointFailure(site, candidate.preferenceKey());
    }
}

} // namespace varnel
