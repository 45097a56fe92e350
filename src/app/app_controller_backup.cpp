// The controller's backup and restore: what an archive holds (settings with their data version, the
// database, profile and script files), and putting a restored archive back into the database and the
// settings containers; locally or over the WebDAV account of the settings.

#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

#include "app/app_controller.h"
#include "bridge/http/http_overrides.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/utils.h"
#include "common/worker.h"
#include "l10n/app_localizations.h"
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

QCoro::Task<void> AppController::restoreLocked(RestoreOption option, bool keepArchive) {
    const QString restoreDir = appPath().restoreDirPath();
    const QString archive = appPath().backupFilePath();
    const bool isOverride = m_store.config().appSettingProps.restoreStrategy == RestoreStrategy::override;
    auto alive = m_alive;
    std::exception_ptr failure;
    try {
        // The settings are read before any record is written; the files are in place by then, and a
        // failure here puts them back (restoreTask), so the home stays as it was.
        auto restored = std::make_shared<std::optional<Config>>();
        auto profilesAfter = std::make_shared<QList<Profile>>();
        Database* database = &stateDatabase();
        RestoreCommit writeRecords = [database, restored, profilesAfter, restoreDir, isOverride,
                                      option](MigrationData data) -> QCoro::Task<void> {
            if (!QFileInfo(restoreDir).isDir()) {
                throw UserError::byKey(QStringLiteral("restoreException"));
            }
            if (option != RestoreOption::onlyProfiles && data.configMap &&
                data.configMap->json().is_object()) {
                *restored = Config::fromJson(data.configMap->json());
            }
            // The list as the restore leaves it (the containers follow the database a moment later),
            // made from the rows read before: nothing after the write may fail, or the restore would
            // put its files back under records that stay.
            QList<Profile> after;
            if (!isOverride) {
                after = co_await database->profilesDao().all().get();
            }
            after.append(data.profiles);
            co_await database->restore(data.profiles, data.scripts, data.rules, data.links, isOverride);
            *profilesAfter = std::move(after);
        };
        co_await restoreTask(*m_preferences, std::move(writeRecords));
        requireAlive(alive);
        // The archive may name a current profile it does not bring (settings made on another home):
        // this home's current one then stays, if it is still there. An override may remove the
        // current profile. Either way the current profile is one that exists, or none.
        const std::optional<qint64> currentId = m_store.currentProfileId();
        std::optional<qint64> chosen = existingProfileId(*profilesAfter, {currentId});
        if (*restored) {
            const std::optional<qint64> archived = (*restored)->currentProfileId;
            chosen = archived ? existingProfileId(*profilesAfter, {archived, currentId}) : std::nullopt;
        }
        if (!*restored && chosen != currentId) {
            m_store.root().set(state::currentProfileIdProvider, chosen);
        }
        if (*restored) {
            Config config = std::move(**restored);
            config.currentProfileId = chosen;
            // An archive carries no WebDAV password. The current one is kept only for the same account
            // (address and user): a restored archive must never send it to a server it names.
            const std::optional<DAVProps> current = m_store.root().read(state::davSettingProvider);
            if (config.davProps && config.davProps->password.isEmpty() && current &&
                current->uri == config.davProps->uri && current->user == config.davProps->user) {
                config.davProps->password = current->password;
            }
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
    } catch (...) {
        failure = std::current_exception();
    }
    safeDelete(restoreDir, true);
    // The archive only carried the data here: a full copy of it must not stay behind in the home folder.
    if (!keepArchive) {
        safeDelete(archive);
    }
    if (failure) {
        std::rethrow_exception(failure);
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
    auto take = [path, carrier, isCarrier, maxBytes] {
        requireArchiveFile(path, maxBytes);
        if (!isCarrier) {
            copyArchiveFile(path, carrier, maxBytes);
        }
        return true;
    };
    QCoro::Task<bool> taking = runOnWorker(std::move(take));
    co_await whileAlive(alive, std::move(taking));
    co_await restoreLocked(option, isCarrier);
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
    co_await whileAlive(alive, client->restore());
    co_await restoreLocked(option);
}

} // namespace varnel
