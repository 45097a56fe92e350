/*
 * Forwards dashboard actions from QML to the app controller and owns the dashboard's view models
 * as child objects. Each action looks the controller up under the operation's name and does
 * nothing when there is none. Operations whose result is passed to start() go on after the call;
 * the plain setters just make it. Names from QML are turned into enumeration values before the
 * controller sees them.
 */
#include "ui/app/dashboard/dashboard_facade.h"

#include <QQmlInfo>

#include "app/app_controller.h"

namespace varnel::ui {

DashboardFacade::DashboardFacade(QObject* parent) : Facade(parent) {
    // The start button and the memory model call this at each use instead of keeping a controller
    // from construction, when there may be none yet.
    ControllerAccess access = [this](const char* operation) { return controller(operation); };
    m_layout = new DashboardLayoutModel(this);
    m_startButton = new StartButtonModel(access, this);
    m_traffic = new LiveTrafficModel(this);
    m_memory = new MemoryModel(access, this);
    m_addresses = new AddressModel(this);
    m_settings = new SwitchSettingsModel(this);
}

void DashboardFacade::saveWidgets(const QStringList& widgets) {
    QList<DashboardWidget> list;
    for (const QString& name : widgets) {
        if (std::optional<DashboardWidget> w = enumFromName<DashboardWidget>(name)) {
            list.append(*w);
        } else {
            // One unknown name does not stop the save: of "networkSpeed", "nope" and "memoryInfo",
            // the first and the last are stored in that order.
            qmlWarning(this) << "saveWidgets: no tile is named \"" << name << "\"";
        }
    }
    if (AppController* c = controller("saveDashboardWidgets")) {
        c->saveDashboardWidgets(list);
    }
}

void DashboardFacade::handleConnection() {
    if (AppController* c = controller("handleCoreConnection")) {
        start("handleCoreConnection", c->handleCoreConnection());
    }
}

void DashboardFacade::showDetectionTip() {
    if (AppController* c = controller("showDetectionTip")) {
        start("showDetectionTip", c->showDetectionTip());
    }
}

void DashboardFacade::changeMode(const QString& mode) {
    const std::optional<Mode> m = enumFromName<Mode>(mode);
    // The name is checked before the controller is looked up, so a misspelt mode is reported even
    // without a controller and changes nothing.
    if (!m) {
        qmlWarning(this) << "changeMode: no mode is named \"" << mode << "\"";
        return;
    }
    if (AppController* c = controller("changeMode")) {
        c->changeMode(*m);
    }
}

void DashboardFacade::setTunEnable(bool enable) {
    if (AppController* c = controller("setTunEnable")) {
        c->setTunEnable(enable);
    }
}

void DashboardFacade::setTunStack(const QString& stack) {
    const std::optional<TunStack> s = enumFromName<TunStack>(stack);
    if (!s) {
        // As with the mode, an unknown name leaves the stored stack untouched.
        qmlWarning(this) << "setTunStack: no stack is named \"" << stack << "\"";
        return;
    }
    if (AppController* c = controller("setTunStack")) {
        c->setTunStack(*s);
    }
}

void DashboardFacade::setSystemProxy(bool enable) {
    if (AppController* c = controller("setSystemProxy")) {
        c->setSystemProxy(enable);
    }
}

void DashboardFacade::setBypassDomain(const QStringList& patterns) {
    if (AppController* c = controller("setBypassDomain")) {
        c->setBypassDomain(patterns);
    }
}

void DashboardFacade::requestGc() {
    if (AppController* c = controller("requestGc")) {
        start("requestGc", c->requestGc());
    }
}

} // namespace varnel::ui
