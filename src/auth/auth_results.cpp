#include "auth/auth_results.h"

#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(AuthManagedSubscriptionStatus)
VARNEL_RECORD_IMPL(auth::ProfileSyncResult)

} // namespace varnel
