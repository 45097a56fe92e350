#pragma once
// `App.connections`: what the connections, requests and logs pages ask of the controller. The lists
// themselves live in each page's view model (ConnectionsViewModel, RequestsViewModel, LogsViewModel).

#include <QtQml/qqmlregistration.h>

#include "ui/app/facade.h"

namespace varnel::ui {

class ConnectionsFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Facade::Facade;

    // Ask the core to close one connection or all of them (the reply is not awaited; the page
    // fetches again right after).
    Q_INVOKABLE void closeConnection(const QString& id);
    Q_INVOKABLE void closeConnections();
    // The log export with its save dialog and success message.
    Q_INVOKABLE void exportLogs();
};

} // namespace varnel::ui
