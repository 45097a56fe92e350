// The controller's account-screen operations on the stand-in core in a temporary home: sign-out with a
// running proxy, the announcement dialog and its link, links that are not web pages, and a failed
// account sync with its diagnostics.

#include <gtest/gtest.h>

#include "../app/app_test_support.h"
#include "auth/auth_storage.h"
#include "auth/session_state.h"
#include "state/containers/settings.h"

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
