#include "auth/managed_state.h"

#include "auth/managed_mapping.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"

namespace varnel {

const state::Family<AuthSite, std::optional<Profile>>
    managedProfileForSiteProvider(QStringLiteral("managedProfileForSiteProvider"),
                                  [](state::Ref& ref, const AuthSite& site) {
                                      // The records are read through their container so that a new record
                                      // shows at once.
                                      ref.watch(state::managedProfileZonesProvider);
                                      return managedProfileForSite(ref.watch(state::profilesProvider), site);
                                  });

} // namespace varnel
