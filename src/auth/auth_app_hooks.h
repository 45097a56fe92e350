#pragma once
// What the account layer needs of the application controller, installed once by the composition
// root (this layer never includes the app layer). Nothing installed means no controller in this
// process (tools, tests of this layer): sign-in then does not wait for one, and nothing is imported
// after it. The managed-profile operations below store and validate through the controller; without
// them an import fails (nothing could keep the profile).

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "auth/auth_enums.h"
#include "auth/remote_config.h"
#include "models/profile.h"

namespace varnel {

struct AuthAppHooks {
    // Whether the controller is attached; sign-in is refused with "The app is still starting..."
    // until it is.
    std::function<bool()> isAttached;
    // Whether start-up has finished (only logged).
    std::function<bool()> isReady;
    // The subscription sync after a successful sign-in, started a moment later and not awaited: the
    // signed-in e-mail (trimmed), the route the sign-in went through and the zone.
    std::function<QCoro::Task<void>(QString email, AuthEndpointCandidate preferred, AuthSite site)>
        postLoginSync;

    // ---- the managed subscription ----
    // The proxy runs: the client's own requests then go through the running core.
    std::function<bool()> isStart;
    // Attached and the core connected, so that an import can be validated now (absent: ready).
    std::function<bool()> isCoreReady;
    // The core's status for log lines ("CoreStatus.connected").
    std::function<QString()> coreStatusName;
    // The controller's import of downloaded subscription bytes into the zone's managed profile
    // (validated by the core first; a refusal raises and changes nothing): the bytes, the
    // "content-disposition" header, the managed label, the zone, the "subscription-userinfo" figures
    // and the URL. Answers the stored profile, which is current afterwards.
    std::function<QCoro::Task<Profile>(QByteArray bytes, std::optional<QString> disposition, QString label,
                                       AuthSite site, SubscriptionInfo info, QString url)>
        importSubscriptionBytes;
    // The zone's placeholder profile (the default configuration, the given figures and URL).
    std::function<QCoro::Task<Profile>(QString label, AuthSite site, SubscriptionInfo info, QString url)>
        saveManagedPlaceholder;
    // Removes every profile recorded to the zone, with its files and record.
    std::function<QCoro::Task<void>(AuthSite site)> purgeManagedProfiles;
    // Makes the profile current and applies it once start-up has finished.
    std::function<void(Profile profile)> selectProfileAndAutoApply;
};

// The process-wide hooks (UI thread).
AuthAppHooks& authAppHooks();

} // namespace varnel
