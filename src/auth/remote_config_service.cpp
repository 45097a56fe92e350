/*
 * Searches for a configuration document one route at a time until a body parses as a JSON object,
 * then falls back to the cached copy and finally to the built-in document. load() reads the cache
 * before fetching because the cached document also contributes mirrors and proxies to the search.
 * A failed attempt comes back as an empty optional, so the loops simply move on to the next route.
 * Decoding also writes the cache, so a successful fetch normally changes what later cache-only
 * calls return.
 */
#include "auth/remote_config_service.h"

#include <QSet>
#include <QUrl>

#include "auth/auth_log.h"
#include "auth/json_values.h"
#include "bridge/http/url_text.h"
#include "common/print.h"
#include "common/timings.h"

namespace varnel {

// m_localState must be built from m_options, since the parameter has already been moved from. This
// relies on m_options being declared before m_localState in the class.
AuthRemoteConfigService::AuthRemoteConfigService(AuthRemoteConfigServiceOptions options)
    : m_options(std::move(options)), m_localState(m_options.store, m_options.clock) {}

AuthRemoteConfigService::~AuthRemoteConfigService() = default;

// Creates the client on first use and keeps it for the life of the service, so a direct request
// must finish before the service is destroyed.
AuthHttpClient& AuthRemoteConfigService::directClient() {
    if (!m_client) {
        AuthHttpClientOptions options;
        options.headers = {{"accept", "application/json"}, {"user-agent", kBrowserUserAgent}};
        options.limits = {timings().authConfigFetch, timings().authConfigFetch, timings().authConfigFetch};
        options.responseType = AuthResponseType::plain;
        options.maxBodyBytes = kMaxDocumentBytes;
        m_client = std::make_unique<AuthHttpClient>(std::move(options));
    }
    return *m_client;
}

AuthRemoteConfig AuthRemoteConfigService::loadCachedOrBuiltin() const {
    if (auto cached = m_localState.loadRemoteConfigCache()) {
        return *cached;
    }
    return AuthRemoteConfig::builtin();
}

QCoro::Task<AuthRemoteConfig> AuthRemoteConfigService::load() {
    const std::optional<AuthRemoteConfig> cached = m_localState.loadRemoteConfigCache();
    std::optional<AuthRemoteConfig> fetched = co_await _fetchRemote(cached);
    if (fetched) {
        co_return *fetched;
    }
    if (cached) {
        co_return *cached;
    }
    co_return AuthRemoteConfig::builtin();
}

QCoro::Task<AuthZoneConfig> AuthRemoteConfigService::loadZoneConfig(AuthSite site, bool forceRefresh,
                                                                    bool preferCache) {
    // forceRefresh overrides preferCache: only (false, true) stays off the network. Even a forced
    // refresh can yield the cached or built-in zone, because load() falls back when every route
    // fails.
    if (preferCache && !forceRefresh) {
        co_return loadCachedOrBuiltin().zoneFor(site);
    }
    const AuthRemoteConfig config = co_await load();
    co_return config.zoneFor(site);
}

QStringList AuthRemoteConfigService::_mirrorUrls(const std::optional<AuthRemoteConfig>& cached) const {
    const AuthRemoteConfig builtin = AuthRemoteConfig::builtin();
    // Built-in mirrors come first, so a cached document can add mirrors but not displace these.
    // Built-in A, B with cached B, C gives A, B, C.
    QStringList candidates{builtin.primaryConfigUrl, builtin.fallbackConfigUrl};
    if (cached) {
        candidates << cached->primaryConfigUrl << cached->fallbackConfigUrl;
    }
    QStringList out;
    for (const QString& url : candidates) {
        const QString trimmed = url.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed)) {
            out.append(trimmed);
        }
    }
    return out;
}

QList<AuthBootstrapProxy>
AuthRemoteConfigService::_collectBootstrapProxies(const std::optional<AuthRemoteConfig>& cached) const {
    QList<AuthRemoteConfig> documents{AuthRemoteConfig::builtin()};
    if (cached) {
        documents.append(*cached);
    }
    QList<AuthBootstrapProxy> out;
    QSet<QString> seen;
    for (const AuthRemoteConfig& document : documents) {
        for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
            // The zone is a temporary that is gone before the first pass. The loop is valid
            // because effectiveBootstrapProxies() returns its list by value; a reference into the
            // zone would dangle.
            for (const AuthBootstrapProxy& proxy : document.zoneFor(site).effectiveBootstrapProxies()) {
                if (!proxy.isUsable() || seen.contains(proxy.signature())) {
                    continue;
                }
                seen.insert(proxy.signature());
                out.append(proxy);
            }
        }
    }
    return out;
}

QCoro::Task<std::optional<AuthRemoteConfig>>
AuthRemoteConfigService::_fetchRemote(std::optional<AuthRemoteConfig> cached) {
    // Both lists are fixed before the first attempt. With 2 proxies and 3 mirrors there are at
    // most 6 proxied attempts, then 3 direct ones.
    const QStringList mirrors = _mirrorUrls(cached);
    const QList<AuthBootstrapProxy> proxies = _collectBootstrapProxies(cached);
    // One attempt at a time, proxies outside: each bootstrap attempt is a run of its own core.
    for (const AuthBootstrapProxy& proxy : proxies) {
        for (const QString& mirror : mirrors) {
            auth::logLine(QStringLiteral("[AUTH] fetching remote config via bootstrap proxy=") +
                          proxy.effectiveName() + QStringLiteral(" url=") + redactUrls(mirror));
            const std::optional<QString> body = co_await _fetchRemoteBody(mirror, proxy);
            // A body that is not a JSON object, such as an HTML page served with status 200, does
            // not end the search.
            if (auto document = _decodeRemoteConfig(body)) {
                co_return document;
            }
        }
    }
    for (const QString& mirror : mirrors) {
        auth::logLine(QStringLiteral("[AUTH] fetching remote config directly url=") + redactUrls(mirror));
        const std::optional<QString> body = co_await _fetchRemoteBody(mirror);
        if (auto document = _decodeRemoteConfig(body)) {
            co_return document;
        }
    }
    co_return std::nullopt;
}

namespace {

// The trimmed body of a status below 400; none for anything else.
std::optional<QString> bodyOf(const AuthHttpResponse& response) {
    // Redirect statuses pass here too; whether their body is a document is left to
    // _decodeRemoteConfig.
    if (response.statusCode <= 0 || response.statusCode >= 400) {
        return std::nullopt;
    }
    const QString body = response.text().trimmed();
    return body.isEmpty() ? std::nullopt : std::optional<QString>(body);
}

// A free coroutine (its parameters live in its own frame) for the action of a bootstrap route.
QCoro::Task<std::optional<QString>> fetchBodyOn(AuthHttpClient& client, QString url) {
    // This client comes from the control plane, not directClient(), so the plain response type and
    // size cap are set on the request.
    AuthHttpRequest request;
    request.responseType = AuthResponseType::plain;
    request.maxBodyBytes = AuthRemoteConfigService::kMaxDocumentBytes;
    const AuthHttpResponse response = co_await client.get(url, request);
    co_return bodyOf(response);
}

} // namespace

QCoro::Task<std::optional<QString>>
AuthRemoteConfigService::_fetchRemoteBody(QString url, std::optional<AuthBootstrapProxy> proxy) {
    try {
        if (!proxy) {
            const AuthHttpResponse response = co_await directClient().get(url);
            co_return bodyOf(response);
        }
        const QUrl parsed(url, QUrl::TolerantMode);
        const QString host = parsed.isValid() ? parsed.host().trimmed().toLower() : QString();
        // A mirror without a scheme, such as "mirror/config.json", parses as a relative path with
        // no host and is skipped on proxied routes.
        if (host.isEmpty()) {
            co_return std::nullopt;
        }
        // The lambda is not a coroutine itself: it copies url into the frame of fetchBodyOn, so
        // the running request does not depend on the capture.
        const AuthHttpAction<std::optional<QString>> action = [url](AuthHttpClient& client) {
            return fetchBodyOn(client, url);
        };
        const QStringList hosts{host};
        const std::optional<QString> body =
            co_await m_options.controlPlane.run<std::optional<QString>>(action, hosts, QString(), proxy);
        co_return body;
    } catch (const std::exception& e) {
        auth::logLine(QStringLiteral("[AUTH] remote config fetch failed url=") + redactUrls(url) +
                          QStringLiteral(": ") + redactUrls(QString::fromUtf8(e.what())),
                      LogLevel::warning);
    }
    co_return std::nullopt;
}

std::optional<AuthRemoteConfig>
AuthRemoteConfigService::_decodeRemoteConfig(const std::optional<QString>& body) {
    if (!body || body->isEmpty()) {
        return std::nullopt;
    }
    const Json root = auth::parseJsonBounded(body->toStdString());
    // Malformed text, arrays and bare values are refused, but an empty object is accepted and
    // reads as the built-in values.
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    try {
        // Saving only after the object check keeps an error page from replacing a good cached
        // copy.
        m_localState.saveRemoteConfigCache(*body);
    } catch (const std::exception& e) {
        // The document is still good for this call; the next one fetches again.
        auth::logLine(QStringLiteral("[AUTH] cannot cache the remote config: ") + QString::fromUtf8(e.what()),
                      LogLevel::warning);
    }
    return AuthRemoteConfig::fromJson(root);
}

} // namespace varnel
