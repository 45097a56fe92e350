/*
 * Forwards QML calls to the app controller; without one, the command does nothing and the getters
 * answer false or an empty string.
 */
#include "ui/app/core_facade.h"

#include "app/app_controller.h"

namespace varnel::ui {

void CoreFacade::updateStatus(bool start) {
    if (AppController* c = controller("updateStatus")) {
        // Qualified because the bool parameter hides the inherited start().
        Facade::start("updateStatus", c->updateStatus(start));
    }
}

bool CoreFacade::isStart() const {
    AppController* c = controller("isStart");
    return c && c->isStart();
}

QString CoreFacade::coreStatus() const {
    AppController* c = controller("coreStatus");
    return c ? enumNameQ(c->coreStatus()) : QString();
}

} // namespace varnel::ui
