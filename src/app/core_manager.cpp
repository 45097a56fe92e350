#include "app/core_manager.h"

#include "app/app_controller.h"
#include "bridge/core_controller.h"
#include "state/containers/derived.h"
#include "state/containers/settings.h"

namespace varnel {

CoreManager::CoreManager(AppController& controller, CoreController& core, state::Root& root) {
    AppController* c = &controller;
    m_subscriptions.push_back(root.listenSelect<std::optional<SetupState>>(
        state::currentSetupStateProvider,
        [](const std::optional<SetupState>& s) { return s ? s->profileId : std::nullopt; },
        std::function<void(const std::optional<qint64>*, const std::optional<qint64>&)>(
            [c](const std::optional<qint64>*, const std::optional<qint64>&) { c->fullSetup(); })));
    m_subscriptions.push_back(root.listen<UpdateParams>(
        state::updateParamsProvider, [c](const UpdateParams* previous, const UpdateParams& next) {
            if (previous && *previous != next) {
                c->updateConfigDebounce();
            }
        }));
    CoreController* bridge = &core;
    m_subscriptions.push_back(root.listenSelect<AppSettingProps>(
        state::appSettingProvider, [](const AppSettingProps& p) { return p.openLogs; },
        std::function<void(const bool*, const bool&)>([bridge](const bool*, const bool& open) {
            if (open) {
                bridge->startLog();
            } else {
                bridge->stopLog();
            }
        }),
        true));
}

CoreManager::~CoreManager() = default;

} // namespace varnel
