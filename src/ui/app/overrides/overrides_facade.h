#pragma once
// `App.overrides`: the texts the override screens carry themselves (managed profiles and the managed
// rule section). The screens' state and actions live in their view models (OverridePageModel,
// RuleListModel, RuleFormModel, ScriptListModel, ManagedRuleSection).

#include <QtQml/qqmlregistration.h>

#include "ui/app/facade.h"

namespace varnel::ui {

class OverridesFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Facade::Facade;

    // By name ("ruleOverride", "saveUrl", ...), in the current language (bind with
    // AppLocalizations.localeName so that it follows a switch).
    Q_INVOKABLE QString text(const QString& name) const;
};

} // namespace varnel::ui
