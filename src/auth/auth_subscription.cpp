// The managed subscription after sign-in, and what every managed import shares: the account's
// subscription URLs, the download routes, one download over a route or through the running core, the
// check of what came back and the hand-over to the controller, the wait for the core, and the
// placeholder of an account without a plan.

#include <QUrl>
#include <QUrlQuery>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <exception>

#include "auth/auth_app_hooks.h"
#include "auth/auth_errors.h"
#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/managed_mapping.h"
#include "bridge/http/failure_reason.h"
#include "bridge/http/version.h"
#include "common/timings.h"

namespace varnel {

namespace {

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// For log lines only; routes are told apart by preferenceKey().
QString routeKey(const AuthEndpointCandidate& route) {
    return auth::routeLogLabel(route);
}

// The lower-case host of a URL; empty when it has none or does not parse.
QString hostOfUrl(const QString& url) {
    // Strict parsing turns a malformed URL into an empty host instead of a repaired one. The
    // result goes into log lines, which thereby name the host without the token a subscription URL
    // may carry in its query.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    return parsed.isValid() ? parsed.host().trimmed().toLower() : QString();
}

// The outcome of one read: error is null when the read went through, and otherwise holds what it
// threw while payload stays empty.
struct PayloadRead {
    std::optional<Json> payload;
    std::exception_ptr error;
};

// One payload read whose failure is kept for later, so that two reads can run side by side and be
// awaited one after the other.
QCoro::Task<PayloadRead> readPayload(AuthService* service, QString token, AuthHttpClient* client,
                                     QString path) {
    // Token and path are copies because the coroutine's frame outlives the call that starts it.
    // The client is a bare pointer and must stay alive until the task has ended.
    PayloadRead read;
    try {
        read.payload = co_await service->_fetchAuthorizedPayload(token, *client, path);
    } catch (...) {
        // An exception escaping from the first read awaited would take postLoginRouteStep out of
        // its frame while the second read still uses the client.
        read.error = std::current_exception();
    }
    co_return read;
}

// A body cut at the size bound is the subscription's own size, whatever carried it: it fails as
// AuthSubscriptionTooLarge, which ends the sync's downloads.
QCoro::Task<AuthHttpResponse> getSubscription(AuthHttpClient& client, QString url, AuthHttpRequest request) {
    // A profile, not a panel's answer: the download bound, whatever client carries it.
    request.maxBodyBytes = kMaxDownloadBytes;
    std::optional<AuthHttpResponse> response;
    try {
        response = co_await client.get(url, std::move(request));
    } catch (const AuthHttpError& error) {
        // Only the size cut changes its type; other client errors travel on as they are, so the
        // callers can still describe and sort them.
        if (error.type() != AuthHttpErrorType::tooLarge) {
            throw;
        }
        auth::logLine(QStringLiteral("[AUTH] subscription download cut: ") + error.message(),
                      LogLevel::warning);
    }
    // Still empty only after a size cut, as other errors were rethrown above.
    if (!response) {
        throw AuthSubscriptionTooLarge();
    }
    co_return std::move(*response);
}

QCoro::Task<AuthHttpResponse> downloadOverRoute(AuthHttpClient& client, QString url, QString host,
                                                bool viaBootstrap, Millis timeLeft) {
    // The host and viaBootstrap serve this log line alone; the route is already built into the
    // client passed in.
    auth::logLine(QStringLiteral("[AUTH] downloading subscription host=") + host +
                  QStringLiteral(" viaBootstrap=") + flagText(viaBootstrap));
    AuthHttpRequest request;
    request.responseType = AuthResponseType::bytes;
    // A profile, not a panel answer: what is left of the sync's download deadline.
    request.total = timeLeft;
    co_return co_await getSubscription(client, std::move(url), std::move(request));
}

// The sync's downloads have used up their time: no further URL or route is tried.
AuthHttpError downloadDeadlinePassed(const QString& url) {
    // Shaped as a receive timeout, so it is described like a download that ran out of time by
    // itself. The text names the whole limit, not what was left of it.
    return AuthHttpError(AuthHttpErrorType::receiveTimeout,
                         QStringLiteral("The subscription download did not complete within %1 ms")
                             .arg(timings().httpDeadline.count()),
                         QUrl(url));
}

bool isSessionChanged(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    // The type behind an exception_ptr can only be seen by throwing it again. A null pointer was
    // answered with false before, so callers may ask after a success too.
    try {
        std::rethrow_exception(error);
    } catch (const AuthManagedSyncSessionChanged&) {
        return true;
    } catch (...) {
    }
    return false;
}

bool isCoreReadyForImport() {
    // A hook that is not set counts as met, so an application without these hooks is not kept
    // waiting.
    const AuthAppHooks& hooks = authAppHooks();
    const bool attached = !hooks.isAttached || hooks.isAttached();
    const bool coreReady = !hooks.isCoreReady || hooks.isCoreReady();
    return attached && coreReady;
}

QString readinessText() {
    const AuthAppHooks& hooks = authAppHooks();
    // Mirrors the tests of isCoreReadyForImport for the log and adds isReady, which is reported
    // but not waited for. Unlike the other two, isReady reads as false when its hook is not set.
    return QStringLiteral("attach=") + flagText(!hooks.isAttached || hooks.isAttached()) +
           QStringLiteral(" ready=") + flagText(hooks.isReady && hooks.isReady()) +
           QStringLiteral(" coreReady=") + flagText(!hooks.isCoreReady || hooks.isCoreReady()) +
           QStringLiteral(" coreStatus=") +
           (hooks.coreStatusName ? hooks.coreStatusName() : QStringLiteral("unknown"));
}

} // namespace

QString auth::routeLogLabel(const AuthEndpointCandidate& route) {
    // The label is the authority, a bar and the way out. A base URL with host a and port 8443 and
    // no proxy gives "a:8443|direct"; without an explicit port only the host is shown, and without
    // a host a question mark.
    const QUrl base(route.normalizedBaseUrl(), QUrl::TolerantMode);
    QString authority = base.host();
    if (base.port() != -1) {
        authority += QLatin1Char(':') + QString::number(base.port());
    }
    if (authority.isEmpty()) {
        authority = QStringLiteral("?");
    }
    return authority + QLatin1Char('|') +
           (route.bootstrapProxy ? QStringLiteral("bootstrap:") + route.bootstrapProxy->effectiveName()
                                 : QStringLiteral("direct"));
}

Millis AuthService::downloadTimeLeft() const {
    // Outside a sync that set a deadline, a download gets the full limit.
    if (!m_downloadDeadline) {
        return timings().httpDeadline;
    }
    // An expired deadline would leave 0 ms; the floor of 1 ms keeps the time limit given to a
    // request positive.
    return std::max(Millis(1),
                    std::chrono::duration_cast<Millis>(m_downloadDeadline->remainingTimeAsDuration()));
}

// ---- after sign-in -------------------------------------------------------------------------------

struct AuthService::PostLoginRun {
    // Held by a shared_ptr that the visitor and the route steps copy, so it lives as long as any
    // of them, and lastError carries over from one zone config to the next.
    QString email;
    AuthEndpointCandidate preferred;
    AuthSite site = AuthSite::zone1;
    std::exception_ptr lastError;
    // Raises once the account that signed in is signed out, or another one signed in.
    ManagedStoreGuard guard;
};

QCoro::Task<void> AuthService::_syncPostLoginSubscription(QString email, AuthEndpointCandidate preferred,
                                                          AuthSite site) {
    auth::logLine(QStringLiteral("[AUTH] post-login subscription sync start site=") + enumNameQ(site) +
                  QStringLiteral(" preferred=") + routeKey(preferred));
    // A named local, so the scope lasts over all the awaits below until this coroutine ends.
    const DownloadDeadlineScope deadline(*this);
    auto run = std::make_shared<PostLoginRun>();
    run->email = email.trimmed();
    run->preferred = std::move(preferred);
    run->site = site;
    // Reads the stored session afresh at each call, so it notices a change made during any await.
    // The e-mail is compared without regard to case: a run for "A@b" passes with "a@b" stored and
    // throws for "c@b". A run without an e-mail checks only that someone is signed in.
    run->guard = [this, email = run->email] {
        const AuthSessionState state = m_storage.loadSessionState();
        if (!state.isAuthenticated ||
            (!email.isEmpty() && state.draft.email.trimmed().compare(email, Qt::CaseInsensitive) != 0)) {
            throw AuthManagedSyncSessionChanged();
        }
    };
    ZoneVisitor visitor = [this, run](AuthZoneConfig config) {
        return postLoginZoneVisit(std::move(config), run);
    };
    // Running out of routes is logged and not thrown: the sign-in itself has already happened, and
    // the caller sees a normal return.
    const bool done = co_await _visitZoneConfigs(site, visitor);
    if (!done) {
        auth::logLine(QStringLiteral("[AUTH] post-login subscription sync exhausted routes lastError=") +
                          (run->lastError ? auth::errorExcerpt(run->lastError) : QStringLiteral("none")),
                      LogLevel::warning);
    }
}

// Tries the routes of one zone config in turn. True means a route completed the sync, false that
// each of them failed; a failure that no other route could mend is thrown instead.
QCoro::Task<bool> AuthService::postLoginZoneVisit(AuthZoneConfig config, std::shared_ptr<PostLoginRun> run) {
    QList<AuthEndpointCandidate> candidates = _orderedEndpointCandidates(run->site, config);
    const QString preferredKey = run->preferred.preferenceKey();
    // Brings the route given as preferred to the front and keeps the order of the rest: A, B, C
    // with C preferred becomes C, A, B. If the config does not contain it, nothing moves.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const AuthEndpointCandidate& c) { return c.preferenceKey() == preferredKey; });
    for (const AuthEndpointCandidate& candidate : candidates) {
        // The lambda is not a coroutine; it passes its copies on to postLoginRouteStep, whose own
        // frame then holds them across the awaits.
        AuthHttpAction<std::optional<Profile>> action = [this, candidate, config,
                                                         run](AuthHttpClient& client) {
            return postLoginRouteStep(client, candidate, config, run);
        };
        // Two levels: the outer one is empty when the step threw, the inner one when the step
        // succeeded without a profile to store. Only the first is a failure.
        std::optional<std::optional<Profile>> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await _withEndpointHttpClient<std::optional<Profile>>(candidate, action));
        } catch (...) {
            error = std::current_exception();
        }
        if (isSessionChanged(error) || auth::isSubscriptionTooLarge(error) ||
            auth::isClientFileFailure(error)) {
            // No other route may store for an ended session either, a cut body would be cut on any
            // route, and a file of the client's that could not be written would fail on any too.
            std::rethrow_exception(error);
        }
        const QString key = routeKey(candidate);
        if (!error) {
            // Remembering the endpoint is a convenience. If it cannot be written, the import that
            // has already succeeded must not turn into a failure.
            try {
                _rememberSuccessfulEndpoint(run->site, candidate);
            } catch (const std::exception& e) {
                auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") +
                                  QString::fromUtf8(e.what()),
                              LogLevel::warning);
            }
            const std::optional<Profile>& profile = *result;
            // Selection waits until the route's client is done with. An account that got no
            // placeholder has no profile here, and the sync still counts as done.
            if (profile && authAppHooks().selectProfileAndAutoApply) {
                authAppHooks().selectProfileAndAutoApply(*profile);
            }
            auth::logLine(QStringLiteral("[AUTH] post-login subscription sync ok route=") + key +
                          QStringLiteral(" profile=") +
                          (profile ? QString::number(profile->id) : QStringLiteral("null")));
            co_return true;
        }
        // Kept in the shared run, so the closing log line names the newest failure even when it
        // came from an earlier zone config.
        run->lastError = error;
        try {
            _rememberEndpointFailure(run->site, candidate, _summarizeEndpointAttempt(candidate, error));
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
        auth::logLine(QStringLiteral("[AUTH] post-login subscription route failed ") + key +
                          QStringLiteral(": ") + auth::errorExcerpt(error),
                      LogLevel::warning);
    }
    co_return false;
}

QCoro::Task<std::optional<Profile>> AuthService::postLoginRouteStep(AuthHttpClient& client,
                                                                    AuthEndpointCandidate candidate,
                                                                    AuthZoneConfig config,
                                                                    std::shared_ptr<PostLoginRun> run) {
    // The token is read anew for each route, so a route tried later uses what is stored by then. A
    // missing or unreadable token arrives as empty text and ends the step before any request.
    const QString token = m_storage.loadSessionAuthToken().trimmed();
    if (token.isEmpty()) {
        throw AuthError(auth::kNoSessionToken);
    }
    const QString key = routeKey(candidate);
    auth::logLine(QStringLiteral("[AUTH] post-login account payloads route=") + key);
    // Both reads are under way before either is awaited.
    auto userInfoRead = readPayload(this, token, &client, QString::fromLatin1(auth::kUserInfoPath));
    auto subscribeRead = readPayload(this, token, &client, QString::fromLatin1(auth::kGetSubscribePath));
    const PayloadRead userInfo = co_await std::move(userInfoRead);
    const PayloadRead subscribe = co_await std::move(subscribeRead);
    // Looked at only after both reads have ended. If both failed, the user info error is the one
    // thrown.
    for (const PayloadRead* read : {&userInfo, &subscribe}) {
        if (read->error) {
            std::rethrow_exception(read->error);
        }
    }
    const AuthManagedSubscriptionStatus status =
        authResolveManagedSubscriptionStatus(subscribe.payload, userInfo.payload);

    QStringList candidates;
    // Not finding a URL is fatal only for an active plan. In other states the error is dropped and
    // the list stays empty, which leads either to kNoSubscriptionUrl or to a sync without a
    // placeholder further down.
    std::exception_ptr resolveError;
    try {
        candidates = co_await _resolveSubscriptionUrlCandidates(token, candidate.baseUrl, client, run->site,
                                                                config.effectiveSubscribeBaseUrls(),
                                                                subscribe.payload);
    } catch (...) {
        resolveError = std::current_exception();
    }
    if (resolveError && status.state == AuthManagedSubscriptionState::active) {
        std::rethrow_exception(resolveError);
    }
    auth::logLine(QStringLiteral("[AUTH] post-login subscription candidates count=") +
                  QString::number(candidates.size()) + QStringLiteral(" route=") + key);
    // Saved before any download, so the account data the panel has just sent is kept even if no
    // profile can be fetched.
    _saveSnapshot(authBackendAdapterFor(config.backendType), run->email, run->site, subscribe.payload,
                  userInfo.payload);

    const QString label = authManagedLabel(run->site);
    // The plan decides between two endings: a real import, or, for an account that may sign in
    // without a subscription, a purge of the zone's managed profiles and a placeholder.
    if (!status.allowsLoginWithoutSubscription()) {
        if (candidates.isEmpty()) {
            throw AuthError(auth::kNoSubscriptionUrl);
        }
        co_await _waitForCoreReadyBeforeManagedImport();
        // The phase is more than log text: the import goes through the running core only for
        // "sync", so "post-login" uses the download routes alone.
        const Profile imported = co_await _importProfileFromSubscriptionCandidates(
            label, candidate, run->site, QStringLiteral("post-login"), candidates, config,
            SubscriptionDownloadRoutePreference::bootstrapFirst, run->guard);
        co_return imported;
    }
    QString placeholderUrl;
    // The first non-blank candidate becomes the placeholder's URL; nothing is downloaded from it
    // here.
    for (const QString& url : candidates) {
        if (!url.trimmed().isEmpty()) {
            placeholderUrl = url.trimmed();
            break;
        }
    }
    // Only the profiles the zone is recorded to keep go; a user's own profile that merely looks like
    // the zone's stays.
    // The core is awaited before the purge, not only before the placeholder: a core that never
    // connects must not leave the zone with neither its old profile nor the placeholder.
    if (!placeholderUrl.isEmpty()) {
        co_await _waitForCoreReadyBeforeManagedImport();
    }
    // The wait and the requests above leave time for a sign-out. Checking right before the purge
    // keeps an ended run from removing profiles that now belong to another account's session.
    run->guard();
    if (authAppHooks().purgeManagedProfiles) {
        co_await authAppHooks().purgeManagedProfiles(run->site);
    }
    // The guard goes along because the purge is awaited too, and the session may end during it.
    // The second wait for the core inside returns at once if the core is still ready.
    const std::optional<Profile> placeholder = co_await _createManagedPlaceholderProfile(
        label, run->site, status.placeholderSubscriptionInfo(), placeholderUrl, run->guard);
    co_return placeholder;
}

// ---- the import loop -----------------------------------------------------------------------------

QCoro::Task<Profile> AuthService::_importProfileFromSubscriptionCandidates(
    QString label, AuthEndpointCandidate preferred, AuthSite site, QString phase, QStringList urls,
    AuthZoneConfig config, SubscriptionDownloadRoutePreference routePreference,
    ManagedStoreGuard beforeStore) {
    // The URLs that can be tried, in the order given. Blank ones are dropped silently and those
    // that are not web addresses with a warning; if none is left, the import fails before any
    // route is worked out.
    QStringList list;
    for (const QString& url : urls) {
        const QString trimmed = url.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        if (!auth::_isSubscriptionUrl(trimmed)) {
            auth::logLine(QStringLiteral("[AUTH] skipped a subscription URL that is not http or https"),
                          LogLevel::warning);
            continue;
        }
        list.append(trimmed);
    }
    if (list.isEmpty()) {
        throw AuthError(auth::kNoSubscriptionUrl);
    }
    const DownloadDeadlineScope deadline(*this);
    std::exception_ptr lastError;
    // True (and the reason kept) once the sync's downloads have used up their time.
    auto timeIsUp = [this, &lastError, &phase](const QString& url) {
        // A download's own timer may end it a little early (coarse timers run up to a twentieth
        // ahead): the sliver it leaves is no time for another download.
        if (!m_downloadDeadline ||
            m_downloadDeadline->remainingTime() > timings().httpDeadline.count() / 20) {
            return false;
        }
        auth::logLine(QStringLiteral("[AUTH] subscription import stopped phase=") + phase +
                          QStringLiteral(": the downloads' time limit has passed"),
                      LogLevel::warning);
        // The user is told the last failure that happened; the limit only when nothing failed yet.
        if (!lastError) {
            lastError = std::make_exception_ptr(downloadDeadlinePassed(url));
        }
        return true;
    };
    // Worked out once for the whole import, so each URL meets the same routes in the same order.
    const QList<AuthEndpointCandidate> routes =
        _orderedSubscriptionDownloadEndpoints(site, config, preferred, routePreference);
    // The log gives the size of the search: 2 URLs and 3 routes mean up to 6 downloads, plus one
    // per URL through the running core in the "sync" phase.
    auth::logLine(QStringLiteral("[AUTH] subscription import matrix phase=") + phase +
                  QStringLiteral(" urls=") + QString::number(list.size()) + QStringLiteral(" routes=") +
                  QString::number(routes.size()));

    // The origin that worked is tried first next time.
    auto remember = [this, site](const QString& url) {
        try {
            // _orderSubscriptionUrlCandidates reads this key back. Failing to write it is only
            // logged, as the profile has been stored by then.
            m_localStateService.saveLastSuccessfulSubscriptionSourceKey(site,
                                                                        authSubscriptionSourceKeyForUrl(url));
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot record the subscription source: ") +
                              QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
    };
    // Logs a failed attempt and answers whether it ends the whole import. On true the caller
    // rethrows the error; on false it goes on to the next route or URL.
    auto failed = [&](const QString& host, const QString& route, const std::exception_ptr& error) {
        auth::logLine(QStringLiteral("[AUTH] subscription candidate failed phase=") + phase +
                          QStringLiteral(" host=") + host + QStringLiteral(" route=") + route +
                          QStringLiteral(" outcome=") + _describeLoginFailure(error).kind +
                          QStringLiteral(" error=") + auth::errorExcerpt(error),
                      LogLevel::warning);
        // A session that ended meanwhile ends every sync of it: nothing more may be stored. A body
        // cut at the size bound would be cut on any other route too, and the client's own file that
        // could not be written would not be written after any other download either.
        return isSessionChanged(error) || auth::isSubscriptionTooLarge(error) ||
               auth::isClientFileFailure(error) ||
               auth::_isTerminalSubscriptionImportFailure(auth::exceptionText(error));
    };
    // Only this phase may download through the core; the others go straight to the routes.
    const bool viaRunningCore = phase == QLatin1String("sync");
    for (const QString& url : list) {
        const QString host = hostOfUrl(url);
        // When time is up lastError is set, so leaving the loop leads to the rethrow below it.
        if (timeIsUp(url)) {
            break;
        }
        // The running core is tried once per URL, ahead of the routes. Its state is asked for each
        // URL anew, since the core may start or stop between downloads.
        if (viaRunningCore && authAppHooks().isStart && authAppHooks().isStart()) {
            auth::logLine(QStringLiteral("[AUTH] importing subscription phase=") + phase +
                          QStringLiteral(" host=") + host +
                          QStringLiteral(" route=active-core bootstrap=false"));
            std::optional<Profile> profile;
            std::exception_ptr error;
            try {
                profile =
                    co_await _importProfileFromSubscriptionUrlViaActiveCore(label, site, url, beforeStore);
            } catch (...) {
                error = std::current_exception();
            }
            // The import returns a profile or throws, so an empty profile here means that error is
            // set, which the lines below depend on.
            if (profile) {
                remember(url);
                auth::logLine(QStringLiteral("[AUTH] subscription import ok phase=") + phase +
                              QStringLiteral(" host=") + host + QStringLiteral(" route=active-core"));
                co_return *profile;
            }
            // The newest failure replaces the earlier one; it is what the caller gets if nothing
            // succeeds.
            lastError = error;
            if (failed(host, QStringLiteral("active-core"), error)) {
                std::rethrow_exception(error);
            }
        }
        for (const AuthEndpointCandidate& route : routes) {
            if (timeIsUp(url)) {
                // Leaves only the loop over routes. The check at the top of the outer loop then
                // ends the import before the next URL.
                break;
            }
            const QString key = routeKey(route);
            auth::logLine(QStringLiteral("[AUTH] importing subscription phase=") + phase +
                          QStringLiteral(" host=") + host + QStringLiteral(" route=") + key +
                          QStringLiteral(" bootstrap=") + flagText(route.bootstrapProxy.has_value()));
            std::optional<Profile> profile;
            std::exception_ptr error;
            try {
                profile = co_await _importProfileFromSubscriptionUrl(route, label, site, url, beforeStore);
            } catch (...) {
                error = std::current_exception();
            }
            if (profile) {
                remember(url);
                auth::logLine(QStringLiteral("[AUTH] subscription import ok phase=") + phase +
                              QStringLiteral(" host=") + host + QStringLiteral(" route=") + key);
                co_return *profile;
            }
            lastError = error;
            if (failed(host, key, error)) {
                std::rethrow_exception(error);
            }
        }
    }
    // The URL list is not empty and the route list has at least one entry, so an import that comes
    // this far has normally noted a failure. The general error after it covers an import without
    // one.
    if (lastError) {
        std::rethrow_exception(lastError);
    }
    throw AuthError(auth::kImportFailed);
}

QCoro::Task<void> AuthService::_waitForCoreReadyBeforeManagedImport() {
    if (isCoreReadyForImport()) {
        co_return;
    }
    auth::logLine(QStringLiteral("[AUTH] waiting for core import readiness ") + readinessText());
    // Polls at a fixed interval up to a set count. The logged time is interval times polls: with
    // an interval of 500 ms, success at the third poll is logged as 1500, leaving out the time the
    // checks took.
    for (int wait = 1; wait <= auth::kCoreReadyPolls; ++wait) {
        co_await QCoro::sleepFor(timings().authCoreReadyPoll);
        // Asked right after each sleep, so a stopped service does not sit out the remaining polls.
        _throwIfStopped();
        if (isCoreReadyForImport()) {
            auth::logLine(QStringLiteral("[AUTH] core import readiness available afterMs=") +
                          QString::number(timings().authCoreReadyPoll.count() * wait) +
                          QStringLiteral(" coreStatus=") +
                          (authAppHooks().coreStatusName ? authAppHooks().coreStatusName()
                                                         : QStringLiteral("unknown")));
            co_return;
        }
    }
    auth::logLine(QStringLiteral("[AUTH] core import readiness wait timed out ") + readinessText(),
                  LogLevel::warning);
    // A type of its own, so callers can tell a core that is not up yet from a failed download.
    throw AuthStartupPendingException();
}

QCoro::Task<std::optional<Profile>>
AuthService::_createManagedPlaceholderProfile(QString label, AuthSite site, SubscriptionInfo info,
                                              QString url, ManagedStoreGuard beforeStore) {
    const QString trimmed = url.trimmed();
    // Having no URL is not an error: the sync goes on and simply stores no placeholder.
    if (trimmed.isEmpty()) {
        auth::logLine(QStringLiteral("[AUTH] skip managed placeholder creation because no subscription url "
                                     "candidate was available for ") +
                          enumNameQ(site),
                      LogLevel::warning);
        co_return std::nullopt;
    }
    co_await _waitForCoreReadyBeforeManagedImport();
    // Checked after the wait, the last point before storing at which the session could have ended
    // unnoticed.
    if (beforeStore) {
        beforeStore();
    }
    // A copy of the hook, which keeps the function object alive during the await even if the hooks
    // are replaced meanwhile.
    const auto save = authAppHooks().saveManagedPlaceholder;
    if (!save) {
        throw AuthError("No profile store is available for the placeholder profile.");
    }
    const Profile stored = co_await save(label, site, info, trimmed);
    co_return stored;
}

// ---- URL candidates ------------------------------------------------------------------------------

QStringList AuthService::_subscriptionBaseUrls(const QStringList& subscribeBaseUrls,
                                               const QString& routeBaseUrl) {
    // The zone's own subscribe bases come first and the panel route's base last. Equal texts are
    // kept once: a, b, a with the route b gives a, b. The order matters, because candidates are
    // built and tried in it.
    QStringList out;
    for (const QString& url : subscribeBaseUrls) {
        const QString trimmed = url.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed)) {
            out.append(trimmed);
        }
    }
    const QString route = routeBaseUrl.trimmed();
    if (!route.isEmpty() && !out.contains(route)) {
        out.append(route);
    }
    return out;
}

QStringList AuthService::_normalizeSubscriptionUrlCandidates(const Json& value, const QStringList& baseUrls) {
    QStringList out;
    // The same key may hold an object or null in one reply and text in another; anything but text
    // gives no candidate.
    if (!value.is_string()) {
        return out;
    }
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty()) {
        return out;
    }
    const QUrl reference(text, QUrl::StrictMode);
    if (!reference.isValid()) {
        return out;
    }
    // Both kinds of URL, given whole or resolved, pass through here, so the http or https test and
    // the managed flag apply to each.
    auto take = [&out](const QString& url) {
        // A panel's reply names anything it likes; only web addresses are ever fetched.
        if (auth::_isSubscriptionUrl(url)) {
            out.append(authSubscriptionUrlWithManagedFlag(url));
        } else {
            auth::logLine(QStringLiteral("[AUTH] ignored a subscription URL that is not http or https"),
                          LogLevel::warning);
        }
    };
    // A complete URL stands for itself and is not combined with the bases.
    if (!reference.scheme().isEmpty()) {
        take(text);
        return out;
    }
    if (!text.contains(QLatin1Char('/'))) {
        return out; // a bare token: the token keys say what it is
    }
    // A relative path gives one candidate per base: "/s/x" with two bases becomes two URLs. A base
    // that is invalid or has no scheme is passed over, since resolving against it would not give a
    // complete address.
    for (const QString& base : baseUrls) {
        const QUrl baseUrl(base, QUrl::StrictMode);
        if (!baseUrl.isValid() || baseUrl.scheme().isEmpty()) {
            continue;
        }
        take(baseUrl.resolved(reference).toString(QUrl::FullyEncoded));
    }
    return out;
}

void AuthService::_appendSubscriptionUrlCandidates(QStringList& out, const std::optional<Json>& payload,
                                                   const QStringList& baseUrls) {
    // A reply that is absent or not an object adds nothing and leaves the list as it was.
    if (!payload || !payload->is_object()) {
        return;
    }
    // The order of the keys is the order of preference: the first one to name a URL places it, and
    // the same URL under a later key is not added again.
    auto appendFrom = [&](const Json& object, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            const auto it = object.find(key);
            if (it == object.end()) {
                continue;
            }
            for (const QString& url : _normalizeSubscriptionUrlCandidates(*it, baseUrls)) {
                const QString trimmed = url.trimmed();
                if (!trimmed.isEmpty() && !out.contains(trimmed)) {
                    out.append(trimmed);
                }
            }
        }
    };
    // "data" is listed because it may hold the URL itself as text. If it holds an object, this
    // pass gets nothing from it and the second pass below looks inside.
    appendFrom(*payload, {"subscribe_url", "subscription_url", "url", "subscribeUrl", "subscriptionUrl",
                          "kestrix_url", "kestrixUrl", "data"});
    const auto data = payload->find("data");
    if (data == payload->end()) {
        return;
    }
    // Inside the object "subscribe" is accepted as well, a key that is not looked for at the top
    // level.
    if (const std::optional<Json> object = _asMap(*data)) {
        appendFrom(*object, {"subscribe_url", "subscription_url", "url", "subscribeUrl", "subscriptionUrl",
                             "subscribe", "kestrix_url", "kestrixUrl"});
    }
}

namespace {

// The panel's client-subscribe URL of each base with exactly the token and the managed flag.
void appendTokenUrls(QStringList& out, const std::optional<QString>& token, const QStringList& baseUrls) {
    // Without a token there is no URL to build, and the list stays as it was.
    if (!token) {
        return;
    }
    for (const QString& base : baseUrls) {
        const QUrl baseUrl(base, QUrl::StrictMode);
        if (!baseUrl.isValid() || baseUrl.scheme().isEmpty()) {
            continue;
        }
        // Resolving replaces the base's path and query as a relative reference does, and setQuery
        // below then sets the whole query, so nothing from the base's own query is left.
        QUrl url = baseUrl.resolved(QUrl(QString::fromLatin1(auth::kClientSubscribePath)));
        QUrlQuery query;
        // Encoded by hand because QUrlQuery leaves a plus sign as it is, and servers commonly read
        // that as a space: the token "a+b" has to go out as "a%2Bb".
        query.addQueryItem(QStringLiteral("token"), QString::fromUtf8(QUrl::toPercentEncoding(*token)));
        query.addQueryItem(QString::fromLatin1(auth::kManagedFlagName),
                           QString::fromLatin1(auth::kManagedFlagValue));
        url.setQuery(query);
        const QString text = url.toString(QUrl::FullyEncoded).trimmed();
        // The payload may already have named the same URL, so it is compared with what the list
        // holds.
        if (auth::_isSubscriptionUrl(text) && !out.contains(text)) {
            out.append(text);
        }
    }
}

} // namespace

QStringList AuthService::_orderSubscriptionUrlCandidates(AuthSite site, const QStringList& candidates) {
    const QString last = m_localStateService.loadLastSuccessfulSubscriptionSourceKey(site);
    // With no recorded source, or fewer than two candidates, there is nothing to reorder.
    if (last.isEmpty() || candidates.size() < 2) {
        return candidates;
    }
    // Splits the list in two without changing the order inside either part: for A1, B1, A2 with
    // source B last successful the result is B1, A1, A2.
    QStringList first;
    QStringList rest;
    for (const QString& url : candidates) {
        (authSubscriptionSourceKeyForUrl(url) == last ? first : rest).append(url);
    }
    return first + rest;
}

QString AuthService::_subscriptionCandidateHosts(const QStringList& candidates) {
    // Gives the log the distinct hosts in the order they are first seen, not the URLs, whose query
    // may hold the token.
    QStringList hosts;
    for (const QString& url : candidates) {
        const QString host = hostOfUrl(url);
        if (!host.isEmpty() && !hosts.contains(host)) {
            hosts.append(host);
        }
    }
    return hosts.join(QLatin1Char(','));
}

QCoro::Task<QStringList>
AuthService::_resolveSubscriptionUrlCandidates(QString token, QString baseUrl, AuthHttpClient& client,
                                               AuthSite site, QStringList subscribeBaseUrls,
                                               std::optional<Json> subscribePayload) {
    const QStringList bases = _subscriptionBaseUrls(subscribeBaseUrls, baseUrl);
    QStringList out;
    // The reply the caller already has is used first and saves a request. If it names no usable
    // URL, the code falls through to asking the panel again.
    if (subscribePayload) {
        _appendSubscriptionUrlCandidates(out, subscribePayload, bases);
        // URLs the panel spelled out come before those built from a token, and this order stands
        // unless the last successful source moves one forward.
        appendTokenUrls(out, authSubscriptionTokenFromPayload(subscribePayload), bases);
        if (!out.isEmpty()) {
            out = _orderSubscriptionUrlCandidates(site, out);
            auth::logLine(
                QStringLiteral("[AUTH] getSubscribe resolved subscription candidates from payload count=") +
                QString::number(out.size()) + QStringLiteral(" hosts=") + _subscriptionCandidateHosts(out));
            co_return out;
        }
    }
    const std::optional<QString> session =
        token.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(token);
    // Tries each form of the authorization value in turn until a reply gives a URL; an entry
    // without a value sends the request with no such header. The request is built anew each time,
    // because it is moved into the call.
    for (const std::optional<QString>& value : auth::authAuthorizationValues(session)) {
        AuthHttpRequest request;
        if (value) {
            request.headers.append({QByteArrayLiteral("authorization"), value->toUtf8()});
        }
        std::optional<AuthHttpResponse> response;
        try {
            response = co_await client.get(QString::fromLatin1(auth::kGetSubscribePath), std::move(request));
        } catch (const AuthHttpError&) {
            // A form that fails is skipped without a log line. Only AuthHttpError is handled so;
            // any other exception ends the search.
            continue;
        }
        // A status of 0 or below means no usable answer and is treated as 500, so it falls under
        // the test that follows.
        const int status = response->statusCode > 0 ? response->statusCode : 500;
        if (status >= 400) {
            continue;
        }
        const std::optional<Json> payload = _asMap(response->data);
        _appendSubscriptionUrlCandidates(out, payload, bases);
        appendTokenUrls(out, authSubscriptionTokenFromPayload(payload), bases);
        if (!out.isEmpty()) {
            out = _orderSubscriptionUrlCandidates(site, out);
            auth::logLine(
                QStringLiteral(
                    "[AUTH] getSubscribe resolved subscription candidates from live request count=") +
                QString::number(out.size()) + QStringLiteral(" hosts=") + _subscriptionCandidateHosts(out));
            co_return out;
        }
    }
    throw AuthError(auth::kNoSubscriptionUrl);
}

// ---- download routes -----------------------------------------------------------------------------

int AuthService::_subscriptionDownloadRouteRank(const AuthEndpointCandidate& route, const HealthMap& health,
                                                qint64 nowMs) {
    // Lower is better: direct is 0, a bootstrap proxy 1, and one still cooling down after failures
    // 2. A proxy with no health record counts as 1.
    if (!route.bootstrapProxy) {
        return 0;
    }
    const auto state = health.constFind(route.preferenceKey());
    return state != health.cend() && state->isCoolingDown(nowMs) ? 2 : 1;
}

QList<AuthEndpointCandidate>
AuthService::_orderedSubscriptionDownloadEndpoints(AuthSite site, const AuthZoneConfig& config,
                                                   const AuthEndpointCandidate& preferred,
                                                   SubscriptionDownloadRoutePreference preference) {
    // Health and time are read once before sorting. Were they read during the comparisons, a
    // cooldown could end halfway, and the comparator would contradict itself.
    const HealthMap health = m_localStateService.loadEndpointHealth(site);
    const qint64 now = m_localStateService.nowMs();
    QList<AuthEndpointCandidate> routes;
    for (const AuthEndpointCandidate& candidate : config.endpointCandidates()) {
        if (candidate.isUsable()) {
            routes.append(candidate);
        }
    }
    // The first position of each key in the config's order. It settles ties, so a repeated route
    // keeps its earliest place.
    QHash<QString, int> positions;
    for (int i = 0; i < routes.size(); ++i) {
        if (!positions.contains(routes[i].preferenceKey())) {
            positions.insert(routes[i].preferenceKey(), i);
        }
    }
    const QString preferredKey = preferred.preferenceKey();
    // With bootstrapFirst the routes are compared as the panel endpoints are, preferred route and
    // health included. Otherwise only the download rank and the config's order count: a cooling
    // proxy, a healthy proxy and a direct route come out as direct, healthy, cooling.
    if (preference == SubscriptionDownloadRoutePreference::bootstrapFirst) {
        std::stable_sort(routes.begin(), routes.end(),
                         [&](const AuthEndpointCandidate& a, const AuthEndpointCandidate& b) {
                             return _compareEndpointCandidates(a, b, health, positions, preferredKey, now) <
                                    0;
                         });
    } else {
        std::stable_sort(routes.begin(), routes.end(),
                         [&](const AuthEndpointCandidate& a, const AuthEndpointCandidate& b) {
                             const int rankA = _subscriptionDownloadRouteRank(a, health, now);
                             const int rankB = _subscriptionDownloadRouteRank(b, health, now);
                             if (rankA != rankB) {
                                 return rankA < rankB;
                             }
                             return positions.value(a.preferenceKey(), 0) <
                                    positions.value(b.preferenceKey(), 0);
                         });
    }
    // A download needs the route's proxy only, not its panel: one route per proxy, and one direct.
    QList<AuthEndpointCandidate> out;
    // Done after sorting, so the best placed route of each kind is the one that stays. Two panels
    // behind the same proxy signature give one entry.
    QSet<QString> kinds;
    for (const AuthEndpointCandidate& route : routes) {
        const QString kind = route.bootstrapProxy
                                 ? QStringLiteral("bootstrap:") + route.bootstrapProxy->signature()
                                 : QStringLiteral("direct");
        if (!kinds.contains(kind)) {
            kinds.insert(kind);
            out.append(route);
        }
    }
    // The preferred route stands in when the config has no usable one, so the import loop has at
    // least one route to try.
    if (out.isEmpty()) {
        out.append(preferred);
    }
    QStringList keys;
    for (const AuthEndpointCandidate& route : out) {
        keys.append(routeKey(route));
    }
    auth::logLine(QStringLiteral("[AUTH] ordered subscription routes site=") + enumNameQ(site) +
                  QStringLiteral(" preference=") + enumNameQ(preference) + QStringLiteral(" count=") +
                  QString::number(out.size()) + QStringLiteral(" order=") + keys.join(QLatin1Char(',')));
    return out;
}

// ---- downloads -----------------------------------------------------------------------------------

QCoro::Task<Profile> AuthService::_importProfileFromSubscriptionUrl(AuthEndpointCandidate route,
                                                                    QString label, AuthSite site, QString url,
                                                                    ManagedStoreGuard beforeStore) {
    // The allowed hosts come from this one URL, so each candidate is downloaded with a list of its
    // own.
    const QStringList urls{url};
    const QStringList hosts = _allowedHostsForUrls(urls);
    const QString host = hostOfUrl(url);
    const bool viaBootstrap = route.bootstrapProxy.has_value();
    AuthHttpAction<AuthHttpResponse> download = [this, url, host, viaBootstrap](AuthHttpClient& client) {
        // Read when the download starts: a bootstrap run may have taken its time to come up.
        return downloadOverRoute(client, url, host, viaBootstrap, downloadTimeLeft());
    };
    // Wraps the download in _tracked, as the download through the running core is, so both are run
    // in the same way.
    AuthHttpAction<AuthHttpResponse> action = [this, download](AuthHttpClient& client) {
        return _tracked<AuthHttpResponse>(client, download);
    };
    // The bootstrap run ends with the download; validating and storing need no route.
    const AuthHttpResponse response =
        co_await m_controlPlaneClient.run<AuthHttpResponse>(action, hosts, QString(), route.bootstrapProxy);
    co_return co_await _importProfileFromSubscriptionResponse(label, site, response, url,
                                                              std::move(beforeStore));
}

QCoro::Task<Profile>
AuthService::_importProfileFromSubscriptionUrlViaActiveCore(QString label, AuthSite site, QString url,
                                                            ManagedStoreGuard beforeStore) {
    // The client below names no proxy of its own, so this route is what it claims to be only while
    // the core runs. The test is repeated here so the method does not depend on its caller for it.
    if (!authAppHooks().isStart || !authAppHooks().isStart()) {
        throw AuthError(auth::kActiveProxyNotRunning);
    }
    AuthHttpClientOptions options;
    options.headers = {{"accept", "application/octet-stream"}, {"user-agent", ua().toUtf8()}};
    options.limits = {timings().authPanelConnect, timings().authPanelSend, timings().authPanelReceive};
    // No mixed port of its own: the process-wide rule sends it through the running core.
    AuthHttpClient client(std::move(options));
    AuthHttpRequest request;
    request.responseType = AuthResponseType::bytes;
    // Taken when the request is built, so downloads that came before have already reduced it.
    request.total = downloadTimeLeft();
    AuthHttpAction<AuthHttpResponse> download = [url, request](AuthHttpClient& c) {
        return getSubscription(c, url, request);
    };
    std::optional<AuthHttpResponse> response;
    std::exception_ptr error;
    try {
        response = co_await _tracked<AuthHttpResponse>(client, download);
    } catch (...) {
        // Keeps the error so that the single close below serves success and failure alike; it is
        // thrown again only once the client is closed.
        error = std::current_exception();
    }
    client.close(true);
    if (error) {
        std::rethrow_exception(error);
    }
    // Reached only without an error, so the response is set. Checking and storing take place after
    // the client has been closed.
    co_return co_await _importProfileFromSubscriptionResponse(label, site, std::move(*response), url,
                                                              std::move(beforeStore));
}

QCoro::Task<Profile> AuthService::_importProfileFromSubscriptionResponse(QString label, AuthSite site,
                                                                         AuthHttpResponse response,
                                                                         QString url,
                                                                         ManagedStoreGuard beforeStore) {
    // An answer without a proper status counts as 500, so it cannot pass for a downloaded profile.
    const int status = response.statusCode > 0 ? response.statusCode : 500;
    if (status >= 400) {
        const std::optional<QString> text = auth::_responseText(response.body);
        auth::logLine(QStringLiteral("[AUTH] subscription download failed status=") +
                          QString::number(status) + QStringLiteral(" body=") + auth::bodyExcerpt(response),
                      LogLevel::warning);
        // The panel's own words stay what the failure rules read (a plan that expired, a format it
        // refused); the user is told the status and a line of them, never an error page's markup.
        const QString reason = httpStatusReason(status, response.body, response.header("content-type"));
        const QStringList told{QStringLiteral("failureServerAnswered")};
        if (!text) {
            throw AuthError(QString::fromLatin1(auth::kDownloadFailed.text), told, reason);
        }
        // The import loop passes the exception's text to its test for terminal failures, so a
        // change to this message can change whether further routes are tried.
        throw AuthError(*text, told, reason);
    }
    const QByteArray bytes = response.body;
    const std::optional<QString> contentType = response.header("content-type");
    auth::logLine(QStringLiteral("[AUTH] subscription download ok status=") + QString::number(status) +
                  QStringLiteral(" bytes=") + QString::number(bytes.size()) + QStringLiteral(" type=") +
                  contentType.value_or(QStringLiteral("unknown")));
    // A success status does not prove that the body is a profile. The check comes before the guard
    // and the hand-over, so an unsuitable body never reaches the profile store.
    if (const std::optional<auth::KeyedText> issue = authSubscriptionPayloadIssue(bytes, contentType)) {
        auth::logLine(QStringLiteral("[AUTH] invalid subscription payload: ") +
                          QString::fromLatin1(issue->text),
                      LogLevel::warning);
        throw AuthError(*issue);
    }
    // The download may have taken long enough for the user to sign out meanwhile.
    if (beforeStore) {
        beforeStore();
    }
    // A copy, like the placeholder's hook, so the function outlives the await on it.
    const auto import = authAppHooks().importSubscriptionBytes;
    if (!import) {
        throw AuthError("No profile store is available for the subscription.");
    }
    // The plan's usage figures travel in a response header, not in the profile, so they are parsed
    // here and passed on beside the unchanged bytes.
    const SubscriptionInfo info = SubscriptionInfo::formHString(response.header("subscription-userinfo"));
    const Profile stored =
        co_await import(bytes, response.header("content-disposition"), label, site, info, url);
    co_return stored;
}

} // namespace varnel
