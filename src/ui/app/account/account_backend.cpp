/*
 * Fills the table of callbacks the account screens work through. The entries capture nothing and
 * look up what they need when called, so the table does not depend on one particular composition
 * root. Account requests build a short-lived service from the controller's options, with
 * coroutines keeping it alive in their own frame until the request ends. Visible actions are
 * forwarded to the controller, and session or profile watching goes through the state root. One
 * shared table is handed out by reference, which lets its contents be replaced.
 */
#include "ui/app/account/account_backend.h"

#include <QLocale>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/diagnostic_copy.h"
#include "auth/auth_copy.h"
#include "auth/builtin_values.h"
#include "auth/managed_mapping.h"
#include "auth/quick_access.h"
#include "auth/session_state.h"
#include "common/errors.h"
#include "l10n/app_localizations.h"
#include "state/containers/database.h"
#include "state/containers/settings.h"

namespace varnel::account {

namespace {

// Null while no composition root is current, so each caller checks it. The pointer is fetched
// again for each call and not stored, since the root that owns the controller may change in
// between.
AppController* controller() {
    CompositionRoot* root = CompositionRoot::current();
    return root ? &root->controller() : nullptr;
}

state::Root* stateRoot() {
    CompositionRoot* root = CompositionRoot::current();
    return root ? &root->stateRoot() : nullptr;
}

// Without a controller the options are default-constructed, so drafts and links are then served by
// a service with default options instead of being refused.
AuthServiceOptions serviceOptions() {
    AppController* c = controller();
    return c ? c->accountScreenServiceOptions() : AuthServiceOptions{};
}

AuthLinks builtinLinks(AuthSite site) {
    return AuthService::_defaultLinksForSite(site);
}

// The handle is type-erased, but shared_ptr<void> still destroys the Subscription properly when
// its last owner lets go. Callers must therefore keep it for as long as they want callbacks.
// Without a state root the handle is empty and the callback never runs.
template <typename V>
std::shared_ptr<void> listenTo(const state::Provider<V>& provider, std::function<void()> callback) {
    state::Root* root = stateRoot();
    if (!root) {
        return {};
    }
    // Drops the previous and new values the container passes; the callback only learns that
    // something changed and has to read the state again.
    std::function<void(const V*, const V&)> fn = [callback](const V*, const V&) { callback(); };
    return std::make_shared<state::Subscription>(root->listen(provider, std::move(fn)));
}

// With a draft, the stored one of its zone (it carries the remembered password the panel's live
// requests sign in with).
QCoro::Task<AuthLinks> loadLinksTask(AuthServiceOptions options, AuthSite site,
                                     std::optional<AuthDraft> draft) {
    // The service is a local of the coroutine and the parameters are taken by value, so all of
    // them live in its frame while loadLinks is suspended. A reference to the caller's arguments
    // could dangle by then.
    AuthService service(std::move(options));
    if (draft) {
        // The lookup uses the draft's own site, not the separate site argument; only that field of
        // the passed draft matters.
        draft = service.loadDraftForSite(draft->site);
    }
    co_return co_await service.loadLinks(site, draft);
}

// Uses the draft exactly as the caller gave it, unlike the link tasks around it, which load the
// stored one first.
QCoro::Task<AuthAccountSnapshot> loadSnapshotTask(AuthServiceOptions options, AuthDraft draft, bool force) {
    AuthService service(std::move(options));
    co_return co_await service.loadAccountSnapshot(std::move(draft), force);
}

QCoro::Task<QString> inviteTask(AuthServiceOptions options, AuthDraft draft, QString link) {
    AuthService service(std::move(options));
    // Only the site of the passed draft is used; the request runs with what is stored for that
    // site, so unsaved edits in the caller's draft have no effect.
    const AuthDraft stored = service.loadDraftForSite(draft.site);
    co_return co_await service.resolveInviteUrl(stored, std::move(link));
}

QCoro::Task<QString> quickAccessTask(AuthServiceOptions options, AuthDraft draft, QString link) {
    AuthService service(std::move(options));
    // Same substitution as in inviteTask: the stored draft replaces the passed one.
    const AuthDraft stored = service.loadDraftForSite(draft.site);
    co_return co_await service.resolveQuickAccessUrl(stored, std::move(link));
}

// Flattens the snapshot into a list of pairs in the order diagnosticDetails() yields them, the
// form the table's probeNetwork entry returns.
QCoro::Task<DetailList> probeTask() {
    const AuthNetworkConflictSnapshot snapshot = co_await auth::inspectAuthNetworkConflicts();
    DetailList details;
    for (const auto& [key, value] : snapshot.diagnosticDetails()) {
        details.append({key, value});
    }
    co_return details;
}

} // namespace

// Can be called before a composition root exists, since nothing is looked up until an entry runs.
AccountBackend controllerAccountBackend() {
    AccountBackend b;
    b.session = []() -> std::optional<AuthSessionState> {
        // No root and no session both read as none here; callers cannot tell them apart from this
        // entry alone.
        state::Root* root = stateRoot();
        if (!root) {
            return std::nullopt;
        }
        return root->read(authSessionProvider).valueOrPrevious();
    };
    b.sessionLoading = [] {
        state::Root* root = stateRoot();
        // Without a root this is false, so a screen does not wait for a session that nothing is
        // loading.
        return root && root->read(authSessionProvider).isLoading();
    };
    b.watchSession = [](std::function<void()> callback) { return listenTo(authSessionProvider, callback); };
    b.refreshSession = [] {
        if (AppController* c = controller()) {
            c->refreshAccountSession();
        }
    };
    b.languageCode = [] {
        // The code is taken from the copy AuthCopy selects for the interface's locale, not from
        // the system locale. It needs no composition root.
        return AuthCopy::forLocale(QLocale(appLocalizations().localeName())).languageCode;
    };

    // A temporary service is enough here, as in the next entry: the call is synchronous and the
    // draft is returned by value.
    b.loadDraft = [] { return AuthService(serviceOptions()).loadDraft(); };
    b.loadDraftForSite = [](AuthSite site) { return AuthService(serviceOptions()).loadDraftForSite(site); };
    b.defaultLinks = builtinLinks;
    b.loadLinks = [](AuthSite site, std::optional<AuthDraft> draft) {
        // serviceOptions() is evaluated now and moved into the task, so a request already under
        // way keeps the options it started with.
        return loadLinksTask(serviceOptions(), site, std::move(draft));
    };
    b.isAttached = [] {
        AppController* c = controller();
        return c && c->attached();
    };
    b.isReady = [] {
        AppController* c = controller();
        return c && c->isReady();
    };
    b.signIn = [](QString email, QString password, bool remember,
                  AuthSite site) -> QCoro::Task<auth::ProfileSyncResult> {
        AppController* c = controller();
        if (!c) {
            // This lambda has no co_await or co_return, so it is an ordinary function that returns
            // a task. The exception therefore leaves the call itself, not the awaiting of its
            // result; a handler has to enclose the call as well.
            throw UserError::byKey(QStringLiteral("failureStillStarting"));
        }
        return c->signInAccount(std::move(email), std::move(password), remember, site);
    };
    b.probeNetwork = probeTask;
    b.copyDiagnostics = [](const DiagnosticContext& context, QString error, std::optional<QString> stack,
                           QString title) {
        if (AppController* c = controller()) {
            copyDiagnosticReport(c->globalState(), context, error, stack, title);
        }
    };

    b.showNotice = [](QString text) {
        if (AppController* c = controller()) {
            c->globalState().showNotifier(text);
        }
    };
    b.openUrl = [](QString url, QString display) -> QCoro::Task<void> {
        AppController* c = controller();
        if (!c) {
            // An immediately invoked coroutine supplies a task that finishes without doing
            // anything, so callers can await the result either way. The inner lambda captures
            // nothing, so its coroutine does not depend on the closure, which is destroyed at the
            // end of the statement.
            return []() -> QCoro::Task<void> { co_return; }();
        }
        return c->openAccountLink(std::move(url), std::move(display));
    };
    b.copyText = [](QString text) {
        if (AppController* c = controller()) {
            c->globalState().ui().copyText(text);
        }
    };
    b.toDashboard = [] {
        if (AppController* c = controller()) {
            c->toPage(PageLabel::dashboard);
        }
    };
    b.showAnnouncement = [](AuthAnnouncement announcement) -> QCoro::Task<void> {
        AppController* c = controller();
        if (!c) {
            // Completes at once, which to the caller looks the same as a dialog that has been
            // closed.
            return []() -> QCoro::Task<void> { co_return; }();
        }
        return c->showAnnouncementDialog(std::move(announcement));
    };

    b.loadSnapshot = [](AuthDraft draft, bool force) {
        return loadSnapshotTask(serviceOptions(), draft, force);
    };
    b.managedProfile = [](AuthSite site) -> std::optional<Profile> {
        AppController* c = controller();
        if (!c) {
            return std::nullopt;
        }
        return managedProfileForSite(c->store().profiles(), site);
    };
    b.watchProfiles = [](std::function<void()> callback) -> std::shared_ptr<void> {
        auto list = listenTo(state::profilesProvider, callback);
        auto current = listenTo(state::currentProfileIdProvider, callback);
        // Both subscriptions share one handle and end together when it is released. Without a
        // state root the two inner handles are empty, yet the returned pointer is not null, unlike
        // the one from watchSession.
        return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(list, current);
    };
    b.syncProfile = [](Profile profile) -> QCoro::Task<std::optional<bool>> {
        AppController* c = controller();
        if (!c) {
            // None is also what a failed sync yields, so callers need no separate case for a
            // missing controller.
            return []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; }();
        }
        return c->syncAccountSubscription(std::move(profile));
    };
    b.signOut = [] {
        if (AppController* c = controller()) {
            c->signOutAccount();
        }
    };
    b.resolveInviteUrl = [](AuthDraft draft, QString link) {
        return inviteTask(serviceOptions(), draft, link);
    };
    b.resolveQuickAccessUrl = [](AuthDraft draft, QString link) {
        return quickAccessTask(serviceOptions(), draft, link);
    };
    // Works on the address alone and needs neither controller nor service.
    b.markSupportChat = [](QString url) { return authBuildSupportPageUrl(url); };

    b.hasReadAnnouncement = [](AuthSite site, AuthAnnouncement announcement) {
        // This entry and markAnnouncementRead each build their own service, so a read mark can
        // reach a later check only through something that outlives the service object.
        AuthService service(serviceOptions());
        return service.remoteConfigService().hasReadAnnouncement(site, announcement);
    };
    b.markAnnouncementRead = [](AuthSite site, AuthAnnouncement announcement) {
        AuthService service(serviceOptions());
        service.remoteConfigService().markAnnouncementRead(site, announcement);
    };
    return b;
}

// Built on first use. Assigning through the reference changes the table for everyone who calls
// accountBackend(), which ScopedAccountBackend relies on; a copy taken earlier keeps its old
// entries.
AccountBackend& accountBackend() {
    static AccountBackend backend = controllerAccountBackend();
    return backend;
}

} // namespace varnel::account
