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
    // The DNS section and the override flag decide the configuration the core is set up with: a change
    // of either (same profile) sets the core up again once it differs from the last setup.
    m_subscriptions.push_back(root.listenSelect<std::optional<SetupState>>(
        state::currentSetupStateProvider,
        [](const std::optional<SetupState>& s) {
            return s ? std::optional<std::tuple<std::optional<qint64>, bool, Dns>>(
                           std::make_tuple(s->profileId, s->overrideDns, s->dns))
                     : std::nullopt;
        },
        std::function<void(const std::optional<std::tuple<std::optional<qint64>, bool, Dns>>*,
                           const std::optional<std::tuple<std::optional<qint64>, bool, Dns>>&)>(
            [c](const auto* previous, const auto& next) {
                // Until start-up has finished, its own sequence sets the core up.
                if (previous && *previous && next && std::get<0>(**previous) == std::get<0>(*next) &&
                    c->store().initialized()) {
                    c->autoApplyProfile();
                }
            })));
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
