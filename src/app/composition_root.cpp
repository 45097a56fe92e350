#include "app/composition_root.h"

#include <stdexcept>

#include "app/core_runtime_wiring.h"
#include "bridge/core_controller.h"
#include "common/app_path.h"
#include "common/function.h"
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

CompositionRoot::CompositionRoot(CompositionOptions options) {
    CoreController& core = options.core ? *options.core : coreController();
    AppUi* ui = options.ui;
    if (!ui) {
        m_ownUi = std::make_unique<HeadlessUi>();
        ui = m_ownUi.get();
    }
    DesktopPort* desktop = options.desktop;
    if (!desktop) {
        m_ownDesktop = makePlatformDesktop();
        desktop = m_ownDesktop.get();
    }
    CoreController::setGroupsTask([](ComputeGroupsState state) { return toGroupsTask(std::move(state)); });

    m_state = options.state;
    if (!m_state) {
        std::vector<state::Override> seeds = state::buildAppStateOverrides(options.appState);
        for (auto& seed : state::buildConfigOverrides(options.config)) {
            seeds.push_back(std::move(seed));
        }
        if (options.database) {
            seeds.push_back(state::databaseProvider.overrideWithValue(options.database));
        }
        m_ownState = std::make_unique<state::Root>(std::move(seeds));
        m_state = m_ownState.get();
    }
    m_store = std::make_unique<AppStore>(*m_state);
    m_messages = std::make_unique<StatusMessageQueue>();
    m_globalState = std::make_unique<GlobalState>(core, *ui, *m_messages);
    // Fixed when the client is built; a service whose answer differs is never asked to start a core.
    const QString digest = QStringLiteral(VARNEL_CORE_SHA256).trimmed().toLower();
    m_globalState->setCoreSHA256(digest);
    if (!digest.isEmpty()) {
        core.service().setExpectedCoreDigest(digest);
    }
    ControllerServices services{
        core,
        *m_globalState,
        *m_store,
        *desktop,
        options.hooks ? *options.hooks : defaultSetupHooks(),
        options.configFilePath.isEmpty() ? appPath().configFilePath() : options.configFilePath,
        options.profilesPath.isEmpty() ? appPath().profilesPath() : options.profilesPath,
        options.scriptsPath.isEmpty() ? appPath().scriptsDirPath() : options.scriptsPath};
    m_controller = std::make_unique<AppController>(std::move(services));
    wireCoreRuntime(*m_controller);
    m_events = std::make_unique<CoreEventHandler>(*m_controller);
    m_eventManager = options.events ? options.events : &coreEventManager();
    m_eventManager->addListener(m_events.get());
    g_current = this;
    // What QML binds to (StateValue) is this root's containers.
    state::setProcessRoot(m_state);
}

CompositionRoot::~CompositionRoot() {
    unwireCoreRuntime(*m_controller);
    m_eventManager->removeListener(m_events.get());
    // Pending coalesced calls would reach the controller after it is gone.
    for (FunctionTag tag :
         {FunctionTag::applyProfile, FunctionTag::updateConfig, FunctionTag::updateGroups,
          FunctionTag::savePreferences, FunctionTag::updateDelay, FunctionTag::loadedProvider}) {
        debouncer().cancel(tag);
    }
    m_globalState->stopUpdateTasks();
    if (g_current == this) {
        g_current = nullptr;
    }
    if (state::processRoot() == m_state) {
        state::setProcessRoot(nullptr);
    }
}

CompositionRoot* CompositionRoot::current() {
    return g_current;
}

QCoro::Task<void> CompositionRoot::startUp() {
    QElapsedTimer timer;
    timer.start();
    m_controller->attach();
    commonPrint().log(QStringLiteral("[INIT] attach start"));
    co_await m_controller->connectCore();
    co_await m_controller->initCore();
    co_await m_controller->initStatus();
    m_store->setInitialized(true);
    commonPrint().log(QStringLiteral("[INIT] attach complete elapsedMs=") + QString::number(timer.elapsed()));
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
