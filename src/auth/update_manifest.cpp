// The update manifest: remote configuration versus the panel's client-version endpoint.

#include "auth/update_manifest.h"

#include <QUrl>
#include <QUrlQuery>

#include "auth/account_snapshot.h"
#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/json_values.h"
#include "auth/url_policy.h"
#include "common/utils.h"

namespace varnel {

namespace {

// The "token" query parameter of a URL, trimmed; none when absent or blank.
std::optional<QString> tokenParameter(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // An absent parameter reads as an empty string, so the one check below covers both absent and
    // blank. FullyDecoded resolves percent escapes: "token=a%2Bb" gives "a+b".
    const QString token =
        QUrlQuery(parsed).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).trimmed();
    return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}

} // namespace

AuthUpdatePlatform authCurrentUpdatePlatform() {
    return AuthUpdatePlatform::windows;
}

bool authSupportsAppUpdate(std::optional<AuthUpdatePlatform> platform) {
    // The switch has no default, so a compiler can warn when a platform is added to the enum.
    // Until it is listed here, such a platform falls through to false.
    switch (platform.value_or(authCurrentUpdatePlatform())) {
    case AuthUpdatePlatform::windows:
    case AuthUpdatePlatform::macos:
    case AuthUpdatePlatform::android:
    case AuthUpdatePlatform::linux_:
        return true;
    }
    return false;
}

bool authHasNewerAppVersion(const AuthUpdateManifest& manifest, const QString& currentVersion) {
    const QString latest = manifest.latestVersion.trimmed();
    const QString current = currentVersion.trimmed();
    // A blank version on either side means there is nothing to compare, so the answer is no update
    // and compareVersions is not called. Equal versions compare as 0 and are no update either.
    if (latest.isEmpty() || current.isEmpty()) {
        return false;
    }
    return utils().compareVersions(latest, current) > 0;
}

bool _authUpdateManifestIsUsable(const std::optional<AuthUpdateManifest>& manifest) {
    return manifest && !manifest->latestVersion.trimmed().isEmpty() &&
           !manifest->downloadUrl.trimmed().isEmpty();
}

std::optional<AuthUpdateManifest>
authResolvePreferredUpdateManifest(const std::optional<AuthUpdateManifest>& backend,
                                   const std::optional<AuthUpdateManifest>& remote) {
    // One source is taken whole: a version from the backend is not combined with a download URL
    // from the remote configuration. A backend manifest with a version but no URL therefore loses
    // to a complete remote one.
    if (_authUpdateManifestIsUsable(backend)) {
        return backend;
    }
    if (_authUpdateManifestIsUsable(remote)) {
        return remote;
    }
    return std::nullopt;
}

AuthUpdateManifest authUpdateManifestFromClientPayload(const Json& payload) {
    using namespace auth;
    // Pointers into the payload, outermost object first; nothing is copied, so they hold only
    // while the payload lives. A payload that is not an object leaves the list empty, and all
    // three passes below then fall through to the empty manifest.
    QList<const Json*> candidates;
    if (payload.is_object()) {
        candidates.append(&payload);
        if (const Json* data = _asMap(member(&payload, "data"))) {
            candidates.append(data);
            if (const Json* inner = _asMap(member(data, "data"))) {
                candidates.append(inner);
            }
        }
    }
    // The form of the keys counts before the depth: each pass tries one form on all candidates.
    // With {"windows_version": "2.0", "data": {"windows": {...}}} the nested "windows" object wins
    // over the outer flat key, unless its manifest is empty.
    for (const Json* candidate : candidates) {
        if (const Json* windows = _asMap(member(candidate, "windows"))) {
            const AuthUpdateManifest manifest = AuthUpdateManifest::fromJson(windows);
            if (!manifest.isEmpty()) {
                return manifest;
            }
        }
    }
    for (const Json* candidate : candidates) {
        // A refused download URL becomes an empty text while the other fields stay. Such a
        // manifest can still be returned from here with its version, but
        // _authUpdateManifestIsUsable turns it down later.
        const AuthUpdateManifest manifest{
            .latestVersion =
                stringAt(candidate, {"windows_version", "windowsVersion", "windows_client_version"})
                    .value_or(QString()),
            .downloadUrl =
                acceptedEndpointUrl(stringAt(candidate, {"windows_download_url", "windowsDownloadUrl",
                                                         "windows_downloadUrl", "windows_url"}))
                    .value_or(QString()),
            .releaseNotes =
                stringAt(candidate, {"windows_release_notes", "windowsReleaseNotes", "windows_notes"})
                    .value_or(QString()),
            .minSupportedVersion =
                stringAt(candidate, {"windows_min_supported_version", "windowsMinSupportedVersion"})
                    .value_or(QString()),
        };
        if (!manifest.isEmpty()) {
            return manifest;
        }
    }
    // The generic keys come last because they do not say which platform they mean; they count only
    // when neither Windows form gave anything.
    for (const Json* candidate : candidates) {
        const AuthUpdateManifest manifest = AuthUpdateManifest::fromJson(candidate);
        if (!manifest.isEmpty()) {
            return manifest;
        }
    }
    return {};
}

// ---- AuthService -----------------------------------------------------------------------------------

QCoro::Task<std::optional<AuthUpdateManifest>> AuthService::_loadRemoteConfigAppUpdateManifest() {
    std::optional<AuthUpdateManifest> manifest;
    // A remote configuration that cannot be loaded counts as one without a manifest, so
    // loadAppUpdateManifest can still go on to the panel.
    try {
        const AuthRemoteConfig config = co_await m_remoteConfigService->load();
        manifest = config.windowsUpdate;
    } catch (...) {
        manifest.reset();
    }
    co_return _authUpdateManifestIsUsable(manifest) ? manifest : std::nullopt;
}

AuthSite AuthService::_resolvePreferredUpdateSite() {
    // Only the zone of the draft is needed. When the draft cannot be read, the lookup goes on with
    // zone1 instead of failing the update check.
    try {
        return m_storage.loadDraft().site;
    } catch (...) {
        return AuthSite::zone1;
    }
}

QCoro::Task<std::optional<QString>>
AuthService::_resolveClientUpdateToken(QString sessionToken, QString endpointBaseUrl, AuthHttpClient& client,
                                       AuthSite site, QStringList subscribeBaseUrls) {
    if (sessionToken.trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    // The subscription URL carries the token the client-version endpoint knows the user by; the
    // session token stands in when no subscription URL tells one.
    try {
        const QStringList candidates = co_await _resolveSubscriptionUrlCandidates(
            sessionToken, endpointBaseUrl, client, site, subscribeBaseUrls, std::nullopt);
        // The first URL with a non-blank token decides, in the order the search returned them.
        // URLs without one are passed over, and when none has one the code after the try block
        // supplies the session token.
        for (const QString& url : candidates) {
            if (auto token = tokenParameter(url)) {
                co_return token;
            }
        }
    } catch (...) {
        // The search is a nicety: the session token still identifies the user.
    }
    co_return auth::_authRawTokenValue(sessionToken);
}

QCoro::Task<std::optional<AuthUpdateManifest>>
AuthService::_fetchAppUpdateManifestWithEndpoint(const CommonAuthBackendAdapter& adapter,
                                                 std::optional<QString> clientToken, AuthHttpClient& client) {
    const QString path = adapter.appVersionPath().trimmed();
    // A blank path means that this backend type has no version endpoint: the result is none and no
    // request is sent.
    if (path.isEmpty()) {
        co_return std::nullopt;
    }
    AuthHttpRequest request;
    if (clientToken && !clientToken->trimmed().isEmpty()) {
        request.query.append({QStringLiteral("token"), *clientToken});
    }
    const AuthHttpResponse response = co_await client.get(path, std::move(request));
    // A response without a positive status is treated as a 500, so 0 ends up in the failure branch
    // below. A reply with a good status is refused too when its body carries a failure message.
    const int status = response.statusCode > 0 ? response.statusCode : 500;
    if (status >= 400 || _payloadFailureMessage(_asMap(response.data))) {
        co_return std::nullopt;
    }
    const AuthUpdateManifest manifest = authUpdateManifestFromClientPayload(response.data);
    co_return manifest.isEmpty() ? std::nullopt : std::optional<AuthUpdateManifest>(manifest);
}

// The zone's data and the token are taken by value, so the coroutine owns them across its
// suspensions. The client is only referenced and must outlive the returned task.
QCoro::Task<std::optional<AuthUpdateManifest>>
AuthService::updateManifestAttempt(AuthHttpClient& client, AuthEndpointCandidate candidate,
                                   AuthZoneConfig config, AuthSite site, QString sessionToken) {
    const std::optional<QString> clientToken = co_await _resolveClientUpdateToken(
        sessionToken, candidate.baseUrl, client, site, config.effectiveSubscribeBaseUrls());
    co_return co_await _fetchAppUpdateManifestWithEndpoint(authBackendAdapterFor(config.backendType),
                                                           clientToken, client);
}

QCoro::Task<bool>
AuthService::updateManifestZoneVisit(AuthZoneConfig config, AuthSite site, QString sessionToken,
                                     std::shared_ptr<std::optional<AuthUpdateManifest>> result) {
    for (const AuthEndpointCandidate& candidate : _orderedEndpointCandidates(site, config)) {
        AuthHttpAction<std::optional<AuthUpdateManifest>> action = [this, candidate, config, site,
                                                                    sessionToken](AuthHttpClient& client) {
            return updateManifestAttempt(client, candidate, config, site, sessionToken);
        };
        std::optional<AuthUpdateManifest> manifest;
        try {
            manifest = co_await _withEndpointHttpClient<std::optional<AuthUpdateManifest>>(candidate, action);
        } catch (...) {
            // A raised failure costs only this endpoint; the next candidate is tried.
            continue;
        }
        try {
            // Recorded before the manifest is judged: an attempt that returned without raising
            // counts as a success of the endpoint, even when it brought no manifest. A standard
            // exception while recording is only logged, so it does not cost the manifest just
            // fetched.
            _rememberSuccessfulEndpoint(site, candidate);
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
        if (_authUpdateManifestIsUsable(manifest)) {
            *result = manifest;
            // True tells the zone visit that a usable manifest lies in the shared result. An
            // unusable one is not stored, and the loop moves on to the next endpoint.
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<std::optional<AuthUpdateManifest>> AuthService::_loadAppUpdateManifestForSite(AuthSite site) {
    const QString token = m_storage.loadSessionAuthToken();
    if (token.trimmed().isEmpty()) {
        auth::logLine(QStringLiteral("[AUTH] skip backend app update manifest because no session token"));
        co_return std::nullopt;
    }
    // The visitor can return only a bool, so the manifest travels through this slot. The visit's
    // coroutine holds a share of it, which keeps the slot alive however the tasks are suspended.
    auto result = std::make_shared<std::optional<AuthUpdateManifest>>();
    ZoneVisitor visitor = [this, site, token, result](AuthZoneConfig config) {
        return updateManifestZoneVisit(std::move(config), site, token, result);
    };
    try {
        co_await _visitZoneConfigs(site, visitor);
    } catch (...) {
        // A visit that raises yields none, even if a manifest had been stored before the failure.
        result->reset();
    }
    co_return *result;
}

QCoro::Task<std::optional<AuthUpdateManifest>> AuthService::loadAppUpdateManifest(bool allowBackendLookup) {
    // The remote manifest is loaded in either case, since it is the fallback when the panel has
    // nothing usable. With allowBackendLookup false it is the whole answer and the panel is not
    // contacted.
    const std::optional<AuthUpdateManifest> remote = co_await _loadRemoteConfigAppUpdateManifest();
    if (!allowBackendLookup) {
        co_return remote;
    }
    const AuthSite site = _resolvePreferredUpdateSite();
    const std::optional<AuthUpdateManifest> backend = co_await _loadAppUpdateManifestForSite(site);
    co_return authResolvePreferredUpdateManifest(backend, remote);
}

} // namespace varnel
