/*
 * Drives the sign-in card: it fills the fields from a stored draft, loads the zone's links, and
 * runs a sign-in from the wait for the app to the failure text or the move to the dashboard. A
 * zone change swaps in that zone's draft and links, and m_drafts keeps what was read or signed in
 * with for each zone. The long steps are coroutines over a copy of the account backend; after a
 * wait they test the alive flag before touching members, and link replies are matched by request
 * number. A submit in progress blocks a second submit and a zone change.
 */
#include "ui/app/account/sign_in_card_model.h"

#include <QLocale>

#include <QCoro/QCoroTimer>

#include "app/detached.h"
#include "app/failure_text.h"
#include "auth/auth_copy.h"
#include "auth/auth_errors.h"
#include "auth/login_failure.h"
#include "common/print.h"
#include "common/text.h"
#include "common/timings.h"
#include "l10n/app_localizations.h"
#include "ui/app/account/account_format.h"

namespace varnel::ui {

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void authLog(const QString& text, LogLevel level = LogLevel::info) {
    commonPrint().log(QStringLiteral("[AUTH] ") + text, level);
}

// The card's links: the loaded ones first, the zone's built-in ones under them, so that registration and
// password reset always have an address.
AuthLinks withDefaults(const AuthLinks& loaded, AuthSite site) {
    const account::AccountBackend& b = account::accountBackend();
    return b.defaultLinks ? loaded.merge(b.defaultLinks(site)) : loaded;
}

AuthLinks defaultsOf(AuthSite site) {
    const account::AccountBackend& b = account::accountBackend();
    return b.defaultLinks ? b.defaultLinks(site) : AuthLinks{};
}

} // namespace

// The built-in links of the first zone are in place before start() runs, so the card has them even
// if no draft can be loaded.
SignInCardModel::SignInCardModel(QObject* parent) : QObject(parent), m_links(defaultsOf(AuthSite::zone1)) {}

// Suspended coroutines hold their own reference to this flag, so they can still read it once the
// card is gone.
SignInCardModel::~SignInCardModel() {
    *m_alive = false;
}

QVariantList SignInCardModel::zones() const {
    QVariantList list;
    for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        // The value is the enum name that setZone() parses back; the label is only for display.
        list.append(QVariantMap{{QStringLiteral("value"), enumNameQ(site)},
                                {QStringLiteral("label"), account::zoneLabel(site)}});
    }
    return list;
}

void SignInCardModel::setZone(const QString& zone) {
    const std::optional<AuthSite> site = enumFromName<AuthSite>(zone.toStdString());
    // An unknown zone name is ignored, and so is the current zone, which would otherwise reset the
    // typed fields to the draft. During a submit the zone stays put, since the result is stored
    // and reported for the zone it started with.
    if (!site || *site == m_site || m_submitting) {
        return;
    }
    runDetached(changeZone(*site), QStringLiteral("[AUTH] zone change"));
}

void SignInCardModel::setEmail(const QString& email) {
    // This setter and the ones below signal only a real change, so a field bound in both
    // directions settles instead of looping.
    if (email != m_email) {
        m_email = email;
        emit emailChanged();
    }
}

void SignInCardModel::setPassword(const QString& password) {
    if (password != m_password) {
        m_password = password;
        emit passwordChanged();
    }
}

void SignInCardModel::setRememberPassword(bool remember) {
    if (remember != m_remember) {
        m_remember = remember;
        emit rememberPasswordChanged();
    }
}

void SignInCardModel::setPasswordHidden(bool hidden) {
    if (hidden != m_passwordHidden) {
        m_passwordHidden = hidden;
        emit passwordHiddenChanged();
    }
}

AuthLinks SignInCardModel::effectiveLinks() const {
    return withDefaults(m_links, m_site);
}

void SignInCardModel::setLocale(const QString& locale) {
    if (locale != m_locale) {
        m_locale = locale;
        emit textsChanged();
        // The unreadable-session text is looked up on each read, so a new locale needs the signal
        // to refresh it. A stored failure message was worded when the submit failed and keeps that
        // language.
        if (m_sessionUnreadable && !m_failureMessage) {
            emit failureChanged();
        }
    }
}

QString SignInCardModel::failureMessage() const {
    // A failed submit takes precedence over the unreadable-session notice; with neither, the text
    // is empty.
    if (m_failureMessage) {
        return *m_failureMessage;
    }
    return m_sessionUnreadable ? appLocalizations().text(QStringLiteral("signInSessionUnreadable"))
                               : QString();
}

QString SignInCardModel::languageCode() const {
    return AuthCopy::forLocale(QLocale(m_locale)).languageCode;
}

QVariantMap SignInCardModel::texts() const {
    const AuthCopy copy = AuthCopy::forLocale(QLocale(m_locale));
    QVariantMap map = copy.texts();
    // The Chinese buttons name the account, not the import.
    map.insert(QStringLiteral("submit"), copy._isZh() ? QStringLiteral("登录账户") : copy.signInAndImport());
    map.insert(QStringLiteral("register"), copy._isZh() ? QStringLiteral("注册账户") : copy.createAccount());
    return map;
}

double SignInCardModel::actionColumnWidth() const {
    return account::actionColumnWidth(false, languageCode());
}

double SignInCardModel::compactActionColumnWidth() const {
    return account::actionColumnWidth(true, languageCode());
}

// Null means the zone's draft has not been read yet, which differs from a draft with empty fields;
// changeZone() reads the store only in the first case.
std::optional<AuthDraft> SignInCardModel::draftFor(AuthSite site) const {
    const auto it = m_drafts.constFind(site);
    return it == m_drafts.constEnd() ? std::nullopt : std::optional<AuthDraft>(*it);
}

// Moves the card to a draft's zone and fields and clears the shown failure, which belonged to the
// previous input. The zone is set before the field signals go out, so their handlers already see
// the new one, and zoneChanged comes last, when the fields match it.
void SignInCardModel::applyDraft(const AuthDraft& draft) {
    const bool zoneMoved = draft.site != m_site;
    m_site = draft.site;
    setRememberPassword(draft.rememberPassword);
    setEmail(draft.email);
    setPassword(draft.password);
    if (m_failureMessage || m_sessionUnreadable) {
        m_failureMessage.reset();
        m_sessionUnreadable = false;
        emit failureChanged();
    }
    if (zoneMoved) {
        emit zoneChanged();
    }
}

void SignInCardModel::setLinks(const AuthLinks& links) {
    m_links = links;
    emit linksChanged();
}

void SignInCardModel::setSubmitting(bool submitting) {
    if (submitting != m_submitting) {
        m_submitting = submitting;
        emit submittingChanged();
    }
}

void SignInCardModel::start() {
    runDetached(startTask(), QStringLiteral("[AUTH] draft load"));
}

QCoro::Task<void> SignInCardModel::startTask() {
    const account::AccountBackend b = account::accountBackend();
    if (!b.loadDraft) {
        co_return;
    }
    const AuthDraft draft = b.loadDraft();
    m_drafts.insert(draft.site, draft);
    // This has to run before the session test below, because applyDraft() clears
    // m_sessionUnreadable and would wipe the notice.
    applyDraft(draft);
    // Signed out because the stored session cannot be read: the user hears why before they sign in.
    if (const std::optional<AuthSessionState> session = b.session ? b.session() : std::nullopt;
        session && session->sessionUnreadable) {
        m_sessionUnreadable = true;
        emit failureChanged();
    }
    // The defaults show at once and stay if loading brings nothing.
    setLinks(defaultsOf(draft.site));
    co_await loadLinks(draft.site);
}

QCoro::Task<void> SignInCardModel::changeZone(AuthSite site) {
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    const std::optional<AuthDraft> known = draftFor(site);
    // A zone not read before starts with blank fields, so the previous zone's email and password
    // never stand under the new one while its draft is read. Typed text is not saved in m_drafts
    // by a zone change: coming back to a zone shows its stored draft or the last successful
    // sign-in.
    applyDraft(known.value_or(AuthDraft{site, QString(), QString(), false}));
    setLinks(defaultsOf(site));
    if (known) {
        co_await loadLinks(site);
        co_return;
    }
    if (!b.loadDraftForSite) {
        co_return;
    }
    // The stored draft is read on the next pass of the event loop, like any reply: a draft that comes
    // back after the user picked yet another zone is dropped.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!*alive || m_site != site) {
        co_return;
    }
    const AuthDraft draft = b.loadDraftForSite(site);
    m_drafts.insert(site, draft);
    applyDraft(draft);
    // The request number moves only inside loadLinks(), so a reply for the previous zone can still
    // land during the pass above; this puts the zone's own defaults back.
    setLinks(defaultsOf(site));
    co_await loadLinks(site);
}

QCoro::Task<void> SignInCardModel::loadLinks(AuthSite site) {
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    // Each call takes a new number and only the newest may write. If zone1 asks as request 1 and
    // zone2 as request 2, the late reply to 1 finds m_linksRequest at 2 and is dropped.
    const int request = ++m_linksRequest;
    if (!b.loadLinks) {
        co_return;
    }
    std::optional<AuthLinks> loaded;
    try {
        // No draft is passed, as nobody is signed in here. A failed load leaves the value empty
        // and the card falls back to the defaults below.
        loaded = co_await b.loadLinks(site, std::nullopt);
    } catch (...) {
    }
    if (!*alive || request != m_linksRequest) {
        co_return;
    }
    setLinks(loaded ? withDefaults(*loaded, site) : defaultsOf(site));
}

void SignInCardModel::submit() {
    if (m_submitting) {
        return;
    }
    runDetached(submitTask(), QStringLiteral("[AUTH] submit"));
}

// Waits until the app is attached and returns whether it is. It checks once at once, then after
// each of up to 24 pauses, and a last time when the loop runs out. The backend is taken by value
// so the copy lives in the coroutine's frame, where the two lambdas refer to it; no member is
// touched, so the card may disappear meanwhile.
QCoro::Task<bool> SignInCardModel::waitForAttach(account::AccountBackend b) {
    auto attached = [&b] { return b.isAttached && b.isAttached(); };
    auto ready = [&b] { return b.isReady && b.isReady(); };
    if (attached()) {
        co_return true;
    }
    authLog(QStringLiteral("waiting for app attach"));
    for (int i = 0; i < 24; ++i) {
        co_await QCoro::sleepFor(timings().authAttachPoll);
        if (attached()) {
            authLog(QStringLiteral("app attached during submit wait"));
            co_return true;
        }
    }
    authLog(QStringLiteral("app attach wait timed out attach=") + flag(attached()) +
            QStringLiteral(" ready=") + flag(ready()));
    co_return attached();
}

QCoro::Task<void> SignInCardModel::submitTask() {
    // Tested here as well as in submit(), since the task can be awaited directly. The flag is set
    // before the first suspension, so a second call cannot slip in between.
    if (m_submitting) {
        co_return;
    }
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    // The input is copied because the fields stay editable while the sign-in waits; what is sent
    // and what is stored as the draft must be the same.
    const AuthSite site = m_site;
    const QString email = m_email;
    const QString password = m_password;
    const bool remember = m_remember;
    const bool attachedNow = b.isAttached && b.isAttached();
    const bool readyNow = b.isReady && b.isReady();
    // Whether a password was typed, never its length: the log is what users paste into support chats.
    authLog(QStringLiteral("submit tapped site=") + enumNameQ(site) + QStringLiteral(" attach=") +
            flag(attachedNow) + QStringLiteral(" ready=") + flag(readyNow) + QStringLiteral(" emailLength=") +
            QString::number(email.trimmed().size()) + QStringLiteral(" passwordGiven=") +
            flag(!password.isEmpty()));
    m_failureMessage.reset();
    m_sessionUnreadable = false;
    m_diagnosticError.reset();
    m_diagnosticDetails.clear();
    emit failureChanged();
    setSubmitting(true);

    // C++ does not allow co_await inside a catch handler, so the failure is carried out of the
    // block and handled below, where the network probe can be awaited.
    std::exception_ptr failure;
    try {
        const bool attached = co_await waitForAttach(b);
        authLog(QStringLiteral("submit wait finished attach=") + flag(attached) +
                QStringLiteral(" currentAttach=") + flag(b.isAttached && b.isAttached()) +
                QStringLiteral(" currentReady=") + flag(b.isReady && b.isReady()));
        if (!attached) {
            // Being unattached takes the same path as a failed sign-in, so the user gets a message
            // and signIn is never called.
            throw AuthStartupPendingException();
        }
        const auth::ProfileSyncResult result = co_await b.signIn(email, password, remember, site);
        if (!*alive) {
            co_return;
        }
        const bool keep = remember && !password.trimmed().isEmpty();
        // Without remember, the draft keeps the email but no password. With remember on and a
        // password of blanks only, the remember flag is stored as off.
        m_drafts.insert(site, AuthDraft{site, email.trimmed(), remember ? password : QString(), keep});
        const AuthCopy copy = AuthCopy::forLocale(QLocale(m_locale));
        const QString notice = copy.subscriptionStatusNotice(result.status).value_or(QString()).trimmed();
        // The status notice wins; the general synced notice is used only when there is none and a
        // profile came back.
        if (b.showNotice) {
            if (!notice.isEmpty()) {
                b.showNotice(notice);
            } else if (result.profile) {
                b.showNotice(copy.subscriptionSynced());
            }
        }
        authLog(QStringLiteral("login flow finished successfully"));
        m_diagnosticError.reset();
        // The home page must open on the dashboard: the page is chosen before the session container
        // says signed in, which replaces this card by the home page.
        if (b.toDashboard) {
            b.toDashboard();
        }
        if (b.refreshSession) {
            b.refreshSession();
        }
        // Refreshing the session can destroy this card, so the flag is tested again before the
        // signal.
        if (!*alive) {
            co_return;
        }
        emit succeeded();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    if (failure) {
        QString message;
        const AuthLoginFailure* loginFailure = nullptr;
        try {
            std::rethrow_exception(failure);
        } catch (const AuthLoginFailure& e) {
            message = e.message();
        } catch (const std::exception& e) {
            message = failureDetail(e);
        } catch (...) {
            message = QStringLiteral("Login failed.");
        }
        // The caught exception is valid only inside its handler, so a copy is kept for the
        // diagnostics, which are read after the probe's wait.
        std::optional<AuthLoginFailure> kept;
        try {
            std::rethrow_exception(failure);
        } catch (const AuthLoginFailure& e) {
            kept.emplace(e);
        } catch (...) {
        }
        loginFailure = kept ? &*kept : nullptr;
        authLog(QStringLiteral("submit failed: ") + message, LogLevel::warning);
        account::DetailList probe;
        // Judged on the raw message, before it is cleaned and worded for display, either by the
        // failure itself or by its text. The probe only adds details: if it fails, the sign-in
        // failure is still reported.
        const bool networkLike = (loginFailure && loginFailure->looksLikeNetworkPathIssue()) ||
                                 auth::authLooksLikeNetworkPathFailure(message);
        if (networkLike && b.probeNetwork) {
            try {
                probe = co_await b.probeNetwork();
            } catch (...) {
            }
        }
        if (!*alive) {
            co_return;
        }
        // Whatever layer worded it, a failure may carry a panel's text: shown as outside text is.
        message = shownText(message, true);
        m_failureMessage =
            AuthCopy::forLocale(QLocale(m_locale))
                .failureMessage(message.trimmed().isEmpty() ? QStringLiteral("Login failed.") : message);
        // A login failure supplies its own diagnostic text and details; any other failure is
        // reported by its message. The probe's results follow the failure's details.
        m_diagnosticError = loginFailure ? loginFailure->diagnosticError() : message;
        m_diagnosticDetails.clear();
        if (loginFailure) {
            for (const auto& [key, value] : loginFailure->diagnosticDetails()) {
                m_diagnosticDetails.append({key, value});
            }
        }
        m_diagnosticDetails.append(probe);
        emit failureChanged();
    }
    // Reached after success and failure alike, so the card accepts input again; during the probe
    // it still counts as submitting.
    setSubmitting(false);
}

void SignInCardModel::copyDiagnostics() {
    // Set only by a failed submit and cleared when the next one starts, so there is nothing to
    // copy before a failure. The context takes the email, remember choice and zone as they stand
    // at this moment.
    if (!m_diagnosticError) {
        return;
    }
    const account::AccountBackend& b = account::accountBackend();
    if (!b.copyDiagnostics) {
        return;
    }
    const DiagnosticContext context =
        buildLoginDiagnosticContext(m_diagnosticDetails, m_email.trimmed(), m_remember, enumNameQ(m_site));
    b.copyDiagnostics(context, *m_diagnosticError, std::nullopt,
                      AuthCopy::forLocale(QLocale(m_locale)).signInAndImport());
}

void SignInCardModel::openLink(const QString& url) {
    const QString target = url.trimmed();
    const account::AccountBackend& b = account::accountBackend();
    // A blank address opens nothing. The backend gets the full address together with a separate
    // form of it for display.
    if (target.isEmpty() || !b.openUrl) {
        return;
    }
    runDetached(b.openUrl(target, account::externalLinkDisplayUrl(target)),
                QStringLiteral("[AUTH] open link"));
}

void SignInCardModel::openForgotPassword() {
    openLink(forgotPasswordUrl());
}

void SignInCardModel::openRegister() {
    openLink(registerUrl());
}

} // namespace varnel::ui
