#pragma once
// The signed-in state as a container: `authSessionProvider` holds the last sign-in draft and the
// signed-in flag as stored, loading, data or error. It reads the store when first read (the store is
// synchronous, so the first value is already data or error), lives for the whole run, and changes
// only through AuthSessionNotifier: refreshed after a sign-in succeeded and after sign-out. A
// sign-in, sign-out or session expiry elsewhere shows after the next refresh.
//
// QML binds it by name (`StateValue { name: "authSessionProvider" }`, after registerAuthContainers):
// {loading, error, value: {draft: {site, email, rememberPassword}, isAuthenticated, sessionUnreadable}}.
// The remembered password never reaches QML this way.

#include "auth/auth_service.h"
#include "auth/auth_storage.h"
#include "state/framework/container.h"

namespace varnel {

// The build of the container: the stored state read by a service of these options.
state::BuildFn<state::AsyncValue<AuthSessionState>> authSessionBuild(AuthServiceOptions options);

inline const auto authSessionProvider = state::provider<state::AsyncValue<AuthSessionState>>(
    QStringLiteral("authSessionProvider"), authSessionBuild({}), /*autoDispose=*/false);

// The operations on the container of one root, each with its own service.
class AuthSessionNotifier {
public:
    explicit AuthSessionNotifier(state::Root& root, AuthServiceOptions options = {});

    // Loading (earlier data kept), then data, or error when the stored state cannot be read.
    void load();
    // The same without the loading step: the earlier value stays until the new one is set.
    void refresh();
    // Clears the signed-in flag and the session token, then refreshes. A store that cannot be
    // written raises before the refresh.
    void signOut();

    AuthService& service() { return m_service; }

private:
    void settle();

    state::Root& m_root;
    AuthService m_service;
};

namespace auth {
// Makes the account's containers known to QML by name (the client's own are known without this):
// authSessionProvider and managedRuleOverrideStateProvider (key: the profile id; value
// {loading, error, value: {mode: "original"|"blacklist"|"whitelist"|"custom"} or null}).
void registerAuthContainers();
} // namespace auth

} // namespace varnel
