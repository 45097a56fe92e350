#include "app/composition_root.h"

#include <stdexcept>

#include "app/account_hooks.h"
#include "app/account_wiring.h"
#include "app/core_runtime_wiring.h"
#include "auth/session_state.h"
#include "bridge/core_controller.h"
#include "bridge/profile/profile_files.h"
#include "common/app_path.h"
#include "common/function.h"
#include "pipeline/profile_import.h"
#include "pipeline/worker_tasks.h"
#include "state/containers/database.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "state/qml/state_value.h"

#ifndef VARNEL_CORE_SHA256
#define VARNEL_CORE_SHA256 ""
#endif

namespace varnel {

namespace {
CompositionRoot* g_current = nullptr;
}

namespace {

QString expectedCoreDigest() {
    // Fixed when the client is built; a service whose answer differs is never asked to start a core.
    return QStringLiteral(VARNEL_CORE_SHA256).trimmed().toLower();
}

} // namespace

CompositionRoot::CompositionRoot(Deferred, const CompositionOptions& options) {
    m_core = options.core ? options.core : &coreController();
    m_ui = options.ui;
    if (!m_ui) {
        m_ownUi = std::make_unique<HeadlessUi>();
        m_ui = m_ownUi.get();
    }
    m_desktop = options.desktop;
    if (!m_desktop) {
        m_ownDesktop = makePlatformDesktop();
        m_desktop = m_ownDesktop.get();
    }
    CoreController::setGroupsTask([](ComputeGroupsState state) { return toGroupsTask(std::move(state)); });
    // A file of bare nodes becomes a complete profile before the core validates it.
    profileFileHooks().standaloneConfig = [](const Json& config) -> std::optional<Json> {
        if (!profileImportNeedsStandaloneWrapper(config)) {
            return std::nullopt;
        }
        return buildStandaloneProfileConfig(config);
    };
    m_messages = std::make_unique<StatusMessageQueue>();
    m_globalState = std::make_unique<GlobalState>(*m_core, *m_ui, *m_messages);
    const QString digest = expectedCoreDigest();
    m_globalState->setCoreSHA256(digest);
    if (!digest.isEmpty()) {
        m_core->service().setExpectedCoreDigest(digest);
    }
}

CompositionRoot::CompositionRoot(CompositionOptions options) : CompositionRoot(Deferred{}, options) {
    m_state = options.state;
    if (!m_state) {
        std::vector<state::Override> seeds = state::buildAppStateOverrides(options.appState);
        for (auto& seed : state::buildConfigOverrides(options.config)) {
            seeds.push_back(std::move(seed));
        }
        if (options.database) {
            seeds.push_back(state::databaseProvider.overrideWithValue(options.database));
        }
        if (options.preferences) {
            // The signed-in state is read from the settings this layer was given, as the controller's
            // account calls are.
            seeds.push_back(authSessionProvider.overrideWith(
                authSessionBuild(accountServiceOptions(options.preferences))));
        }
        m_ownState = std::make_unique<state::Root>(std::move(seeds));
        m_state = m_ownState.get();
    }
    build(options);
}

QCoro::Task<std::unique_ptr<CompositionRoot>> CompositionRoot::init(int version, CompositionOptions options,
                                                                    StartupServices services) {
    std::unique_ptr<CompositionRoot> root(new CompositionRoot(Deferred{}, options));
    if (!services.database) {
        services.database = options.database;
    }
    if (!services.preferences) {
        services.preferences = options.preferences;
    }
    if (!services.inferManagedProfiles) {
        services.inferManagedProfiles = inferManagedProfileZones;
    }
    if (!services.brightness) {
        DesktopPort* desktop = root->m_desktop;
        services.brightness = [desktop] { return desktop->systemBrightness(); };
    }
    root->m_ownState = co_await root->m_globalState->init(version, std::move(services));
    root->m_state = root->m_ownState.get();
    root->build(options);
    co_return root;
}

// Everything wired over the root of containers happens here, whichever way the root was made: the
// client and the tests that make their own layer cannot differ in it.
void CompositionRoot::build(const CompositionOptions& options) {
    // A list change the database could not store is not shown as made: the list goes back, and the
    // user is told what was not stored and why, in the language in force when it failed. A background
    // change (a subscription's update) is told the same way, as what it was and by the profile it was
    // for: a notice of a failure that names nothing reads as the failure of whatever the user last
    // pressed.
    GlobalState* gs = m_globalState.get();
    m_storeFailed =
        QObject::connect(m_state, &state::Root::storeFailed, m_messages.get(),
                         [gs](const QString& notStored, const QString& profile, const QString& error) {
                             gs->showNotifier(storeFailureText(notStored, profile, error));
                         });
    m_store = std::make_unique<AppStore>(*m_state);
    // The account works on the controller's settings store (a test's own, or the process-wide one).
    const AuthServiceOptions accountOptions = accountServiceOptions(options.preferences, m_accountAlive);
    ControllerServices services{
        *m_core,
        *m_globalState,
        *m_store,
        *m_desktop,
        options.hooks ? *options.hooks : defaultSetupHooks(),
        options.configFilePath.isEmpty() ? appPath().configFilePath() : options.configFilePath,
        options.profilesPath.isEmpty() ? appPath().profilesPath() : options.profilesPath,
        options.scriptsPath.isEmpty() ? appPath().scriptsDirPath() : options.scriptsPath,
        options.preferences,
        options.startupErrors,
        options.account ? *options.account : makeAccountHooks(accountOptions, *m_state)};
    m_controller = std::make_unique<AppController>(std::move(services));
    installAuthAppHooks(*m_controller, accountOptions);
    wireCoreRuntime(*m_controller);
    m_events = std::make_unique<CoreEventHandler>(*m_controller);
    m_eventManager = options.events ? options.events : &coreEventManager();
    m_eventManager->addListener(m_events.get());
    m_coreManager = std::make_unique<CoreManager>(*m_controller, *m_core, *m_state);
    g_current = this;
    // The account's rule override asks the controller which zone keeps a profile; the update check
    // asks the account for the manifest.
    installManagedSiteResolver(*m_controller);
    installUpdateCheckHooks();
    // What QML binds to (StateValue) is this root's containers.
    state::setProcessRoot(m_state);
}

CompositionRoot::~CompositionRoot() {
    QObject::disconnect(m_storeFailed);
    if (!m_controller) {
        // Start-up failed before the layer was built.
        return;
    }
    unwireCoreRuntime(*m_controller);
    clearAuthAppHooks(*m_controller);
    *m_accountAlive = false;
    m_coreManager.reset();
    m_eventManager->removeListener(m_events.get());
    // Pending coalesced calls would reach the controller after it is gone.
    for (FunctionTag tag : {FunctionTag::applyProfile, FunctionTag::updateConfig, FunctionTag::updateGroups,
                            FunctionTag::savePreferences, FunctionTag::updateDelay,
                            FunctionTag::loadedProvider, FunctionTag::changeProxy}) {
        debouncer().cancel(tag);
    }
    m_globalState->stopUpdateTasks();
    if (g_current == this) {
        g_current = nullptr;
        uninstallManagedSiteResolver();
    }
    if (state::processRoot() == m_state) {
        state::setProcessRoot(nullptr);
    }
}

CompositionRoot* CompositionRoot::current() {
    return g_current;
}

QCoro::Task<void> CompositionRoot::startUp() {
    co_await m_controller->attach();
}

AppController& appController() {
    if (!g_current) {
        throw std::logic_error("the controller layer is not built yet");
    }
    return g_current->controller();
}

GlobalState& globalState() {
    if (!g_current) {
        throw std::logic_error("the controller layer is not built yet");
    }
    return g_current->globalState();
}

} // namespace varnel
