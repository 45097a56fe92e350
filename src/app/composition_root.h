#pragma once
// The one place that builds the controller layer and wires it to the layers below: the core
// controller, the store of values over the state containers, the process-wide state with its short-message
// queue, the controller, the core-event listener and the core manager. main() starts one with init()
// (the start-up before the first frame); tests make their own with fakes.

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "app/app_controller.h"
#include "app/app_ports.h"
#include "app/app_store.h"
#include "app/core_event_handler.h"
#include "app/core_manager.h"
#include "app/global_state.h"
#include "app/status_messages.h"
#include "models/app_state.h"
#include "models/config.h"
#include "state/framework/container.h"

namespace varnel {

class Database;
class Preferences;

struct CompositionOptions {
    CoreController* core = nullptr;     // default: coreController()
    AppUi* ui = nullptr;                // default: a headless UI until the shell installs its own
    DesktopPort* desktop = nullptr;     // default: the platform's services
    std::optional<SetupHooks> hooks;    // default: defaultSetupHooks()
    CoreEventManager* events = nullptr; // default: coreEventManager()
    QString configFilePath;             // defaults from appPath()
    QString profilesPath;
    QString scriptsPath;
    // The root of the state containers the store sits on. Default: one of its own, seeded with the
    // runtime record and the settings document below.
    state::Root* state = nullptr;
    // The database behind the lists of profiles, scripts and rules in that root. Default: the
    // process-wide one. Ignored when a root is supplied (it carries its own).
    Database* database = nullptr;
    AppState appState;
    Config config;
    // The settings store of the controller. Default: the process-wide one.
    Preferences* preferences = nullptr;
    StartupErrorReporter* startupErrors = nullptr; // default: headless
    std::optional<AccountHooks> account;           // default: the account layer's (makeAccountHooks)
};

class CompositionRoot {
public:
    explicit CompositionRoot(CompositionOptions options = {});
    ~CompositionRoot();

    // The start-up before the first frame: the process-wide state reads the settings through the
    // migration and the stored profiles into a new root of state containers (options.state and
    // options.config are not used), then the layer is built over it. Failures pass on: the client
    // cannot start.
    static QCoro::Task<std::unique_ptr<CompositionRoot>> init(int version, CompositionOptions options,
                                                              StartupServices services = {});
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    AppController& controller() { return *m_controller; }
    GlobalState& globalState() { return *m_globalState; }
    AppStore& store() { return *m_store; }
    state::Root& stateRoot() { return *m_state; }
    StatusMessageQueue& messages() { return *m_messages; }
    CoreManager& coreManager() { return *m_coreManager; }

    // The attach of the controller with its start-up steps (what the root view runs after its first
    // frame).
    QCoro::Task<void> startUp();

    // The instance the top-level accessors answer (the latest made).
    static CompositionRoot* current();

private:
    struct Deferred {};
    // The ports and the process-wide state with the core digest; build() adds the rest over a root.
    // Both constructions run the two, and differ only in how the root between them is made.
    CompositionRoot(Deferred, const CompositionOptions& options);
    void build(const CompositionOptions& options);

    CoreController* m_core = nullptr;
    AppUi* m_ui = nullptr;
    DesktopPort* m_desktop = nullptr;
    std::unique_ptr<AppUi> m_ownUi;
    std::unique_ptr<DesktopPort> m_ownDesktop;
    std::unique_ptr<state::Root> m_ownState;
    state::Root* m_state = nullptr;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<StatusMessageQueue> m_messages;
    std::unique_ptr<GlobalState> m_globalState;
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<CoreEventHandler> m_events;
    std::unique_ptr<CoreManager> m_coreManager;
    CoreEventManager* m_eventManager = nullptr;
    // The state root's failed stores, told through the global state while it lives.
    QMetaObject::Connection m_storeFailed;
    // False once this root goes: account syncs still running then find no store of it.
    std::shared_ptr<bool> m_accountAlive = std::make_shared<bool>(true);
};

// Top-level accessors over the current composition root.
AppController& appController();
GlobalState& globalState();

} // namespace varnel
