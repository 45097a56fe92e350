#pragma once
// The service account's parts in the controller's configuration setup and in the client's update
// check, wired by the composition root: the rule override of managed profiles (a SetupHooks entry),
// the zone of a profile the override asks for, and the manifest lookup behind Request::checkForUpdate.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "auth/rule_override.h"
#include "models/json.h"
#include "models/profile.h"

namespace varnel {

class AppController;

// SetupHooks::applyManagedRuleOverride: a new AuthRuleOverrideService of these options for each
// configuration built.
std::function<QCoro::Task<Json>(Profile profile, Json config)>
managedRuleOverrideHook(AuthRuleOverrideOptions options = {});

// The zone of a profile as the controller knows it (recorded, else recognised by label or host),
// for the rule override and its state container, until uninstallManagedSiteResolver.
void installManagedSiteResolver(AppController& controller);
void uninstallManagedSiteResolver();

// Request::checkForUpdate's lookup: the account's manifest and version comparison.
void installUpdateCheckHooks();

} // namespace varnel
