/*
 * Logs the reason, then passes control to the installed handler or, when handlerSlot holds none,
 * to std::exit.
 */
#include "bridge/process_exit.h"

#include <cstdlib>

#include "common/print.h"

namespace varnel {

namespace {
ProcessExitHandler& handlerSlot() {
    static ProcessExitHandler handler;
    return handler;
}
} // namespace

void exitProcess(int code, const QString& reason) {
    commonPrint().log(reason, LogLevel::error);
    if (auto& handler = handlerSlot()) {
        // When the handler returns, exitProcess returns to its caller too.
        handler(code, reason);
        return;
    }
    std::exit(code);
}

ProcessExitHandler setProcessExitHandler(ProcessExitHandler handler) {
    return std::exchange(handlerSlot(), std::move(handler));
}

} // namespace varnel
