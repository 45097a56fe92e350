#include "bridge/profile/profile_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include "bridge/core_controller.h"
#include "bridge/http/failure_reason.h"
#include "bridge/profile/profile_labels.h"
#include "common/app_path.h"
#include "common/file.h"
#include "common/future.h"
#include "common/ordered_file_writer.h"
#include "common/print.h"
#include "common/timings.h"
#include "common/yaml.h"
#include "common/yaml_aliases.h"
#include "common/yaml_top_keys.h"
#include "l10n/app_localizations.h"

namespace varnel {

namespace {

// Each of them alone makes a text a profile the core may read (an error in it is the profile's, told in
// the core's words); an answer with none of them is something else.
bool beginsAsProfile(const QByteArray& bytes) {
    return yamlTopLevelNamesAny(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                {"proxies", "proxy-providers", "proxy-groups", "rules"});
}

} // namespace

AnswerNotAProfile::AnswerNotAProfile(const std::string& coreWords, const QString& serverLine)
    : ProfileRefusedByCore(coreWords)
    , KeyedFailure(serverLine.isEmpty() ? QStringList{QStringLiteral("failureAnswerNotProfile")}
                                        : QStringList{QStringLiteral("failureAnswerNotProfile"),
                                                      QStringLiteral("failureServerAnswered")},
                   serverLine) {}

ProfileFileHooks& profileFileHooks() {
    static ProfileFileHooks hooks{
        .download = [](QString url) { return request().getFileResponseForUrl(std::move(url)); },
        .validate = [](QString path) { return coreController().validateConfigReply(std::move(path)); },
        .parseConfig = [](QString text) { return coreController().getConfigWithData(std::move(text)); },
        .standaloneConfig = {},
    };
    return hooks;
}

QString ProfileExtension::fileName(const Profile& profile) {
    return QString::number(profile.id) + QStringLiteral(".yaml");
}

QString ProfileExtension::updatingKey(const Profile& profile) {
    return QStringLiteral("profile_") + QString::number(profile.id);
}

QCoro::Task<QString> ProfileExtension::file(Profile profile) {
    const QString path = appPath().getProfilePath(profile.id);
    if (!QFileInfo::exists(path)) {
        // On a worker: even an empty file waits for the disk's sync.
        co_await safeWriteInOrder(path, QByteArray());
    }
    co_return path;
}

QCoro::Task<std::optional<Profile>> ProfileExtension::checkAndUpdateAndCopy(Profile profile) {
    if (QFileInfo::exists(appPath().getProfilePath(profile.id)) || profile.url.isEmpty()) {
        co_return std::nullopt;
    }
    co_return co_await update(std::move(profile));
}

QCoro::Task<Profile> ProfileExtension::update(Profile profile, StillWanted stillWanted) {
    const HttpResponse response = co_await profileFileHooks().download(profile.url);
    const auto disposition = response.header("content-disposition");
    const auto userInfo = response.header("subscription-userinfo");
    QString label = profile.label.trimmed();
    if (label.isEmpty()) {
        label = getFileNameForDisposition(disposition).value_or(QString()).trimmed();
    }
    if (label.isEmpty()) {
        label = QString::number(profile.id);
    }
    const Profile named = profile.copyWith({
        .label = label,
        .subscriptionInfo = std::optional<SubscriptionInfo>(SubscriptionInfo::formHString(userInfo)),
    });
    co_return co_await saveAnswer(named, response.body, response.header("content-type"),
                                  std::move(stillWanted));
}

QCoro::Task<Profile> ProfileExtension::saveAnswer(Profile profile, QByteArray bytes,
                                                  std::optional<QString> contentType,
                                                  StillWanted stillWanted) {
    std::exception_ptr failure;
    std::string coreWords;
    try {
        co_return co_await saveFile(std::move(profile), bytes, std::move(stillWanted));
    } catch (const ProfileRefusedByCore& refused) {
        failure = std::current_exception();
        coreWords = refused.what();
    }
    // Read only once refused, on a worker: the answer may be tens of megabytes.
    QFuture<bool> reading = QtConcurrent::run([bytes] { return beginsAsProfile(bytes); });
    const bool profileLike = co_await reading;
    if (profileLike) {
        std::rethrow_exception(failure);
    }
    QString line = httpBodyReason(bytes, contentType);
    // A link is the subscription's own content (a node that may carry its password), not a message.
    static const QRegularExpression link(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (line.contains(link)) {
        line.clear();
    }
    commonPrint().log(QStringLiteral("[PROFILE] the answer is no profile (%1 bytes); the core said: %2")
                          .arg(bytes.size())
                          .arg(QString::fromStdString(coreWords)),
                      LogLevel::warning);
    throw AnswerNotAProfile(coreWords, line);
}

Profile ProfileExtension::withUpdate(const Profile& stored, const Profile& updated) {
    return stored.copyWith({
        .label = stored.label.trimmed().isEmpty() ? updated.label : stored.label,
        .url = updated.url,
        .lastUpdateDate = std::optional<std::optional<QDateTime>>(updated.lastUpdateDate),
        .subscriptionInfo = std::optional<std::optional<SubscriptionInfo>>(updated.subscriptionInfo),
    });
}

QCoro::Task<Profile> ProfileExtension::saveFile(Profile profile, QByteArray bytes, StillWanted stillWanted) {
    // Aliases that expand into an enormous tree would keep the core busy and growing for minutes:
    // such a text is refused before the core reads it at all.
    QFuture<std::int64_t> counting = QtConcurrent::run([bytes] {
        return yamlAliasNodes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    });
    const std::int64_t aliasNodes = co_await counting;
    if (aliasNodes > kMaxYamlAliasNodes) {
        commonPrint().log(
            QStringLiteral("[PROFILE] refused: aliases expand to more than %1 nodes").arg(kMaxYamlAliasNodes),
            LogLevel::warning);
        throw ProfileFileError(appLocalizations().profileTooManyAliases().toStdString());
    }
    const QByteArray normalized = co_await normalizeImportedProfileBytes(std::move(bytes));
    const QString tempPath = createTempFile(QStringLiteral(".yaml"), normalized);
    std::exception_ptr failure;
    std::optional<Profile> saved;
    try {
        commonPrint().log(QStringLiteral("[PROFILE] validateConfig start path=") + tempPath +
                          QStringLiteral(" bytes=") + QString::number(normalized.size()));
        std::optional<QString> message;
        try {
            message = co_await withTimeout<std::optional<QString>>(
                profileFileHooks().validate(tempPath),
                {.duration = timings().profileValidation, .tag = QStringLiteral("validateConfig")});
        } catch (const TimeoutError&) {
            throw ProfileFileError(kValidationTimeoutText);
        }
        if (!message) {
            // Nobody checked the text: it must not replace a working profile or become a new one.
            commonPrint().log(QStringLiteral("[PROFILE] validateConfig unanswered path=") + tempPath,
                              LogLevel::warning);
            throw ProfileFileError(appLocalizations().coreNotRunning().toStdString());
        }
        commonPrint().log(QStringLiteral("[PROFILE] validateConfig done path=") + tempPath);
        if (!message->isEmpty()) {
            throw ProfileRefusedByCore(message->toStdString());
        }
        // Asked before the file is made and again right before the write is queued (nothing that runs
        // on this thread comes between that and the write).
        if (stillWanted && !stillWanted()) {
            throw ProfileUpdateDropped();
        }
        const QString target = co_await file(profile);
        if (stillWanted && !stillWanted()) {
            throw ProfileUpdateDropped();
        }
        // Staged beside the profile's file, synced and renamed over it, on a worker.
        auto copying = [tempPath, target] { safeCopy(tempPath, target); };
        QCoro::Task<void> writing = fileWriter().write(target, std::move(copying));
        co_await std::move(writing);
        saved = profile.copyWith({.lastUpdateDate = std::optional<QDateTime>(QDateTime::currentDateTime())});
    } catch (...) {
        failure = std::current_exception();
    }
    safeDelete(tempPath);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return *saved;
}

QCoro::Task<QByteArray> normalizeImportedProfileBytes(QByteArray bytes) {
    const QString text = QString::fromUtf8(bytes).trimmed();
    if (text.isEmpty() || !profileFileHooks().standaloneConfig || !profileFileHooks().parseConfig) {
        co_return bytes;
    }
    try {
        // Named tasks and futures rather than temporaries inside co_await: g++ 12 destroys some
        // temporaries of a co_await operand twice.
        // The core's reading is bounded like its validation: a text it cannot finish reading fails
        // the import instead of holding it for the core call's long default limit.
        auto parsing =
            withTimeout<Json>(profileFileHooks().parseConfig(text),
                              {.duration = timings().profileValidation, .tag = QStringLiteral("getConfig")});
        const Json config = co_await std::move(parsing);
        std::optional<Json> standalone = profileFileHooks().standaloneConfig(config);
        if (!standalone) {
            co_return bytes;
        }
        QFuture<QByteArray> encoding = QtConcurrent::run(
            [value = std::move(*standalone)] { return QByteArray::fromStdString(Yaml().encode(value)); });
        const QByteArray encoded = co_await encoding;
        co_return encoded;
    } catch (const TimeoutError&) {
        throw ProfileFileError(appLocalizations().profileReadTimedOut().toStdString());
    } catch (...) {
        co_return bytes;
    }
}

} // namespace varnel
