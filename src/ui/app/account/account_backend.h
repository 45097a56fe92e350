#pragma once
// What the service-account screens' view models need of the rest of the client, as one table of calls:
// the session container, the account services (drafts, links, sign-in, figures, invite and
// quick-login links, read marks) and the controller's visible actions (short messages, the link
// confirmation, the clipboard, dialogs, page changes, sync and sign-out). The client's table goes
// through the current composition root (controllerAccountBackend); tests hand the view models tables
// of fakes, so every ordering and failure rule of the screens is reachable without a panel.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "auth/account_snapshot.h"
#include "auth/auth_results.h"
#include "auth/auth_storage.h"
#include "auth/remote_config.h"
#include "bridge/diagnostic/diagnostic.h"
#include "models/profile.h"

namespace varnel::account {

using DetailList = QList<QPair<QString, QVariant>>;

struct AccountBackend {
    // ---- the session container ----
    // The state the container's value carries (a loading or failed value may carry the earlier one).
    std::function<std::optional<AuthSessionState>()> session;
    std::function<bool()> sessionLoading;
    // Calls back after every change of the container while the handle lives.
    std::function<std::shared_ptr<void>(std::function<void()>)> watchSession;
    std::function<void()> refreshSession;
    // The interface language's code ("zh", "en", ...).
    std::function<QString()> languageCode;

    // ---- sign-in ----
    std::function<AuthDraft()> loadDraft;
    std::function<AuthDraft(AuthSite)> loadDraftForSite;
    // The zone's built-in links (home, sign-in, registration, password reset).
    std::function<AuthLinks(AuthSite)> defaultLinks;
    // The zone's links; with a draft, the account's live announcement merged in.
    std::function<QCoro::Task<AuthLinks>(AuthSite, std::optional<AuthDraft>)> loadLinks;
    std::function<bool()> isAttached;
    std::function<bool()> isReady;
    // Raises the sign-in's failure (AuthLoginFailure, AuthError, ...).
    std::function<QCoro::Task<auth::ProfileSyncResult>(QString email, QString password, bool remember,
                                                       AuthSite site)>
        signIn;
    // The network probe's details after a network-like failure.
    std::function<QCoro::Task<DetailList>()> probeNetwork;
    std::function<void(const DiagnosticContext&, QString error, std::optional<QString> stack, QString title)>
        copyDiagnostics;

    // ---- visible actions ----
    std::function<void(QString)> showNotice;
    // Asks the user, then opens the address in the browser (display text shown in the question).
    std::function<QCoro::Task<void>(QString url, QString display)> openUrl;
    std::function<void(QString)> copyText;
    std::function<void()> toDashboard;
    // Shows the announcement dialog; completes when it is closed (details opened from it).
    std::function<QCoro::Task<void>(AuthAnnouncement)> showAnnouncement;

    // ---- account page ----
    std::function<QCoro::Task<AuthAccountSnapshot>(AuthDraft, bool force)> loadSnapshot;
    // The zone's managed profile in the profile list (none while the zone keeps only a placeholder).
    std::function<std::optional<Profile>(AuthSite)> managedProfile;
    // Calls back after every change of the profile list or the current profile while the handle lives.
    std::function<std::shared_ptr<void>(std::function<void()>)> watchProfiles;
    // The profile's update with the account refreshed: whether the subscription itself was fetched;
    // none when it failed (the controller has shown the failure).
    std::function<QCoro::Task<std::optional<bool>>(Profile)> syncProfile;
    // Current profile none, session cleared (raises when the store cannot be written); the proxy is
    // stopped without waiting when it runs.
    std::function<void()> signOut;
    std::function<QCoro::Task<QString>(AuthDraft, QString)> resolveInviteUrl;
    std::function<QCoro::Task<QString>(AuthDraft, QString)> resolveQuickAccessUrl;
    // The support page marked to open with the chat.
    std::function<QString(QString)> markSupportChat;

    // ---- announcement gate ----
    std::function<bool(AuthSite, AuthAnnouncement)> hasReadAnnouncement;
    std::function<void(AuthSite, AuthAnnouncement)> markAnnouncementRead;
};

// The client's table: every call through the composition root current at call time (a call made
// without one does nothing and answers empty values).
AccountBackend controllerAccountBackend();

// The table view models use unless a test installs its own (ScopedAccountBackend).
AccountBackend& accountBackend();

class ScopedAccountBackend {
public:
    explicit ScopedAccountBackend(AccountBackend backend) : m_saved(accountBackend()) {
        accountBackend() = std::move(backend);
    }
    ~ScopedAccountBackend() { accountBackend() = m_saved; }
    ScopedAccountBackend(const ScopedAccountBackend&) = delete;
    ScopedAccountBackend& operator=(const ScopedAccountBackend&) = delete;

private:
    AccountBackend m_saved;
};

} // namespace varnel::account
