/*
 * Hands QML the override texts by name, empty for unknown names.
 */
#include "ui/app/overrides/overrides_facade.h"

#include "ui/app/overrides/overrides_texts.h"

namespace varnel::ui {

QString OverridesFacade::text(const QString& name) const {
    return overridesText(name);
}

} // namespace varnel::ui
