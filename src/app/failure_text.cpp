#include "app/failure_text.h"

#include <QLocale>

#include "auth/auth_copy.h"
#include "auth/login_failure.h"
#include "common/errors.h"
#include "l10n/app_localizations.h"
#include "storage/backup/backup.h"

namespace varnel {

QString sentencesWithDetail(const QStringList& keys, const QString& detail) {
    QString text;
    // Full-width punctuation (Chinese, Japanese) carries its own space.
    auto append = [&text](const QString& part) {
        const bool fullWidth = !text.isEmpty() && text.back().unicode() >= 0x3000;
        if (!text.isEmpty() && !fullWidth) {
            text += QLatin1Char(' ');
        }
        text += part;
    };
    for (const QString& key : keys) {
        append(appLocalizations().text(key));
    }
    if (const QString data = detail.trimmed(); !data.isEmpty()) {
        append(data);
    }
    return text;
}

QString sentenceWithDetail(const QString& key, const QString& detail) {
    return sentencesWithDetail(QStringList{key}, detail);
}

namespace {

// A failure of another layer's type that is told by catalogue key; none for any other.
const KeyedFailure* keyedOf(const std::exception& error) {
    const auto* keyed = dynamic_cast<const KeyedFailure*>(&error);
    return keyed && !keyed->keys().isEmpty() ? keyed : nullptr;
}

} // namespace

QString failureText(const std::exception& error) {
    if (dynamic_cast<const UserError*>(&error) || keyedOf(error) ||
        dynamic_cast<const AuthLoginFailure*>(&error) || dynamic_cast<const BackupTooLarge*>(&error)) {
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
    if (const KeyedFailure* keyed = keyedOf(error)) {
        return sentencesWithDetail(keyed->keys(), keyed->detail());
    }
    // What holds too much to restore, and the bound it passes.
    if (const auto* tooLarge = dynamic_cast<const BackupTooLarge*>(&error)) {
        return sentencesWithDetail({tooLarge->key()}, appLocalizations().textWithCount(
                                                          tooLarge->boundKey(), tooLarge->boundCount()));
    }
    // A sign-in that failed outside the sign-in card (an account sync signing in again) reads as the
    // card would tell it: the sign-in texts have their own table, beside the account screens.
    if (const auto* login = dynamic_cast<const AuthLoginFailure*>(&error)) {
        return AuthCopy::forLocale(QLocale(appLocalizations().localeName())).failureMessage(login->message());
    }
    return QString::fromUtf8(error.what());
}

QString failureText(const QString& detail) {
    return sentenceWithDetail(QStringLiteral("failureNotCompleted"), detail);
}

} // namespace varnel
