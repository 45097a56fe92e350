#pragma once
// The managed profiles as containers the account screens bind to: the zone's profile the account
// page shows, following the profile list and the zone records (QML: StateValue { name:
// "managedProfileForSiteProvider"; key: "zone1" }, after auth::registerAuthContainers).

#include <optional>

#include "auth/auth_enums.h"
#include "models/profile.h"
#include "state/framework/container.h"

namespace varnel {

// managedProfileForSite of the listed profiles: none while the zone keeps only a placeholder.
extern const state::Family<AuthSite, std::optional<Profile>> managedProfileForSiteProvider;

} // namespace varnel
