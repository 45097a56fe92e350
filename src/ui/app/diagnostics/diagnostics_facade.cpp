/*
 * Packs QML's arguments into a diagnostic context and hands it, with the controller's global
 * state, to the shared copy routine; without a controller copyReport returns early.
 */
#include "ui/app/diagnostics/diagnostics_facade.h"

#include "app/app_controller.h"
#include "app/diagnostic_copy.h"
#include "l10n/app_localizations.h"

namespace varnel::ui {

void DiagnosticsFacade::copyReport(const QString& scope, const QString& action, const QVariantMap& details,
                                   const QString& error, const QString& title) {
    AppController* c = controller("copyReport");
    if (!c) {
        return;
    }
    DiagnosticContext context{scope, action, {}};
    for (auto it = details.cbegin(); it != details.cend(); ++it) {
        context.details.append({it.key(), it.value()});
    }
    copyDiagnosticReport(c->globalState(), context, error, std::nullopt,
                         title.isEmpty() ? AppLocalizations::instance().text(QStringLiteral("tip")) : title);
}

// Needs no controller, so the label can be shown even when copyReport would return early.
QString DiagnosticsFacade::copyLabel() const {
    return diagnosticCopyLabelForInterface();
}

} // namespace varnel::ui
