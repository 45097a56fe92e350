#pragma once
// Secrets never leave the process in a text: subscription tokens travel in the path and the query of
// URLs, passwords in their user information. Every text that may carry a URL (every log line, through
// the logger, and error messages shown or exported) goes through this one helper: a URL is cut to its
// scheme and host (with a port), and a token-like value that is not inside a whole URL is masked.

#include <QString>
#include <QUrl>

namespace varnel {

// "https://example.com:8443" of "https://user:pw@example.com:8443/sub?token=..."; "scheme:" for a
// URL without a host, "" for one without either.
QString urlOrigin(const QUrl& url);

// One URL given as a whole text (spaces included): its origin, or "<url>" when it has none.
QString redactUrl(const QString& url);

// The text with every URL in it cut to its origin (a URL printed unencoded may go on after a space:
// what follows it up to the next plain word goes too), and every remaining "name=value" whose name
// is token-like (token, secret, password, key, signature, session, ...) as "name=***".
QString redactUrls(const QString& text);

} // namespace varnel
