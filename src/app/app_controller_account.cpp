// The controller's operations around the service account: links opened in the browser, the
// account's links, invite and support pages, announcement read marks, the update check with its
// dialog, and the managed-rule choice.

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include "app/app_controller.h"
#include "app/detached.h"
#include "auth/announcements.h"
#include "auth/quick_access.h"
#include "auth/session_state.h"
#include "auth/update_manifest.h"
#include "bridge/http/request.h"
#include "bridge/http/version.h"
#include "common/text.h"
#include "common/utils.h"
#include "l10n/app_localizations.h"
#include "state/containers/settings.h"
#include "storage/prefs/preferences.h"

namespace varnel {

namespace {

// Resolves account links and hands them to the browser or the clipboard, checks for updates and
// stores a profile's rule choice. The operations build a short-lived service over the controller's
// preferences, wait for its answer and then act on the UI or the state containers. Pages for the
// browser go through openWebUrl, which holds the one address check for them. The automatic and the
// manual update check differ in how they start and meet in checkUpdateResultHandle. A coroutine
// that uses the controller again after a wait copies the shared alive flag first and checks it
// afterwards.
QString accountText(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

} // namespace

// ---------------------------------------------------------------- browser links

bool AppController::openWebUrl(const QString& url) {
    // Links come from the provider's documents and panels: only a web page may reach the browser,
    // never a local file, a script or another program's scheme.
    if (!isWebAddress(url)) {
        commonPrint().log(QStringLiteral("link not opened: not an http or https address"), LogLevel::warning);
        return false;
    }
    // The tolerant parse repairs small slips in an address, such as a lone percent sign. The true
    // below means the address passed the check and was handed over, not that a page was seen to
    // open.
    m_gs.ui().openUrl(QUrl(url.trimmed(), QUrl::TolerantMode));
    return true;
}

AuthServiceOptions AppController::authServiceOptions() const {
    AuthServiceOptions options;
    // A service call may resume after the controller and its stores are gone (a request outlives the
    // composition root): its next look at them ends the call instead of reading freed stores.
    Preferences* preferences = m_preferences;
    // The lambda holds the flag and a plain pointer but not the controller itself; the pointer is
    // followed only after the flag has been checked, so that order must stay.
    options.store = [preferences, alive = m_alive] {
        requireAlive(alive);
        return preferences->store();
    };
    options.secrets = [preferences, alive = m_alive] {
        requireAlive(alive);
        return &preferences->secrets();
    };
    return options;
}

// The draft is read only when the live announcement is wanted and the stored session is
// authenticated; otherwise the links are loaded with an empty draft.
QCoro::Task<AuthLinks> AppController::loadAccountLinks(AuthSite site, bool withLiveAnnouncement) {
    AuthService service(authServiceOptions());
    std::optional<AuthDraft> draft;
    if (withLiveAnnouncement && service.loadSessionState().isAuthenticated) {
        draft = service.loadDraftForSite(site);
    }
    // Awaited here instead of handing the inner task on: the service is a local of this frame and
    // has to last until the links are loaded.
    co_return co_await service.loadLinks(site, draft);
}

QCoro::Task<bool> AppController::openQuickAccessLink(QString url) {
    // Copied before the wait, because afterwards the controller may be gone and its m_alive member
    // with it.
    auto alive = m_alive;
    AuthService service(authServiceOptions());
    const QString resolved = co_await service.resolveQuickAccessUrl(service.loadDraft(), std::move(url));
    requireAlive(alive);
    co_return openWebUrl(resolved);
}

QCoro::Task<bool> AppController::openSupportPage(QString url) {
    co_return openWebUrl(authBuildSupportPageUrl(url));
}

// Answers the link that was copied, or an empty string when nothing reached the clipboard, so a
// caller can tell the two apart.
QCoro::Task<QString> AppController::copyInviteLink(QString inviteUrl) {
    auto alive = m_alive;
    AuthService service(authServiceOptions());
    const QString link = co_await service.resolveInviteUrl(service.loadDraft(), std::move(inviteUrl));
    requireAlive(alive);
    // The link comes from the panel: only a web page's address reaches the clipboard.
    if (!isWebAddress(link)) {
        // An empty answer is passed over in silence; only an address that was really refused is
        // logged.
        if (!link.isEmpty()) {
            commonPrint().log(QStringLiteral("invite link not copied: not an http or https address"),
                              LogLevel::warning);
        }
        co_return QString();
    }
    m_gs.ui().copyText(link);
    co_return link;
}

bool AppController::openAnnouncementDetails(const AuthAnnouncement& announcement) {
    return openWebUrl(announcement.url);
}

bool AppController::hasReadAnnouncement(AuthSite site, const AuthAnnouncement& announcement) {
    AuthService service(authServiceOptions());
    return service.remoteConfigService().hasReadAnnouncement(site, announcement);
}

void AppController::markAnnouncementRead(AuthSite site, const AuthAnnouncement& announcement) {
    AuthService service(authServiceOptions());
    service.remoteConfigService().markAnnouncementRead(site, announcement);
}

// ---------------------------------------------------------------- update check

void AppController::scheduleAutoCheckUpdate() {
    if (!authSupportsAppUpdate() || !m_store.config().appSettingProps.autoCheckUpdate) {
        return;
    }
    auto alive = m_alive;
    // The application object is the timer's context, so the callback can fire after this
    // controller has gone. The flag is therefore tested before m_attached, which is a member.
    QTimer::singleShot(timings().updateCheckDelay, QCoreApplication::instance(), [this, alive] {
        if (*alive && m_attached) {
            runDetached(autoCheckUpdate(), QStringLiteral("autoCheckUpdate"));
        }
    });
}

QCoro::Task<void> AppController::autoCheckUpdate() {
    // Asked again although scheduling asked already: the setting may have been switched off during
    // the delay.
    if (!authSupportsAppUpdate() || !m_store.config().appSettingProps.autoCheckUpdate) {
        co_return;
    }
    const state::AsyncValue<AuthSessionState> session = m_store.root().read(authSessionProvider);
    if (!session.valueOrPrevious() || !session.valueOrPrevious()->isAuthenticated) {
        commonPrint().log(QStringLiteral("[AUTH] skip automatic update check before login"));
        co_return;
    }
    auto alive = m_alive;
    const std::optional<Json> found = co_await request().checkForUpdate(false);
    requireAlive(alive);
    // Without an answer the manifest stays empty, and the handler, told that no user asked, then
    // ends without a message.
    std::optional<AuthUpdateManifest> manifest;
    if (found) {
        manifest = AuthUpdateManifest::fromJson(&*found);
    }
    co_await checkUpdateResultHandle(manifest, false);
}

// isUser decides three things: whether a missing manifest is reported, what the cancel button
// says, and whether declining switches the automatic check off. The manifest is taken by value
// because its download address is read after the dialog has been answered.
QCoro::Task<void> AppController::checkUpdateResultHandle(std::optional<AuthUpdateManifest> manifest,
                                                         bool isUser) {
    if (!manifest) {
        if (isUser) {
            // Awaited: the user's check lasts until its answer has been read.
            auto alive = m_alive;
            co_await m_gs.showMessage(accountText("checkUpdateError"), accountText("checkUpdate"));
            requireAlive(alive);
        }
        co_return;
    }
    // The version and the notes are the provider's words, read as any text from outside is.
    const QString version =
        formatBuildVersion(outsideLine(manifest->latestVersion), appLocalizations().build());
    const QString notesText = outsidePassage(manifest->releaseNotes);
    const QStringList notes = notesText.isEmpty() ? QStringList() : utils().parseReleaseBody(notesText);

    MessageDialog dialog;
    dialog.title = accountText("discoverNewVersion");
    dialog.styledMessage.append({version + QStringLiteral(" \n"), MessageTextStyle::headlineSmall});
    if (!notes.isEmpty()) {
        // One piece for all notes: a release body of thousands of lines must not become thousands of
        // text items in the dialog.
        QString body = QStringLiteral("\n");
        // Notes "A" and "B" give a body of a line break, "- A", a space and a line break, then "-
        // B" ended the same way.
        for (const QString& note : notes) {
            body += QStringLiteral("- ") + note + QStringLiteral(" \n");
        }
        dialog.styledMessage.append({body, MessageTextStyle::bodyMedium});
    }
    // The plain message is joined from the styled pieces, so both forms carry the same text.
    for (const MessageTextSpan& span : dialog.styledMessage) {
        dialog.message += span.text;
    }
    dialog.cancelable = true;
    dialog.confirmText = accountText("goDownload");
    dialog.cancelText = isUser ? accountText("cancel") : accountText("noLongerRemind");

    auto alive = m_alive;
    const std::optional<bool> answer = co_await m_gs.ui().showMessage(std::move(dialog));
    requireAlive(alive);
    // The answer has three states: an empty one equals neither true nor false, so it opens nothing
    // and leaves the setting alone.
    if (answer == std::optional<bool>(true)) {
        // A page that cannot be opened is not reported.
        openWebUrl(manifest->downloadUrl.trimmed());
    } else if (answer == std::optional<bool>(false) && !isUser) {
        // With this off, both scheduleAutoCheckUpdate and autoCheckUpdate return early; the manual
        // check does not read the setting.
        m_store.root().update<AppSettingProps>(state::appSettingProvider, [](const AppSettingProps& p) {
            return std::optional<AppSettingProps>(p.copyWith({.autoCheckUpdate = false}));
        });
    }
}

QCoro::Task<void> AppController::checkUpdate() {
    auto alive = m_alive;
    RunOptions options;
    options.title = accountText("checkUpdate");
    std::function<QCoro::Task<std::optional<Json>>()> lookup = []() {
        return request().checkForUpdate(true);
    };
    // The outer optional is empty when the run gave no result, the inner one when the lookup found
    // no document. Either way the manifest stays empty and the user gets the error message.
    const std::optional<std::optional<Json>> found = co_await safeRun<std::optional<Json>>(lookup, options);
    requireAlive(alive);
    std::optional<AuthUpdateManifest> manifest;
    if (found && *found) {
        manifest = AuthUpdateManifest::fromJson(&**found);
    }
    co_await checkUpdateResultHandle(manifest, true);
}

// ---------------------------------------------------------------- managed-rule choice

QCoro::Task<std::optional<AuthRuleOverrideSelection>>
AppController::loadRuleOverrideSelection(qint64 profileId) {
    const std::optional<Profile> profile = m_store.profile(profileId);
    if (!profile) {
        co_return std::nullopt;
    }
    AuthRuleOverrideService service(AuthRuleOverrideOptions{.store = authServiceOptions().store});
    co_return co_await service.loadSelectionForProfile(*profile);
}

QCoro::Task<void> AppController::saveRuleOverrideSelection(qint64 profileId, AuthRuleMode mode,
                                                           QString customUrl) {
    auto alive = m_alive;
    const std::optional<Profile> profile = m_store.profile(profileId);
    // A missing profile, one without a managed zone and a zone name that matches no AuthSite all
    // end as an empty site, which the one throw below covers.
    const std::optional<QString> zone = profile ? managedZoneForProfile(*profile) : std::nullopt;
    const std::optional<AuthSite> site = zone ? enumFromName<AuthSite>(*zone) : std::nullopt;
    if (!site) {
        throw std::invalid_argument("the profile is not kept by a service zone");
    }
    AuthRuleOverrideService service(AuthRuleOverrideOptions{.store = authServiceOptions().store});
    AuthRemoteConfigService& remote = service.remoteConfigService();
    // The contract has to be known first: the custom URL and the chosen mode are read and saved
    // per site and contract.
    const AuthZoneConfig config = co_await remote.loadZoneConfig(*site);
    requireAlive(alive);
    const AuthRuleContract contract = config.ruleContract;
    const QString typed = customUrl.trimmed();
    // Typed text of spaces only trims to empty, and the URL saved earlier for this site and
    // contract is used instead.
    AuthRuleOverrideSelection selection{
        .contract = contract,
        .mode = mode,
        .customUrl = typed.isEmpty() ? remote.loadCustomRuleUrl(*site, contract) : typed,
    };
    // The typed URL is the selection's source: one fetch validates both.
    co_await service.validateSelection(selection);
    requireAlive(alive);
    // Reached only if validation did not throw, so a failed one leaves the stored choice as it
    // was. A URL typed under another mode is not stored, and an empty field does not erase the
    // saved one.
    if (mode == AuthRuleMode::custom && !typed.isEmpty()) {
        remote.saveCustomRuleUrl(*site, typed, contract);
    }
    remote.saveSelectedRuleMode(*site, mode, contract);
    // Comes after both saves, so that a new read of the state finds the new choice.
    m_store.root().invalidate(managedRuleOverrideStateProvider(profileId));
    // A choice for a profile that is not current is only stored; nothing is applied for it now.
    if (m_store.currentProfileId() == std::optional<qint64>(profileId)) {
        applyProfileDebounce(true);
    }
}

} // namespace varnel
