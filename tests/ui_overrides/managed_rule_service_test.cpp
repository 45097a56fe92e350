// The managed rule section on the service account's own services (its default backend): the built-in
// zone contract, a mode stored per zone and shown again, a custom rule source on loopback stored
// after it loaded, and one that does not load refused.

#include "../app/app_test_support.h"
#include "../app/subscription_server.h"
#include "app/failure_text.h"
#include "auth/auth_errors.h"
#include "auth/rule_override.h"
#include "l10n/app_localizations.h"
#include "ui/app/overrides/managed_rule_section.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

class ManagedRuleServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
        m_saved = auth::managedSiteResolver();
    }
    // Every profile belongs to zone 1 (after the controller layer installed its own resolver).
    static void everyProfileInZoneOne() {
        auth::managedSiteResolver() = [](const Profile&) -> std::optional<AuthSite> {
            return AuthSite::zone1;
        };
    }
    void TearDown() override {
        if (m_saved) {
            auth::managedSiteResolver() = m_saved;
        }
    }
    // A section after the load that setting its profile starts has finished. What counts is the
    // section's report of that load ending (a state change with `loading` off): `loading` alone may
    // read false before that load has begun.
    std::unique_ptr<ManagedRuleSection> section(qint64 profileId) {
        auto s = std::make_unique<ManagedRuleSection>();
        bool loaded = false;
        const auto connection =
            QObject::connect(s.get(), &ManagedRuleSection::stateChanged,
                             [&loaded, raw = s.get()] { loaded = loaded || !raw->loading(); });
        s->setProfileId(QString::number(profileId));
        EXPECT_TRUE(waitUntil([&] { return loaded; }, 20s)) << "the section's load did not finish";
        QObject::disconnect(connection);
        return s;
    }
    ScopedTimings timingsScope{fastAppTimings()};
    auth::ManagedSiteResolver m_saved;
};

} // namespace

TEST_F(ManagedRuleServiceTest, ModesAndACustomSourceAreStoredForTheZone) {
    SubscriptionServer server;
    server.set(QStringLiteral("rules"),
               {"DOMAIN-SUFFIX,tracker.example,REJECT\nDOMAIN,cdn.example,DIRECT\n", {}});
    server.set(QStringLiteral("empty"), {"# nothing here\n", {}});
    AppRig rig;
    everyProfileInZoneOne();
    Profile other = Profile::normal(QStringLiteral("Zone one"));
    rig.controller().putProfile(other);

    auto s = section(other.id);
    ASSERT_TRUE(s->shown());
    EXPECT_EQ(s->modes(), (QStringList{"original", "blacklist", "whitelist", "custom"}));
    EXPECT_EQ(s->shownMode(), QStringLiteral("original"));

    ASSERT_TRUE(runTask(s->runSelectMode(AuthRuleMode::blacklist), 20s));
    EXPECT_EQ(s->shownMode(), QStringLiteral("blacklist"));
    EXPECT_EQ(s->sourceLabel(), QStringLiteral("Built-in blacklist rules"));
    // The built-in set is named in the interface language.
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
    EXPECT_EQ(s->sourceLabel(), QStringLiteral("内置黑名单规则"));
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    // Another profile of the zone shows the same mode.
    EXPECT_EQ(section(kProfileId)->shownMode(), QStringLiteral("blacklist"));

    // A source without rules is refused and changes nothing, with a notice in the interface language
    // (Chinese here); a loopback source is stored.
    QStringList notices;
    QObject context;
    QObject::connect(&rig.globalState().messages(), &StatusMessageQueue::shownChanged, &context, [&] {
        for (const CommonMessage& m : rig.globalState().messages().shown()) {
            notices << m.text;
        }
    });
    ASSERT_TRUE(runTask(s->runSelectMode(AuthRuleMode::custom)));
    s->setUrl(server.url(QStringLiteral("empty")));
    {
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
        struct English {
            ~English() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
        } english;
        ASSERT_TRUE(runTask(s->runSaveCustomUrl(), 20s));
        EXPECT_TRUE(waitUntil(
            [&] { return notices.contains(QStringLiteral("规则覆写的规则源中没有可用的规则。")); }, 3s))
            << notices.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(section(other.id)->shownMode(), QStringLiteral("blacklist"));
    s->setUrl(server.url(QStringLiteral("rules")));
    ASSERT_TRUE(runTask(s->runSaveCustomUrl(), 20s));
    auto reopened = section(other.id);
    EXPECT_EQ(reopened->shownMode(), QStringLiteral("custom"));
    EXPECT_EQ(reopened->url(), server.url(QStringLiteral("rules")));
    EXPECT_EQ(reopened->sourceLabel(), server.url(QStringLiteral("rules")));
}

// Each failure of the rule override is told by a catalogue key whose English sentence is the words it
// keeps for the log; any other failure of the account layer shows its words after the catalogue's
// "could not be completed".
TEST(RuleOverrideFailures, AreToldByCatalogueKeyWithTheirEnglishWordsForTheLog) {
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    for (const auth::RuleOverrideFailure& f :
         {auth::kRuleSourceNotConfigured, auth::kRuleSourceUnavailable, auth::kRuleSourceEmpty,
          auth::kRuleSourceUnusable, auth::kNoProxyGroup, auth::kUnsupportedBuiltin}) {
        SCOPED_TRACE(f.key);
        const AuthError error(f.text, f.key);
        EXPECT_STREQ(error.what(), f.text);
        EXPECT_EQ(failureText(error), QString::fromUtf8(f.text));
    }
    EXPECT_EQ(failureText(AuthError("Incorrect password")),
              QStringLiteral("The operation could not be completed. Incorrect password"));
}
