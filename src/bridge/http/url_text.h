#pragma once
// URLs in log lines and messages: subscription tokens travel in the path and the query, so only the
// scheme and the host (with a port) of a URL are ever written out.

#include <QString>
#include <QUrl>

namespace varnel {

// "https://example.com" of "https://example.com/sub?token=..."; "" for a URL without a host.
QString urlOrigin(const QUrl& url);
// The text with every URL in it cut to its scheme and host.
QString redactUrls(const QString& text);

} // namespace varnel
