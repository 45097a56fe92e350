#include "auth/auth_log.h"

#include <QUrl>

#include "auth/auth_errors.h"
#include "auth/json_values.h"
#include "common/print.h"
#include "common/redaction.h"
#include "models/json.h"

namespace varnel::auth {

namespace {

constexpr qsizetype kExcerptLength = 160;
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

QString withoutSecret(QString text, const QString& secret) {
    if (secret.isEmpty()) {
        return text;
    }
    const QString forms[] = {secret, QString::fromLatin1(QUrl::toPercentEncoding(secret)),
                             secret.toHtmlEscaped()};
    for (const QString& form : forms) {
        text.replace(form, kSecretMask);
    }
    return text;
}

QString bodyExcerpt(const QByteArray& body, const QString& secret) {
    QString text;
    Json decoded = parseJsonBounded(body.constData(), body.constData() + body.size());
    if (!decoded.is_discarded() && (decoded.is_object() || decoded.is_array())) {
        maskCredentials(decoded);
        text = QString::fromStdString(decoded.dump(-1, ' ', false, Json::error_handler_t::replace));
        // A secret with characters that JSON escapes is printed escaped.
        const std::string escaped =
            Json(secret.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace);
        text = withoutSecret(text, QString::fromStdString(escaped.substr(1, escaped.size() - 2)));
    } else {
        text = withoutSecret(QString::fromUtf8(body), secret).simplified();
    }
    text = redactUrls(withoutSecret(text, secret));
    if (text.size() > kExcerptLength) {
        text = text.left(kExcerptLength) + QStringLiteral("…");
    }
    return text;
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
