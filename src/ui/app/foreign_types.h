#pragma once
// Process-wide objects and types of the layers below, registered into "Varnel.App" without a second
// instance: a singleton's create() hands out the one object, owned by C++.

#include <QJSEngine>
#include <QQmlEngine>

#include "l10n/app_localizations.h"
#include "state/qml/state_value.h"

namespace varnel::ui {

// `AppLocalizations.cancel`, `AppLocalizations.text(key)`, ...: the one catalogue of the process.
struct AppLocalizationsForeign {
    Q_GADGET
    QML_FOREIGN(varnel::AppLocalizations)
    QML_NAMED_ELEMENT(AppLocalizations)
    QML_SINGLETON
public:
    static varnel::AppLocalizations* create(QQmlEngine*, QJSEngine*) {
        varnel::AppLocalizations* catalogue = &varnel::AppLocalizations::instance();
        QJSEngine::setObjectOwnership(catalogue, QJSEngine::CppOwnership);
        return catalogue;
    }
};

// `StateValue { name: "isStartProvider" }`: a read-only binding to a container.
struct StateValueForeign {
    Q_GADGET
    QML_FOREIGN(varnel::state::StateValue)
    QML_NAMED_ELEMENT(StateValue)
};

} // namespace varnel::ui
