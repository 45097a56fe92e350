/*
 * Keeps the account page's state in step with the signed-in account and runs its actions. start()
 * subscribes to session and profile changes; onSessionChanged() takes over the account's draft,
 * refreshes the profile and starts the loads of figures and links. rebuildEntries() then turns
 * links, language and the busy action into rows, which QuickAccessListModel applies one by one.
 * Clicks come back through activate() by the row's kind. The coroutines look at the shared alive
 * flag before touching the page after a wait, because the page can be destroyed meanwhile.
 */
#include "ui/app/account/account_page_model.h"

#include <QLocale>

#include "app/detached.h"
#include "app/failure_text.h"
#include "auth/auth_copy.h"
#include "common/print.h"
#include "common/text.h"
#include "ui/app/account/account_backend.h"

namespace varnel::ui {

// ---- quick access list --------------------------------------------------------------------------------

int QuickAccessListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant QuickAccessListModel::data(const QModelIndex& index, int role) const {
    // Turns away indexes that are invalid, out of range or from another model, which at() below
    // could not handle.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Entry& e = m_entries.at(index.row());
    switch (role) {
    case KindRole:
        return e.kind;
    case TitleRole:
        return e.title;
    case DescriptionRole:
        return e.description;
    case EnabledRole:
        return e.enabled;
    case BusyRole:
        return e.busy;
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickAccessListModel::roleNames() const {
    // The enabled flag is published as "usable": a delegate Item already has an enabled property
    // that a role of that name would collide with.
    return {{KindRole, "kind"},
            {TitleRole, "title"},
            {DescriptionRole, "description"},
            {EnabledRole, "usable"},
            {BusyRole, "busy"}};
}

// Changes only rows that differ, so a view can keep the delegates of the others. From notice,
// invite, support to notice, store, support: invite is removed, store is inserted at 1, and
// support already matches at 2. Each kind may occur once and both lists must share one order;
// going from A, B to B, A would leave a third row behind.
void QuickAccessListModel::setEntries(const QList<Entry>& next) {
    auto indexOf = [](const QList<Entry>& list, const QString& kind) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).kind == kind) {
                return int(i);
            }
        }
        return -1;
    };
    // Kinds keep one fixed order, so removing the ones that went and inserting the new ones in place
    // turns the old list into the new one.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        // Walking from the end keeps the indexes of the rows still to be checked valid after a
        // removal.
        if (indexOf(next, m_entries.at(i).kind) < 0) {
            beginRemoveRows({}, i, i);
            m_entries.removeAt(i);
            endRemoveRows();
        }
    }
    for (int i = 0; i < int(next.size()); ++i) {
        // The size test has to come first, since at() must not be called past the end; it also
        // makes new tail rows an insertion.
        if (i >= int(m_entries.size()) || m_entries.at(i).kind != next.at(i).kind) {
            beginInsertRows({}, i, i);
            m_entries.insert(i, next.at(i));
            endInsertRows();
        } else if (!(m_entries.at(i) == next.at(i))) {
            m_entries[i] = next.at(i);
            emit dataChanged(index(i), index(i));
        }
    }
}

// ---- page ---------------------------------------------------------------------------------------------

namespace {

// A set result means signed in with an e-mail that is not blank; the rest of the model treats
// m_draft as exactly that. A backend without a session hook counts as signed out.
std::optional<AuthDraft> signedInDraft(const account::AccountBackend& b) {
    const std::optional<AuthSessionState> session = b.session ? b.session() : std::nullopt;
    if (!session || !session->isAuthenticated || session->draft.email.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return session->draft;
}

QString interfaceLocaleTag(const QString& locale) {
    QString tag = locale.trimmed();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    return tag;
}

} // namespace

// Fills the rows at once, so the list has notice and support before start() has run. The list
// model is a child and is deleted with the page.
AccountPageModel::AccountPageModel(QObject* parent)
    : QObject(parent), m_quickAccess(new QuickAccessListModel(this)) {
    rebuildEntries();
}

// Watch callbacks and running coroutines hold copies of this shared flag. Once it is false they
// must leave the page's members alone.
AccountPageModel::~AccountPageModel() {
    *m_alive = false;
}

// The snapshot signal goes out too because lastSyncText() is worded in the language, and the rows
// are rebuilt because they store finished texts.
void AccountPageModel::setLocale(const QString& locale) {
    if (locale != m_locale) {
        m_locale = locale;
        emit textsChanged();
        emit snapshotChanged();
        rebuildEntries();
    }
}

QString AccountPageModel::languageCode() const {
    return AuthCopy::forLocale(QLocale(m_locale)).languageCode;
}

QVariantMap AccountPageModel::texts() const {
    return account::accountCopy(languageCode());
}

QString AccountPageModel::zoneLabel() const {
    return m_draft ? account::zoneLabel(m_draft->site) : QString();
}

// Prefers the time of the account figures and falls back to the profile's last update. With
// neither, formatDateTime() puts in the "not synced" text.
QString AccountPageModel::lastSyncText() const {
    std::optional<QDateTime> time = m_snapshot.updatedAt;
    if (!time && m_managedProfile) {
        time = m_managedProfile->lastUpdateDate;
    }
    const QString code = languageCode();
    return labelled(account::accountText(code, "lastSync"),
                    account::formatDateTime(time, account::accountText(code, "notSynced")));
}

// An invalid QVariant arrives in QML as undefined, which stands for no subscription. Numbers go
// out as double, the number type of JavaScript, exact for whole values up to 2^53.
QVariant AccountPageModel::subscriptionInfo() const {
    if (!m_managedProfile || !m_managedProfile->subscriptionInfo) {
        return QVariant();
    }
    const SubscriptionInfo& info = *m_managedProfile->subscriptionInfo;
    return QVariantMap{{QStringLiteral("upload"), double(info.upload)},
                       {QStringLiteral("download"), double(info.download)},
                       {QStringLiteral("total"), double(info.total)},
                       {QStringLiteral("expire"), double(info.expire)}};
}

bool AccountPageModel::canSync() const {
    return m_managedProfile && !m_managedProfile->url.trimmed().isEmpty();
}

// An empty optional never equals a filled one, so after a reset any draft counts as not loaded
// yet.
bool AccountPageModel::sameDraft(const std::optional<AuthSite>& site, const std::optional<QString>& email,
                                 const AuthDraft& draft) {
    return site == std::optional<AuthSite>(draft.site) && email == std::optional<QString>(draft.email);
}

// May be called again: a watch that is already held is not set up twice. The callbacks keep their
// own copy of the flag, so they can test it even after the page is gone.
void AccountPageModel::start() {
    const account::AccountBackend& b = account::accountBackend();
    const auto alive = m_alive;
    if (b.watchSession && !m_sessionWatch) {
        m_sessionWatch = b.watchSession([this, alive] {
            if (*alive) {
                onSessionChanged();
            }
        });
    }
    if (b.watchProfiles && !m_profilesWatch) {
        m_profilesWatch = b.watchProfiles([this, alive] {
            if (*alive) {
                refreshProfile();
            }
        });
    }
    onSessionChanged();
}

// Without a draft the profile stays empty, so signing out clears it; m_draft therefore has to be
// current before the call. The snapshot signal goes along because lastSyncText() may use the
// profile's date.
void AccountPageModel::refreshProfile() {
    const account::AccountBackend& b = account::accountBackend();
    std::optional<Profile> profile;
    if (m_draft && b.managedProfile) {
        profile = b.managedProfile(m_draft->site);
    }
    if (profile != m_managedProfile) {
        m_managedProfile = profile;
        emit profileChanged();
        emit snapshotChanged();
    }
}

void AccountPageModel::onSessionChanged() {
    const account::AccountBackend b = account::accountBackend();
    const std::optional<AuthDraft> draft = signedInDraft(b);
    const bool changed = draft.has_value() != m_draft.has_value() ||
                         (draft && (draft->site != m_draft->site || draft->email != m_draft->email));
    m_draft = draft;
    if (changed) {
        emit draftChanged();
    }
    refreshProfile();
    if (!draft) {
        // Replies still on their way belong to the account that went: they are dropped.
        ++m_linksRequest;
        ++m_snapshotRequest;
        m_snapshot = AuthAccountSnapshot{};
        m_links = AuthLinks{};
        // Forgetting whose data was loaded makes the next sign-in load again, even for the same
        // account.
        m_snapshotSite.reset();
        m_snapshotEmail.reset();
        m_linksSite.reset();
        m_linksEmail.reset();
        m_loadingSnapshot = false;
        m_loadingLinks = false;
        m_busyAction.clear();
        emit snapshotChanged();
        emit linksChanged();
        emit busyActionChanged();
        rebuildEntries();
        return;
    }
    // Site and e-mail are noted only when a load ends, so a session change during an account's
    // first load starts another one, and the request number then discards the older reply.
    if (!sameDraft(m_snapshotSite, m_snapshotEmail, *draft)) {
        runDetached(loadSnapshot(*draft), QStringLiteral("[AUTH] account figures"));
    }
    if (!sameDraft(m_linksSite, m_linksEmail, *draft)) {
        runDetached(loadLinks(*draft), QStringLiteral("[AUTH] account links"));
    }
}

// Takes the draft by value: the coroutine can outlive the caller's statement, and a reference
// could dangle after the first wait.
QCoro::Task<void> AccountPageModel::loadSnapshot(AuthDraft draft, bool force) {
    if (!force && sameDraft(m_snapshotSite, m_snapshotEmail, draft) && !m_loadingSnapshot) {
        co_return;
    }
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    if (!b.loadSnapshot) {
        co_return;
    }
    // Each load takes the next number. If 5 starts while 4 waits, 4 finds the numbers unequal and
    // leaves without touching the loading flag, which is then for 5 to lower.
    const int request = ++m_snapshotRequest;
    m_loadingSnapshot = true;
    emit snapshotChanged();
    std::optional<AuthAccountSnapshot> loaded;
    try {
        loaded = co_await b.loadSnapshot(draft, force);
    } catch (...) {
    }
    // Only the newest request speaks: an earlier zone's or e-mail's figures never replace the current.
    if (!*alive || request != m_snapshotRequest) {
        co_return;
    }
    if (loaded) {
        m_snapshot = *loaded;
    }
    m_snapshotSite = draft.site;
    m_snapshotEmail = draft.email;
    m_loadingSnapshot = false;
    emit snapshotChanged();
}

QCoro::Task<void> AccountPageModel::loadLinks(AuthDraft draft) {
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    if (!b.loadLinks) {
        co_return;
    }
    const int request = ++m_linksRequest;
    m_loadingLinks = true;
    emit linksChanged();
    std::optional<AuthLinks> loaded;
    try {
        loaded = co_await b.loadLinks(draft.site, draft);
    } catch (...) {
    }
    if (!*alive || request != m_linksRequest) {
        co_return;
    }
    // A failed load falls back to default links. It still counts as loaded for this draft, so
    // later session changes do not ask again.
    m_links = loaded.value_or(AuthLinks{});
    m_linksSite = draft.site;
    m_linksEmail = draft.email;
    m_loadingLinks = false;
    emit linksChanged();
    rebuildEntries();
}

// Builds the whole list from links, language and busy action each time and leaves it to
// setEntries() to find what changed. Whatever alters one of the three has to call this, since the
// rows hold copies.
void AccountPageModel::rebuildEntries() {
    const QString code = languageCode();
    auto text = [&code](const char* role) { return account::accountText(code, role); };
    const account::QuickAccessTexts descriptions{text("noNotice"), text("noticeDescription")};
    QList<QuickAccessListModel::Entry> entries;
    for (account::QuickAccessKind kind : account::quickAccessKinds(m_links)) {
        QuickAccessListModel::Entry e;
        e.kind = account::quickAccessKindName(kind);
        switch (kind) {
        case account::QuickAccessKind::notice:
            e.title = text("noticeTitle");
            e.description = account::announcementDescription(m_links.announcement, descriptions);
            // This row stays in the list without an announcement, so it is switched off instead.
            e.enabled = m_links.announcement.hasContent();
            break;
        case account::QuickAccessKind::invite:
            e.title = text("inviteTitle");
            e.description = text("inviteDescription");
            break;
        case account::QuickAccessKind::store:
            e.title = text("storeTitle");
            e.description = text("storeDescription");
            break;
        case account::QuickAccessKind::support:
            e.title = text("supportTitle");
            e.description = text("supportDescription");
            break;
        case account::QuickAccessKind::telegram:
            e.title = text("telegramTitle");
            e.description = text("telegramDescription");
            break;
        }
        e.busy = !m_busyAction.isEmpty() && m_busyAction == e.kind;
        entries.append(e);
    }
    m_quickAccess->setEntries(entries);
}

void AccountPageModel::setBusyAction(const QString& kind) {
    if (kind != m_busyAction) {
        m_busyAction = kind;
        emit busyActionChanged();
        rebuildEntries();
    }
}

void AccountPageModel::sync() {
    if (m_syncing) {
        return;
    }
    runDetached(syncTask(), QStringLiteral("[AUTH] account sync"));
}

QCoro::Task<void> AccountPageModel::syncTask() {
    // Repeats the check of sync() because the flag is raised only here, in the coroutine. Without
    // a signed-in account or a profile there is nothing to sync.
    if (m_syncing || !m_draft || !m_managedProfile) {
        co_return;
    }
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    const AuthDraft draft = *m_draft;
    const Profile profile = *m_managedProfile;
    const QString synced = account::accountText(languageCode(), "synced");
    m_syncing = true;
    emit syncingChanged();
    // Three outcomes: none ends quietly, false reloads the figures without a notice, true reloads
    // them and shows it. A backend without the hook gives none.
    std::optional<bool> fetched;
    if (b.syncProfile) {
        fetched = co_await b.syncProfile(profile);
    }
    if (!*alive) {
        co_return;
    }
    if (fetched) {
        // Forced, because figures already marked as loaded would otherwise be skipped. This is a
        // second wait, so the flag is tested again.
        co_await loadSnapshot(draft, true);
        if (!*alive) {
            co_return;
        }
        if (*fetched && b.showNotice) {
            b.showNotice(synced);
        }
    }
    m_syncing = false;
    emit syncingChanged();
}

void AccountPageModel::logout() {
    if (m_signingOut) {
        return;
    }
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    // Text and hooks are taken into locals first: signOut() may destroy the page, and after that
    // no member may be read.
    const QString signedOut = account::accountText(languageCode(), "signedOut");
    m_signingOut = true;
    emit signingOutChanged();
    try {
        if (b.signOut) {
            // The session container says signed out at once: the shell may take this page away here.
            b.signOut();
        }
        // The notice and the next page belong to the application, not to this page.
        if (b.showNotice) {
            b.showNotice(signedOut);
        }
        if (b.toDashboard) {
            b.toDashboard();
        }
    } catch (const std::exception& e) {
        // Reached when a step throws: the steps after it are skipped, so a failed signOut()
        // neither shows the signed-out notice nor leaves for the dashboard.
        commonPrint().log(QStringLiteral("[AUTH] sign-out failed: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        if (b.showNotice) {
            b.showNotice(failureDetail(e));
        }
    }
    if (*alive) {
        m_signingOut = false;
        emit signingOutChanged();
    }
}

// Expects a name from quickAccessKindName(); any other text matches no branch in activateTask()
// and does nothing.
void AccountPageModel::activate(const QString& kind) {
    runDetached(activateTask(kind), QStringLiteral("[AUTH] quick access ") + kind);
}

QCoro::Task<void> AccountPageModel::activateTask(QString kind) {
    if (!m_draft) {
        co_return;
    }
    const account::AccountBackend b = account::accountBackend();
    const AuthDraft draft = *m_draft;
    if (kind == QLatin1String("notice")) {
        if (m_links.announcement.hasContent() && b.showAnnouncement) {
            co_await b.showAnnouncement(m_links.announcement);
        }
    } else if (kind == QLatin1String("invite")) {
        co_await copyInvite(draft, m_links.invite.trimmed());
    } else if (kind == QLatin1String("store")) {
        co_await openStore(draft, m_links.store.trimmed());
    } else if (kind == QLatin1String("support")) {
        co_await openSupport(draft, m_links.support.trimmed());
    } else if (kind == QLatin1String("telegram")) {
        const QString link = m_links.telegram.trimmed();
        if (!link.isEmpty() && b.openUrl) {
            // A named local, not a temporary in the co_await operand, for the reason given in
            // copyInvite().
            const QString display = account::externalLinkDisplayUrl(link);
            co_await b.openUrl(link, display);
        }
    }
}

// Asks the backend for the final link, or uses the given one when there is no such hook, then
// copies it. An empty answer ends without a copy, a notice or an error; the row only stops being
// busy.
QCoro::Task<void> AccountPageModel::copyInvite(AuthDraft draft, QString link) {
    if (m_busyAction == QLatin1String("invite")) {
        co_return;
    }
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    const QString copied = account::accountText(languageCode(), "inviteCopied");
    const QString notWeb = account::accountText(languageCode(), "inviteNotWeb");
    setBusyAction(QStringLiteral("invite"));
    QString failure;
    try {
        // Named before trimming: g++ 12 mishandles temporaries of a co_await operand.
        QString url = link;
        if (b.resolveInviteUrl) {
            QString resolved = co_await b.resolveInviteUrl(draft, link);
            url = resolved.trimmed();
        }
        // The link comes from the panel: only a web page's address reaches the clipboard.
        if (!url.isEmpty() && !account::isWebUrl(url)) {
            throw UserError::shown(notWeb);
        }
        if (!url.isEmpty() && b.copyText) {
            b.copyText(url);
            // The copy is made even when the page has gone during the wait; only the notice
            // depends on the page.
            if (*alive && b.showNotice) {
                b.showNotice(copied);
            }
        }
    } catch (const std::exception& e) {
        failure = failureDetail(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // An empty text means success, which is why the handler for unknown exceptions puts in a text
    // of its own.
    if (!failure.isEmpty()) {
        commonPrint().log(QStringLiteral("[AUTH] invite link failed: ") + failure, LogLevel::warning);
        if (*alive && b.showNotice) {
            b.showNotice(failure);
        }
    }
    if (*alive) {
        setBusyAction(QString());
    }
}

// Tries a quick login first and the plain link second. An empty answer opens the plain link
// without a notice, while an answer that is no web page, or an error, opens it with the fallback
// notice. A blank link opens nothing.
QCoro::Task<void> AccountPageModel::openStore(AuthDraft draft, QString link) {
    if (m_busyAction == QLatin1String("store")) {
        co_return;
    }
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    const QString fallbackNotice = account::accountText(languageCode(), "quickLoginFallback");
    setBusyAction(QStringLiteral("store"));
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the second attempt follows after it.
    bool fallBack = false;
    QString failure;
    if (!link.isEmpty() && b.openUrl) {
        try {
            QString resolved;
            if (b.resolveQuickAccessUrl) {
                QString answer = co_await b.resolveQuickAccessUrl(draft, link);
                resolved = answer.trimmed();
            }
            const QString target = resolved.isEmpty() ? link : resolved;
            if (!account::isWebUrl(target)) {
                throw std::runtime_error("the quick login is not a web page");
            }
            const QString display = account::externalLinkDisplayUrl(target);
            co_await b.openUrl(target, display);
        } catch (...) {
            fallBack = true;
        }
        if (fallBack) {
            try {
                const QString display = account::externalLinkDisplayUrl(link);
                co_await b.openUrl(link, display);
                if (*alive && b.showNotice) {
                    b.showNotice(fallbackNotice);
                }
            } catch (const std::exception& e) {
                // Set only when the plain link fails as well; a failure of the quick login alone
                // is not reported as an error.
                failure = failureDetail(e);
            } catch (...) {
                failure = QStringLiteral("unknown error");
            }
        }
    }
    if (!failure.isEmpty()) {
        commonPrint().log(QStringLiteral("[AUTH] store link failed: ") + failure, LogLevel::warning);
        if (*alive && b.showNotice) {
            b.showNotice(failure);
        }
    }
    if (*alive) {
        setBusyAction(QString());
    }
}

// Opens the configured support link or, when that is blank, the outside live chat with the
// account's e-mail filled in. The user gets one fixed text on failure; unlike in copyInvite(), an
// exception's details go only to the log.
QCoro::Task<void> AccountPageModel::openSupport(AuthDraft draft, QString link) {
    if (m_busyAction == QLatin1String("support")) {
        co_return;
    }
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    const QString failedText = account::accountText(languageCode(), "supportFailed");
    const QString locale = interfaceLocaleTag(m_locale);
    setBusyAction(QStringLiteral("support"));
    bool failed = false;
    try {
        // Without the hook the site is empty, matches no host, and the link is opened unmarked.
        const QString zoneSite = b.defaultLinks ? b.defaultLinks(draft.site).home : QString();
        const QString url = account::supportQuickAccessUrl(link, zoneSite, b.markSupportChat);
        QString target = url;
        if (target.isEmpty()) {
            if (!account::supportChatConfigured()) {
                throw std::runtime_error("No support fallback url available.");
            }
            target = account::supportChatUrl(account::supportChatPageUrl(), account::supportChatSiteId(),
                                             draft.email, locale);
        }
        // A missing openUrl is handled like a bad address, so the user gets the failure notice
        // instead of a click without effect.
        if (!account::isWebUrl(target) || !b.openUrl) {
            throw std::runtime_error("the support page is not a web page");
        }
        const QString display = account::externalLinkDisplayUrl(target);
        co_await b.openUrl(target, display);
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("[AUTH] support failed: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        failed = true;
    } catch (...) {
        failed = true;
    }
    // Stands after the try so that both handlers share it.
    if (failed && *alive && b.showNotice) {
        b.showNotice(failedText);
    }
    if (*alive) {
        setBusyAction(QString());
    }
}

} // namespace varnel::ui
