#pragma once
// The core follows the client's state: another current profile sets the core up again in full, a
// change of the live-update parameters reaches the running core after a quiet period, and the core
// streams its log only while the log setting is on (applied at once, then on every change).

#include <vector>

#include "state/framework/container.h"

namespace varnel {

class AppController;
class CoreController;

class CoreManager {
public:
    CoreManager(AppController& controller, CoreController& core, state::Root& root);
    ~CoreManager();
    CoreManager(const CoreManager&) = delete;
    CoreManager& operator=(const CoreManager&) = delete;

private:
    std::vector<state::Subscription> m_subscriptions;
};

} // namespace varnel
