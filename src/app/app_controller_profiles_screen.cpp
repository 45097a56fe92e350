// The operations of the profiles screens: picking the current profile, updating all, a card's sync,
// export, copying the link, deleting with a question, the preview text, and what the edit sheet and
// the editor page need (reading, validating and saving profile texts, files and downloads).

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include <QCoro/QCoroTimer>

#include "app/app_controller.h"
#include "app/detached.h"
#include "app/profiles_screen.h"
#include "bridge/core_controller.h"
#include "bridge/http/request.h"
#include "bridge/profile/profile_files.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/future.h"
#include "common/timings.h"
#include "l10n/app_localizations.h"
#include "pipeline/worker_tasks.h"
#include "state/containers/runtime.h"

namespace varnel {

namespace {

QString profilesScreenText(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

// How many profile updates an update of all runs at once.
constexpr int kProfileUpdatesAtOnce = 4;

QString errorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // Shown after a sentence of the place's own.
        return failureDetail(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

void AppController::selectProfile(qint64 id) {
    if (!m_store.profile(id)) {
        return;
    }
    m_store.root().set(state::currentProfileIdProvider, std::optional<qint64>(id));
}

QCoro::Task<QList<UpdatingMessage>> AppController::updateProfiles(QList<Profile> profiles) {
    auto alive = m_alive;
    struct Pass {
        QList<qint64> queue; // the ids of those with a URL, in list order
        qsizetype next = 0;
        int lanesRunning = 0;
        QList<std::optional<UpdatingMessage>> failures; // by place in the queue
        Completer<bool> done;
    };
    auto pass = std::make_shared<Pass>();
    for (const Profile& profile : profiles) {
        if (!profile.url.isEmpty()) {
            pass->queue.append(profile.id);
        }
    }
    if (pass->queue.isEmpty()) {
        co_return {};
    }
    pass->failures.resize(pass->queue.size());
    // A few updates at a time, each taking the next profile once its last one has ended; no failure
    // stops the others. Each download may hold up to its size bound while it arrives, and the network
    // stack's only limit is six connections a host: all at once, the memory grew with the number of
    // profiles.
    pass->lanesRunning = static_cast<int>(std::min<qsizetype>(kProfileUpdatesAtOnce, pass->queue.size()));
    for (int lane = pass->lanesRunning; lane > 0; --lane) {
        runDetached(
            [](AppController& c, std::shared_ptr<Pass> state,
               std::shared_ptr<bool> controllerAlive) -> QCoro::Task<void> {
                while (*controllerAlive && state->next < state->queue.size()) {
                    const qsizetype place = state->next++;
                    const qint64 id = state->queue[place];
                    // The profile as it stands when its turn comes, not as it was when the pass began:
                    // an edit made while it waited stands, one deleted meanwhile is not fetched at all,
                    // and one given another address is fetched from that address.
                    const std::optional<Profile> p = c.m_store.profile(id);
                    if (!p || p->url.isEmpty()) {
                        continue;
                    }
                    try {
                        co_await c.updateProfile(*p, true);
                    } catch (...) {
                        // Told by its name as it is now; of a profile deleted meanwhile, nothing.
                        const std::optional<Profile> now =
                            *controllerAlive ? c.m_store.profile(id) : std::optional<Profile>();
                        if (now) {
                            state->failures[place] =
                                UpdatingMessage{now->realLabel(), errorText(std::current_exception())};
                        }
                    }
                }
                if (--state->lanesRunning == 0) {
                    state->done.complete(true);
                }
            }(*this, pass, alive),
            QStringLiteral("updateProfiles"));
    }
    co_await pass->done.future();
    requireAlive(alive);
    QList<UpdatingMessage> failures;
    for (const std::optional<UpdatingMessage>& failure : std::as_const(pass->failures)) {
        if (failure) {
            failures.append(*failure);
        }
    }
    if (!failures.isEmpty()) {
        co_await m_gs.showAllUpdatingMessagesDialog(failures);
    }
    co_return failures;
}

QCoro::Task<bool> AppController::syncProfile(qint64 id) {
    const std::optional<Profile> profile = m_store.profile(id);
    if (!profile || profile->url.isEmpty()) {
        co_return false;
    }
    RunOptions options;
    options.silence = false;
    options.title = profilesScreenText("update");
    options.diagnosticContext = buildProfileUpdateDiagnosticContext(*profile);
    const Profile p = *profile;
    std::function<QCoro::Task<ProfileSyncResult>()> action = [this, p]() { return updateProfile(p, true); };
    const auto result =
        co_await loadingRun<ProfileSyncResult>(std::move(action), LoadingTag::profiles, options);
    co_return result.has_value();
}

QCoro::Task<bool> AppController::exportProfile(qint64 id) {
    const std::optional<Profile> profile = m_store.profile(id);
    if (!profile) {
        co_return false;
    }
    const Profile p = *profile;
    RunOptions options;
    options.title = profilesScreenText("tip");
    std::function<QCoro::Task<bool>()> action = [this, p]() -> QCoro::Task<bool> {
        auto alive = m_alive;
        const QString file = co_await ProfileExtension::file(p);
        requireAlive(alive);
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly)) {
            throw UserError::byKey(QStringLiteral("failureFileRead"), file);
        }
        const QByteArray bytes = source.readAll();
        source.close();
        // The save dialog takes a private copy: the profile file itself must stay where it is.
        const QString copy = createTempFile(QStringLiteral(".yaml"), bytes);
        const std::optional<QString> chosen =
            co_await m_desktop.saveFileWithPath(profileExportFileName(p.realLabel()), copy);
        safeDelete(copy);
        co_return chosen.has_value();
    };
    const std::optional<bool> saved = co_await safeRun<bool>(std::move(action), options);
    co_return saved.value_or(false);
}

bool AppController::copyProfileLink(qint64 id) {
    const std::optional<Profile> profile = m_store.profile(id);
    if (!profile || profile->url.isEmpty()) {
        return false;
    }
    m_gs.ui().copyText(profile->url);
    return true;
}

QCoro::Task<bool> AppController::confirmDeleteProfile(qint64 id) {
    const std::optional<Profile> profile = m_store.profile(id);
    if (!profile) {
        co_return false;
    }
    auto alive = m_alive;
    const std::optional<bool> answer = co_await m_gs.showMessage(
        appLocalizations().textWithLabel(QStringLiteral("deleteTip"), profilesScreenText("profile")),
        profilesScreenText("tip"));
    requireAlive(alive);
    if (answer != std::optional<bool>(true) || !m_store.profile(id)) {
        co_return false;
    }
    co_await deleteProfile(id);
    co_return true;
}

QCoro::Task<Result<QString>> AppController::profilePreviewText(qint64 id) {
    auto alive = m_alive;
    const Result<Json> config = co_await getProfileWithId(id);
    requireAlive(alive);
    if (!config.data) {
        co_return Result<QString>::error(config.message);
    }
    co_return Result<QString>::success(co_await encodeYamlTask(*config.data));
}

QCoro::Task<std::optional<QString>> AppController::readProfileText(qint64 id) {
    const QString path = appPath().getProfilePath(id);
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(file.readAll());
}

QCoro::Task<std::optional<QString>> AppController::validateProfileText(QString text) {
    RunOptions options;
    options.silence = false;
    std::function<QCoro::Task<QString>()> action = [this, text]() -> QCoro::Task<QString> {
        const std::optional<QString> verdict = co_await m_core.validateConfigWithData(text);
        // No answer is no pass: the edited text has not been checked.
        co_return verdict ? *verdict : appLocalizations().coreNotRunning();
    };
    const std::optional<QString> answer = co_await safeRun<QString>(std::move(action), options);
    if (!answer || answer->isEmpty()) {
        co_return std::nullopt;
    }
    co_return answer;
}

QCoro::Task<std::optional<platform::PickedFile>> AppController::pickProfileFile() {
    std::function<QCoro::Task<std::optional<platform::PickedFile>>()> pick = [this]() {
        return m_desktop.pickFile(true);
    };
    const auto picked = co_await safeRun<std::optional<platform::PickedFile>>(std::move(pick));
    co_return picked ? *picked : std::nullopt;
}

QCoro::Task<std::optional<QString>> AppController::downloadEditorText(QString url) {
    std::function<QCoro::Task<QString>()> action = [url]() -> QCoro::Task<QString> {
        const HttpResponse response = co_await request().getTextResponseForUrl(url);
        co_return response.text();
    };
    co_return co_await safeRun<QString>(std::move(action));
}

QCoro::Task<bool> AppController::saveProfileEdit(Profile original, Profile edited,
                                                 std::optional<QByteArray> pendingBytes) {
    auto alive = m_alive;
    // The edits go onto the record as stored now: an update that landed while the sheet was open
    // keeps its subscription figures and time. A profile deleted meanwhile is not brought back.
    auto onStored = [this](const Profile& e, bool withUrl) -> std::optional<Profile> {
        const std::optional<Profile> stored = m_store.profile(e.id);
        if (!stored) {
            return std::nullopt;
        }
        Profile::Changes changes{
            .label = e.label, .autoUpdateDuration = e.autoUpdateDuration, .autoUpdate = e.autoUpdate};
        if (withUrl) {
            changes.url = e.url;
        }
        return stored->copyWith(changes);
    };
    if (!pendingBytes) {
        // Everything but the address stands at once; the address only once a download from it has
        // been accepted, which its own update (shortly after the sheet closed) stores with it.
        const std::optional<Profile> merged = onStored(edited, false);
        if (!merged) {
            co_return true;
        }
        putProfile(*merged);
        if (edited.url != original.url) {
            runDetached(
                [](AppController& c, qint64 id, QString url,
                   std::shared_ptr<bool> stillAlive) -> QCoro::Task<void> {
                    co_await QCoro::sleepFor(timings().profileEditUpdate);
                    requireAlive(stillAlive);
                    const std::optional<Profile> stored = c.m_store.profile(id);
                    if (!stored) {
                        co_return;
                    }
                    try {
                        co_await c.updateProfile(stored->copyWith({.url = url}));
                    } catch (...) {
                        requireAlive(stillAlive);
                        const QString error = errorText(std::current_exception());
                        commonPrint().log(profilesScreenText("update") + QStringLiteral(" ===> ") + error,
                                          LogLevel::warning);
                        c.globalState().showNotifier(profilesText(ProfilesText::urlUpdateFailed).arg(error));
                    }
                }(*this, edited.id, edited.url, alive),
                QStringLiteral("saveProfileEdit"));
        }
        co_return true;
    }
    if (!m_store.profile(edited.id)) {
        co_return true; // deleted while the sheet was open: there is nothing to write to any more
    }
    Profile target = edited;
    if (!target.url.isEmpty() && target.autoUpdate) {
        const std::optional<bool> disable =
            co_await m_gs.showMessage(profilesScreenText("profileHasUpdate"), profilesScreenText("tip"));
        requireAlive(alive);
        if (disable == std::optional<bool>(true)) {
            target = target.copyWith({.autoUpdate = false});
        }
    }
    std::exception_ptr failure;
    try {
        const Profile saved = co_await whileAlive(alive, ProfileExtension::saveFile(target, *pendingBytes));
        if (const std::optional<Profile> merged = onStored(saved, true)) {
            putProfile(merged->copyWith(
                {.lastUpdateDate = std::optional<std::optional<QDateTime>>(saved.lastUpdateDate)}));
        } else {
            // Deleted while the text was checked: its file must not stay behind.
            co_await clearEffect(saved.id);
        }
        co_return true;
    } catch (const ControllerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet stays open with the user's text; they may correct it and save again.
    const QString error = errorText(failure);
    commonPrint().log(profilesScreenText("save") + QStringLiteral(" ===> ") + error, LogLevel::warning);
    co_await m_gs.showMessage(profilesText(ProfilesText::saveFailed).arg(error), profilesScreenText("tip"),
                              false);
    co_return false;
}

} // namespace varnel
