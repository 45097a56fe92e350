#pragma once
// The "Copy diagnostics" action of failure dialogs (and of the sign-in card): the diagnostic report
// of a failed operation on the clipboard, confirmed by a short message. Labels follow the interface
// language.

#include <QString>

#include <optional>

#include "bridge/diagnostic/diagnostic.h"

namespace varnel {

class GlobalState;

// Builds the report from the context, the error, the trace and the title, copies it and says so.
void copyDiagnosticReport(GlobalState& gs, const DiagnosticContext& context, const QString& error,
                          const std::optional<QString>& stackTrace, const QString& title);
// Copies a report already built and says so.
void copyReportText(GlobalState& gs, const QString& report);

// "Copy diagnostics" and "Diagnostics copied." in the interface language (Chinese forms for "zh").
QString diagnosticCopyLabelForInterface();
QString diagnosticCopiedLabelForInterface();

} // namespace varnel
