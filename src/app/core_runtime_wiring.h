#pragma once
// The core executable management (CoreRuntimeManager) works through the controller: whether the
// proxy runs, the restart (under the controller's one-at-a-time lifecycle lock, with the core's
// initialisation and the setup of the configuration, starting the proxy again when it ran), the
// shutdown in the same order, and the core status the screens show.

#include "bridge/runtime/core_runtime_manager.h"

namespace varnel {

class AppController;

// The manager's hooks over this controller (which must outlive every use of them).
CoreRuntimeHooks coreRuntimeHooksFor(AppController& controller);

// Wires the process-wide manager to the controller, and back to its defaults when that controller
// goes (another controller wired meanwhile keeps its wiring).
void wireCoreRuntime(AppController& controller);
void unwireCoreRuntime(AppController& controller);

} // namespace varnel
