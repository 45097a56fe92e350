#pragma once
// The application logger. Every line goes through redactUrls (URLs cut to scheme and host, token-like
// values masked) and escapedControls (no raw escape sequence, bell or direction override), is
// prefixed "[APP] " and printed to the console as a Qt message (the client hands Qt's messages to the
// console's own writer thread, common/console.h, so printing never waits for standard error); once the
// controller is attached (a sink is installed) it is also handed on to the in-app log list with its
// level and the local date and time to the second ("yyyy-MM-dd HH:mm:ss"). The sink is called on the
// UI thread only: a line logged on a worker thread reaches it through the event loop.

#include <QString>

#include <functional>

#include "common/enums.h"

namespace varnel {

class CommonPrint {
public:
    using Sink = std::function<void(LogLevel, const QString& line)>;
    using StampedSink = std::function<void(LogLevel, const QString& line, const QString& dateTime)>;

    void log(const QString& text, LogLevel level = LogLevel::info);

    // Installed when the controller attaches; until then lines reach only the console.
    void setSink(Sink sink);
    void setSink(StampedSink sink);
    void clearSink();
    bool hasSink() const { return static_cast<bool>(m_sink); }

private:
    StampedSink m_sink;
};

CommonPrint& commonPrint();

} // namespace varnel
