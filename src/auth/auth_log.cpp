#include "auth/auth_log.h"

#include <QUrl>

#include <algorithm>

#include "auth/auth_errors.h"
#include "auth/http_client.h"
#include "auth/json_values.h"
#include "bridge/http/failure_reason.h"
#include "common/print.h"
#include "common/redaction.h"
#include "common/text.h"
#include "models/json.h"

namespace varnel::auth {

namespace {

// The start of a body that is not JSON decoded for its excerpt.
constexpr qsizetype kExcerptBytes = 4096;
const QString kMasked = QStringLiteral("<redacted>");
const QString kSecretMask = QStringLiteral("••••••");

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

} // namespace

void logLine(const QString& text, LogLevel level) {
    // The logger cuts URLs and masks token-like values of every line (common/redaction.h).
    commonPrint().log(text, level);
}

QStringList secretForms(const QString& secret) {
    QStringList forms;
    if (secret.isEmpty()) {
        return forms;
    }
    for (const QString& form :
         {secret, QString::fromLatin1(QUrl::toPercentEncoding(secret)), secret.toHtmlEscaped()}) {
        if (!forms.contains(form)) {
            forms.append(form);
        }
    }
    return forms;
}

QString secretMask() {
    return kSecretMask;
}

QString withoutSecret(QString text, const QString& secret) {
    for (const QString& form : secretForms(secret)) {
        text.replace(form, kSecretMask);
    }
    return text;
}

namespace {

// The JSON value of a body with credential-like values masked, printed compactly.
QString jsonExcerpt(Json decoded, const QString& secret) {
    maskCredentials(decoded);
    const QString text = QString::fromStdString(decoded.dump(-1, ' ', false, Json::error_handler_t::replace));
    // A secret with characters that JSON escapes is printed escaped.
    const std::string escaped =
        Json(secret.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace);
    return withoutSecret(text, QString::fromStdString(escaped.substr(1, escaped.size() - 2)));
}

// The start of a body that is no JSON value (or a single text or number).
QString textExcerpt(const QByteArray& body, const QString& secret) {
    // Only the start is decoded: what the excerpt keeps, and room around it for the secret.
    return withoutSecret(QString::fromUtf8(body.first(std::min(body.size(), kExcerptBytes))), secret);
}

// A JSON answer longer than an error's is not parsed for a log line (its credentials could not be
// masked unparsed): its size says enough.
bool toldBySize(const QByteArray& body) {
    const QByteArrayView trimmed = QByteArrayView(body).trimmed();
    return body.size() > kMaxFailureBodyBytes && (trimmed.startsWith('{') || trimmed.startsWith('['));
}

QString finished(const QString& text, const QString& secret) {
    return outsideLine(redactUrls(withoutSecret(text, secret)));
}

} // namespace

QString bodyExcerpt(const QByteArray& body, const QString& secret) {
    if (toldBySize(body)) {
        return QStringLiteral("(JSON of %1 bytes)").arg(body.size());
    }
    Json decoded = body.size() > kMaxFailureBodyBytes
                       ? Json(Json::value_t::discarded)
                       : parseJsonBounded(body.constData(), body.constData() + body.size());
    if (!decoded.is_discarded() && (decoded.is_object() || decoded.is_array())) {
        return finished(jsonExcerpt(std::move(decoded), secret), secret);
    }
    return finished(textExcerpt(body, secret), secret);
}

QString bodyExcerpt(const AuthHttpResponse& response, const QString& secret) {
    if (!response.bodyIsJson) {
        return bodyExcerpt(response.body, secret);
    }
    // Judged when the client parsed it: the value is taken as it is, never parsed again.
    if (toldBySize(response.body)) {
        return QStringLiteral("(JSON of %1 bytes)").arg(response.body.size());
    }
    if (*response.bodyIsJson && (response.data.is_object() || response.data.is_array())) {
        return finished(jsonExcerpt(response.data, secret), secret);
    }
    return finished(textExcerpt(response.body, secret), secret);
}

QString errorExcerpt(const std::exception_ptr& error, const QString& secret) {
    QString text = withoutSecret(exceptionText(error), secret).simplified();
    if (text.size() > 300) {
        text = text.left(300) + QStringLiteral("…");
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

ToldFailure toldFailure(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const UserError& own) {
        return own.key().isEmpty() ? ToldFailure{{}, own.text()} : ToldFailure{{own.key()}, own.detail()};
    } catch (const std::exception& e) {
        if (const auto* keyed = dynamic_cast<const KeyedFailure*>(&e); keyed && !keyed->keys().isEmpty()) {
            return {keyed->keys(), keyed->detail()};
        }
        return {{}, QString::fromUtf8(e.what())};
    } catch (...) {
    }
    return {};
}

AuthError authErrorTelling(const std::exception_ptr& error) {
    ToldFailure told = toldFailure(error);
    return AuthError(exceptionText(error), std::move(told.keys), std::move(told.detail));
}

} // namespace varnel::auth
