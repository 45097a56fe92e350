/*
 * Builds the report, hands it to the UI to copy and then shows the confirmation; both ways in end
 * in copyReportText().
 */
#include "app/diagnostic_copy.h"

#include <QLocale>

#include "app/global_state.h"
#include "l10n/app_localizations.h"

namespace varnel {

namespace {
// Made anew for each label from the app's own language, which can differ from the system's that a
// default QLocale would give.
QLocale interfaceLocale() {
    return QLocale(AppLocalizations::instance().localeName());
}
} // namespace

void copyDiagnosticReport(GlobalState& gs, const DiagnosticContext& context, const QString& error,
                          const std::optional<QString>& stackTrace, const QString& title) {
    copyReportText(gs, buildDiagnosticReport(context, error, stackTrace, title));
}

void copyReportText(GlobalState& gs, const QString& report) {
    gs.ui().copyText(report);
    gs.showNotifier(diagnosticCopiedLabelForInterface());
}

QString diagnosticCopyLabelForInterface() {
    return diagnosticCopyLabel(interfaceLocale());
}

QString diagnosticCopiedLabelForInterface() {
    return diagnosticCopiedLabel(interfaceLocale());
}

} // namespace varnel
