/*
 * Gives the core runtime manager a set of callbacks that act on one controller, and puts the
 * defaults back when that controller is unwired. The callbacks hold a plain pointer and ask the
 * controller at the time of the call, so they see its present state. Wiring and unwiring share
 * g_wired, which tells whose hooks are in place.
 */
#include "app/core_runtime_wiring.h"

#include "app/app_controller.h"
#include "bridge/core_controller.h"

namespace varnel {

namespace {

// Compared for identity only, never dereferenced; null when no controller is wired.
AppController* g_wired = nullptr;

// Free coroutines taking the controller by pointer: their frames never refer to a hook's closure,
// which the manager may replace while one runs.
QCoro::Task<void> restartThrough(AppController* controller, bool start) {
    co_await controller->restartCore(start);
}

// The awaited shutdownCore() gives no result to pass on, so true only means that it ended without
// throwing.
QCoro::Task<bool> shutdownThrough(AppController* controller, bool wait) {
    co_await controller->shutdownCore(wait);
    co_return true;
}

QCoro::Task<std::optional<CoreVersionInfo>> versionThrough(AppController* controller) {
    std::optional<CoreVersionInfo> version = co_await controller->core().getCoreVersion();
    co_return version;
}

} // namespace

CoreRuntimeHooks coreRuntimeHooksFor(AppController& controller) {
    AppController* c = &controller;
    CoreRuntimeHooks hooks;
    hooks.isStart = [c] { return c->isStart(); };
    hooks.restartCore = [c](bool start) { return restartThrough(c, start); };
    hooks.isConnected = [c] { return c->coreStatus() == CoreStatus::connected; };
    hooks.isCompleted = [c] { return c->core().isCompleted(); };
    hooks.shutdown = [c](bool wait) { return shutdownThrough(c, wait); };
    hooks.getCoreVersion = [c] { return versionThrough(c); };
    return hooks;
}

void wireCoreRuntime(AppController& controller) {
    g_wired = &controller;
    coreRuntimeManager().setHooks(coreRuntimeHooksFor(controller));
}

void unwireCoreRuntime(AppController& controller) {
    // With A wired and then B, unwiring A finds B here and leaves B's hooks in place.
    if (g_wired == &controller) {
        g_wired = nullptr;
        coreRuntimeManager().setHooks(CoreRuntimeHooks::defaults());
    }
}

} // namespace varnel
