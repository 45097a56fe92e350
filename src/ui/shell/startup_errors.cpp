#include "ui/shell/startup_errors.h"

#include "app/detached.h"
#include "app/diagnostic_copy.h"
#include "app/failure_text.h"
#include "app/global_state.h"
#include "common/console.h"
#include "common/text.h"
#include "ui/shell/startup_error_screen.h"

namespace varnel::ui {

bool ShellStartupErrors::reportStartupFailure(const StartupFailure& failure) {
    // The console gets the report in every case: a screen may not be seen.
    console().write(escapedControls(failure.report).toLocal8Bit() + '\n');
    if (failure.beforeFirstFrame) {
        // The words the user can act on, in their language where the failure has them; the report
        // below keeps the failure's own.
        const QString shown = failure.shown.isEmpty() ? failure.error : failure.shown;
        return showScreen ? showScreen(shown, failure.report) : showStartupErrorScreen(shown, failure.report);
    }
    if (!m_globalState) {
        return false;
    }
    GlobalState* gs = m_globalState;
    const QString report = failure.report;
    QList<DialogAction> actions{
        {diagnosticCopyLabelForInterface(), [gs, report] { copyReportText(*gs, report); }}};
    runDetached(
        [](GlobalState& state, QString error, QList<DialogAction> extra) -> QCoro::Task<void> {
            co_await state.showMessage(error, std::nullopt, true, extra);
        }(*gs, failure.shown.isEmpty() ? failureText(failure.error) : failure.shown, actions),
        QStringLiteral("start-up failure dialog"));
    return true;
}

} // namespace varnel::ui
