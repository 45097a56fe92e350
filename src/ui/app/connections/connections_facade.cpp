/*
 * Passes the pages' requests on to the app controller by way of `controller`; when that gives null
 * the request is dropped, and only the log export goes through `start`.
 */
#include "ui/app/connections/connections_facade.h"

#include "app/app_controller.h"

namespace varnel::ui {

void ConnectionsFacade::closeConnection(const QString& id) {
    if (AppController* c = controller("closeConnection")) {
        c->closeConnection(id);
    }
}

void ConnectionsFacade::closeConnections() {
    if (AppController* c = controller("closeConnections")) {
        c->closeConnections();
    }
}

void ConnectionsFacade::exportLogs() {
    if (AppController* c = controller("exportLogs")) {
        start("exportLogs", c->handleExportLogs());
    }
}

} // namespace varnel::ui
