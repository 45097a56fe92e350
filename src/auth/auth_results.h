#pragma once
// What the account operations answer about the managed subscription: the state of a zone's plan and
// the result of a sign-in or a sync.

#include <QDateTime>

#include <optional>

#include "common/enums.h"
#include "models/profile.h"
#include "models/record.h"

namespace varnel {

VARNEL_ENUM(AuthManagedSubscriptionState, active, missing, expired)

struct AuthManagedSubscriptionStatus {
    AuthManagedSubscriptionState state = AuthManagedSubscriptionState::active;
    std::optional<QDateTime> expiresAt;

    // Without an active plan the account signs in all the same and gets a placeholder profile.
    bool allowsLoginWithoutSubscription() const { return state != AuthManagedSubscriptionState::active; }
    // The figures of that placeholder: no traffic, and the plan's expiry in Unix seconds (0: none).
    SubscriptionInfo placeholderSubscriptionInfo() const;

    VARNEL_RECORD(AuthManagedSubscriptionStatus, state, expiresAt)
};

namespace auth {
// A sign-in answers no profile and an active status; the syncs fill both in. (The controller's ports
// declare their own result of a managed sync; the account layer's lives here so the two never meet
// under one name.)
struct ProfileSyncResult {
    std::optional<Profile> profile;
    AuthManagedSubscriptionStatus status;

    // The account page's answer: the subscription itself was fetched (the plan is active).
    bool didSyncSubscription() const { return status.state == AuthManagedSubscriptionState::active; }

    VARNEL_RECORD(ProfileSyncResult, profile, status)
};
} // namespace auth

} // namespace varnel
