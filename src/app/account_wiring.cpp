/*
 * Connects the controller and the account by filling two sets of callbacks, one for each
 * direction. A managed sync started by the controller runs as a coroutine that owns its service
 * and lists it in a process-wide registry, and the sync after sign-in does the same. Ending
 * account work walks that registry and stops what is still running. The service options carry
 * functions that look up the stores when called, so a sync that outlives its composition root
 * finds them unavailable. The hooks hold bare pointers to the controller and the root, which must
 * outlive them.
 */
#include "app/account_wiring.h"

#include <vector>

#include "app/app_controller.h"
#include "auth/auth_app_hooks.h"
#include "auth/auth_errors.h"
#include "auth/managed_mapping.h"
#include "auth/session_state.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "storage/prefs/preferences.h"

namespace varnel {

namespace {

// The controller whose hooks are installed (the composition root of the process).
const AppController* g_installed = nullptr;

// Active leaves the switch and shares the last return, so a value outside the three named states
// would read as active too.
ManagedSubscriptionState toControllerState(AuthManagedSubscriptionState state) {
    switch (state) {
    case AuthManagedSubscriptionState::missing:
        return ManagedSubscriptionState::missing;
    case AuthManagedSubscriptionState::expired:
        return ManagedSubscriptionState::expired;
    case AuthManagedSubscriptionState::active:
        break;
    }
    return ManagedSubscriptionState::active;
}

// The services of the account's syncs now running (one account per process): sign-out stops them.
std::vector<std::weak_ptr<AuthService>>& runningAccountServices() {
    // The list has no lock, so syncs and sign-out must use it from one thread. Its weak entries do
    // not prolong a service's life.
    static std::vector<std::weak_ptr<AuthService>> services;
    return services;
}

// Lists a sync's service for as long as the sync's frame holds it.
class RunningAccountService {
public:
    // The bare pointer serves to recognise the entry later and is not dereferenced.
    explicit RunningAccountService(const std::shared_ptr<AuthService>& service) : m_service(service.get()) {
        auto& services = runningAccountServices();
        std::erase_if(services, [](const std::weak_ptr<AuthService>& s) { return s.expired(); });
        services.push_back(service);
    }
    ~RunningAccountService() {
        // Removes this sync's own entry and, in passing, those whose service has gone. The service
        // is still alive here because its owner is declared before this object and so is destroyed
        // after it.
        std::erase_if(runningAccountServices(), [this](const std::weak_ptr<AuthService>& s) {
            const auto held = s.lock();
            return !held || held.get() == m_service;
        });
    }
    // A copy's destructor would take the service off the list while its sync still runs, and
    // sign-out would then miss it.
    RunningAccountService(const RunningAccountService&) = delete;
    RunningAccountService& operator=(const RunningAccountService&) = delete;

private:
    const AuthService* m_service;
};

void stopRunningAccountServices() {
    // Copied first: a stopped sync may end (and leave the list) before this returns.
    const std::vector<std::weak_ptr<AuthService>> services = runningAccountServices();
    for (const std::weak_ptr<AuthService>& weak : services) {
        // The locked pointer keeps the service alive through stop(), even if its sync ends
        // meanwhile and releases its own.
        if (const auto service = weak.lock()) {
            service->stop();
        }
    }
}

// Each sync has a service of its own, alive until the sync ends (the caller may not wait).
QCoro::Task<ProfileSyncResult> runManagedSync(AuthServiceOptions options, Profile profile,
                                              bool allowRefresh) {
    auto service = std::make_shared<AuthService>(std::move(options));
    // Must follow the service's declaration: locals are destroyed in reverse order, so the entry
    // leaves the list before the service is released.
    const RunningAccountService running(service);
    if (allowRefresh) {
        const auth::ProfileSyncResult full = co_await service->syncManagedProfile(std::move(profile));
        co_return toControllerSyncResult(full);
    }
    const auth::ProfileSyncResult light =
        co_await service->syncManagedProfileSubscriptionOnly(std::move(profile));
    co_return toControllerSyncResult(light);
}

QCoro::Task<void> runPostLoginSync(AuthServiceOptions options, QString email, AuthEndpointCandidate preferred,
                                   AuthSite site) {
    // Options without a store function skip this check. With one, a null answer means the liveness
    // flag has turned false, and the sync ends before a service is made.
    if (options.store && !options.store()) {
        co_return; // the composition root that signed in has gone meanwhile
    }
    auto service = std::make_shared<AuthService>(std::move(options));
    const RunningAccountService running(service);
    co_await service->_syncPostLoginSubscription(std::move(email), std::move(preferred), site);
}

} // namespace

// With neither argument the options stay at their defaults, with no lookup functions set here.
// With a flag but null preferences, the lookups use the process-wide store while the flag is true.
AuthServiceOptions accountServiceOptions(Preferences* preferences, std::shared_ptr<const bool> alive) {
    if (!preferences && !alive) {
        return {};
    }
    AuthServiceOptions options;
    // The flag is read on every call, and before preferences is touched. Whoever owns the
    // preferences must therefore set it to false before destroying them, and callers must expect
    // null.
    options.store = [preferences, alive]() -> KeyValueStore* {
        if (alive && !*alive) {
            return nullptr;
        }
        return preferences ? preferences->store() : varnel::preferences().store();
    };
    options.secrets = [preferences, alive]() -> SecretStore* {
        if (alive && !*alive) {
            return nullptr;
        }
        return preferences ? &preferences->secrets() : &varnel::preferences().secrets();
    };
    return options;
}

ProfileSyncResult toControllerSyncResult(const auth::ProfileSyncResult& result) {
    return ProfileSyncResult{result.profile, toControllerState(result.status.state), result.status.expiresAt};
}

QMap<qint64, QString> inferManagedProfileZones(const QList<Profile>& profiles) {
    QMap<qint64, QString> out;
    const QMap<qint64, AuthSite> inferred = inferManagedProfileMappings(profiles);
    for (auto it = inferred.cbegin(); it != inferred.cend(); ++it) {
        out.insert(it.key(), enumNameQ(it.value()));
    }
    return out;
}

AccountHooks makeAccountHooks(AuthServiceOptions options, state::Root& root) {
    AccountHooks hooks;
    hooks.guessZone = [](const Profile& profile) { return auth::_guessedZoneName(profile); };
    // The hook keeps its own options and hands a copy to each sync, because the coroutine moves
    // its parameter into the service.
    hooks.syncManagedProfile = [options](Profile profile, bool allowRefresh) {
        return runManagedSync(options, std::move(profile), allowRefresh);
    };
    // In the interface language, like every other notice of the profiles screens.
    hooks.statusNotice = [](const ProfileSyncResult& result) {
        switch (result.state) {
        case ManagedSubscriptionState::expired:
            return appLocalizations().managedSubscriptionExpired();
        case ManagedSubscriptionState::missing:
            return appLocalizations().managedSubscriptionMissing();
        case ManagedSubscriptionState::active:
            break;
        }
        // An active subscription gives an empty text, meaning there is nothing to tell.
        return QString();
    };
    hooks.endAccountWork = [] { stopRunningAccountServices(); };
    state::Root* rootPtr = &root;
    hooks.onSyncFailure = [options, rootPtr](std::exception_ptr failure) {
        // Rethrowing is how the type inside an exception_ptr is found. An expired session
        // refreshes the signed-in state; other failures go no further than this hook.
        try {
            std::rethrow_exception(failure);
        } catch (const AuthSessionExpiredException&) {
            // The sync ended the session: screens bound to the signed-in state follow.
            AuthSessionNotifier(*rootPtr, options).refresh();
        } catch (...) {
        }
    };
    return hooks;
}

// The lambdas capture the controller's address, so clearAuthAppHooks must be called before the
// controller is destroyed.
void installAuthAppHooks(AppController& controller, AuthServiceOptions options) {
    AppController* c = &controller;
    AuthAppHooks hooks;
    hooks.isAttached = [c] { return c->attached(); };
    hooks.isReady = [c] { return c->isReady(); };
    hooks.postLoginSync = [options](QString email, AuthEndpointCandidate preferred, AuthSite site) {
        return runPostLoginSync(options, std::move(email), std::move(preferred), site);
    };
    hooks.isStart = [c] { return c->isStart(); };
    hooks.isCoreReady = [c] { return c->isCoreReady(); };
    hooks.coreStatusName = [c] { return enumNameQ(c->coreStatus()); };
    hooks.importSubscriptionBytes = [c](QByteArray bytes, std::optional<QString> disposition, QString label,
                                        AuthSite site, SubscriptionInfo info, QString url) {
        return c->importProfileFromSubscriptionBytes(std::move(bytes), std::move(disposition),
                                                     std::move(label), enumNameQ(site), info, std::move(url));
    };
    hooks.saveManagedPlaceholder = [c](QString label, AuthSite site, SubscriptionInfo info, QString url) {
        return c->saveManagedPlaceholderProfile(std::move(label), enumNameQ(site), info, std::move(url));
    };
    hooks.purgeManagedProfiles = [c](AuthSite site) {
        return c->purgeManagedProfilesForSite(enumNameQ(site));
    };
    hooks.selectProfileAndAutoApply = [c](Profile profile) { c->selectProfileAndAutoApply(profile); };
    // The complete set replaces the old one in a single assignment, so no mixture of two
    // controllers' hooks is left.
    authAppHooks() = std::move(hooks);
    g_installed = c;
    // This guess captures no controller, and clearAuthAppHooks leaves it in place.
    state::managedZoneGuess() = [](const Profile& profile) { return auth::_guessedZoneName(profile); };
}

void clearAuthAppHooks(const AppController& controller) {
    // If controller A installs, then B, and A is cleared afterwards, g_installed points to B and
    // the call returns, leaving B's hooks working.
    if (g_installed != &controller) {
        return;
    }
    authAppHooks() = AuthAppHooks{};
    g_installed = nullptr;
}

} // namespace varnel
