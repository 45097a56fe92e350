#include "app/failure_text.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <optional>

#include "auth/auth_copy.h"
#include "auth/login_failure.h"
#include "common/errors.h"
#include "common/file.h"
#include "l10n/app_localizations.h"
#include "platform/single_instance_lock.h"
#include "storage/backup/backup.h"
#include "storage/database/database_core.h"
#include "storage/database/sql.h"

namespace varnel {

namespace {

// Sentences one after the other: a space between them, except after full-width punctuation
// (Chinese, Japanese), which carries its own.
QString joined(const QStringList& parts) {
    QString text;
    for (const QString& part : parts) {
        const bool fullWidth = !text.isEmpty() && text.back().unicode() >= 0x3000;
        if (!text.isEmpty() && !fullWidth) {
            text += QLatin1Char(' ');
        }
        text += part;
    }
    return text;
}

} // namespace

QString sentencesWithDetail(const QStringList& keys, const QString& detail) {
    QStringList parts;
    for (const QString& key : keys) {
        parts << appLocalizations().text(key);
    }
    if (const QString data = detail.trimmed(); !data.isEmpty()) {
        parts << data;
    }
    return joined(parts);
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

// A file that could not be written, named as the user knows it (its name, not the folders before it);
// none for any other failure.
const FileError* unwrittenOf(const std::exception& error) {
    const auto* file = dynamic_cast<const FileError*>(&error);
    return file && !file->unwritten().isEmpty() ? file : nullptr;
}

} // namespace

// Without words of its own, the sentence that the file could not be written stands alone.
std::optional<QString> fileFailureReasonKey(FileError::Reason reason) {
    switch (reason) {
    case FileError::Reason::noSpace:
        return QStringLiteral("failureNoRoomOnDisk");
    case FileError::Reason::noPermission:
        return QStringLiteral("failureNoWritePermission");
    case FileError::Reason::notAFile:
        return QStringLiteral("failureNotAFile");
    case FileError::Reason::other:
        break;
    }
    return std::nullopt;
}

QString fileFailureText(const QString& key, const QString& label, const FileError& error) {
    QStringList parts{appLocalizations().textWithLabel(key, label)};
    if (const std::optional<QString> reason = fileFailureReasonKey(error.reason())) {
        parts << appLocalizations().text(*reason);
    }
    return joined(parts);
}

QString profileTextNotSavedText(const ProfileTextNotSaved& error) {
    if (!error.kept()) {
        return fileFailureText(QStringLiteral("storeFailedProfileSubscription"), error.label(), error);
    }
    return joined({fileFailureText(QStringLiteral("storeFailedProfileUpdate"), error.label(), error),
                   appLocalizations().text(QStringLiteral("storeFailedProfileKept"))});
}

namespace {

QString unwrittenText(const FileError& error) {
    if (const auto* profile = dynamic_cast<const ProfileTextNotSaved*>(&error)) {
        return profileTextNotSavedText(*profile);
    }
    QString name = QFileInfo(error.unwritten()).fileName();
    if (name.isEmpty()) {
        name = error.unwritten();
    }
    return fileFailureText(QStringLiteral("failureFileNotWritten"), name, error);
}

// A database write refused because the disk has no room: SQLite's English words stay in the log.
QString diskFullText() {
    return sentencesWithDetail({QStringLiteral("failureNotCompleted"), QStringLiteral("failureNoRoomOnDisk")},
                               {});
}

bool isDiskFull(const std::exception& error) {
    const auto* sql = dynamic_cast<const db::SqlError*>(&error);
    return sql && sql->diskFull();
}

} // namespace

QString failureText(const std::exception& error) {
    if (dynamic_cast<const UserError*>(&error) || keyedOf(error) ||
        dynamic_cast<const AuthLoginFailure*>(&error) || dynamic_cast<const BackupTooLarge*>(&error) ||
        unwrittenOf(error)) {
        return failureDetail(error);
    }
    if (isDiskFull(error)) {
        return diskFullText();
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
    if (const FileError* unwritten = unwrittenOf(error)) {
        return unwrittenText(*unwritten);
    }
    if (isDiskFull(error)) {
        return appLocalizations().text(QStringLiteral("failureNoRoomOnDisk"));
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

QString startupFailureText(const std::exception& error) {
    // Named as the user's file manager shows them.
    if (const auto* full = dynamic_cast<const db::NoRoomToOpen*>(&error)) {
        return appLocalizations().textWithLabel(
            QStringLiteral("startupNoRoomForData"),
            QDir::toNativeSeparators(QFileInfo(full->file()).absolutePath()));
    }
    if (const auto* lock = dynamic_cast<const platform::InstanceLockFailed*>(&error)) {
        return appLocalizations().textWithLabel(QStringLiteral("startupInstanceLockFailed"),
                                                QDir::toNativeSeparators(lock->path()));
    }
    return failureDetail(error);
}

QString failureText(const QString& detail) {
    // A list's change the database refused is known by its text alone.
    if (db::isDiskFullText(detail)) {
        return diskFullText();
    }
    return sentenceWithDetail(QStringLiteral("failureNotCompleted"), detail);
}

QString storeFailureText(const QString& notStored, const QString& profile, const QString& error) {
    QStringList parts{profile.isEmpty() ? appLocalizations().text(notStored)
                                        : appLocalizations().textWithLabel(notStored, profile)};
    if (db::isDiskFullText(error)) {
        parts << appLocalizations().text(QStringLiteral("failureNoRoomOnDisk"));
    }
    return joined(parts);
}

QString settingsNotSavedText(const std::optional<Mode>& modeInForce, const std::exception& error) {
    QStringList parts{modeInForce
                          ? appLocalizations().textWithLabel(QStringLiteral("storeFailedMode"),
                                                             appLocalizations().text(enumNameQ(*modeInForce)))
                          : appLocalizations().text(QStringLiteral("storeFailedSettings"))};
    if (const auto* file = dynamic_cast<const FileError*>(&error)) {
        if (const std::optional<QString> reason = fileFailureReasonKey(file->reason())) {
            parts << appLocalizations().text(*reason);
        }
    } else if (const QString words = QString::fromUtf8(error.what()).trimmed(); !words.isEmpty()) {
        parts << words;
    }
    return joined(parts);
}

QString fileWriteFailureText(const std::exception& error) {
    if (const FileError* unwritten = unwrittenOf(error)) {
        return unwrittenText(*unwritten);
    }
    return sentenceWithDetail(QStringLiteral("failureFileWrite"), QString::fromUtf8(error.what()));
}

} // namespace varnel
