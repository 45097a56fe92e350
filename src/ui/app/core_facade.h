#pragma once
// `App.core`: starting and stopping the proxy, and its state for one-off reads in handlers. Bindings
// read the containers instead (`StateValue { name: "isStartProvider" }`, "coreStatusProvider"): these
// getters are plain calls and do not tell QML when the state changes.

#include <QtQml/qqmlregistration.h>

#include "ui/app/facade.h"

namespace varnel::ui {

class CoreFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Facade::Facade;

    // Starts (true) or stops (false) the proxy; the result shows in isStartProvider.
    Q_INVOKABLE void updateStatus(bool start);
    // Whether the proxy runs now.
    Q_INVOKABLE bool isStart() const;
    // The connection to the core by value name: "connecting", "connected" or "disconnected".
    Q_INVOKABLE QString coreStatus() const;
};

} // namespace varnel::ui
