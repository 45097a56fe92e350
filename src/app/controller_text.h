/*
 * Turns flags, enum values, optional ids and timers into strings for log lines, and logs a line
 * with the [INIT] mark in front.
 */
#pragma once
// Small text helpers shared by the controller's source files (log lines of the start-up and setup).

#include <QElapsedTimer>
#include <QString>

#include <optional>

#include "common/enums.h"
#include "common/print.h"

namespace varnel::controller_text {

inline QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The length goes along with the pointer, so the name need not end in a null byte.
inline QString enumText(auto value) {
    const auto name = enumName(value);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

inline QString statusText(CoreStatus status) {
    return QStringLiteral("CoreStatus.") + enumText(status);
}

inline QString idText(std::optional<qint64> id) {
    return id ? QString::number(*id) : QStringLiteral("null");
}

// Whole milliseconds; the timer must have been started, or the value means nothing.
inline QString elapsed(const QElapsedTimer& timer) {
    return QString::number(timer.elapsed());
}

inline void initLog(const QString& text, LogLevel level = LogLevel::info) {
    commonPrint().log(QStringLiteral("[INIT] ") + text, level);
}

} // namespace varnel::controller_text
