// The controller's operations behind the service-account screens: sign-in and sign-out with the
// session container kept in step, the account page's subscription sync, the announcement dialog and
// the account's web links.

#include <QLocale>

#include "app/app_controller.h"
#include "app/app_controller_account_text.h"
#include "app/detached.h"
#include "auth/auth_copy.h"
#include "auth/session_state.h"
#include "l10n/app_localizations.h"
#include "state/containers/settings.h"

namespace varnel {

AuthServiceOptions AppController::accountScreenServiceOptions() const {
    // A screen's request can be answered after this controller and its settings store are gone (the
    // screen closed, the client is ending): its next look at the store then ends the request.
    return authServiceOptions();
}

void AppController::refreshAccountSession() {
    AuthSessionNotifier(m_store.root(), accountScreenServiceOptions()).refresh();
}

QCoro::Task<auth::ProfileSyncResult> AppController::signInAccount(QString email, QString password,
                                                                  bool remember, AuthSite site) {
    auto alive = m_alive;
    AuthService service(accountScreenServiceOptions());
    auth::ProfileSyncResult result =
        co_await service.loginAndImport(std::move(email), std::move(password), remember, site);
    requireAlive(alive);
    refreshAccountSession();
    co_return result;
}

void AppController::signOutAccount() {
    ++m_accountSignOuts;
    // Before the session goes: a sync still running would otherwise go on to its end and tell it.
    m_account.endAccountWork();
    m_store.root().set(state::currentProfileIdProvider, std::optional<qint64>());
    AuthSessionNotifier(m_store.root(), accountScreenServiceOptions()).signOut();
    if (m_store.isStart()) {
        // The next user must not go on through this account's proxy; the page does not wait for it.
        runDetached(
            [](AppController* c, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
                try {
                    co_await c->updateStatus(false);
                } catch (const std::exception& e) {
                    if (*alive) {
                        commonPrint().log(QStringLiteral("logout stop failed: ") +
                                              QString::fromUtf8(e.what()) + QStringLiteral(" stack: "),
                                          LogLevel::warning);
                    }
                }
            }(this, m_alive),
            QStringLiteral("logout stop"));
    }
}

QCoro::Task<std::optional<bool>> AppController::syncAccountSubscription(Profile profile) {
    RunOptions options;
    options.silence = false;
    options.title = appLocalizations().text(QStringLiteral("update"));
    options.diagnosticContext = buildProfileUpdateDiagnosticContext(profile, QStringLiteral("account_sync"));
    const quint64 signOuts = m_accountSignOuts;
    auto alive = m_alive;
    // The sync of an account signed out meanwhile was ended by the sign-out: whatever it came to, it
    // is not told over the sign-in stage.
    auto signedOutSince = [this, alive, signOuts] { return *alive && m_accountSignOuts != signOuts; };
    auto endedBySignOut = std::make_shared<bool>(false);
    std::function<QCoro::Task<bool>()> action = [this, profile, signedOutSince,
                                                 endedBySignOut]() -> QCoro::Task<bool> {
        std::optional<ProfileSyncResult> result;
        std::exception_ptr failure;
        try {
            result = co_await updateProfile(profile, true, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (signedOutSince()) {
            *endedBySignOut = true;
            co_return false;
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return result->state == ManagedSubscriptionState::active;
    };
    const std::optional<bool> fetched = co_await safeRun<bool>(std::move(action), std::move(options));
    if (*endedBySignOut) {
        co_return std::nullopt;
    }
    co_return fetched;
}

QCoro::Task<void> AppController::showAnnouncementDialog(AuthAnnouncement announcement) {
    const AnnouncementDialogTexts texts = announcementDialogTexts(appLocalizations().localeName());
    const AnnouncementDialogContent content = announcementDialogContent(announcement, texts);
    MessageDialog dialog;
    dialog.title = content.title;
    dialog.message = content.message;
    if (!content.openable) {
        dialog.cancelable = false;
        dialog.confirmText = texts.close;
    } else {
        dialog.cancelText = texts.close;
        dialog.confirmText = texts.openDetails;
    }
    auto alive = m_alive;
    const std::optional<bool> answer = co_await m_gs.ui().showMessage(std::move(dialog));
    requireAlive(alive);
    if (content.openable && answer == std::optional<bool>(true)) {
        co_await openAccountLink(content.url, content.url);
    }
}

QCoro::Task<void> AppController::openAccountLink(QString url, QString display) {
    if (!accountLinkIsWebPage(url)) {
        commonPrint().log(QStringLiteral("link not opened: not an http or https address"), LogLevel::warning);
        co_return;
    }
    co_await m_gs.openUrl(url.trimmed(), display);
}

} // namespace varnel
