#include "auth/auth_results.h"

#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(AuthManagedSubscriptionStatus)
VARNEL_RECORD_IMPL(auth::ProfileSyncResult)

SubscriptionInfo AuthManagedSubscriptionStatus::placeholderSubscriptionInfo() const {
    SubscriptionInfo info;
    // Whole seconds, truncated towards zero like an integer division of the milliseconds.
    info.expire = expiresAt ? expiresAt->toMSecsSinceEpoch() / 1000 : 0;
    return info;
}

} // namespace varnel
