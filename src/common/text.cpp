#include "common/text.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include "common/json_depth.h"

namespace varnel {

QString takeFirstValid(const std::optional<QString>& text, const std::optional<QStringList>& others) {
    if (text && !text->trimmed().isEmpty()) {
        return text->trimmed();
    }
    if (others) {
        for (const QString& other : *others) {
            if (!other.trimmed().isEmpty()) {
                return other.trimmed();
            }
        }
    }
    return QString();
}

QString toMd5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isUrl(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(http|https|ftp)://"));
    return pattern.match(text).hasMatch();
}

bool isSubscriptionUrl(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool isWebAddress(const QString& text) {
    const QUrl parsed(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isSvg(const QString& text) {
    return text.endsWith(QStringLiteral(".svg"));
}

std::optional<QByteArray> getBase64(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("base64,([^\\n\\r]*)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString group = match.captured(1);
    if (group.isEmpty()) {
        return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(group.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

QCoro::Task<nlohmann::ordered_json> commonToJSON(QString text) {
    if (text.size() < kJsonWorkerThreshold) {
        co_return parseJsonWithinDepth(text.toStdString(), "The JSON text");
    }
    // The worker decodes a copy; a decoder error is carried back and rethrown here.
    struct Outcome {
        nlohmann::ordered_json value;
        std::exception_ptr error;
    };
    auto future = QtConcurrent::run([utf8 = text.toStdString()]() {
        Outcome out;
        try {
            out.value = parseJsonWithinDepth(utf8, "The JSON text");
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    Outcome outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(outcome.value);
}

} // namespace varnel
