#pragma once
// How the service-account layer writes to the application log. Every line of this layer goes through
// auth::logLine into the logger, whose one redaction helper (common/redaction.h) cuts URLs to scheme
// and host and masks token-like values; the callers never pass passwords or session tokens, and
// response bodies reach a line only as bodyExcerpt.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

#include "common/enums.h"

namespace varnel {
struct AuthHttpResponse;
}

namespace varnel::auth {

void logLine(const QString& text, LogLevel level = LogLevel::info);

// The text with every occurrence of the secret (a password the user typed), as it is, percent-encoded
// or HTML-escaped, replaced by a mask: a panel may echo what it was sent in its messages and pages.
// The text unchanged for an empty secret.
QString withoutSecret(QString text, const QString& secret);
// The forms of a secret withoutSecret looks for (none for an empty secret), and what it puts instead.
QStringList secretForms(const QString& secret);
QString secretMask();

// A short excerpt of a reply body for a log line: JSON with the values of credential-like keys
// (tokens, passwords, subscription addresses, ...) masked and printed compactly, other text from its
// start, the secret masked, then through the common redaction and the reader of texts from outside
// (one line, common/text.h). JSON too long for an error's answer is told by its size alone.
QString bodyExcerpt(const QByteArray& body, const QString& secret = {});
// The same of a reply: one the client read as JSON is excerpted from the value it parsed, never parsed
// again.
QString bodyExcerpt(const AuthHttpResponse& response, const QString& secret = {});

// The text of an exception ("unknown error" for a non-standard one, "none" for none).
QString exceptionText(const std::exception_ptr& error);
// The same for a log line: the secret masked, white space folded, at most 300 characters (a panel's
// message is part of its reply and may be any length).
QString errorExcerpt(const std::exception_ptr& error, const QString& secret = {});

} // namespace varnel::auth
