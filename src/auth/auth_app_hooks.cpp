/*
 * Holds the process's one set of hooks, empty until installed.
 */
#include "auth/auth_app_hooks.h"

namespace varnel {

AuthAppHooks& authAppHooks() {
    static AuthAppHooks hooks;
    return hooks;
}

} // namespace varnel
