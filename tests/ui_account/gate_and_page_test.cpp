// The announcement gate and the account page on a fake account layer: once per token, read marks per
// zone, overlapping checks opening one dialog; figures and links replies numbered (late replies of an
// earlier account dropped, also after sign-out), the quick access strips and their actions with their
// failures, sync and sign-out.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "app/detached.h"
#include "fake_backend.h"
#include "ui/app/account/account_page_model.h"
#include "ui/app/account/announcement_gate_model.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

// The id ends up in the gate's token, 42 as zone1:id:42, and the title in the notice strip.
// popupOnce decides whether closing the dialog stores a read mark.
AuthAnnouncement notice(const QString& id, bool popupOnce = true) {
    AuthAnnouncement a;
    a.id = id;
    a.title = QStringLiteral("Notice ") + id;
    a.popupOnce = popupOnce;
    return a;
}

AuthLinks linksWith(const AuthAnnouncement& a) {
    AuthLinks l;
    l.announcement = a;
    return l;
}

class GateTest : public ::testing::Test {
protected:
    // Declared before scope and so destroyed after it: the backend handed to the scope is made
    // from this object, which has to outlive it.
    FakeAccount fake;
    std::unique_ptr<account::ScopedAccountBackend> scope;
    void SetUp() override {
        // With this flag a links request is answered at once from immediateLinks. Without it the
        // request waits in fake.links until the test releases or raises it, which is how the order
        // of replies is controlled.
        fake.linksImmediate = true;
        fake.session =
            AuthSessionState{AuthDraft{AuthSite::zone1, QStringLiteral("a@example.com"), {}, false}, true};
        scope = std::make_unique<account::ScopedAccountBackend>(fake.backend());
    }
    // The index counts dialogs since the start of the test, because a closed dialog stays in the
    // list. at() throws for one that has not opened yet, so wait for the size first.
    void closeDialog(std::size_t i) { fake.dialogs.at(i)->release(true); }
};

// Each block makes a new gate, as an app start would, while the fake keeps its read marks and
// dialogs across the blocks. What a gate knows of an earlier one therefore has to come from the
// stored marks.
TEST_F(GateTest, APopUpOnceAnnouncementShowsUntilClosedOncePerZone) {
    fake.immediateLinks = linksWith(notice(QStringLiteral("42")));
    {
        AnnouncementGateModel gate;
        runDetached(gate.check(), QStringLiteral("check"));
        waitUntil([&] { return fake.dialogs.size() == 1; });
        // The token is made of the zone, the word id and the announcement's id. It is already set
        // while the dialog is up, not after it is closed.
        EXPECT_EQ(gate.lastToken(), std::optional<QString>(QStringLiteral("zone1:id:42")));
        EXPECT_TRUE(gate.showing());
        // A session change while it is open opens nothing more.
        ASSERT_TRUE(runTask(gate.check()));
        closeDialog(0);
        waitUntil([&] { return !gate.showing(); });
        // Checked with no further wait, so the mark must be stored by the time showing() turns
        // false.
        EXPECT_TRUE(fake.readMarks.contains(QStringLiteral("zone1:id:42")));
    }
    {
        // The next start: read, so no dialog, and the token is remembered.
        AnnouncementGateModel gate;
        ASSERT_TRUE(runTask(gate.check()));
        EXPECT_EQ(fake.dialogs.size(), 1u);
        EXPECT_EQ(gate.lastToken(), std::optional<QString>(QStringLiteral("zone1:id:42")));
    }
    {
        // The same announcement in zone 2: its read mark is its own.
        fake.session->draft.site = AuthSite::zone2;
        AnnouncementGateModel gate;
        runDetached(gate.check(), QStringLiteral("check"));
        waitUntil([&] { return fake.dialogs.size() == 2; });
        closeDialog(1);
    }
}

// popupOnce is off, so closing leaves no mark and the gate has to rely on the token it remembers
// itself. A new gate starts without that token and would show the notice again.
TEST_F(GateTest, WithoutPopUpOnceItShowsOncePerGate) {
    fake.immediateLinks = linksWith(notice(QStringLiteral("7"), false));
    AnnouncementGateModel gate;
    runDetached(gate.check(), QStringLiteral("check"));
    waitUntil([&] { return fake.dialogs.size() == 1; });
    closeDialog(0);
    waitUntil([&] { return !gate.showing(); });
    ASSERT_TRUE(runTask(gate.check()));
    EXPECT_EQ(fake.dialogs.size(), 1u);
    EXPECT_TRUE(fake.readMarks.isEmpty());
    // Another token (a new version of the notice) shows again.
    fake.immediateLinks = linksWith(notice(QStringLiteral("8"), false));
    runDetached(gate.check(), QStringLiteral("check"));
    waitUntil([&] { return fake.dialogs.size() == 2; });
    closeDialog(1);
}

// Both checks get under way before either has a reply, so a look at the token or at showing() at
// their start is not enough. The gate has to decide again once the links are in, when the other
// check may already have claimed the announcement.
TEST_F(GateTest, OverlappingChecksOpenOneDialog) {
    fake.linksImmediate = false;
    AnnouncementGateModel gate;
    runDetached(gate.check(), QStringLiteral("first"));
    runDetached(gate.check(), QStringLiteral("second"));
    waitUntil([&] { return fake.links.size() == 2; });
    fake.links.at(0).second->release(linksWith(notice(QStringLiteral("1"))));
    fake.links.at(1).second->release(linksWith(notice(QStringLiteral("1"))));
    waitUntil([&] { return fake.dialogs.size() == 1; });
    // The wait above is over with the first dialog. The pause gives a second one time to appear,
    // or the next line could pass too early.
    spin(30ms);
    EXPECT_EQ(fake.dialogs.size(), 1u);
    closeDialog(0);
}

// Three reasons for no dialog run through one gate, and their order matters: the blank notice and
// the failing load need the signed-in session, so the sign-out comes last. lastToken must stay
// empty throughout, as a remembered token holds its notice back.
TEST_F(GateTest, NothingForBlankAnnouncementsSignedOutOrFailedLoads) {
    fake.immediateLinks = linksWith(AuthAnnouncement{});
    AnnouncementGateModel gate;
    ASSERT_TRUE(runTask(gate.check()));
    fake.linksImmediate = false;
    runDetached(gate.check(), QStringLiteral("failing"));
    waitUntil([&] { return fake.links.size() == 1; });
    fake.links.at(0).second->raise();
    spin(20ms);
    fake.session->isAuthenticated = false;
    // Links are held back here, so the check can end by itself only if it returns before waiting
    // for a load.
    ASSERT_TRUE(runTask(gate.check()));
    EXPECT_TRUE(fake.dialogs.empty());
    EXPECT_FALSE(gate.lastToken().has_value());
}

// ---- account page ----

class PageTest : public ::testing::Test {
protected:
    FakeAccount fake;
    std::unique_ptr<account::ScopedAccountBackend> scope;
    void SetUp() override {
        // linksImmediate is left alone here, so a test that does not set it gets held links
        // requests. Snapshot requests are held in either case.
        fake.session =
            AuthSessionState{AuthDraft{AuthSite::zone1, QStringLiteral("a@example.com"), {}, false}, true};
        scope = std::make_unique<account::ScopedAccountBackend>(fake.backend());
    }
    // The commission is fixed at 0.5, shown as 0.50. Amounts take two decimals unless they are
    // whole: 20 is shown as 20 and 12.5 as 12.50.
    static AuthAccountSnapshot figures(double balance) {
        AuthAccountSnapshot s;
        s.balance = balance;
        s.commission = 0.5;
        return s;
    }
    QStringList kinds(const AccountPageModel& page) {
        QStringList out;
        for (const auto& e : page.quickAccess()->entries()) {
            out.append(e.kind);
        }
        return out;
    }
};

TEST_F(PageTest, FiguresOfAnEarlierAccountNeverReplaceTheCurrent) {
    AccountPageModel page;
    page.start();
    waitUntil([&] { return fake.snapshots.size() == 1 && fake.links.size() == 1; });
    // Nothing is called on the page: the session change alone makes it ask for the second pair.
    fake.setSignedIn(AuthSite::zone2, QStringLiteral("b@example.com"));
    waitUntil([&] { return fake.snapshots.size() == 2 && fake.links.size() == 2; });

    fake.snapshots.at(1).second->release(figures(20));
    waitUntil([&] { return page.balanceText() == QStringLiteral("20"); });
    fake.snapshots.at(0).second->release(figures(10)); // zone 1's, late
    fake.links.at(0).second->release(linksWith(notice(QStringLiteral("old"))));
    spin(30ms);
    EXPECT_EQ(page.balanceText(), QStringLiteral("20"));
    EXPECT_EQ(page.commissionText(), QStringLiteral("0.50"));
    // Dropping the old links reply must not end the loading state, which now belongs to the second
    // request, still open. Figures and links keep separate states, so loadingSnapshot() is already
    // false.
    EXPECT_TRUE(page.loadingLinks());
    EXPECT_FALSE(page.loadingSnapshot());
    fake.links.at(1).second->release(AuthLinks{});
    waitUntil([&] { return !page.loadingLinks(); });
}

TEST_F(PageTest, SignOutResetsAtOnceAndDropsRepliesOnTheirWay) {
    AccountPageModel page;
    // Fatal stops the run at the first change of the strips that breaks the item model rules, for
    // example rows removed without the matching signals.
    QAbstractItemModelTester tester(page.quickAccess(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.start();
    waitUntil([&] { return fake.snapshots.size() == 1 && fake.links.size() == 1; });
    fake.setSignedOut();
    // No wait comes between the sign-out and these checks: the page resets within the call to
    // setSignedOut(), not after the event loop has run.
    EXPECT_FALSE(page.signedIn());
    EXPECT_FALSE(page.loadingLinks());
    EXPECT_EQ(page.balanceText(), QStringLiteral("--"));
    AuthLinks late;
    late.invite = QStringLiteral("https://panel.example/#/register?code=x");
    late.announcement = notice(QStringLiteral("late"));
    fake.links.at(0).second->release(late);
    fake.snapshots.at(0).second->release(figures(99));
    spin(30ms);
    EXPECT_EQ(kinds(page), (QStringList{QStringLiteral("notice"), QStringLiteral("support")}));
    EXPECT_EQ(page.balanceText(), QStringLiteral("--"));
    EXPECT_EQ(page.lastSyncText(), QStringLiteral("Last Sync: Not synced yet"));
}

TEST_F(PageTest, QuickAccessStripsFollowTheLinks) {
    fake.linksImmediate = true;
    AccountPageModel page;
    QAbstractItemModelTester tester(page.quickAccess(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.start();
    EXPECT_EQ(kinds(page), (QStringList{QStringLiteral("notice"), QStringLiteral("support")}));
    EXPECT_FALSE(page.quickAccess()->entries().at(0).enabled);
    EXPECT_EQ(page.quickAccess()->entries().at(0).description, QStringLiteral("No announcement yet."));

    AuthLinks full;
    // No support address is set, yet a support strip is expected below, since support falls back
    // to the chat page.
    full.invite = QStringLiteral("https://panel.example/#/register");
    full.store = QStringLiteral("https://panel.example/#/plan");
    full.telegram = QStringLiteral("https://t.example/group");
    full.announcement = notice(QStringLiteral("5"));
    fake.immediateLinks = full;
    ASSERT_TRUE(runTask(page.loadLinks(*fake.session->availableDraft())));
    EXPECT_EQ(kinds(page),
              (QStringList{QStringLiteral("notice"), QStringLiteral("invite"), QStringLiteral("store"),
                           QStringLiteral("support"), QStringLiteral("telegram")}));
    EXPECT_TRUE(page.quickAccess()->entries().at(0).enabled);
    EXPECT_EQ(page.quickAccess()->entries().at(0).description, QStringLiteral("Notice 5"));

    // The notice strip shows the announcement without storing a read mark.
    fake.dialogs.clear();
    runDetached(page.activateTask(QStringLiteral("notice")), QStringLiteral("notice"));
    waitUntil([&] { return fake.dialogs.size() == 1; });
    fake.dialogs.at(0)->release(true);
    // popupOnce is on for this notice, so the gate would have stored zone1:id:5 on closing. A mark
    // stored by the strip would keep the gate from showing the notice later.
    EXPECT_TRUE(fake.readMarks.isEmpty());

    page.setLocale(QStringLiteral("zh_CN"));
    EXPECT_EQ(page.quickAccess()->entries().at(1).title, QStringLiteral("邀请链接"));
}

TEST_F(PageTest, InviteCopiesTheLinkIgnoresASecondTapAndReportsAFailure) {
    fake.linksImmediate = true;
    AuthLinks l;
    l.invite = QStringLiteral("https://panel.example/#/register");
    fake.immediateLinks = l;
    auto held = std::make_shared<Held<QString>>();
    int resolves = 0;
    fake.resolveInvite = [&](AuthDraft, QString) {
        ++resolves;
        return waitFor(held);
    };
    AccountPageModel page;
    page.start();
    runDetached(page.activateTask(QStringLiteral("invite")), QStringLiteral("invite"));
    waitUntil([&] { return page.busyAction() == QStringLiteral("invite"); });
    EXPECT_TRUE(page.quickAccess()->entries().at(1).busy);
    // Returns although the first tap is still held, so the busy check has to come before the
    // request; resolves stays at 1.
    ASSERT_TRUE(runTask(page.activateTask(QStringLiteral("invite"))));
    held->release(QStringLiteral(" https://panel.example/#/register?code=abc "));
    waitUntil([&] { return page.busyAction().isEmpty(); });
    EXPECT_EQ(resolves, 1);
    EXPECT_EQ(fake.copied, QStringList{QStringLiteral("https://panel.example/#/register?code=abc")});
    EXPECT_EQ(fake.notices, QStringList{QStringLiteral("Invite link copied.")});

    fake.resolveInvite = [](AuthDraft, QString) -> QCoro::Task<QString> {
        throw std::runtime_error("the panel refused the invite code");
        // Not reached, but needed: co_return makes the lambda a coroutine, so the exception is
        // kept in the task and comes out where the page awaits it. Without it the throw would
        // leave the call itself.
        co_return QString();
    };
    ASSERT_TRUE(runTask(page.activateTask(QStringLiteral("invite"))));
    EXPECT_EQ(fake.notices.last(), QStringLiteral("the panel refused the invite code"));
    EXPECT_TRUE(page.busyAction().isEmpty());
}

TEST_F(PageTest, InviteCopiesOnlyAWebAddress) {
    fake.linksImmediate = true;
    AuthLinks l;
    l.invite = QStringLiteral("https://panel.example/#/register");
    fake.immediateLinks = l;
    AccountPageModel page;
    page.start();
    struct Case {
        const char* resolved;
        bool copied;
    };
    // All six carry ?code=abc, so the outcome hangs on scheme and host alone. https with no host
    // is refused although the scheme fits, and HTTPS in capitals passes, so the scheme's case must
    // not matter.
    const Case cases[] = {
        {"smb://evil/share?code=abc", false},
        {"file:///etc/passwd?code=abc", false},
        {"javascript:alert(1)//?code=abc", false},
        {"https://?code=abc", false},
        {"HTTPS://panel.example/#/register?code=abc", true},
        {"http://panel.example/#/register?code=abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolved);
        fake.copied.clear();
        fake.notices.clear();
        fake.resolveInvite = [&c](AuthDraft, QString) -> QCoro::Task<QString> {
            co_return QString::fromUtf8(c.resolved);
        };
        ASSERT_TRUE(runTask(page.activateTask(QStringLiteral("invite"))));
        EXPECT_EQ(fake.copied.size(), c.copied ? 1 : 0);
        ASSERT_EQ(fake.notices.size(), 1);
        EXPECT_EQ(fake.notices.first(), c.copied ? QStringLiteral("Invite link copied.")
                                                 : QStringLiteral("The invite link is not a web address, so "
                                                                  "it was not copied."));
    }
}

TEST_F(PageTest, StoreFallsBackToThePlainLink) {
    fake.linksImmediate = true;
    AuthLinks l;
    l.store = QStringLiteral("https://panel.example/#/plan");
    fake.immediateLinks = l;
    AccountPageModel page;
    page.start();

    fake.resolveQuickAccess = [](AuthDraft, QString) -> QCoro::Task<QString> {
        co_return QStringLiteral("https://panel.example/#/login?verify=one-time&redirect=/plan");
    };
    ASSERT_TRUE(runTask(page.activateTask(QStringLiteral("store"))));
    EXPECT_EQ(fake.opened.last(),
              QStringLiteral("https://panel.example/#/login?verify=one-time&redirect=/plan"));

    // A quick login that is no web page, or that fails, opens the plain link with the notice.
    for (const bool raise : {false, true}) {
        // With raise false the resolver answers with a file address, with true it throws; both
        // must end in the same link and notice.
        fake.resolveQuickAccess = [raise](AuthDraft, QString) -> QCoro::Task<QString> {
            if (raise) {
                throw std::runtime_error("no route");
            }
            co_return QStringLiteral("file:///etc/passwd");
        };
        fake.notices.clear();
        ASSERT_TRUE(runTask(page.activateTask(QStringLiteral("store"))));
        EXPECT_EQ(fake.opened.last(), QStringLiteral("https://panel.example/#/plan"));
        EXPECT_EQ(fake.notices,
                  QStringList{QStringLiteral(
                      "Quick login is unavailable right now, so the regular link was opened instead.")});
    }
}

TEST_F(PageTest, SupportOpensTheRightPage) {
    fake.linksImmediate = true;
    AccountPageModel page;
    page.setLocale(QStringLiteral("zh_CN"));
    page.start();
    struct Case {
        QString support;
        QString opened;
    };
    // A support page on the zone's own host gets ?open_chat=1 added, another host is opened
    // unchanged, and no link at all leads to the chat page with the e-mail and locale filled in.
    // The chat case has to stay last, as the check after the loop reads the last opened address.
    const Case cases[] = {
        {QStringLiteral("https://zone1.example/#/ticket"),
         QStringLiteral("https://zone1.example/#/ticket?open_chat=1")},
        {QStringLiteral("https://help.other.example/"), QStringLiteral("https://help.other.example/")},
        {QString(), account::supportChatUrl(account::supportChatPageUrl(), account::supportChatSiteId(),
                                            QStringLiteral("a@example.com"), QStringLiteral("zh-CN"))},
    };
    for (const Case& c : cases) {
        AuthLinks l;
        l.support = c.support;
        fake.immediateLinks = l;
        ASSERT_TRUE(runTask(page.loadLinks(*fake.session->availableDraft())));
        ASSERT_TRUE(runTask(page.activateTask(QStringLiteral("support"))));
        EXPECT_EQ(fake.opened.last(), c.opened);
    }
    EXPECT_TRUE(fake.opened.last().contains(QStringLiteral("user_nickname=a&locale=zh-CN")));

    // A support link that is no web page, or an open that fails: the support notice.
    AuthLinks bad;
    bad.support = QStringLiteral("javascript:alert(1)");
    fake.immediateLinks = bad;
    ASSERT_TRUE(runTask(page.loadLinks(*fake.session->availableDraft())));
    const qsizetype before = fake.opened.size();
    ASSERT_TRUE(runTask(page.activateTask(QStringLiteral("support"))));
    EXPECT_EQ(fake.opened.size(), before);
    EXPECT_EQ(fake.notices.last(), QStringLiteral("无法打开客服入口，请稍后重试。"));
}

TEST_F(PageTest, SyncReloadsTheFiguresAndSignOutGoesToTheDashboard) {
    fake.linksImmediate = true;
    Profile managed;
    managed.id = 5;
    managed.url = QStringLiteral("https://panel.example/sub?token=t");
    managed.lastUpdateDate = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
    fake.managed = managed;
    AccountPageModel page;
    page.start();
    waitUntil([&] { return fake.snapshots.size() == 1; });
    fake.snapshots.at(0).second->release(AuthAccountSnapshot{});
    waitUntil([&] { return !page.loadingSnapshot(); });
    EXPECT_TRUE(page.canSync());
    EXPECT_EQ(page.lastSyncText(), QStringLiteral("Last Sync: 2026-01-02 03:04"));

    runDetached(page.syncTask(), QStringLiteral("sync"));
    waitUntil([&] { return fake.snapshots.size() == 2; });
    // syncing() covers the reload of the figures: it turns false after the second snapshot is
    // released.
    EXPECT_TRUE(page.syncing());
    fake.snapshots.at(1).second->release(figures(12.5));
    waitUntil([&] { return !page.syncing(); });
    EXPECT_EQ(page.balanceText(), QStringLiteral("12.50"));
    EXPECT_EQ(fake.notices, QStringList{QStringLiteral("Subscription synced.")});

    page.logout();
    EXPECT_EQ(fake.signOuts, 1);
    EXPECT_EQ(fake.dashboards, 1);
    EXPECT_EQ(fake.notices.last(), QStringLiteral("Signed out. Please sign in again to continue."));
    EXPECT_FALSE(page.signedIn());
    EXPECT_FALSE(page.signingOut());

    // A managed profile without an address: nothing to sync.
    managed.url.clear();
    // fake.managed holds its own copy, so clearing managed.url has no effect until it is assigned
    // again. The sign-in that follows matters too: while signed out, a false canSync() would say
    // nothing about the address.
    fake.managed = managed;
    fake.setSignedIn(AuthSite::zone1, QStringLiteral("a@example.com"));
    EXPECT_FALSE(page.canSync());
}

} // namespace
