#include "auth/auth_log.h"

#include <QRegularExpression>

#include "auth/json_values.h"
#include "bridge/http/url_text.h"
#include "common/print.h"
#include "models/json.h"

namespace varnel::auth {

namespace {

constexpr qsizetype kExcerptLength = 160;
const QString kMasked = QStringLiteral("<redacted>");

// Keys whose values are credentials or lead to them: session and subscription tokens, passwords,
// subscription addresses, the account's node identity.
bool isCredentialKey(const std::string& key) {
    const QString lower = QString::fromStdString(key).toLower();
    static const QStringList parts{
        QStringLiteral("token"),   QStringLiteral("auth"),      QStringLiteral("passw"),
        QStringLiteral("secret"),  QStringLiteral("subscribe"), QStringLiteral("cookie"),
        QStringLiteral("session"), QStringLiteral("uuid"),      QStringLiteral("verify")};
    for (const QString& part : parts) {
        if (lower.contains(part)) {
            return true;
        }
    }
    return false;
}

void maskCredentials(Json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isCredentialKey(it.key()) && !it->is_null()) {
                *it = kMasked.toStdString();
            } else {
                maskCredentials(*it);
            }
        }
    } else if (value.is_array()) {
        for (Json& item : value) {
            maskCredentials(item);
        }
    }
}

// Long runs of token characters with letters and digits in them: opaque tokens in plain text.
QString maskOpaqueRuns(const QString& text) {
    static const QRegularExpression run(QStringLiteral(R"([A-Za-z0-9_\-+/=.]{24,})"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    QString out;
    qsizetype last = 0;
    auto it = run.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString piece = match.captured();
        out += text.mid(last, match.capturedStart() - last);
        out += piece.contains(digit) && piece.contains(letter) ? kMasked : piece;
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

} // namespace

void logLine(const QString& text, LogLevel level) {
    commonPrint().log(redactUrls(text), level);
}

QString bodyExcerpt(const QByteArray& body) {
    QString text;
    Json decoded = parseJsonBounded(body.constData(), body.constData() + body.size());
    if (!decoded.is_discarded() && (decoded.is_object() || decoded.is_array())) {
        maskCredentials(decoded);
        text = QString::fromStdString(decoded.dump(-1, ' ', false, Json::error_handler_t::replace));
    } else {
        text = QString::fromUtf8(body).simplified();
    }
    text = maskOpaqueRuns(redactUrls(text));
    if (text.size() > kExcerptLength) {
        text = text.left(kExcerptLength) + QStringLiteral("…");
    }
    return text;
}

QString exceptionText(const std::exception_ptr& error) {
    if (!error) {
        return QStringLiteral("none");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace varnel::auth
