// The syncs of a zone's managed profile: the light one downloads the profile's own subscription URL
// again; the full one then reads the account afresh, imports its current subscription, or installs
// the placeholder when the plan is missing or expired.

#include <exception>

#include "auth/auth_errors.h"
#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/managed_mapping.h"

namespace varnel {

namespace {

auth::ProfileSyncResult unmanagedResult(const Profile& profile) {
    return auth::ProfileSyncResult{profile, AuthManagedSubscriptionStatus{}};
}

} // namespace

QCoro::Task<std::optional<auth::ProfileSyncResult>>
AuthService::_syncManagedProfileFromCurrentSubscription(Profile profile, AuthSite site,
                                                        std::function<void(std::exception_ptr)> onError) {
    const QString url = profile.url.trimmed();
    if (url.isEmpty()) {
        co_return std::nullopt;
    }
    const QStringList urls{authSubscriptionUrlWithManagedFlag(url)};
    auto found = std::make_shared<std::optional<auth::ProfileSyncResult>>();
    // Set once a download was cut at the size bound, or the client could not write its own file:
    // another configuration's routes would only fetch the same body again, or fail the same way.
    auto cut = std::make_shared<bool>(false);
    ZoneVisitor visitor = [this, site, urls, onError, found,
                           cut](AuthZoneConfig config) -> QCoro::Task<bool> {
        return [](AuthService* self, AuthSite zone, QStringList list,
                  std::function<void(std::exception_ptr)> report,
                  std::shared_ptr<std::optional<auth::ProfileSyncResult>> out, std::shared_ptr<bool> tooLarge,
                  AuthZoneConfig zoneConfig) -> QCoro::Task<bool> {
            const QList<AuthEndpointCandidate> candidates =
                self->_orderedEndpointCandidates(zone, zoneConfig);
            if (candidates.isEmpty()) {
                co_return false;
            }
            std::optional<Profile> imported;
            std::exception_ptr error;
            try {
                co_await self->_waitForCoreReadyBeforeManagedImport();
                imported = co_await self->_importProfileFromSubscriptionCandidates(
                    authManagedLabel(zone), candidates.first(), zone, QStringLiteral("sync"), list,
                    zoneConfig, SubscriptionDownloadRoutePreference::directFirst);
            } catch (...) {
                error = std::current_exception();
            }
            if (imported) {
                *out = auth::ProfileSyncResult{*imported, AuthManagedSubscriptionStatus{}};
                co_return true;
            }
            if (report) {
                report(error);
            }
            *tooLarge = auth::isSubscriptionTooLarge(error) || auth::isClientFileFailure(error);
            auth::logLine(QStringLiteral("[AUTH] current managed subscription sync failed site=") +
                              enumNameQ(zone) + QStringLiteral(" error=") + auth::errorExcerpt(error),
                          LogLevel::warning);
            co_return false;
        }(this, site, urls, onError, found, cut, std::move(config));
    };
    AbortCheck abort = [cut] { return *cut; };
    co_await _visitZoneConfigs(site, visitor, abort);
    co_return *found;
}

QCoro::Task<auth::ProfileSyncResult> AuthService::syncManagedProfileSubscriptionOnly(Profile profile) {
    const std::optional<AuthSite> site = managedAuthSiteForProfile(profile);
    if (!site) {
        co_return unmanagedResult(profile);
    }
    const DownloadDeadlineScope deadline(*this);
    auto lastError = std::make_shared<std::exception_ptr>();
    std::function<void(std::exception_ptr)> keep = [lastError](std::exception_ptr error) {
        *lastError = error;
    };
    const std::optional<auth::ProfileSyncResult> result =
        co_await _syncManagedProfileFromCurrentSubscription(profile, *site, keep);
    if (result) {
        co_return *result;
    }
    // The profile's file was never touched: the controller only replaces it with a download the core
    // has accepted.
    auth::logLine(
        QStringLiteral("[AUTH] managed subscription sync failed; kept the last working profile id=") +
            QString::number(profile.id) + QStringLiteral(" error=") + auth::errorExcerpt(*lastError),
        LogLevel::warning);
    if (auth::isClientFileFailure(*lastError)) {
        std::rethrow_exception(*lastError); // told by the file and why, not as the panel's failure
    }
    throw AuthManagedSyncFailure(*lastError, profile.id);
}

struct AuthService::FullSyncRun {
    Profile profile;
    AuthSite site = AuthSite::zone1;
    AuthDraft draft;
    std::exception_ptr lastFailure;
    QList<AuthEndpointAttemptSummary> attempts;
    bool abort = false;
    std::optional<auth::ProfileSyncResult> result;
    // Raises once a user who was signed in when the sync began has signed out: the sync then neither
    // signs in again with the remembered password nor stores anything.
    ManagedStoreGuard guard;
};

QCoro::Task<auth::ProfileSyncResult> AuthService::syncManagedProfile(Profile profile) {
    const std::optional<AuthSite> site = managedAuthSiteForProfile(profile);
    if (!site) {
        co_return unmanagedResult(profile);
    }
    // The light sync's downloads and the account step's after it share one time limit.
    const DownloadDeadlineScope deadline(*this);
    auto lastError = std::make_shared<std::exception_ptr>();
    std::function<void(std::exception_ptr)> keep = [lastError](std::exception_ptr error) {
        *lastError = error;
    };
    const std::optional<auth::ProfileSyncResult> current =
        co_await _syncManagedProfileFromCurrentSubscription(profile, *site, keep);
    if (current) {
        co_return *current;
    }
    if (auth::isSubscriptionTooLarge(*lastError)) {
        // The panel serves the subscription, only too large: the account's own URL would bring the
        // same body. The profile's file was never touched.
        throw AuthManagedSyncFailure(*lastError, profile.id);
    }
    if (auth::isClientFileFailure(*lastError)) {
        // Signing in again would not make the file writable: told by the file and why.
        auth::logLine(QStringLiteral("[AUTH] managed subscription sync failed; kept the last working "
                                     "profile id=") +
                          QString::number(profile.id) + QStringLiteral(" error=") +
                          auth::errorExcerpt(*lastError),
                      LogLevel::warning);
        std::rethrow_exception(*lastError);
    }
    AuthDraft draft = m_storage.loadDraftForSite(*site);
    if (draft.email.trimmed().isEmpty()) {
        draft = m_storage.loadDraft();
    }
    const QString token = m_storage.loadSessionAuthToken().trimmed();
    if (draft.email.trimmed().isEmpty() && token.isEmpty()) {
        // The light sync's failure stands, told as it was raised.
        if (*lastError) {
            throw auth::authErrorTelling(*lastError);
        }
        throw AuthError(auth::kSignInToRefresh);
    }
    auto run = std::make_shared<FullSyncRun>();
    run->profile = profile;
    run->site = *site;
    run->draft = draft;
    run->lastFailure = *lastError;
    if (m_storage.loadSessionState().isAuthenticated) {
        run->guard = [this] {
            if (!m_storage.loadSessionState().isAuthenticated) {
                throw AuthManagedSyncSessionChanged();
            }
        };
    }
    ZoneVisitor visitor = [this, run](AuthZoneConfig config) {
        return fullSyncZoneVisit(std::move(config), run);
    };
    AbortCheck abort = [run] { return run->abort; };
    const bool done = co_await _visitZoneConfigs(*site, visitor, abort);
    if (done && run->result) {
        co_return *run->result;
    }
    if (auth::isSubscriptionTooLarge(run->lastFailure) || auth::isAnswerNotAProfile(run->lastFailure)) {
        // Told in the client's words for a cut download or an answer that is no profile, not as a
        // failure to reach the panel.
        throw AuthManagedSyncFailure(run->lastFailure, profile.id);
    }
    if (auth::isClientFileFailure(run->lastFailure)) {
        std::rethrow_exception(run->lastFailure); // the client's own file, told by its name and why
    }
    throw _buildLoginFailure(run->attempts, run->lastFailure);
}

QCoro::Task<bool> AuthService::fullSyncZoneVisit(AuthZoneConfig config, std::shared_ptr<FullSyncRun> run) {
    for (const AuthEndpointCandidate& candidate : _orderedEndpointCandidates(run->site, config)) {
        AuthHttpAction<auth::ProfileSyncResult> action = [this, candidate, config,
                                                          run](AuthHttpClient& client) {
            return fullSyncAccountStep(client, candidate, config, run);
        };
        std::optional<auth::ProfileSyncResult> result;
        std::exception_ptr error;
        try {
            result = co_await _withEndpointHttpClient<auth::ProfileSyncResult>(candidate, action);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            try {
                _rememberSuccessfulEndpoint(run->site, candidate);
            } catch (const std::exception& e) {
                auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") +
                                  QString::fromUtf8(e.what()),
                              LogLevel::warning);
            }
            run->result = std::move(result);
            co_return true;
        }
        try {
            std::rethrow_exception(error);
        } catch (const AuthSessionExpiredException&) {
            // Nobody can sign in again: the whole sync ends here.
            throw;
        } catch (const AuthManagedSyncSessionChanged&) {
            throw; // signed out meanwhile: no other route may sign in again
        } catch (...) {
        }
        const AuthEndpointAttemptSummary summary = _summarizeEndpointAttempt(candidate, error);
        run->attempts.append(summary);
        try {
            _rememberEndpointFailure(run->site, candidate, summary);
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
        auth::logLine(QStringLiteral("[AUTH] managed sync route failed ") + auth::routeLogLabel(candidate) +
                          QStringLiteral(": ") + auth::errorExcerpt(error),
                      LogLevel::warning);
        run->lastFailure = error;
        if (auth::isSubscriptionTooLarge(error) || auth::isClientFileFailure(error) ||
            auth::_isTerminalSubscriptionImportFailure(auth::exceptionText(error))) {
            run->abort = true;
            co_return false;
        }
    }
    co_return false;
}

QCoro::Task<auth::ProfileSyncResult> AuthService::fullSyncAccountStep(AuthHttpClient& client,
                                                                      AuthEndpointCandidate candidate,
                                                                      AuthZoneConfig config,
                                                                      std::shared_ptr<FullSyncRun> run) {
    if (run->guard) {
        run->guard();
    }
    const std::optional<Json> userInfo = co_await _fetchPayloadWithSessionAuth(
        client, run->draft, QString::fromLatin1(auth::kUserInfoPath), /*expireSessionOnAuthFailure=*/true);
    if (run->guard) {
        run->guard(); // else a lapsed token would be replaced by signing in again with the draft
    }
    const std::optional<Json> subscribe = co_await _fetchPayloadWithSessionAuth(
        client, run->draft, QString::fromLatin1(auth::kGetSubscribePath),
        /*expireSessionOnAuthFailure=*/true);
    AuthManagedSubscriptionStatus status = authResolveManagedSubscriptionStatus(subscribe, userInfo);

    // The fetches above may have signed in again and stored a new token.
    const QString token = m_storage.loadSessionAuthToken().trimmed();
    QStringList candidates;
    try {
        candidates = co_await _resolveSubscriptionUrlCandidates(
            token, candidate.baseUrl, client, run->site, config.effectiveSubscribeBaseUrls(), subscribe);
    } catch (...) {
        candidates.clear();
    }

    const QString label = authManagedLabel(run->site);
    Profile profile = run->profile;
    if (status.state == AuthManagedSubscriptionState::active) {
        co_await _waitForCoreReadyBeforeManagedImport();
        std::exception_ptr importError;
        try {
            profile = co_await _importProfileFromSubscriptionCandidates(
                label, candidate, run->site, QStringLiteral("sync"), candidates, config,
                SubscriptionDownloadRoutePreference::bootstrapFirst, run->guard);
        } catch (const AuthManagedSyncSessionChanged&) {
            throw;
        } catch (...) {
            importError = std::current_exception();
        }
        if (profile.id == run->profile.id && profile.lastUpdateDate == run->profile.lastUpdateDate) {
            // Nothing new was stored: the failure's wording may say why (an expired or missing plan).
            status = authResolveManagedSubscriptionStatusFromImportError(importError, status.expiresAt);
            if (status.state == AuthManagedSubscriptionState::active) {
                if (importError) {
                    std::rethrow_exception(importError);
                }
                throw AuthError(auth::kImportAfterSyncFailed);
            }
            auth::logLine(QStringLiteral("[AUTH] inferred managed subscription state during sync: ") +
                              enumNameQ(status.state),
                          LogLevel::warning);
        }
    }
    if (status.allowsLoginWithoutSubscription()) {
        QString placeholderUrl;
        for (const QString& url : candidates) {
            if (!url.trimmed().isEmpty()) {
                placeholderUrl = url.trimmed();
                break;
            }
        }
        if (placeholderUrl.isEmpty()) {
            placeholderUrl = run->profile.url;
        }
        // No purge first: the placeholder reuses the zone's profile and removes its other ones.
        const std::optional<Profile> placeholder = co_await _createManagedPlaceholderProfile(
            label, run->site, status.placeholderSubscriptionInfo(), placeholderUrl, run->guard);
        if (placeholder) {
            profile = *placeholder;
        }
    }
    _saveSnapshot(authBackendAdapterFor(config.backendType), run->draft.email.trimmed(), run->site, subscribe,
                  userInfo);
    co_return auth::ProfileSyncResult{profile, status};
}

} // namespace varnel
