// The controller's backup and restore: what an archive holds (settings with their data version, the
// database, profile and script files), and putting a restored archive back into the database and the
// settings containers; locally or over the WebDAV account of the settings.

#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

#include "app/app_controller.h"
#include "app/failure_text.h"
#include "bridge/http/http_overrides.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/utils.h"
#include "common/worker.h"
#include "l10n/app_localizations.h"
#include "platform/process_memory.h"
#include "state/containers/database.h"
#include "state/containers/settings.h"
#include "storage/backup/backup.h"
#include "storage/database/database.h"
#include "storage/dav/dav_client.h"
#include "storage/prefs/preferences.h"

namespace varnel {

Database& AppController::stateDatabase() const {
    Database* db = m_store.root().read(state::databaseProvider);
    if (!db) {
        throw std::logic_error("no database behind the state containers");
    }
    return *db;
}

QCoro::Task<QString> AppController::backup() {
    const QList<Profile> profiles = m_store.profiles();
    // The scripts once their list has been read.
    auto alive = m_alive;
    const QList<Script> scripts = co_await m_store.root().settled(state::scriptsProvider);
    requireAlive(alive);
    Json settings = m_store.config().toJson();
    settings["version"] = m_preferences->getVersion();
    QStringList files = backupFileNames(profiles, scripts);
    co_return co_await backupTask(std::move(settings), std::move(files), stateDatabase());
}

QCoro::Task<void> AppController::restore(RestoreOption option) {
    auto alive = m_alive;
    auto guard = co_await whileAlive(alive, m_backupLock.lock());
    co_await restoreLocked(option);
}

namespace {

// Removes what a restore leaves in the home folder: the unpacked archive and, unless it is the user's
// own file, the archive's copy, then the journal. Either may be hundreds of MB, and taking them from
// the disk held the window for a fifth of a second: they go on a worker, as the copy was made. The
// journal says first that nothing of the restore remains to finish, so that a process ending
// meanwhile leaves the next launch only the removal. On a full disk even that cannot be written: the
// removal goes on all the same, since it gives back the room the disk lacks (a process ending
// meanwhile leaves the next launch to settle the restore once more, which changes nothing).
// settingsUnsaved: the records are in but the settings could not be written; the journal keeps them
// for the next launch.
QCoro::Task<void> removeLeftovers(bool keepArchive, bool settingsUnsaved) {
    auto work = [places = RestorePlaces::here(), keepArchive, settingsUnsaved] {
        if (!settingsUnsaved) {
            RestoreJournal journal;
            journal.keepArchive = keepArchive;
            try {
                journal.write(places);
            } catch (const std::exception& e) {
                commonPrint().log(QStringLiteral("restore journal not written: ") +
                                      QString::fromUtf8(e.what()),
                                  LogLevel::warning);
            }
        }
        removeRestoreLeftovers(places, keepArchive, settingsUnsaved);
        return true;
    };
    co_await runOnDiskWorker(std::move(work));
}

// What a restore leaves of the settings, decided once its files are in place and before any record
// is written: the archive's settings, to apply whole (none when only profiles are restored), and the
// profiles as the restore leaves them, which the current profile is chosen from.
struct RestoredSettings {
    std::optional<Config> config;
    QList<Profile> after;

    // The archive may name a current profile it does not bring (settings made on another home): this
    // home's current one then stays, if it is still there. An override may remove the current
    // profile. Either way the current profile is one that exists, or none.
    std::optional<qint64> currentProfileId(std::optional<qint64> current) const {
        if (!config) {
            return existingProfileId(after, {current});
        }
        const std::optional<qint64> named = config->currentProfileId;
        return named ? existingProfileId(after, {named, current}) : std::nullopt;
    }
};

// Decides the restored settings into `plan` and answers them as they will be saved. An archive
// carries no WebDAV password: the current one is kept only for the same account (address and user);
// a restored archive must never send it to a server it names. The controller may have gone while the
// archive was read on the worker: it stops here, before the database, and the restore puts its files
// back.
QCoro::Task<std::optional<Json>>
decideRestoredSettings(std::shared_ptr<bool> alive, AppStore* store, Database* database,
                       std::shared_ptr<RestoredSettings> plan, QString restoreDir, bool isOverride,
                       RestoreOption option, QList<Profile> restoredProfiles, std::optional<Json> archived) {
    requireAlive(alive);
    if (!QFileInfo(restoreDir).isDir()) {
        throw UserError::byKey(QStringLiteral("restoreException"));
    }
    if (option != RestoreOption::onlyProfiles && archived && archived->is_object()) {
        plan->config = Config::fromJson(*archived);
    }
    // The list as the restore leaves it, made from the rows read before the records are written:
    // nothing after the write may fail, or the restore would put its files back under records that
    // stay.
    QList<Profile> after;
    if (!isOverride) {
        QCoro::Task<QList<Profile>> reading = database->profilesDao().all().get();
        after = co_await whileAlive(alive, std::move(reading));
    }
    after.append(restoredProfiles);
    plan->after = std::move(after);
    if (plan->config) {
        const std::optional<DAVProps> current = store->root().read(state::davSettingProvider);
        std::optional<DAVProps>& dav = plan->config->davProps;
        if (dav && dav->password.isEmpty() && current && current->uri == dav->uri &&
            current->user == dav->user) {
            dav->password = current->password;
        }
    }
    Config saved = plan->config.value_or(store->config());
    saved.currentProfileId = plan->currentProfileId(store->currentProfileId());
    co_return saved.toJson();
}

} // namespace

QCoro::Task<void> AppController::restoreLocked(RestoreOption option, bool keepArchive,
                                               std::function<QCoro::Task<void>()> fetch) {
    const QString restoreDir = appPath().restoreDirPath();
    const bool isOverride = m_store.config().appSettingProps.restoreStrategy == RestoreStrategy::override;
    auto alive = m_alive;
    RestoreJournal journal;
    journal.keepArchive = keepArchive;
    // This restore's journal replaces the one an earlier restore kept for its settings.
    m_restoredSettingsUnsaved = false;
    ++m_restoresBegun;
    std::exception_ptr failure;
    // The records are in, but the settings could not be written (a full disk): why, for the log, and
    // as the user is told it.
    std::optional<QString> settingsNotSaved;
    QString settingsNotSavedShown;
    try {
        // Before anything is fetched: from here on a process that ends leaves the next launch what it
        // needs to finish the restore or undo it.
        auto starting = [journal, places = RestorePlaces::here()] {
            journal.write(places);
            return true;
        };
        QCoro::Task<bool> started = runOnDiskWorker(std::move(starting));
        co_await std::move(started);
        if (fetch) {
            QCoro::Task<void> fetching = fetch();
            co_await whileAlive(alive, std::move(fetching));
        }
        // The settings are decided before any record is written; the files are in place by then,
        // and a failure here puts them back (restoreTask), so the home stays as it was.
        auto plan = std::make_shared<RestoredSettings>();
        Database* database = &stateDatabase();
        AppStore* store = &m_store;
        RestoreCommit commit;
        commit.settings = [alive, store, database, plan, restoreDir, isOverride,
                           option](const MigrationData& data) {
            return decideRestoredSettings(
                alive, store, database, plan, restoreDir, isOverride, option, data.profiles,
                data.configMap ? std::optional<Json>(data.configMap->json()) : std::nullopt);
        };
        commit.records = [alive, database, isOverride](MigrationData data, qint32 mark) {
            requireAlive(alive);
            return database->restore(std::move(data.profiles), std::move(data.scripts), std::move(data.rules),
                                     std::move(data.links), isOverride, mark);
        };
        QCoro::Task<MigrationData> restoring = restoreTask(*m_preferences, std::move(commit), journal);
        MigrationData restored = co_await whileAlive(alive, std::move(restoring));
        // The records are in the database; what the restore read of them is freed on a worker.
        releaseOnWorker(std::move(restored));
        const std::optional<qint64> currentId = m_store.currentProfileId();
        const std::optional<qint64> chosen = plan->currentProfileId(currentId);
        if (!plan->config && chosen != currentId) {
            m_store.root().set(state::currentProfileIdProvider, chosen);
        }
        if (plan->config) {
            Config& config = *plan->config;
            config.currentProfileId = chosen;
            state::Root& root = m_store.root();
            root.set(state::patchKestrixConfigProvider, config.patchKestrixConfig);
            root.set(state::appSettingProvider, config.appSettingProps);
            root.set(state::currentProfileIdProvider, config.currentProfileId);
            root.set(state::davSettingProvider, config.davProps);
            root.set(state::themeSettingProvider, config.themeProps);
            root.set(state::windowSettingProvider, config.windowProps);
            root.set(state::vpnSettingProvider, config.vpnProps);
            root.set(state::proxiesStyleSettingProvider, config.proxiesStyleProps);
            root.set(state::overrideDnsProvider, config.overrideDns);
            root.set(state::networkSettingProvider, config.networkProps);
            root.set(state::hotKeyActionsProvider, config.hotKeyActions);
        }
        // Saved now, in the same step as applied: the restore is whole once its settings are stored
        // beside its records and files (a process ending before leaves the journal to save them).
        // Settings that cannot be written do not undo the records: they are shown and in force, the
        // journal keeps them for the next launch, and the user is told they were not written.
        // The journal is let go only once they are on disk: the write is awaited (on a worker).
        try {
            m_preferences->saveConfig(m_store.config());
            QCoro::Task<void> writing = m_preferences->written();
            co_await whileAlive(alive, std::move(writing));
        } catch (const FileError& e) {
            settingsNotSaved = QString::fromUtf8(e.what());
            settingsNotSavedShown = fileWriteFailureText(e);
        }
    } catch (...) {
        // Also the controller gone (OwnerGone): nothing below touches it before raising that again.
        failure = std::current_exception();
    }
    // The archive only carried the data here: a full copy of it must not stay behind in the home
    // folder, whatever ended the restore.
    std::exception_ptr leftover;
    try {
        QCoro::Task<void> removing = removeLeftovers(keepArchive, settingsNotSaved.has_value());
        co_await std::move(removing);
    } catch (...) {
        leftover = std::current_exception();
    }
    requireAlive(alive);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (settingsNotSaved) {
        // Until a later save writes them (with whatever changed since), the journal saves them at the
        // next launch.
        m_restoredSettingsUnsaved = true;
        commonPrint().log(QStringLiteral("restored settings not saved: ") + *settingsNotSaved,
                          LogLevel::warning);
        m_gs.showNotifier(settingsNotSavedShown);
    }
    if (leftover) {
        std::rethrow_exception(leftover);
    }
}

QCoro::Task<void> AppController::dropRestoredSettingsJournal(quint64 restoresBegun) {
    auto alive = m_alive;
    // Under the backup lock: a restore that began meanwhile has a journal of its own, which stays.
    auto guard = co_await whileAlive(alive, m_backupLock.lock());
    if (!m_restoredSettingsUnsaved || m_restoresBegun != restoresBegun) {
        co_return;
    }
    m_restoredSettingsUnsaved = false;
    auto work = [journal = RestorePlaces::here().journal] {
        safeDelete(journal);
        return true;
    };
    try {
        co_await runOnDiskWorker(std::move(work));
    } catch (const FileError& e) {
        commonPrint().log(QStringLiteral("restore journal not removed: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
}

QCoro::Task<bool> AppController::backupToFile() {
    auto alive = m_alive;
    const QString archive = co_await backup();
    requireAlive(alive);
    if (archive.isEmpty()) {
        co_return false;
    }
    const std::optional<QString> chosen =
        co_await m_desktop.saveFileWithPath(utils().getBackupFileName(), archive);
    co_return chosen.has_value();
}

namespace {

QCoro::Task<void> takeArchiveFile(QString path, QString carrier, bool isCarrier, qint64 maxBytes) {
    auto take = [path, carrier, isCarrier, maxBytes] {
        requireArchiveFile(path, maxBytes);
        if (!isCarrier) {
            copyArchiveFile(path, carrier, maxBytes);
        }
        return true;
    };
    co_await runOnDiskWorker(std::move(take));
}

} // namespace

QCoro::Task<void> AppController::restoreFromFile(QString path, RestoreOption option) {
    auto alive = m_alive;
    auto guard = co_await whileAlive(alive, m_backupLock.lock());
    const QString carrier = appPath().backupFilePath();
    // The chosen file may be that very carrier: a copy onto itself would first delete it, and the
    // clean-up afterwards must not take the user's only copy either.
    const QString chosen = QFileInfo(path).canonicalFilePath();
    const bool isCarrier = !chosen.isEmpty() && chosen == QFileInfo(carrier).canonicalFilePath();
    // The chosen file may be anything of any size: it is checked (cheaply, without reading it
    // through) and copied on a worker, bounded like a download, so the window never waits for it and
    // a file that cannot be an archive is never copied.
    const qint64 maxBytes = RestoreLimits{}.maxArchiveBytes();
    std::function<QCoro::Task<void>()> fetch = [path, carrier, isCarrier, maxBytes] {
        return takeArchiveFile(path, carrier, isCarrier, maxBytes);
    };
    co_await restoreLocked(option, isCarrier, std::move(fetch));
}

namespace {

std::unique_ptr<DAVClient> davClientFor(const std::optional<DAVProps>& props) {
    if (!props) {
        throw UserError::byKey(QStringLiteral("pleaseBindWebDAV"));
    }
    const QNetworkProxy proxy =
        OrvaneHttpOverrides::proxyForDirective(OrvaneHttpOverrides::handleFindProxy(QUrl(props->uri)));
    return std::make_unique<DAVClient>(*props, proxy);
}

QCoro::Task<void> downloadArchive(DAVClient* client) {
    co_await client->restore();
}

} // namespace

QCoro::Task<bool> AppController::backupOnWebDAV() {
    auto client = davClientFor(m_store.root().read(state::davSettingProvider));
    const QString archive = co_await backup();
    std::exception_ptr failure;
    bool done = false;
    try {
        done = co_await client->backup(archive);
    } catch (...) {
        failure = std::current_exception();
    }
    safeDelete(archive);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return done;
}

QCoro::Task<void> AppController::restoreOnWebDAV(RestoreOption option) {
    auto client = davClientFor(m_store.root().read(state::davSettingProvider));
    auto alive = m_alive;
    auto guard = co_await whileAlive(alive, m_backupLock.lock());
    DAVClient* downloading = client.get(); // lives in this frame until the restore has ended
    std::function<QCoro::Task<void>()> fetch = [downloading] { return downloadArchive(downloading); };
    co_await restoreLocked(option, false, std::move(fetch));
}

} // namespace varnel
