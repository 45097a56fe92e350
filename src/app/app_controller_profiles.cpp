// The controller's profile operations: imports from a URL, a share link, a file or a QR code, storing,
// ordering and deleting, the automatic update pass, the update of one profile, and the managed
// profiles the service account keeps per zone (import, placeholder, purge).

#include <QDateTime>
#include <QFileInfo>

#include <stdexcept>

#include "app/app_controller.h"
#include "app/controller_text.h"
#include "app/detached.h"
#include "app/failure_text.h"
#include "bridge/core_controller.h"
#include "bridge/profile/profile_files.h"
#include "bridge/profile/profile_labels.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "pipeline/profile_import.h"
#include "pipeline/worker_tasks.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "storage/managed/managed_profiles.h"
#include "storage/prefs/preferences.h"

namespace varnel {

namespace {

QString catalogueText(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

// Runs a step on the managed-profile records; an unavailable settings store is logged, not fatal
// (the profile itself is stored either way). The profiles page's order follows the records.
template <typename F> void onRecords(KeyValueStore* store, state::Root& root, const QString& what, F step) {
    try {
        managed::ManagedProfileState records(store);
        step(records);
    } catch (const std::exception& e) {
        commonPrint().log(
            QStringLiteral("managed profile records: %1 failed: %2").arg(what, QString::fromUtf8(e.what())),
            LogLevel::warning);
    }
    root.set(state::managedProfileZonesProvider, managed::managedProfilesCache());
}

} // namespace

KeyValueStore* AppController::preferencesStore() const {
    return m_preferences->store();
}

// ---------------------------------------------------------------- imports

QCoro::Task<std::optional<Profile>> AppController::addProfileFormURL(QString url) {
    co_return co_await addProfileFromText(std::move(url));
}

QCoro::Task<std::optional<Profile>> AppController::addProfileFromText(QString text) {
    const QString input = text.trimmed();
    if (input.isEmpty()) {
        co_return std::nullopt;
    }
    // Started from a link, the tray or a sheet: the progress shows on the profiles page, not under
    // whatever was open.
    m_gs.ui().popToFirstRoute();
    toProfiles();
    RunOptions options;
    options.silence = false;
    options.title = catalogueText("addProfile");
    options.diagnosticContext = buildProfileImportDiagnosticContext(input);
    std::function<QCoro::Task<Profile>()> action = [this, input]() { return importProfileText(input); };
    std::optional<Profile> profile =
        co_await loadingRun<Profile>(std::move(action), LoadingTag::profiles, options);
    if (profile) {
        putProfile(*profile);
    }
    co_return profile;
}

QCoro::Task<Profile> AppController::importProfileText(QString text) {
    if (isSubscriptionUrl(text)) {
        co_return co_await ProfileExtension::update(Profile::normal(std::nullopt, text));
    }
    if (ProfileImportStringExt::isProfileShareLink(text)) {
        auto alive = m_alive;
        const Json config = co_await m_core.getConfigWithData(text);
        const QString label = profileImportSuggestedLabel(importedProxiesFromConfig(config));
        const QString yaml = co_await encodeYamlTask(buildStandaloneProfileConfig(config));
        requireAlive(alive);
        // The same single node imported again updates the earlier profile (same id, same file).
        const std::optional<Profile> reusable = co_await findReusableImportedSingleNodeProfile(config);
        requireAlive(alive);
        const Profile profile = reusable ? reusable->copyWith({.label = label}) : Profile::normal(label);
        co_return co_await ProfileExtension::saveFile(profile, yaml.toUtf8());
    }
    throw UserError::byKey(QStringLiteral("profileUrlInvalidValidationDesc"));
}

QCoro::Task<std::optional<Profile>> AppController::findReusableImportedSingleNodeProfile(Json config) {
    const std::optional<QString> signature = profileImportSingleProxySignature(config);
    if (!signature) {
        co_return std::nullopt;
    }
    const QList<Profile> profiles = m_store.profiles();
    auto alive = m_alive;
    std::vector<std::pair<qint64, Json>> parsed;
    for (const Profile& p : profiles) {
        if (!p.url.isEmpty()) {
            continue;
        }
        try {
            Json read = co_await m_core.getConfig(p.id);
            parsed.emplace_back(p.id, std::move(read));
        } catch (const std::exception&) {
            // A profile the core cannot read is simply no candidate.
        }
        requireAlive(alive);
    }
    const std::optional<qint64> id =
        profileImportFindReusableStandaloneSingleNodeProfileId(parsed, *signature);
    co_return id ? findProfile(profiles, *id) : std::nullopt;
}

QCoro::Task<std::optional<Profile>> AppController::addProfileFormFile() {
    std::function<QCoro::Task<std::optional<platform::PickedFile>>()> pick = [this]() {
        return m_desktop.pickFile(true);
    };
    const auto picked = co_await safeRun<std::optional<platform::PickedFile>>(std::move(pick));
    if (!picked || !*picked || !(*picked)->bytes) {
        co_return std::nullopt;
    }
    const platform::PickedFile file = **picked;
    m_gs.ui().popToFirstRoute();
    toProfiles();
    RunOptions options;
    options.silence = false;
    options.title = catalogueText("addProfile");
    std::function<QCoro::Task<Profile>()> action = [file]() -> QCoro::Task<Profile> {
        co_return co_await ProfileExtension::saveFile(Profile::normal(file.name), *file.bytes);
    };
    std::optional<Profile> profile =
        co_await loadingRun<Profile>(std::move(action), LoadingTag::profiles, options);
    if (profile) {
        putProfile(*profile);
    }
    co_return profile;
}

QCoro::Task<void> AppController::addProfileFormQrCode() {
    std::function<QCoro::Task<std::optional<QString>>()> pick = [this]() {
        return m_desktop.pickQrCodeText();
    };
    const auto text = co_await safeRun<std::optional<QString>>(std::move(pick));
    if (text && *text) {
        runDetached(
            [](AppController& c, QString url) -> QCoro::Task<void> {
                co_await c.addProfileFormURL(url);
            }(*this, **text),
            QStringLiteral("addProfileFormURL"));
    }
}

// ---------------------------------------------------------------- the list

void AppController::putProfile(const Profile& profile) {
    m_store.putProfile(profile);
    if (!m_store.currentProfileId()) {
        m_store.root().set(state::currentProfileIdProvider, std::optional<qint64>(profile.id));
    }
}

void AppController::reorder(const QList<Profile>& profiles) {
    state::Profiles{m_store.root()}.reorder(profiles);
}

QCoro::Task<void> AppController::deleteProfile(qint64 id) {
    onRecords(preferencesStore(), m_store.root(), QStringLiteral("delete"),
              [id](managed::ManagedProfileState& r) { r.deleteManagedProfile(id); });
    state::Profiles{m_store.root()}.del(id);
    runDetached(clearEffect(id), QStringLiteral("clearEffect"));
    if (m_store.currentProfileId() == std::optional<qint64>(id)) {
        afterCurrentRemoved(false);
    }
    co_return;
}

void AppController::afterCurrentRemoved(bool applyNow) {
    const QList<Profile> remaining = m_store.profiles();
    if (remaining.isEmpty()) {
        m_store.root().set(state::currentProfileIdProvider, std::optional<qint64>());
        runDetached(updateStatus(false), QStringLiteral("updateStatus"));
        return;
    }
    m_store.root().set(state::currentProfileIdProvider, std::optional<qint64>(remaining.first().id));
    if (applyNow && m_store.initialized()) {
        applyProfileDebounce(true);
    }
}

QCoro::Task<void> AppController::clearEffect(qint64 id) {
    const QString file = appPath().getProfilePath(id);
    if (QFileInfo::exists(file)) {
        safeDelete(file, true);
    }
    co_await m_core.deleteFile(appPath().getProvidersDirPath(id));
}

QCoro::Task<void> AppController::removeProfileAndEffects(qint64 id) {
    auto alive = m_alive;
    co_await clearEffect(id);
    requireAlive(alive);
    onRecords(preferencesStore(), m_store.root(), QStringLiteral("delete"),
              [id](managed::ManagedProfileState& r) { r.deleteManagedProfile(id); });
    state::Profiles{m_store.root()}.del(id);
}

void AppController::selectProfileAndAutoApply(const Profile& profile) {
    m_store.root().set(state::currentProfileIdProvider, std::optional<qint64>(profile.id));
    // Before start-up has finished, its own sequence applies the current profile.
    if (m_store.initialized()) {
        applyProfileDebounce(true);
    }
}

// ---------------------------------------------------------------- updates

QCoro::Task<void> AppController::autoUpdateProfiles() {
    const QList<Profile> profiles = m_store.profiles();
    const QDateTime now = QDateTime::currentDateTime();
    auto alive = m_alive;
    for (const Profile& listed : profiles) {
        if (!*alive) {
            co_return;
        }
        // The profile as it is now: one deleted since the pass began is left alone, and one edited
        // meanwhile is judged (and updated) as edited.
        const std::optional<Profile> profile = m_store.profile(listed.id);
        if (!profile || !profile->autoUpdate || profile->url.isEmpty()) {
            continue;
        }
        if (profile->lastUpdateDate) {
            const qint64 interval =
                std::chrono::duration_cast<std::chrono::milliseconds>(profile->autoUpdateDuration).count();
            if (!(profile->lastUpdateDate->addMSecs(interval) < now)) {
                continue;
            }
        }
        try {
            co_await updateProfile(*profile);
        } catch (const std::exception& e) {
            commonPrint().log(QString::fromUtf8(e.what()), LogLevel::warning);
        }
    }
}

namespace {

// A subscription's update whose text its profile's file could not take: told by the profile's label
// as it is when the write failed (`labelNow`), not by the file's numbered name, with the reason and
// that the last working text stays. The system's English words stay in the log.
QCoro::Task<Profile> updateOrNameProfile(Profile profile, StillWanted stillWanted,
                                         std::function<QString()> labelNow) {
    const QString file = appPath().getProfilePath(profile.id);
    try {
        co_return co_await ProfileExtension::update(std::move(profile), std::move(stillWanted));
    } catch (const FileError& e) {
        if (e.unwritten() != file) {
            throw;
        }
        commonPrint().log(QStringLiteral("profile update not saved: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        throw ProfileTextNotSaved(e, labelNow(), true);
    }
}

} // namespace

std::optional<QString> AppController::managedZoneForProfile(const Profile& profile) const {
    if (auto recorded =
            managed::ManagedProfileState(preferencesStore()).managedSiteForProfileId(profile.id)) {
        return recorded;
    }
    return m_account.guessZone(profile);
}

QCoro::Task<ProfileSyncResult> AppController::updateProfile(Profile profile, bool showLoading,
                                                            bool allowManagedAccountRefresh) {
    state::Root& root = m_store.root();
    const QString key = ProfileExtension::updatingKey(profile);
    if (showLoading) {
        root.set(state::isUpdatingProvider(key), true);
    }
    auto alive = m_alive;
    ProfileSyncResult result;
    std::exception_ptr failure;
    try {
        const std::optional<QString> zone = managedZoneForProfile(profile);
        if (!zone) {
            // The address as stored when the update began: one changed meanwhile (the edit sheet's own
            // update of a new address) makes this download stale. A caller may hand a new address to
            // fetch; it is stored with the update.
            const std::optional<Profile> before = m_store.profile(profile.id);
            const QString storedUrl = before ? before->url : profile.url;
            const qint64 id = profile.id;
            StillWanted stillWanted = [this, alive, id, storedUrl] {
                if (!*alive) {
                    return false;
                }
                const std::optional<Profile> now = m_store.profile(id);
                return now && now->url == storedUrl;
            };
            std::optional<Profile> updated;
            try {
                const QString asGiven = profile.realLabel();
                std::function<QString()> labelNow = [this, id, asGiven] {
                    const std::optional<Profile> now = m_store.profile(id);
                    return now ? now->realLabel() : asGiven;
                };
                updated = co_await updateOrNameProfile(profile, stillWanted, labelNow);
            } catch (const ProfileUpdateDropped&) {
                commonPrint().log(
                    QStringLiteral("profile %1 was deleted or readdressed during its update").arg(id),
                    LogLevel::warning);
            }
            if (!*alive) {
                co_return result;
            }
            // An update writes only what it owns, onto the profile as it stands now: the name, interval
            // and choices the user edited while it ran stay.
            const std::optional<Profile> stored = m_store.profile(id);
            if (!updated && stored) {
                result.profile = stored;
            } else if (!stored) {
                // Deleted while it was downloaded: it must not come back, nor its file stay.
                commonPrint().log(QStringLiteral("profile %1 was deleted during its update").arg(id),
                                  LogLevel::warning);
                co_await clearEffect(id);
                result.profile = std::nullopt;
            } else if (stored->url != storedUrl) {
                commonPrint().log(QStringLiteral("profile %1 got another address during its update").arg(id),
                                  LogLevel::warning);
                result.profile = stored;
            } else {
                const Profile merged = ProfileExtension::withUpdate(*stored, *updated);
                m_store.putProfile(merged, state::StoreChange::profileUpdate);
                if (const auto recognised = m_account.guessZone(merged)) {
                    const QString source = managed::subscriptionSourceKeyForUrl(merged.url);
                    onRecords(preferencesStore(), m_store.root(), QStringLiteral("save"),
                              [&](managed::ManagedProfileState& r) {
                                  r.saveManagedProfile(merged.id, *recognised);
                                  r.saveLastSuccessfulSubscriptionSourceKey(*recognised, source);
                              });
                }
                result.profile = m_store.profile(id).value_or(merged);
                result.state = ManagedSubscriptionState::active;
            }
        } else {
            try {
                result = co_await whileAlive(
                    alive, m_account.syncManagedProfile(profile, allowManagedAccountRefresh));
            } catch (const ControllerGone&) {
                throw;
            } catch (...) {
                m_account.onSyncFailure(std::current_exception());
                throw;
            }
        }
        if (*alive && result.profile && m_store.currentProfileId() == std::optional<qint64>(profile.id)) {
            applyProfileDebounce(false);
        }
        if (*alive && showLoading) {
            const QString notice = m_account.statusNotice(result).trimmed();
            if (!notice.isEmpty()) {
                m_gs.showNotifier(notice);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        root.set(state::isUpdatingProvider(key), false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

// ---------------------------------------------------------------- managed profiles

QCoro::Task<Profile> AppController::importProfileFromSubscriptionBytes(QByteArray bytes,
                                                                       std::optional<QString> disposition,
                                                                       QString label, QString zone,
                                                                       std::optional<SubscriptionInfo> info,
                                                                       QString url) {
    co_return co_await storeManagedProfile(std::move(bytes), std::move(label), std::move(zone),
                                           std::move(info), std::move(url),
                                           std::optional<std::optional<QString>>(disposition));
}

QCoro::Task<Profile> AppController::saveManagedPlaceholderProfile(QString label, QString zone,
                                                                  std::optional<SubscriptionInfo> info,
                                                                  QString url) {
    // The client's default settings with no proxies, groups or rules (ASCII text).
    auto alive = m_alive;
    const QString yaml = co_await whileAlive(alive, encodeYamlTask(defaultKestrixConfig().toJson()));
    co_return co_await storeManagedProfile(yaml.toLatin1(), std::move(label), std::move(zone),
                                           std::move(info), std::move(url), std::nullopt);
}

QCoro::Task<Profile> AppController::storeManagedProfile(QByteArray bytes, QString label, QString zone,
                                                        std::optional<SubscriptionInfo> info, QString url,
                                                        std::optional<std::optional<QString>> disposition) {
    const QString wanted = label.trimmed();
    const QList<Profile> profiles = m_store.profiles();
    const managed::ManagedProfileState records(preferencesStore());
    auto recordedZone = [&records](const Profile& p) { return records.managedSiteForProfileId(p.id); };
    // A profile belongs to the zone it is recorded to; only one without a record goes by its guess
    // (another zone's profile that happens to be labelled for this one stays that zone's).
    auto matchesSite = [&](const Profile& p) {
        const std::optional<QString> recorded = recordedZone(p);
        return (recorded ? recorded : m_account.guessZone(p)) == std::optional<QString>(zone);
    };
    // An empty address names no subscription: it never makes a profile (say a share-link import,
    // which has none) a candidate.
    auto sameUrl = [&url](const Profile& p) { return !url.isEmpty() && p.url == url; };

    // A profile that only carries the zone's label is not among them: a name is anyone's to give (an
    // install link's file name, say), and such a profile stays the user's, untouched.
    QList<Profile> candidates;
    for (const Profile& p : profiles) {
        if (sameUrl(p) || matchesSite(p)) {
            candidates.append(p);
        }
    }
    // The profile the zone is recorded to keep is reused first; else the one of this very address,
    // else one the zone's guess names (a store from before the records).
    std::optional<Profile> reuse;
    for (const Profile& c : candidates) {
        if (recordedZone(c) == std::optional<QString>(zone)) {
            reuse = c;
            break;
        }
    }
    // Another zone's own profile is never taken over, whatever its label or address.
    auto otherZones = [&](const Profile& p) {
        const std::optional<QString> recorded = recordedZone(p);
        return recorded && *recorded != zone;
    };
    for (const Profile& c : candidates) {
        if (!reuse && !otherZones(c) && sameUrl(c)) {
            reuse = c;
        }
    }
    for (const Profile& c : candidates) {
        if (!reuse && !otherZones(c)) {
            reuse = c;
        }
    }

    Profile base = reuse ? reuse->copyWith({.label = wanted, .url = url}) : Profile::normal(wanted, url);
    QString finalLabel = wanted;
    if (finalLabel.isEmpty() && disposition) {
        finalLabel = getFileNameForDisposition(*disposition).value_or(QString()).trimmed();
    }
    if (finalLabel.isEmpty()) {
        finalLabel = QString::number(base.id);
    }
    const Profile toSave = base.copyWith({.label = finalLabel, .url = url, .subscriptionInfo = info});
    // A validation failure ends here: nothing in the list, the database or the records changes.
    auto alive = m_alive;
    const QString file = appPath().getProfilePath(toSave.id);
    std::optional<Profile> saved;
    try {
        // A downloaded answer the core refuses is told as no profile when it is none.
        QCoro::Task<Profile> saving = disposition ? ProfileExtension::saveAnswer(toSave, std::move(bytes))
                                                  : ProfileExtension::saveFile(toSave, std::move(bytes));
        saved = co_await std::move(saving);
    } catch (const FileError& e) {
        if (e.unwritten() != file || !*alive) {
            throw;
        }
        // Told by the profile as the user knows it, and whether a working text of it stays.
        commonPrint().log(QStringLiteral("managed profile text not saved: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        const std::optional<Profile> shown = m_store.profile(toSave.id);
        throw ProfileTextNotSaved(e, shown ? shown->realLabel() : toSave.realLabel(), shown.has_value());
    }
    requireAlive(alive);
    // The sync's own fields (its label, address, figures and time) onto the profile as it stands now:
    // what the user changed while the text was checked (the interval, the choices) stays.
    if (const std::optional<Profile> now = m_store.profile(saved->id)) {
        saved = ProfileExtension::withUpdate(*now, *saved).copyWith({.label = saved->label});
    }
    m_store.putProfile(*saved, state::StoreChange::profileSubscription);
    const QString source = managed::subscriptionSourceKeyForUrl(url);
    onRecords(preferencesStore(), m_store.root(), QStringLiteral("save"),
              [&](managed::ManagedProfileState& r) {
                  r.saveManagedProfile(saved->id, zone);
                  r.saveLastSuccessfulSubscriptionSourceKey(zone, source);
              });

    // Only profiles the zone is recorded to keep, or that come from this very address, are the
    // zone's own; one only a guess names stays.
    for (const Profile& c : candidates) {
        if (c.id == saved->id) {
            continue;
        }
        if (recordedZone(c) == std::optional<QString>(zone) || sameUrl(c)) {
            co_await whileAlive(alive, removeProfileAndEffects(c.id));
        } else {
            commonPrint().log(
                QStringLiteral("managed import kept profile %1: matched by a guessed zone only").arg(c.id));
        }
    }
    const Profile stored = m_store.profile(saved->id).value_or(*saved);
    selectProfileAndAutoApply(stored);
    co_return stored;
}

QCoro::Task<void> AppController::purgeManagedProfilesForSite(QString zone) {
    const managed::ManagedProfileState records(preferencesStore());
    const std::optional<qint64> current = m_store.currentProfileId();
    // Only what the zone is recorded to keep: a guessed zone never removes a user's profile.
    QList<qint64> ids;
    for (const Profile& p : m_store.profiles()) {
        if (records.managedSiteForProfileId(p.id) == std::optional<QString>(zone)) {
            ids.append(p.id);
        }
    }
    auto alive = m_alive;
    for (qint64 id : ids) {
        co_await whileAlive(alive, removeProfileAndEffects(id));
    }
    onRecords(preferencesStore(), m_store.root(), QStringLiteral("purge"),
              [&zone](managed::ManagedProfileState& r) {
                  r.deleteManagedProfilesForSite(zone);
                  r.saveLastSuccessfulSubscriptionSourceKey(zone, QString());
              });
    if (current && ids.contains(*current)) {
        afterCurrentRemoved(true);
    }
}

} // namespace varnel
