#pragma once
// Ending the process when the bridge cannot work at all (no listener, no geo data). The reason is
// logged first; the exit itself is replaceable so that tests can observe it.

#include <QString>

#include <functional>

namespace varnel {

using ProcessExitHandler = std::function<void(int code, const QString& reason)>;

// Logs "<reason>" at error level and ends the process with the code (through the handler when one is
// installed).
void exitProcess(int code, const QString& reason);

// Installs a replacement for the real exit; an empty handler restores it. Answers the previous one.
ProcessExitHandler setProcessExitHandler(ProcessExitHandler handler);

} // namespace varnel
