#include "app/failure_text.h"

#include "common/errors.h"
#include "l10n/app_localizations.h"

namespace varnel {

QString sentenceWithDetail(const QString& key, const QString& detail) {
    const QString sentence = appLocalizations().text(key);
    const QString data = detail.trimmed();
    if (data.isEmpty()) {
        return sentence;
    }
    // Full-width punctuation (Chinese, Japanese) carries its own space.
    const bool fullWidth = !sentence.isEmpty() && sentence.back().unicode() >= 0x3000;
    return fullWidth ? sentence + data : sentence + QLatin1Char(' ') + data;
}

namespace {

// The key of a failure of another layer's type that is told by catalogue key; empty for any other.
QString keyOf(const std::exception& error) {
    const auto* keyed = dynamic_cast<const KeyedFailure*>(&error);
    return keyed ? keyed->key() : QString();
}

} // namespace

QString failureText(const std::exception& error) {
    if (dynamic_cast<const UserError*>(&error) || !keyOf(error).isEmpty()) {
        return failureDetail(error);
    }
    // A failure without words is logged but not shown.
    const QString words = QString::fromUtf8(error.what());
    return words.trimmed().isEmpty() ? QString() : failureText(words);
}

QString failureDetail(const std::exception& error) {
    if (const auto* own = dynamic_cast<const UserError*>(&error)) {
        return own->key().isEmpty() ? own->text() : sentenceWithDetail(own->key(), own->detail());
    }
    if (const QString key = keyOf(error); !key.isEmpty()) {
        return appLocalizations().text(key);
    }
    return QString::fromUtf8(error.what());
}

QString failureText(const QString& detail) {
    return sentenceWithDetail(QStringLiteral("failureNotCompleted"), detail);
}

} // namespace varnel
