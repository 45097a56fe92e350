// The controller's account-screen operations on the stand-in core in a temporary home: sign-out with a
// running proxy, the announcement dialog and its link, links that are not web pages, and a failed
// account sync with its diagnostics.

#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include "../app/app_test_support.h"
#include "../auth/auth_test_support.h"
#include "../http/http_test_support.h"
#include "auth/auth_storage.h"
#include "auth/http_client.h"
#include "auth/session_state.h"
#include "common/text.h"
#include "state/containers/settings.h"
#include "ui/app/account/sign_in_card_model.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

class ControllerAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
};

TEST_F(ControllerAccountTest, SignOutClearsTheSessionAndStopsTheRunningProxy) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.controller().attach(), 30s));
    Preferences* prefs = rig.preferences.get();
    AuthStorage storage([prefs] { return prefs->store(); }, [prefs] { return &prefs->secrets(); });
    storage.saveDraft(AuthDraft{AuthSite::zone2, QStringLiteral("a@example.com"), QString(), false});
    storage.setAuthenticated(true);
    storage.saveSessionAuthToken(QStringLiteral("token-1"));
    rig.controller().refreshAccountSession();
    ASSERT_TRUE(rig.state().read(authSessionProvider).valueOrPrevious()->isAuthenticated);

    ASSERT_TRUE(runTask(rig.controller().updateStatus(true), 20s));
    ASSERT_TRUE(rig.controller().isStart());
    rig.controller().signOutAccount();
    EXPECT_FALSE(rig.state().read(authSessionProvider).valueOrPrevious()->isAuthenticated);
    EXPECT_EQ(rig.state().read(state::currentProfileIdProvider), std::nullopt);
    EXPECT_EQ(storage.loadSessionAuthToken(), QString());
    // The draft stays for the next sign-in.
    EXPECT_EQ(storage.loadDraft().email, QStringLiteral("a@example.com"));
    EXPECT_TRUE(waitUntil([&] { return !rig.controller().isStart(); }, 20s));
}

TEST_F(ControllerAccountTest, TheAnnouncementDialogOpensOnlyWebPagesAfterAsking) {
    AppRig rig;
    AuthAnnouncement a;
    a.title = QStringLiteral("  Maintenance  ");
    a.message = QStringLiteral("<b>Tonight</b> 22:00");
    a.url = QStringLiteral(" https://panel.example/notice/1 ");
    rig.ui.answer = true;
    ASSERT_TRUE(runTask(rig.controller().showAnnouncementDialog(a)));
    ASSERT_EQ(rig.ui.dialogs.size(), 2u); // the notice, then the confirmation of the link
    EXPECT_EQ(rig.ui.dialogs.at(0).title, QStringLiteral("Maintenance"));
    EXPECT_EQ(rig.ui.dialogs.at(0).confirmText, QStringLiteral("Open Details"));
    EXPECT_EQ(rig.ui.dialogs.at(0).cancelText, QStringLiteral("Close"));
    EXPECT_TRUE(rig.ui.dialogs.at(0).message.endsWith(QStringLiteral("\n\nhttps://panel.example/notice/1")));
    ASSERT_EQ(rig.ui.opened.size(), 1u);
    EXPECT_EQ(rig.ui.opened.at(0), QUrl(QStringLiteral("https://panel.example/notice/1")));

    // Closing opens nothing.
    rig.ui.answer = false;
    ASSERT_TRUE(runTask(rig.controller().showAnnouncementDialog(a)));
    EXPECT_EQ(rig.ui.opened.size(), 1u);

    // A link that is no web page is shown but never offered nor opened.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", ""}) {
        rig.ui.dialogs.clear();
        rig.ui.answer = true;
        a.url = QString::fromUtf8(url);
        ASSERT_TRUE(runTask(rig.controller().showAnnouncementDialog(a)));
        ASSERT_EQ(rig.ui.dialogs.size(), 1u) << url;
        EXPECT_FALSE(rig.ui.dialogs.at(0).cancelable);
        EXPECT_EQ(rig.ui.dialogs.at(0).confirmText, QStringLiteral("Close"));
        EXPECT_EQ(rig.ui.opened.size(), 1u);
    }
    ASSERT_TRUE(runTask(rig.controller().openAccountLink(QStringLiteral("smb://host/share"), QString())));
    EXPECT_EQ(rig.ui.opened.size(), 1u);

    // A panel's notice is read as any text from outside: nothing turns its text around, and however long
    // it is, the dialog shows a passage of it (a notice of 64 KiB held the window for about a second).
    a.title = QStringLiteral("Plan \u202Eexe.gnp");
    a.message = QStringLiteral("<p>Tonight \u202E22:00</p>") + QStringLiteral("<br>more").repeated(20000);
    a.url = QStringLiteral("https://panel.example/notice/2");
    rig.ui.dialogs.clear();
    rig.ui.answer = false;
    ASSERT_TRUE(runTask(rig.controller().showAnnouncementDialog(a)));
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs.at(0).title, QStringLiteral("Plan exe.gnp"));
    const QString message = rig.ui.dialogs.at(0).message;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Tonight 22:00\n\nmore\nmore\n")))
        << message.left(80).toStdString();
    EXPECT_TRUE(message.endsWith(QChar(0x2026) + QStringLiteral("\n\nhttps://panel.example/notice/2")));
    EXPECT_LE(message.size(), kOutsidePassageLength + 64);
}

// What a panel says when it refuses a sign-in reaches the card through the client's own wiring as a
// short plain line, however much the panel sends: the box used to take minutes to lay out megabytes.
// An answer is parsed on a worker, never on the UI thread, and one larger than any answer of a panel
// (a success whose message alone is 10 MB) is refused unread, whatever its status says.
TEST_F(ControllerAccountTest, ThePanelsRefusalIsShownOnTheCardAsAShortPlainLine) {
    ScriptedHttpServer panel;
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = panel.url(QStringLiteral("/missing.json"));
    values.fallbackConfigUrl = QString();
    values.zone1 = {panel.url(QString()), QString(), panel.url(QStringLiteral("/web"))};
    values.bootstrapProxies = {};
    ScopedBuiltinValues builtins(values);
    AppRig rig;
    ASSERT_TRUE(runTask(rig.controller().attach(), 30s));

    const QString password = QStringLiteral("Echo-4b7e9d21");
    const QByteArray huge(10 * 1024 * 1024, 'x');
    // The panel echoes the password where its words are cut to a line: masked before the cut, it
    // shows as the mask, never as a start of it.
    const QByteArray echoing = "Wrong password for this account: check it and try again, or ask support. " +
                               QByteArray(30, '.') + " You sent ";
    const QString tooLarge = QStringLiteral("The login server's answer is too large to be an API response. "
                                            "Please verify the selected site and network path.");
    const struct {
        const char* name;
        int status;
        QByteArray body;
        QString shown; // empty: a sentence of the client's own, with the status
        bool parsed;   // whether anything of the answer is parsed (one refused for its size is not)
    } cases[] = {
        {"a message of 10 MB with a server error", 500, R"({"message":"Denied )" + huge + R"("})", QString(),
         true},
        {"a failure payload of 10 MB in a success", 200,
         R"({"status":"fail","message":"Denied )" + huge + R"("})", tooLarge, false},
        {"a failure payload of half a MiB in a success", 200,
         R"({"status":"fail","message":"Denied )" + QByteArray(512 * 1024, 'x') + R"("})",
         QStringLiteral("Denied ") + QString(kOutsideLineLength - 7, QLatin1Char('x')) + QChar(0x2026), true},
        {"a direction override", 422, R"({"message":"Plan \u202eexe.gnp"})", QStringLiteral("Plan exe.gnp"),
         true},
        {"the password echoed at the cut", 400, R"({"message":")" + echoing + password.toUtf8() + R"("})",
         QString::fromUtf8(echoing).simplified() + QStringLiteral(" ••••••"), true},
    };
    QThread* const uiThread = QThread::currentThread();
    std::atomic<int> parses = 0;
    std::atomic<int> parsesOnUiThread = 0;
    setAuthJsonDecodeWatch([&] {
        ++parses;
        parsesOnUiThread += QThread::currentThread() == uiThread ? 1 : 0;
    });
    const auto unwatch = qScopeGuard([] { setAuthJsonDecodeWatch({}); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.answer("/api/v1/passport/auth/login",
                     ScriptedAnswer{c.status, {{"Content-Type", "application/json"}}, c.body, 0});
        parses = 0;
        parsesOnUiThread = 0;
        const qsizetype seenBefore = panel.seen.size();
        ui::SignInCardModel card;
        card.setEmail(QStringLiteral("user@varnel.test"));
        card.setPassword(password);
        ASSERT_TRUE(runTask(card.submitTask(), 60s));
        const QString shown = card.failureMessage();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(shown.contains(QStringLiteral("status %1").arg(c.status))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown.toStdString(), c.shown.toStdString());
        }
        EXPECT_LE(shown.size(), 2 * kOutsideLineLength) << shown.left(300).toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Echo-4")));
        EXPECT_EQ(parsesOnUiThread, 0);
        EXPECT_EQ(parses > 0, c.parsed) << parses;
        // The panel's answer ends the sign-in: asked as JSON and as a form on one route, never again
        // elsewhere with the same password.
        int logins = 0;
        for (qsizetype i = seenBefore; i < panel.seen.size(); ++i) {
            logins += panel.seen[i].target == "/api/v1/passport/auth/login" ? 1 : 0;
        }
        EXPECT_EQ(logins, 2);
    }

    // A panel failing with a body without end: each answer is read to the start its failure is told by,
    // far short of the download bound every answer would otherwise be read to.
    StreamingHttpServer endless(StreamingHttpServer::Mode::endless);
    endless.failWith(500, "application/json", R"({"message":"Denied )");
    values.primaryConfigUrl = endless.url(QStringLiteral("/config.json"));
    values.zone1 = {endless.url(QString()), QString(), endless.url(QStringLiteral("/web"))};
    ScopedBuiltinValues endlessBuiltins(values);
    ui::SignInCardModel card;
    card.setEmail(QStringLiteral("user@varnel.test"));
    card.setPassword(password);
    ASSERT_TRUE(runTask(card.submitTask(), 60s));
    EXPECT_TRUE(card.failureMessage().contains(QStringLiteral("status 500")))
        << card.failureMessage().toStdString();
    EXPECT_GE(endless.requests(), 2);
    EXPECT_LT(endless.bodyBytesWritten(), kMaxDownloadBytes);
}

TEST_F(ControllerAccountTest, AFailedSyncShowsTheUpdateDialogWithDiagnostics) {
    AppRig rig;
    Profile profile = *rig.store().profile(kProfileId);
    profile.url = QStringLiteral("http://127.0.0.1:%1/sub").arg(freePort());
    rig.store().putProfile(profile);
    const auto result = runTask(rig.controller().syncAccountSubscription(profile), 30s);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    ASSERT_TRUE(waitUntil([&] { return !rig.ui.dialogs.empty(); }));
    EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("Update"));
    ASSERT_EQ(rig.ui.dialogs.back().extraActions.size(), 1);
    EXPECT_EQ(rig.ui.dialogs.back().extraActions.at(0).label, QStringLiteral("Copy diagnostics"));
}

} // namespace
