#pragma once
// How the service-account layer writes to the application log. Every line of this layer goes through
// auth::logLine, so what a line may carry is decided in one place: URLs are cut by the logger's redaction
// (subscription tokens travel in paths and queries, credentials in user info), and the callers never
// pass passwords or session tokens. Response bodies reach a line only as bodyExcerpt.

#include <QByteArray>
#include <QString>

#include <exception>

#include "common/enums.h"

namespace varnel::auth {

void logLine(const QString& text, LogLevel level = LogLevel::info);

// A short excerpt of a reply body for a log line: JSON with the values of credential-like keys
// (tokens, passwords, subscription addresses, ...) masked and printed compactly, other text with its
// white space folded; long opaque runs that look like tokens masked; at most 160 characters.
QString bodyExcerpt(const QByteArray& body);

// The text of an exception for log lines and failure texts ("unknown error" for a non-standard one).
QString exceptionText(const std::exception_ptr& error);

} // namespace varnel::auth
