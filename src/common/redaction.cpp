#include "common/redaction.h"

#include <QRegularExpression>

namespace varnel {

namespace {

// A name whose value is a secret: one of these, or ending with one of the longer ones, compared
// without case and separators ("access_token", "X-Amz-Signature", "apiKey").
bool isSecretName(const QString& name) {
    QString plain;
    for (QChar c : name) {
        if (c.isLetterOrNumber()) {
            plain.append(c.toLower());
        }
    }
    static const QStringList exact = {
        QStringLiteral("key"),    QStringLiteral("pass"),    QStringLiteral("pwd"), QStringLiteral("auth"),
        QStringLiteral("sig"),    QStringLiteral("session"), QStringLiteral("sid"), QStringLiteral("code"),
        QStringLiteral("ticket"), QStringLiteral("uuid"),
    };
    static const QStringList endings = {
        QStringLiteral("token"),         QStringLiteral("secret"),     QStringLiteral("password"),
        QStringLiteral("passwd"),        QStringLiteral("apikey"),     QStringLiteral("accesskey"),
        QStringLiteral("secretkey"),     QStringLiteral("privatekey"), QStringLiteral("signature"),
        QStringLiteral("sessionid"),     QStringLiteral("credential"), QStringLiteral("credentials"),
        QStringLiteral("authorization"),
    };
    if (exact.contains(plain)) {
        return true;
    }
    for (const QString& ending : endings) {
        if (plain.endsWith(ending)) {
            return true;
        }
    }
    return false;
}

bool isUrlPunctuation(QChar c) {
    return c == u'/' || c == u'?' || c == u'&' || c == u'=' || c == u'#' || c == u'%' || c == u'@';
}

// A log line's own field after the URL ("status=500", "body={"): a plain name, "=", and a value
// without URL punctuation. It ends the URL; should its name be a secret's, the masking takes its value.
bool isLogField(QStringView word) {
    const qsizetype equals = word.indexOf(u'=');
    if (equals <= 0 || !word.front().isLetter()) {
        return false;
    }
    for (QChar c : word.first(equals)) {
        if (!c.isLetterOrNumber() && c != u'_' && c != u'-' && c != u'.') {
            return false;
        }
    }
    for (QChar c : word.sliced(equals + 1)) {
        if (isUrlPunctuation(c)) {
            return false;
        }
    }
    return true;
}

// A word after a URL and a space that still belongs to it: it carries URL punctuation and is not a
// field of the line.
bool continuesUrl(QStringView word) {
    if (isLogField(word)) {
        return false;
    }
    for (QChar c : word) {
        if (isUrlPunctuation(c)) {
            return true;
        }
    }
    return false;
}

QString cutUrls(const QString& text) {
    static const QRegularExpression url(QStringLiteral(R"(\b[A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
    static const QRegularExpression word(QStringLiteral(R"(\G +([^\s"'<>]+))"));
    QString out;
    qsizetype last = 0;
    qsizetype from = 0;
    while (true) {
        const auto match = url.match(text, from);
        if (!match.hasMatch()) {
            break;
        }
        qsizetype end = match.capturedEnd();
        // Spaces of a URL printed unencoded: swallow the words that carry URL punctuation.
        while (true) {
            const auto next = word.match(text, end, QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption);
            if (!next.hasMatch() || !continuesUrl(next.capturedView(1))) {
                break;
            }
            end = next.capturedEnd();
        }
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += redactUrl(text.mid(match.capturedStart(), end - match.capturedStart()));
        last = end;
        from = end;
    }
    out += QStringView(text).mid(last);
    return out;
}

QString maskValues(const QString& text) {
    static const QRegularExpression pair(QStringLiteral(R"(([A-Za-z][A-Za-z0-9_.\-]*)=([^&\s"'<>;,]+))"));
    QString out;
    qsizetype last = 0;
    auto it = pair.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        if (!isSecretName(match.captured(1))) {
            continue;
        }
        out += QStringView(text).mid(last, match.capturedStart(2) - last);
        out += QStringLiteral("***");
        last = match.capturedEnd(2);
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString urlOrigin(const QUrl& url) {
    if (url.host().isEmpty()) {
        return url.scheme().isEmpty() ? QString() : url.scheme() + QStringLiteral(":");
    }
    QString text = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    if (url.port() != -1) {
        text += QLatin1Char(':') + QString::number(url.port());
    }
    return text;
}

QString redactUrl(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString origin = parsed.isValid() ? urlOrigin(parsed) : QString();
    return origin.isEmpty() ? QStringLiteral("<url>") : origin;
}

QString redactUrls(const QString& text) {
    // Most lines carry neither: no pattern runs on them.
    const bool hasUrl = text.contains(QLatin1String("://"));
    const bool hasPair = text.contains(QLatin1Char('='));
    if (!hasUrl && !hasPair) {
        return text;
    }
    QString out = hasUrl ? cutUrls(text) : text;
    return hasPair ? maskValues(out) : out;
}

} // namespace varnel
