// The sign-in card's view model on a fake account layer: drafts per zone and replies that arrive late,
// the wait for the controller, the failure box and what its diagnostics copy carries, the notices after
// sign-in and the Chinese labels.

#include <gtest/gtest.h>

#include "app/detached.h"
#include "auth/auth_copy.h"
#include "auth/auth_errors.h"
#include "auth/login_failure.h"
#include "fake_backend.h"
#include "l10n/app_localizations.h"
#include "ui/app/account/sign_in_card_model.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

// A string found nowhere else, so a match in a report or a log can only be the password itself.
const QString kPassword = QStringLiteral("Pw-4d1b7e-secret");

class SignInCardTest : public ::testing::Test {
protected:
    FakeAccount fake;
    // Cuts the card's waits to a twentieth, say 1 s to 50 ms, so the test in which the controller
    // never attaches still ends soon. It is in place before a card is made.
    ScopedTimings timingsScope{timings().scaled(0.05)};
    std::unique_ptr<account::ScopedAccountBackend> scope;

    void SetUp() override {
        fake.signIn = [](QString, QString, bool, AuthSite) -> QCoro::Task<auth::ProfileSyncResult> {
            co_return auth::ProfileSyncResult{};
        };
        // Tests assign their own signIn after this line and expect it to be called, so the backend
        // has to go through the fake's fields at call time instead of keeping copies taken here.
        scope = std::make_unique<account::ScopedAccountBackend>(fake.backend());
    }
    // The text goes into register_ and comes out as registerUrl(). The reset address stays empty,
    // which the first test relies on. index follows the order of the requests.
    void releaseLinks(std::size_t index, const QString& store) {
        AuthLinks l;
        l.register_ = store;
        fake.links.at(index).second->release(l);
    }
};

TEST_F(SignInCardTest, OnlyTheNewestLinksReplyIsApplied) {
    SignInCardModel card;
    runDetached(card.startTask(), QStringLiteral("start"));
    waitUntil([&] { return fake.links.size() == 1; });
    card.setZone(QStringLiteral("zone2"));
    waitUntil([&] { return fake.links.size() == 2; });
    // Request 0 is for zone 1, request 1 for zone 2 and request 2 for zone 1 again. Reply 0
    // therefore fits the current zone and is still out of date, so comparing zones would not be
    // enough: the card has to tell the requests apart.
    card.setZone(QStringLiteral("zone1"));
    waitUntil([&] { return fake.links.size() == 3; });

    // The newest reply first, then the two older ones: neither older one may replace it.
    releaseLinks(2, QStringLiteral("https://newest.example/#/register"));
    waitUntil([&] { return card.registerUrl() == QStringLiteral("https://newest.example/#/register"); });
    releaseLinks(1, QStringLiteral("https://zone2-late.example/#/register"));
    releaseLinks(0, QStringLiteral("https://first-late.example/#/register"));
    spin(50ms);
    EXPECT_EQ(card.registerUrl(), QStringLiteral("https://newest.example/#/register"));
    // Links without a reset page still have one: the zone's own.
    EXPECT_EQ(card.forgotPasswordUrl(), QStringLiteral("https://zone1.example/#/reset"));
}

TEST_F(SignInCardTest, AFailedLinksLoadFallsBackToTheZonesDefaults) {
    SignInCardModel card;
    runDetached(card.startTask(), QStringLiteral("start"));
    waitUntil([&] { return fake.links.size() == 1; });
    fake.links.at(0).second->raise();
    spin(30ms);
    EXPECT_EQ(card.registerUrl(), QStringLiteral("https://zone1.example/#/register"));
}

// Remember is off in zone 1 and on in zone 2, and a change of zone must move e-mail, password and
// flag together; a leftover of the other zone would show in one of the three.
TEST_F(SignInCardTest, DraftsFillTheFormByTheirRememberFlag) {
    fake.stored[AuthSite::zone1] =
        AuthDraft{AuthSite::zone1, QStringLiteral("one@example.com"), QString(), false};
    fake.stored[AuthSite::zone2] =
        AuthDraft{AuthSite::zone2, QStringLiteral("two@example.com"), kPassword, true};
    fake.linksImmediate = true;
    SignInCardModel card;
    ASSERT_TRUE(runTask(card.startTask()));
    EXPECT_EQ(card.zone(), QStringLiteral("zone1"));
    EXPECT_EQ(card.email(), QStringLiteral("one@example.com"));
    EXPECT_EQ(card.password(), QString());
    EXPECT_FALSE(card.rememberPassword());

    ASSERT_TRUE(runTask(card.changeZone(AuthSite::zone2)));
    EXPECT_EQ(card.email(), QStringLiteral("two@example.com"));
    EXPECT_EQ(card.password(), kPassword);
    EXPECT_TRUE(card.rememberPassword());

    // Back to zone 1: the draft the card already holds, not a fresh read.
    fake.stored[AuthSite::zone1].email = QStringLiteral("changed@example.com");
    ASSERT_TRUE(runTask(card.changeZone(AuthSite::zone1)));
    EXPECT_EQ(card.email(), QStringLiteral("one@example.com"));
}

TEST_F(SignInCardTest, ADraftOfAZoneLeftMeanwhileIsDropped) {
    fake.stored[AuthSite::zone2] =
        AuthDraft{AuthSite::zone2, QStringLiteral("two@example.com"), QString(), false};
    fake.linksImmediate = true;
    SignInCardModel card;
    ASSERT_TRUE(runTask(card.startTask()));
    // Pick zone 2, and zone 1 again before zone 2's draft was read.
    runDetached(card.changeZone(AuthSite::zone2), QStringLiteral("zone2"));
    ASSERT_TRUE(runTask(card.changeZone(AuthSite::zone1)));
    spin(30ms);
    EXPECT_EQ(card.zone(), QStringLiteral("zone1"));
    EXPECT_EQ(card.email(), QString());
    EXPECT_FALSE(card.draftFor(AuthSite::zone2).has_value());
}

TEST_F(SignInCardTest, SubmitWaitsForTheControllerToAttach) {
    fake.attached = false;
    fake.attachAfterChecks = 6; // the check at submit, the one before waiting, then four waits
    fake.linksImmediate = true;
    int calls = 0;
    fake.signIn = [&calls](QString, QString, bool, AuthSite) -> QCoro::Task<auth::ProfileSyncResult> {
        ++calls;
        co_return auth::ProfileSyncResult{};
    };
    SignInCardModel card;
    card.setEmail(QStringLiteral("user@example.com"));
    card.setPassword(kPassword);
    ASSERT_TRUE(runTask(card.submitTask()));
    // Once the controller is attached at the sixth check, the card goes on by itself and signs in
    // once, without a second tap. Dashboard and refresh follow once each.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(card.failureMessage(), QString());
    EXPECT_EQ(fake.dashboards, 1);
    EXPECT_EQ(fake.refreshes, 1);
    EXPECT_FALSE(card.submitting());
}

// attached stays false and no count is set to change it, so the wait runs out. The card must then
// give up before signIn, not call it and see it fail.
TEST_F(SignInCardTest, AControllerThatNeverAttachesGivesTheStartingMessage) {
    fake.attached = false;
    bool called = false;
    fake.signIn = [&called](QString, QString, bool, AuthSite) -> QCoro::Task<auth::ProfileSyncResult> {
        called = true;
        co_return auth::ProfileSyncResult{};
    };
    SignInCardModel card;
    card.setEmail(QStringLiteral("user@example.com"));
    card.setPassword(kPassword);
    ASSERT_TRUE(runTask(card.submitTask()));
    EXPECT_FALSE(called);
    EXPECT_EQ(card.failureMessage(),
              QStringLiteral("The app is still starting. Please try again in a moment."));
    EXPECT_TRUE(card.canCopyDiagnostics());
    EXPECT_EQ(fake.dashboards, 0);
}

TEST_F(SignInCardTest, AFailedSignInShowsTheMessageAndCopiesDiagnosticsWithoutThePassword) {
    fake.signIn = [](QString, QString password, bool, AuthSite) -> QCoro::Task<auth::ProfileSyncResult> {
        // A careless layer below that quoted the password in its own texts must not leak it either way.
        Q_UNUSED(password);
        AuthEndpointAttemptSummary attempt;
        // The first text is what the user sees; the second and third are joined for the
        // diagnostics as credential_rejected: status 401.
        throw AuthLoginFailure(QStringLiteral("The email or password is incorrect."),
                               QStringLiteral("credential_rejected"), QStringLiteral("status 401"),
                               {attempt});
        // Not reached, but it makes the lambda a coroutine: the exception is then kept in the task
        // and comes out where the card awaits it, instead of leaving the call to signIn directly.
        co_return auth::ProfileSyncResult{};
    };
    LogCaptureLite log;
    SignInCardModel card;
    card.setEmail(QStringLiteral("user@example.com"));
    card.setPassword(kPassword);
    // Remember is on, the case in which a password may be kept, so the missing draft below comes
    // from the failure and not from the flag.
    card.setRememberPassword(true);
    ASSERT_TRUE(runTask(card.submitTask()));
    EXPECT_EQ(card.failureMessage(), QStringLiteral("The email or password is incorrect."));
    ASSERT_TRUE(card.canCopyDiagnostics());
    EXPECT_EQ(*card.diagnosticError(), QStringLiteral("credential_rejected: status 401"));

    card.copyDiagnostics();
    ASSERT_EQ(fake.copiedReports.size(), 1);
    const QString report = fake.copiedReports.first();
    EXPECT_TRUE(report.contains(QStringLiteral("credential_rejected")));
    EXPECT_FALSE(report.contains(kPassword));
    EXPECT_FALSE(report.contains(QStringLiteral("user@example.com"))); // masked
    EXPECT_FALSE(log.text().contains(kPassword));
    EXPECT_FALSE(log.text().contains(QStringLiteral("passwordLength")));
    // A failed sign-in remembers nothing, and the form keeps what was typed.
    EXPECT_FALSE(card.draftFor(AuthSite::zone1).has_value());
    EXPECT_EQ(card.password(), kPassword);
}

// A card that opens on a session signed out because its token could not be read says why in the
// interface language (and follows a switch of it), with nothing to copy, until the user acts: another
// zone takes it away, and a sign-in that fails shows its own failure, not the reason again.
TEST_F(SignInCardTest, WhyTheStoredSessionIsSignedOutIsToldUntilTheUserActs) {
    // The loaded language is shared by the whole process. A destructor puts English back even when
    // an ASSERT leaves the test early, so later tests do not find Russian texts.
    struct EnglishAfterwards {
        ~EnglishAfterwards() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
    } english;
    fake.stored[AuthSite::zone1] =
        AuthDraft{AuthSite::zone1, QStringLiteral("one@example.com"), QString(), false};
    fake.linksImmediate = true;
    fake.signIn = [](QString, QString, bool, AuthSite) -> QCoro::Task<auth::ProfileSyncResult> {
        throw AuthLoginFailure(QStringLiteral("The email or password is incorrect."),
                               QStringLiteral("credential_rejected"), QStringLiteral("status 401"), {});
        co_return auth::ProfileSyncResult{};
    };
    // A function, not a stored text, because the language changes during the test and the
    // comparison must use the one loaded at that moment.
    const auto why = [] { return appLocalizations().text(QStringLiteral("signInSessionUnreadable")); };
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "unreadable" : "signed out by the user");
        // Both sessions are signed out with the same draft and differ in sessionUnreadable alone,
        // so the flag must be what brings up the message.
        fake.session =
            AuthSessionState{.draft = fake.stored[AuthSite::zone1], .sessionUnreadable = unreadable};
        SignInCardModel card;
        ASSERT_TRUE(runTask(card.startTask()));
        EXPECT_EQ(card.email(), QStringLiteral("one@example.com"));
        EXPECT_EQ(card.failureMessage(), unreadable ? why() : QString());
        EXPECT_FALSE(card.canCopyDiagnostics());
    }
    // An ASSERT inside act leaves that lambda and not the test, so the check after the call still
    // runs.
    const struct {
        const char* name;
        std::function<void(SignInCardModel&)> act;
        QString shown;
    } acts[] = {
        {"another zone",
         [](SignInCardModel& card) { ASSERT_TRUE(runTask(card.changeZone(AuthSite::zone2))); }, QString()},
        {"a failed sign-in", [](SignInCardModel& card) { ASSERT_TRUE(runTask(card.submitTask())); },
         QStringLiteral("The email or password is incorrect.")},
    };
    fake.session = AuthSessionState{.draft = fake.stored[AuthSite::zone1], .sessionUnreadable = true};
    for (const auto& act : acts) {
        SCOPED_TRACE(act.name);
        SignInCardModel card;
        ASSERT_TRUE(runTask(card.startTask()));
        // Two steps are needed: load() changes the shared texts, and setLocale() tells the card,
        // which has to build its message anew.
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("ru")));
        card.setLocale(QStringLiteral("ru"));
        EXPECT_EQ(card.failureMessage(), why());
        // Guards the line above: were the text missing and its key returned instead, both sides
        // would be the same key and the comparison would pass.
        EXPECT_NE(why(), QStringLiteral("signInSessionUnreadable"));
        act.act(card);
        EXPECT_EQ(card.failureMessage(), act.shown);
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
        card.setLocale(QStringLiteral("en"));
    }
}

TEST_F(SignInCardTest, AFailureInAPanelsWordsIsShownAsOutsideTextIs) {
    // A colour sequence, a bell and a direction override: whichever layer let them through, the box
    // shows the words without them, and nothing after them is reversed.
    const QString hostile = QStringLiteral("Denied\x1b[31m\u202eRTL\x07 by the panel");
    const QString shown = QStringLiteral("DeniedRTL by the panel");
    for (const bool asLoginFailure : {true, false}) {
        SCOPED_TRACE(asLoginFailure ? "sign-in failure" : "another error");
        fake.signIn = [hostile, asLoginFailure](QString, QString, bool,
                                                AuthSite) -> QCoro::Task<auth::ProfileSyncResult> {
            if (asLoginFailure) {
                throw AuthLoginFailure(hostile, QStringLiteral("server_rejected"), hostile, {});
            }
            // The plain error holds UTF-8 bytes, where the direction override is three bytes long,
            // so the text has to be decoded before the override can be taken out.
            throw AuthError(hostile.toStdString());
            co_return auth::ProfileSyncResult{};
        };
        SignInCardModel card;
        card.setEmail(QStringLiteral("user@example.com"));
        card.setPassword(kPassword);
        ASSERT_TRUE(runTask(card.submitTask()));
        EXPECT_EQ(card.failureMessage(), shown);
    }
}

TEST_F(SignInCardTest, ANetworkFailureAddsTheProbeToTheDiagnostics) {
    fake.signIn = [](QString, QString, bool, AuthSite) -> QCoro::Task<auth::ProfileSyncResult> {
        throw AuthError("Connection refused while contacting the panel");
        co_return auth::ProfileSyncResult{};
    };
    SignInCardModel card;
    card.setEmail(QStringLiteral("user@example.com"));
    card.setPassword(kPassword);
    ASSERT_TRUE(runTask(card.submitTask()));
    // Checked first because last() needs a list that is not empty. The probe is expected at the
    // end, after any other details.
    ASSERT_FALSE(card.diagnosticDetails().isEmpty());
    EXPECT_EQ(card.diagnosticDetails().last().first, QStringLiteral("network_probe"));
}

TEST_F(SignInCardTest, NoticesAfterSignInFollowTheSubscriptionStatus) {
    struct Case {
        AuthManagedSubscriptionState state;
        bool withProfile;
        QString notice;
    };
    // An active subscription gives a notice if a profile came with it and is silent otherwise.
    // Expired wins over the profile: the third case has one too, yet it must not say that the
    // subscription was synced.
    const Case cases[] = {
        {AuthManagedSubscriptionState::active, false, QString()},
        {AuthManagedSubscriptionState::active, true, QStringLiteral("Subscription synced.")},
        {AuthManagedSubscriptionState::expired, true, AuthCopy{QStringLiteral("en")}.subscriptionExpired()},
    };
    for (const Case& c : cases) {
        fake.notices.clear();
        fake.signIn = [c](QString, QString, bool, AuthSite) -> QCoro::Task<auth::ProfileSyncResult> {
            auth::ProfileSyncResult r;
            r.status.state = c.state;
            if (c.withProfile) {
                r.profile = Profile{};
            }
            co_return r;
        };
        SignInCardModel card;
        card.setEmail(QStringLiteral(" user@example.com "));
        card.setPassword(kPassword);
        ASSERT_TRUE(runTask(card.submitTask()));
        EXPECT_EQ(fake.notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        // The draft keeps the trimmed e-mail and, without remember, no password.
        ASSERT_TRUE(card.draftFor(AuthSite::zone1).has_value());
        EXPECT_EQ(card.draftFor(AuthSite::zone1)->email, QStringLiteral("user@example.com"));
        EXPECT_EQ(card.draftFor(AuthSite::zone1)->password, QString());
    }
}

TEST_F(SignInCardTest, ASecondSubmitWhileOneRunsIsIgnored) {
    auto held = std::make_shared<Held<auth::ProfileSyncResult>>();
    int calls = 0;
    // An ordinary lambda that hands on the task of waitFor(), so calls is counted when signIn is
    // called and not when the task first runs.
    fake.signIn = [&calls, held](QString, QString, bool, AuthSite) {
        ++calls;
        return waitFor(held);
    };
    SignInCardModel card;
    card.setEmail(QStringLiteral("user@example.com"));
    card.setPassword(kPassword);
    card.submit();
    waitUntil([&] { return calls == 1; });
    EXPECT_TRUE(card.submitting());
    card.submit();
    // submit() and submitTask() must both refuse. held is not released yet, so runTask coming back
    // shows that this one did not wait on a sign-in of its own.
    ASSERT_TRUE(runTask(card.submitTask()));
    held->release({});
    waitUntil([&] { return !card.submitting(); });
    EXPECT_EQ(calls, 1);
}

TEST_F(SignInCardTest, ChineseLabelsAndZoneEntries) {
    SignInCardModel card;
    card.setLocale(QStringLiteral("zh_CN"));
    EXPECT_EQ(card.languageCode(), QStringLiteral("zh"));
    EXPECT_EQ(card.texts().value(QStringLiteral("submit")).toString(), QStringLiteral("登录账户"));
    EXPECT_EQ(card.texts().value(QStringLiteral("register")).toString(), QStringLiteral("注册账户"));
    EXPECT_EQ(card.compactActionColumnWidth(), 148);
    // There are no Japanese labels, so the card falls back to English.
    card.setLocale(QStringLiteral("ja"));
    EXPECT_EQ(card.texts().value(QStringLiteral("submit")).toString(), QStringLiteral("Sign In & Import"));
    const QVariantList zones = card.zones();
    ASSERT_EQ(zones.size(), 2);
    // Checked while the locale is ja: the zone's label is Chinese even where the button texts fall
    // back to English.
    EXPECT_EQ(zones.at(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Varnel | 二区"));
}

} // namespace
