#pragma once
// What the account layer needs of the application controller, installed once by the composition
// root (this layer never includes the app layer). Nothing installed means no controller in this
// process (tools, tests of this layer): sign-in then does not wait for one, and nothing is imported
// after it.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "auth/auth_enums.h"
#include "auth/remote_config.h"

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
};

// The process-wide hooks (UI thread).
AuthAppHooks& authAppHooks();

} // namespace varnel
