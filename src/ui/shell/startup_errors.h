#pragma once
// How a failed start-up reaches the user. Before the first frame: the start-up error screen in its
// bare frame, with what the user is told (the failure's `shown` text, else its words) and the
// diagnostic report as its trace. Once the root view exists: a dialog with the error and a
// diagnostics copy, through the controller's dialogs.

#include "app/app_ports.h"

namespace varnel {
class GlobalState;
}

namespace varnel::ui {

class ShellStartupErrors : public StartupErrorReporter {
public:
    // Where later failures are shown (none: they only reach the log).
    void setGlobalState(GlobalState* state) { m_globalState = state; }
    bool reportStartupFailure(const StartupFailure& failure) override;
    // Tests: the bare screen is replaced by this.
    std::function<bool(const QString& error, const QString& trace)> showScreen;

private:
    GlobalState* m_globalState = nullptr;
};

} // namespace varnel::ui
