#pragma once
// Where the controller and the service account meet. The controller's profile operations reach the
// account through AccountHooks (zone guessing, the managed syncs, the status notice, an expired
// sign-in); the account reaches the controller through AuthAppHooks (attached and ready flags, the
// running proxy and core, the managed import, placeholder, purge and selection, and the subscription
// sync after sign-in). The composition root installs both; the account layer never includes this one.

#include <QList>
#include <QMap>

#include <memory>

#include "app/app_ports.h"
#include "auth/auth_results.h"
#include "auth/auth_service.h"

namespace varnel {

class AppController;
class Preferences;

namespace state {
class Root;
}

// The account's services over the controller's settings store (the process-wide one for null).
// With a liveness flag, the stores read as unavailable once it is false: a sync still running when
// its composition root goes (it is never awaited) then touches nothing of it.
AuthServiceOptions accountServiceOptions(Preferences* preferences, std::shared_ptr<const bool> alive = {});

// The controller's view of an account sync result.
ProfileSyncResult toControllerSyncResult(const auth::ProfileSyncResult& result);

// The stored profiles start-up takes for the zones' own where no record says so (id -> zone name).
QMap<qint64, QString> inferManagedProfileZones(const QList<Profile>& profiles);

// The account's side of the profile operations; each sync makes its own service of these options.
// An expired sign-in refreshes the signed-in state of root.
AccountHooks makeAccountHooks(AuthServiceOptions options, state::Root& root);

// Hands the account layer the controller (process-wide hooks, replacing earlier ones) and the zone
// guess behind the profile list's order.
void installAuthAppHooks(AppController& controller, AuthServiceOptions options);
// Takes them back, when they are still those of this controller.
void clearAuthAppHooks(const AppController& controller);

} // namespace varnel
