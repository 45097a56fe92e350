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
// On top of it: sign-in (loginAndImport) with the session token kept in the protected store, the
// session-authorised requests later operations make (header forms, token refresh, expiry), sign-out,
// the classification of failures (login_failure.h), the account snapshot (account_snapshot.h), and
// the managed subscription: the import after sign-in, the URL candidates and download routes, and
// the light and full syncs of a zone's profile (managed_subscription.h for the readers).
//
// Every caller makes its own object; objects share nothing but the key-value store. UI thread only.

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "auth/account_snapshot.h"
#include "auth/auth_results.h"
#include "auth/auth_storage.h"
#include "auth/control_plane_client.h"
#include "auth/endpoint_health.h"
#include "auth/links_service.h"
#include "auth/local_state_service.h"
#include "auth/login_failure.h"
#include "auth/managed_subscription.h"
#include "auth/remote_config.h"
#include "auth/remote_config_service.h"

namespace varnel {

namespace auth {
// A preference key for log lines: its base URL cut to scheme and host.
QString loggablePreferenceKey(const QString& key);
// A route for the managed-subscription log lines: "<host>[:port]|direct" or
// "<host>[:port]|bootstrap:<proxy name>" (no scheme, so the logger's URL redaction leaves the fields
// after it alone).
QString routeLogLabel(const AuthEndpointCandidate& route);

inline constexpr auto kLoginPath = "/api/v1/passport/auth/login";
inline constexpr auto kUserInfoPath = "/api/v1/user/info";
inline constexpr auto kGetSubscribePath = "/api/v1/user/getSubscribe";

// The header values tried, in order, for one session token: the token as stored, then its raw form
// and "Bearer <raw>" (each once), and last none (no header at all).
QList<std::optional<QString>> authAuthorizationValues(const std::optional<QString>& token);
// The trimmed token without a leading "Bearer " (any case); none when empty.
std::optional<QString> _authRawTokenValue(const std::optional<QString>& token);

} // namespace auth

struct AuthServiceOptions {
    auth::StoreAccess store; // default: the process-wide key-value store
    auth::Clock clock;       // default: the system clock
    BootstrapSessionOptions bootstrap;
    // Default: the protected store of the process-wide preferences; with an injected key-value store
    // and no secret store, an in-memory one (never the process-wide store behind a test's back).
    auth::SecretAccess secrets;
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
    AuthStorage& storage() { return m_storage; }
    AuthDraft loadDraft() { return m_storage.loadDraft(); }
    AuthDraft loadDraftForSite(AuthSite site) { return m_storage.loadDraftForSite(site); }
    AuthSessionState loadSessionState() { return m_storage.loadSessionState(); }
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

    // Ends the service's work for the account (sign-out): the requests in flight are closed, nothing
    // further is sent, and every operation stops at its next step with
    // AuthManagedSyncSessionChanged, storing nothing more. A step that cannot be cut short (a
    // bootstrap run starting, a configuration fetch) ends on its own first.
    void stop();
    bool isStopped() const { return m_stopped; }
    // Raises AuthManagedSyncSessionChanged once the service was stopped.
    void _throwIfStopped() const;

    // ---- sign-in and session (auth_sign_in.cpp) ----------------------------------------------------

    // Signs in to the zone over its configurations and routes; stores the session token (protected),
    // the draft and the signed-in flag, and starts the post-login subscription sync without waiting.
    // Raises AuthError "Email and password are required.", AuthStartupPendingException, or
    // AuthLoginFailure when no route worked. Any reply of the panel with a body (whatever its status)
    // is its answer and ends the sign-in: only a route that could not be reached moves on to the next.
    // The whole sign-in has one deadline (Timings::authSignInDeadline) over every configuration,
    // route and request; it fails as timed out then. The password is never logged, nor its length.
    QCoro::Task<auth::ProfileSyncResult> loginAndImport(QString email, QString password,
                                                        bool rememberPassword, AuthSite site);
    // The sign-in requests of one route: a JSON body, then a form body. A reply counts only with a
    // status below 300 and no failure payload; a redirect is a failed attempt. Raises the last
    // AuthHttpError (a refusal carries the reply and the panel's text), a reply with a body before a
    // request that got none.
    QCoro::Task<AuthHttpResponse> _login(AuthHttpClient& client, QString email, QString password);
    static std::optional<QString> _extractAuthToken(const std::optional<Json>& payload);
    // Raises AuthError unless the status is 2xx and the payload says no failure.
    static void _ensureSuccess(std::optional<int> status, const std::optional<Json>& payload);
    static std::optional<QString> _messageFromPayload(const std::optional<Json>& payload);
    static std::optional<QString> _validationMessage(const Json& errors);
    static std::optional<QString> _payloadFailureMessage(const std::optional<Json>& payload);
    // An object as it is; a text of at most kMaxMapTextBytes holding a JSON object decoded; none for
    // anything else.
    static std::optional<Json> _asMap(const Json& value);
    static constexpr std::size_t kMaxMapTextBytes = 16 * 1024;
    static QList<std::optional<QString>> _authorizationValues(const QString& token) {
        return auth::authAuthorizationValues(token);
    }
    // One authorised GET per header value until one answers below 400. With throwOnAuthFailure, a
    // 401/403 to a value with a header makes the end an AuthSessionExpiredException instead of none.
    QCoro::Task<std::optional<Json>> _fetchAuthorizedData(QString token, AuthHttpClient& client, QString path,
                                                          bool throwOnAuthFailure);
    QCoro::Task<std::optional<Json>> _fetchDataWithSessionAuth(AuthHttpClient& client, AuthDraft draft,
                                                               QString path);
    QCoro::Task<std::optional<Json>> _fetchPayloadWithSessionAuth(AuthHttpClient& client, AuthDraft draft,
                                                                  QString path,
                                                                  bool expireSessionOnAuthFailure = false);
    // Signs in again with the draft's password and stores the new token; none on any failure.
    QCoro::Task<std::optional<QString>> _refreshSessionAuthToken(AuthHttpClient& client, AuthDraft draft);
    void _expireSession() { signOut(); }
    // Clears the signed-in flag and the session token; drafts stay.
    void signOut();
    // The sync after sign-in (AuthAppHooks::postLoginSync), a moment later and not awaited; its
    // failure is only logged.
    void _startPostLoginSubscriptionSync(QString email, AuthEndpointCandidate preferred, AuthSite site);

    // ---- failures (login_failure.cpp) --------------------------------------------------------------

    static AuthFailureDescriptor _describeLoginFailure(const std::exception_ptr& error);
    static AuthFailureDescriptor
    _describeLoginFailureText(const QString& text, std::optional<int> statusCode = std::nullopt,
                              std::optional<AuthHttpErrorType> errorType = std::nullopt);
    static AuthLoginFailure _buildLoginFailure(const QList<AuthEndpointAttemptSummary>& attempts,
                                               const std::exception_ptr& lastError);
    static AuthEndpointAttemptSummary _summarizeEndpointAttempt(const AuthEndpointCandidate& candidate,
                                                                const std::exception_ptr& error);
    static bool _isTerminalAuthFailure(const std::exception_ptr& error);

    // ---- account snapshot (account_snapshot.cpp) ---------------------------------------------------

    // _fetchAuthorizedData of the path as a JSON object (none otherwise).
    QCoro::Task<std::optional<Json>> _fetchAuthorizedPayload(QString token, AuthHttpClient& client,
                                                             QString path, bool throwOnAuthFailure = false);
    // Stores the figures of the payloads for the zone and e-mail when at least one is there (a write
    // that fails is told by the store).
    void _saveSnapshot(const CommonAuthBackendAdapter& adapter, const QString& email, AuthSite site,
                       const std::optional<Json>& subscriptionPayload,
                       const std::optional<Json>& userInfoPayload);
    // The cached snapshot of the draft's zone and e-mail, refreshed by signing in with the draft's
    // password when it has one (force changes nothing: a refresh needs the password). Never fails.
    QCoro::Task<AuthAccountSnapshot> loadAccountSnapshot(AuthDraft draft, bool force = false);

    // ---- announcements (announcements.cpp) ---------------------------------------------------------

    // The live notice of the draft's zone over its configurations and routes; the empty
    // announcement when no route gives one with content. Never fails.
    QCoro::Task<AuthAnnouncement> _loadLiveAnnouncement(AuthDraft draft);

    // ---- links (links_service.cpp) -----------------------------------------------------------------

    // The zone's built-in links: home and sign-in on the built-in web site, its registration and
    // password-reset pages, nothing else, an empty announcement.
    static AuthLinks _defaultLinksForSite(AuthSite site);
    // The configuration's links, the panel's document filling their blanks when they lack sign-in or
    // quick-access links, the defaults under both; with a draft, a live announcement with content
    // merged over the links' own. Trimmed. Never fails on a network error.
    QCoro::Task<AuthLinks> loadLinks(AuthSite site, std::optional<AuthDraft> draft = std::nullopt);
    AuthLinksService& linksService() { return m_linksService; }

    // ---- quick access, invite and support links (quick_access.cpp) ---------------------------------

    // A page of the zone's web front end as a one-time sign-in link that lands on it; the link trimmed
    // when it is not on the front end or no route gives one. Never fails.
    QCoro::Task<QString> resolveQuickAccessUrl(AuthDraft draft, QString url);
    // The user's own invite link (an invite code generated when the account has none); the given link
    // trimmed when no route answers. Never fails.
    QCoro::Task<QString> resolveInviteUrl(AuthDraft draft, QString inviteUrl);
    // The one-time sign-in URL of the first route that answers with one, for the redirect path.
    QCoro::Task<std::optional<QString>> _loadQuickLoginUrl(AuthDraft draft, QString redirect,
                                                           AuthZoneConfig config);
    QCoro::Task<std::optional<QString>>
    _fetchQuickLoginUrlWithEndpoint(AuthHttpClient& client, AuthDraft draft, QString redirect, QString token);
    // Each header form of the token in turn; a refusal or a transport failure moves on.
    QCoro::Task<std::optional<QString>> _requestQuickLoginUrl(QString token, AuthHttpClient& client,
                                                              QString redirect);
    QCoro::Task<QString> _fetchInviteUrlWithEndpoint(AuthHttpClient& client, AuthDraft draft, QString link,
                                                     QString base);
    QCoro::Task<bool> _ensureInviteCodeWithSessionAuth(AuthHttpClient& client, AuthDraft draft);
    QCoro::Task<bool> _requestInviteCodeGeneration(QString token, AuthHttpClient& client);

    // ---- update manifest (update_manifest.cpp) -----------------------------------------------------

    // The remote configuration's Windows manifest, and with backend lookup the panel's of the zone
    // last signed in to, which wins when usable. None when neither is usable. Never raises.
    QCoro::Task<std::optional<AuthUpdateManifest>> loadAppUpdateManifest(bool allowBackendLookup = true);
    QCoro::Task<std::optional<AuthUpdateManifest>> _loadRemoteConfigAppUpdateManifest();
    // The zone of the last sign-in draft; zone1 when it cannot be read.
    AuthSite _resolvePreferredUpdateSite();
    // None without a stored session token (no panel request is made then).
    QCoro::Task<std::optional<AuthUpdateManifest>> _loadAppUpdateManifestForSite(AuthSite site);
    QCoro::Task<std::optional<AuthUpdateManifest>>
    _fetchAppUpdateManifestWithEndpoint(const CommonAuthBackendAdapter& adapter,
                                        std::optional<QString> clientToken, AuthHttpClient& client);
    // The "token" of the first subscription URL candidate that has one, else the raw session token.
    QCoro::Task<std::optional<QString>> _resolveClientUpdateToken(QString sessionToken,
                                                                  QString endpointBaseUrl,
                                                                  AuthHttpClient& client, AuthSite site,
                                                                  QStringList subscribeBaseUrls);

    // ---- managed subscription: after sign-in, candidates and routes (auth_subscription.cpp) ------

    // The sync after sign-in: per route (the signed-in one first) the account's payloads, then the
    // import of the subscription, or the placeholder when the plan is missing or expired. Failures
    // end in the log; it completes when every route was tried or one worked.
    QCoro::Task<void> _syncPostLoginSubscription(QString email, AuthEndpointCandidate preferred,
                                                 AuthSite site);
    // Every URL over every route until one import succeeds; a terminal failure (a format the core
    // refuses, an expired plan) ends it with that error. Phase "sync" tries the running core first.
    QCoro::Task<Profile>
    _importProfileFromSubscriptionCandidates(QString label, AuthEndpointCandidate preferred, AuthSite site,
                                             QString phase, QStringList urls, AuthZoneConfig config,
                                             SubscriptionDownloadRoutePreference routePreference =
                                                 SubscriptionDownloadRoutePreference::bootstrapFirst,
                                             ManagedStoreGuard beforeStore = {});
    // Completes once the controller is attached and the core connected; raises
    // AuthStartupPendingException after Timings::authCoreReadyPolls waits.
    QCoro::Task<void> _waitForCoreReadyBeforeManagedImport();
    // The zone's placeholder profile; none (and a warning) without a URL.
    QCoro::Task<std::optional<Profile>> _createManagedPlaceholderProfile(QString label, AuthSite site,
                                                                         SubscriptionInfo info, QString url,
                                                                         ManagedStoreGuard beforeStore = {});
    // The subscription URLs of the account, from the payload or else asked of the panel with each
    // header form of the token; raises kNoSubscriptionUrlText when there is none.
    QCoro::Task<QStringList> _resolveSubscriptionUrlCandidates(QString token, QString baseUrl,
                                                               AuthHttpClient& client, AuthSite site,
                                                               QStringList subscribeBaseUrls,
                                                               std::optional<Json> subscribePayload);
    // Adds the URLs the payload names (top-level keys, then those of its "data" object).
    static void _appendSubscriptionUrlCandidates(QStringList& out, const std::optional<Json>& payload,
                                                 const QStringList& baseUrls);
    // The http or https URLs one payload value stands for (a relative path once per base URL).
    static QStringList _normalizeSubscriptionUrlCandidates(const Json& value, const QStringList& baseUrls);
    static QStringList _subscriptionBaseUrls(const QStringList& subscribeBaseUrls,
                                             const QString& routeBaseUrl);
    // The candidates from the origin the zone last imported from first.
    QStringList _orderSubscriptionUrlCandidates(AuthSite site, const QStringList& candidates);
    static QString _subscriptionCandidateHosts(const QStringList& candidates);
    static std::optional<QString> _extractSubscriptionToken(const std::optional<Json>& payload) {
        return authSubscriptionTokenFromPayload(payload);
    }
    // One route per kind (direct, each bootstrap proxy), ordered by the preference; never empty.
    QList<AuthEndpointCandidate>
    _orderedSubscriptionDownloadEndpoints(AuthSite site, const AuthZoneConfig& config,
                                          const AuthEndpointCandidate& preferred,
                                          SubscriptionDownloadRoutePreference preference);
    // 0 direct, 1 bootstrap, 2 bootstrap cooling down.
    static int _subscriptionDownloadRouteRank(const AuthEndpointCandidate& route, const HealthMap& health,
                                              qint64 nowMs);
    QCoro::Task<Profile> _importProfileFromSubscriptionUrl(AuthEndpointCandidate route, QString label,
                                                           AuthSite site, QString url,
                                                           ManagedStoreGuard beforeStore = {});
    QCoro::Task<Profile> _importProfileFromSubscriptionUrlViaActiveCore(QString label, AuthSite site,
                                                                        QString url,
                                                                        ManagedStoreGuard beforeStore = {});
    // Refuses a failed status, an empty body and a web page; else hands the bytes to the controller.
    static QCoro::Task<Profile> _importProfileFromSubscriptionResponse(QString label, AuthSite site,
                                                                       AuthHttpResponse response, QString url,
                                                                       ManagedStoreGuard beforeStore = {});

    // ---- managed subscription: the syncs of a zone's profile (auth_managed_sync.cpp) --------------

    // The light sync: the profile's own subscription URL again (running core, direct, bootstrap).
    // A profile of no zone comes back as it is. Raises AuthManagedSyncFailure, which keeps the file.
    QCoro::Task<auth::ProfileSyncResult> syncManagedProfileSubscriptionOnly(Profile profile);
    // The full sync: the light one, then the account read afresh (signing in again with the draft when
    // the session lapsed), the current subscription imported or the placeholder for a lapsed plan.
    QCoro::Task<auth::ProfileSyncResult> syncManagedProfile(Profile profile);
    QCoro::Task<std::optional<auth::ProfileSyncResult>>
    _syncManagedProfileFromCurrentSubscription(Profile profile, AuthSite site,
                                               std::function<void(std::exception_ptr)> onError);

private:
    // These options for another service of the same stores (the in-memory secret store included).
    AuthServiceOptions sharedOptions() const;
    struct LoginRun;
    // Every configuration and route of the zone on the worker, which the walk keeps alive.
    static QCoro::Task<bool> _walkLoginRoutes(std::shared_ptr<AuthService> worker, AuthSite site,
                                              std::shared_ptr<LoginRun> run);
    QCoro::Task<bool> loginZoneVisit(AuthZoneConfig config, std::shared_ptr<LoginRun> run);
    QCoro::Task<auth::ProfileSyncResult> loginAttempt(AuthHttpClient& client, AuthEndpointCandidate candidate,
                                                      std::shared_ptr<LoginRun> run);
    QCoro::Task<bool> snapshotZoneVisit(AuthZoneConfig config, AuthDraft draft,
                                        std::shared_ptr<std::optional<AuthAccountSnapshot>> found);
    QCoro::Task<std::optional<AuthAccountSnapshot>> snapshotAttempt(AuthHttpClient& client,
                                                                    AuthBackendType backend, AuthDraft draft);
    struct PostLoginRun;
    QCoro::Task<bool> postLoginZoneVisit(AuthZoneConfig config, std::shared_ptr<PostLoginRun> run);
    QCoro::Task<std::optional<Profile>> postLoginRouteStep(AuthHttpClient& client,
                                                           AuthEndpointCandidate candidate,
                                                           AuthZoneConfig config,
                                                           std::shared_ptr<PostLoginRun> run);
    struct FullSyncRun;
    QCoro::Task<bool> fullSyncZoneVisit(AuthZoneConfig config, std::shared_ptr<FullSyncRun> run);
    QCoro::Task<auth::ProfileSyncResult> fullSyncAccountStep(AuthHttpClient& client,
                                                             AuthEndpointCandidate candidate,
                                                             AuthZoneConfig config,
                                                             std::shared_ptr<FullSyncRun> run);

    // The action on a client that stop() closes while the action runs; refused once stopped, and
    // stopped meanwhile, whatever the action's outcome, it ends as stopped.
    template <typename T> QCoro::Task<T> _tracked(AuthHttpClient& client, AuthHttpAction<T> action);
    bool m_stopped = false;
    QSet<AuthHttpClient*> m_liveClients;

    // One time limit for every subscription download of a sync, whatever number of URLs and routes it
    // goes through: a body that trickles in for ever holds the sync once, not once per route.
    class DownloadDeadlineScope;
    std::optional<QDeadlineTimer> m_downloadDeadline;
    // What is left of it (never below 1 ms: 0 means "no limit" to the HTTP client).
    Millis downloadTimeLeft() const;

    AuthServiceOptions m_options;
    // Shared with the service a sign-in runs its routes on, which may outlive this one by a step.
    std::shared_ptr<SecretStore> m_ownSecrets;
    std::unique_ptr<AuthRemoteConfigService> m_remoteConfigService;
    AuthLocalStateService m_localStateService;
    AuthControlPlaneClient m_controlPlaneClient;
    AuthStorage m_storage;
    AuthLinksService m_linksService;

    // Steps of the operations above (announcements, quick access, invites, update manifest).
    QCoro::Task<AuthAnnouncement> liveAnnouncementAttempt(AuthHttpClient& client, AuthDraft draft);
    QCoro::Task<bool> liveAnnouncementZoneVisit(AuthZoneConfig config, AuthDraft draft,
                                                std::shared_ptr<AuthAnnouncement> found);
    QCoro::Task<bool> quickAccessZoneVisit(AuthZoneConfig config, AuthDraft draft, QString link,
                                           std::shared_ptr<std::optional<QString>> result);
    QCoro::Task<bool> inviteZoneVisit(AuthZoneConfig config, AuthDraft draft, QString link,
                                      std::shared_ptr<std::optional<QString>> result);
    QCoro::Task<bool> updateManifestZoneVisit(AuthZoneConfig config, AuthSite site, QString sessionToken,
                                              std::shared_ptr<std::optional<AuthUpdateManifest>> result);
    QCoro::Task<std::optional<AuthUpdateManifest>> updateManifestAttempt(AuthHttpClient& client,
                                                                         AuthEndpointCandidate candidate,
                                                                         AuthZoneConfig config, AuthSite site,
                                                                         QString sessionToken);
};

// Starts the shared time limit of subscription downloads when none runs yet, and ends the one it
// started when it goes (with the coroutine frame that holds it): a sync's import loops all draw on
// the limit the sync started, an import loop on its own starts one for itself.
class AuthService::DownloadDeadlineScope {
public:
    explicit DownloadDeadlineScope(AuthService& service) : m_service(service) {
        if (!m_service.m_downloadDeadline) {
            m_service.m_downloadDeadline = QDeadlineTimer(timings().httpDeadline.count());
            m_owner = true;
        }
    }
    ~DownloadDeadlineScope() {
        if (m_owner) {
            m_service.m_downloadDeadline.reset();
        }
    }
    DownloadDeadlineScope(const DownloadDeadlineScope&) = delete;
    DownloadDeadlineScope& operator=(const DownloadDeadlineScope&) = delete;

private:
    AuthService& m_service;
    bool m_owner = false;
};

template <typename T> QCoro::Task<T> AuthService::_tracked(AuthHttpClient& client, AuthHttpAction<T> action) {
    _throwIfStopped();
    m_liveClients.insert(&client);
    std::exception_ptr error;
    std::optional<T> result;
    try {
        result.emplace(co_await action(client));
    } catch (...) {
        error = std::current_exception();
    }
    m_liveClients.remove(&client);
    // A request that stop() closed fails as cancelled: the operation ends as stopped instead of
    // trying the next route.
    _throwIfStopped();
    if (error) {
        std::rethrow_exception(error);
    }
    co_return std::move(*result);
}

template <typename T>
QCoro::Task<T> AuthService::_withEndpointHttpClient(AuthEndpointCandidate candidate,
                                                    AuthHttpAction<T> action) {
    _throwIfStopped();
    AuthHttpAction<T> tracked = [this, action = std::move(action)](AuthHttpClient& client) {
        return _tracked<T>(client, action);
    };
    if (candidate.bootstrapProxy) {
        // Braced lists inside a co_await expression trip g++ 12; the arguments are named first.
        const QStringList urls{candidate.baseUrl};
        const QStringList hosts = _allowedHostsForUrls(urls);
        co_return co_await m_controlPlaneClient.run<T>(std::move(tracked), hosts, candidate.baseUrl,
                                                       candidate.bootstrapProxy);
    }
    std::unique_ptr<AuthHttpClient> client = _buildHttpClient(candidate.baseUrl);
    std::exception_ptr error;
    std::optional<T> result;
    try {
        result.emplace(co_await tracked(*client));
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
