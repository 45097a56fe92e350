/*
 * Cuts URLs down to scheme, host and explicit port, so that user info, paths and queries stay out
 * of the resulting text.
 */
#include "bridge/http/url_text.h"

#include <QRegularExpression>

namespace varnel {

QString urlOrigin(const QUrl& url) {
    // Without a host only the scheme and a colon remain; when the scheme is missing too, the
    // result is empty.
    if (url.host().isEmpty()) {
        return url.scheme().isEmpty() ? QString() : url.scheme() + QStringLiteral(":");
    }
    QString text = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    if (url.port() != -1) {
        text += QLatin1Char(':') + QString::number(url.port());
    }
    return text;
}

QString redactUrls(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(\b[A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        const QUrl url(match.captured(), QUrl::TolerantMode);
        const QString origin = url.isValid() ? urlOrigin(url) : QString();
        // A match that does not parse becomes a placeholder, so none of its text is copied.
        out += origin.isEmpty() ? QStringLiteral("<url>") : origin;
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

} // namespace varnel
