#pragma once
// The application logger. Every line is prefixed "[APP] ", printed to the console and, once the
// controller is attached (a sink is installed), handed on to the in-app log list.

#include <QString>

#include <functional>

#include "common/enums.h"

namespace varnel {

class CommonPrint {
public:
    using Sink = std::function<void(LogLevel, const QString& line)>;

    void log(const QString& text, LogLevel level = LogLevel::info);

    // Installed when the controller attaches; until then lines reach only the console.
    void setSink(Sink sink);

private:
    Sink m_sink;
};

CommonPrint& commonPrint();

} // namespace varnel
