/*
 * Gives view models an AccountBackend whose callbacks read and write the plain fields of one
 * FakeAccount, so a test sets up answers and inspects calls on the same object. Requests for
 * links, snapshots and announcement dialogs each queue a shared Held, and waitFor keeps the
 * model's coroutine pending until the test calls release or raise on it. Other calls answer at
 * once, by counters, recorded lists or optional hooks. Session changes go through notifySession,
 * which calls the registered watchers synchronously. The callbacks capture the FakeAccount's
 * address, so it must stay in place and outlive the backend it made.
 */
#pragma once
// A fake of the account layer for the view models: replies are held until the test releases them, in
// any order, so that late and overlapping replies can be staged; everything the models ask for or show
// is recorded.

#include <QCoro/QCoroTimer>

#include <chrono>
#include <deque>
#include <memory>

#include "common/print.h"
#include "test_support.h"
#include "ui/app/account/account_backend.h"

namespace varnel::test {

// The application log's lines while it lives.
class LogCaptureLite {
public:
    // The sink writes into this object's own list, so the destructor has to clear it before the
    // list goes away; it does not put an earlier sink back.
    LogCaptureLite() {
        commonPrint().setSink(
            CommonPrint::Sink([this](LogLevel, const QString& line) { m_lines.append(line); }));
    }
    ~LogCaptureLite() { commonPrint().clearSink(); }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    QStringList m_lines;
};

// One reply the test hands out when it likes.
template <typename T> struct Held {
    // Polled by waitFor; nothing is signalled when it changes, so a waiter notices on its next
    // turn of the loop.
    bool released = false;
    bool fail = false;
    T value{};
    // The value is stored before the flag is set, so whoever sees the flag also finds the value.
    void release(T v) {
        value = std::move(v);
        released = true;
    }
    // Makes the waiter throw instead of returning; the value keeps whatever it had, as it is not
    // read in that case.
    void raise() {
        fail = true;
        released = true;
    }
};

// Takes the shared pointer by value so the coroutine keeps the reply alive even after the test
// pops it from its queue. The 1 ms sleeps let the event loop run, which is how the test gets its
// turn to release. A reply already released skips the loop, and one that is never released leaves
// the task pending.
template <typename T> QCoro::Task<T> waitFor(std::shared_ptr<Held<T>> held) {
    while (!held->released) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    // Thrown inside the coroutine, so it surfaces where the model awaits the reply, not in the
    // test's call of raise.
    if (held->fail) {
        throw std::runtime_error("held reply failed");
    }
    co_return held->value;
}

struct FakeAccount {
    // Empty means no session is known at all, which differs from the unauthenticated session that
    // setSignedOut stores.
    std::optional<AuthSessionState> session;
    std::vector<std::function<void()>> sessionWatchers;
    // A zone with no entry here loads as an empty draft that still carries that zone.
    QMap<AuthSite, AuthDraft> stored;
    bool attached = true;
    // With attached false and 3 here, the first two checks answer no and the third and later ones
    // yes. Zero or less turns the rule off.
    int attachAfterChecks = -1; // attached from this check of isAttached on (counting from 1)
    int attachChecks = 0;

    // Held replies, in the order they were asked for.
    std::deque<std::pair<AuthSite, std::shared_ptr<Held<AuthLinks>>>> links;
    // Answers with immediateLinks and queues nothing, so links stays empty for such requests.
    bool linksImmediate = false;
    AuthLinks immediateLinks;
    std::deque<std::pair<AuthDraft, std::shared_ptr<Held<AuthAccountSnapshot>>>> snapshots;
    // Has no fallback, unlike the hooks below: a test must set it before a model signs in, as
    // calling an empty std::function throws.
    std::function<QCoro::Task<auth::ProfileSyncResult>(QString, QString, bool, AuthSite)> signIn;

    QStringList notices;
    QStringList opened;
    QStringList copied;
    QStringList copiedReports;
    int dashboards = 0;
    int refreshes = 0;
    int signOuts = 0;
    // The bool carries no meaning: releasing an entry closes the dialog whatever its value.
    std::deque<std::shared_ptr<Held<bool>>> dialogs;
    QList<AuthAnnouncement> shownAnnouncements;
    QSet<QString> readMarks;
    std::optional<Profile> managed;
    std::function<QCoro::Task<QString>(AuthDraft, QString)> resolveInvite;
    std::function<QCoro::Task<QString>(AuthDraft, QString)> resolveQuickAccess;
    // When set it replaces the recording, so opened does not grow.
    std::function<QCoro::Task<void>(QString, QString)> openUrl;

    void setSignedIn(AuthSite site, const QString& email) {
        session = AuthSessionState{AuthDraft{site, email, QString(), false}, true};
        notifySession();
    }
    void setSignedOut() {
        session = AuthSessionState{AuthDraft{}, false};
        notifySession();
    }
    void notifySession() {
        // Works on a copy because a watcher may register another one while it runs, and growing
        // the vector would break the loop. The newcomer is first called on the next change.
        const auto watchers = sessionWatchers;
        for (const auto& w : watchers) {
            w();
        }
    }

    account::AccountBackend backend() {
        account::AccountBackend b;
        b.session = [this] { return session; };
        b.sessionLoading = [] { return false; };
        // The handle is only a non-null token: releasing it does not unregister the callback.
        b.watchSession = [this](std::function<void()> cb) -> std::shared_ptr<void> {
            sessionWatchers.push_back(cb);
            return std::make_shared<int>(0);
        };
        // Only counts; the session stays as it is and no watcher runs until the test changes it.
        b.refreshSession = [this] { ++refreshes; };
        b.languageCode = [] { return QStringLiteral("en"); };
        b.loadDraft = [this] {
            return stored.value(AuthSite::zone1, AuthDraft{AuthSite::zone1, QString(), QString(), false});
        };
        b.loadDraftForSite = [this](AuthSite site) {
            return stored.value(site, AuthDraft{site, QString(), QString(), false});
        };
        b.defaultLinks = [](AuthSite site) {
            AuthLinks l;
            l.home = QStringLiteral("https://%1.example").arg(enumNameQ(site));
            l.register_ = l.home + QStringLiteral("/#/register");
            l.forgotPassword = l.home + QStringLiteral("/#/reset");
            return l;
        };
        b.loadLinks = [this](AuthSite site, std::optional<AuthDraft>) -> QCoro::Task<AuthLinks> {
            if (linksImmediate) {
                // The links go in as a parameter, which the coroutine copies into its own frame. A
                // capture would live in the temporary lambda, which is gone once this statement
                // ends.
                return [](AuthLinks l) -> QCoro::Task<AuthLinks> { co_return l; }(immediateLinks);
            }
            auto held = std::make_shared<Held<AuthLinks>>();
            links.emplace_back(site, held);
            return waitFor(held);
        };
        b.isAttached = [this] {
            ++attachChecks;
            return attached || (attachAfterChecks > 0 && attachChecks >= attachAfterChecks);
        };
        b.isReady = [] { return false; };
        b.signIn = [this](QString e, QString p, bool r, AuthSite s) { return signIn(e, p, r, s); };
        b.probeNetwork = []() -> QCoro::Task<account::DetailList> {
            co_return account::DetailList{{QStringLiteral("network_probe"), QStringLiteral("ran")}};
        };
        b.copyDiagnostics = [this](const DiagnosticContext& c, QString error, std::optional<QString> stack,
                                   QString title) {
            copiedReports.append(buildDiagnosticReport(c, error, stack, title));
        };
        b.showNotice = [this](QString text) { notices.append(text); };
        b.openUrl = [this](QString url, QString display) -> QCoro::Task<void> {
            if (openUrl) {
                return openUrl(url, display);
            }
            opened.append(url);
            return []() -> QCoro::Task<void> { co_return; }();
        };
        b.copyText = [this](QString text) { copied.append(text); };
        b.toDashboard = [this] { ++dashboards; };
        // Turns a held bool into a task without a result: the model's await ends when the test
        // releases the dialog and throws if the test raises it.
        b.showAnnouncement = [this](AuthAnnouncement a) -> QCoro::Task<void> {
            shownAnnouncements.append(a);
            auto held = std::make_shared<Held<bool>>();
            dialogs.push_back(held);
            return [](std::shared_ptr<Held<bool>> h) -> QCoro::Task<void> { co_await waitFor(h); }(held);
        };
        b.loadSnapshot = [this](AuthDraft draft, bool) -> QCoro::Task<AuthAccountSnapshot> {
            auto held = std::make_shared<Held<AuthAccountSnapshot>>();
            snapshots.emplace_back(draft, held);
            return waitFor(held);
        };
        b.managedProfile = [this](AuthSite) { return managed; };
        // Drops the callback and returns an empty handle, so changing managed tells the models
        // nothing; they see it when they next ask.
        b.watchProfiles = [](std::function<void()>) -> std::shared_ptr<void> { return {}; };
        b.syncProfile = [](Profile) -> QCoro::Task<std::optional<bool>> { co_return true; };
        // Counted before the watchers run, so one that looks at signOuts already sees this call.
        b.signOut = [this] {
            ++signOuts;
            setSignedOut();
        };
        b.resolveInviteUrl = [this](AuthDraft d, QString link) -> QCoro::Task<QString> {
            if (resolveInvite) {
                return resolveInvite(d, link);
            }
            return [](QString l) -> QCoro::Task<QString> { co_return l; }(link);
        };
        b.resolveQuickAccessUrl = [this](AuthDraft d, QString link) -> QCoro::Task<QString> {
            if (resolveQuickAccess) {
                return resolveQuickAccess(d, link);
            }
            return [](QString l) -> QCoro::Task<QString> { co_return l; }(link);
        };
        b.markSupportChat = [](QString url) { return url + QStringLiteral("?open_chat=1"); };
        // The zone is part of the key, so the same notice read in one zone stays unread in the
        // other. Both callbacks must build the key alike.
        b.hasReadAnnouncement = [this](AuthSite site, AuthAnnouncement a) {
            return readMarks.contains(enumNameQ(site) + QLatin1Char(':') + a.readToken());
        };
        b.markAnnouncementRead = [this](AuthSite site, AuthAnnouncement a) {
            readMarks.insert(enumNameQ(site) + QLatin1Char(':') + a.readToken());
        };
        return b;
    }
};

} // namespace varnel::test
