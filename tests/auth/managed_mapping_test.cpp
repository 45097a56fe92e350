// Which zone a profile belongs to: the recorded zone first, then the label and the URL host; the
// account page's pick of a zone's profile, the managed-first order (also the profile list's, through
// the state layer's guess), and the inferred mappings.

#include "auth/local_state_service.h"
#include "auth/managed_mapping.h"
#include "auth_test_support.h"
#include "state/containers/derived.h"
#include "storage/managed/managed_profiles.h"

using namespace varnel;
using namespace varnel::test;

namespace {

Profile profile(qint64 id, const QString& label, const QString& url = {}) {
    Profile p;
    p.id = id;
    p.label = label;
    p.url = url;
    return p;
}

// The memory map of the records, emptied before and after each test.
class ManagedMapping : public ::testing::Test {
protected:
    void SetUp() override { managed::managedProfilesCache().clear(); }
    void TearDown() override { managed::managedProfilesCache().clear(); }
};

QString siteText(const std::optional<AuthSite>& site) {
    return site ? enumNameQ(*site) : QStringLiteral("none");
}

} // namespace

TEST_F(ManagedMapping, LabelsAndHostsNameTheZone) {
    const AuthZoneConfig zone1 = AuthZoneConfig::builtin(AuthSite::zone1);
    const AuthZoneConfig zone2 = AuthZoneConfig::builtin(AuthSite::zone2);
    const AuthBuiltinValues& values = authBuiltinValues();
    struct Case {
        QString label;
        QString url;
        const char* zone;
    };
    const Case cases[] = {
        // The managed label, also with what the list appends to keep labels apart.
        {QStringLiteral("Varnel | 一区"), {}, "zone1"},
        {QStringLiteral("Varnel | 一区 (2)"), {}, "zone1"},
        {QStringLiteral(" Varnel | 二区 "), {}, "zone2"},
        // Zone words with the brand word, in any spelling.
        {QStringLiteral("VARNEL-zone2"), {}, "zone2"},
        {QStringLiteral("varnel zone1 backup"), {}, "zone1"},
        {QStringLiteral("Varnel 2区"), {}, "zone2"},
        {QStringLiteral("我的 varnel 一区"), {}, "zone1"},
        // A zone word without the brand word says nothing; the host decides.
        {QStringLiteral("一区 backup"), {}, "none"},
        {QStringLiteral("zone1"), zone2.effectiveBackendApiBaseUrl() + QStringLiteral("/sub?x=1"), "zone2"},
        // The zone's own hosts, whatever the label.
        {QStringLiteral("Mine"), zone1.effectiveBackendApiBaseUrl(), "zone1"},
        {QStringLiteral("Mine"), zone2.effectiveFrontendBaseUrl() + QStringLiteral("/#/plan"), "zone2"},
        {QStringLiteral("Mine"), values.zone2.fallbackPanelApiBaseUrl, "zone2"},
        {QStringLiteral("Mine"), AuthSiteExtension::registerUrl(AuthSite::zone2), "zone2"},
        {QStringLiteral("Mine"), QStringLiteral("https://") + values.bootstrapProxies.value(0).server + "/x",
         "zone1"},
        // The build's host tokens, zone 2's before zone 1's (and before the bare brand word).
        {QStringLiteral("Mine"), QStringLiteral("https://sub.varneltwo.example/s"), "zone2"},
        {QStringLiteral("Mine"), QStringLiteral("https://cdn.zone2-provider-b.invalid/s"), "zone2"},
        {QStringLiteral("Mine"), QStringLiteral("https://varnel-mirror.varneltwo.example/s"), "zone2"},
        {QStringLiteral("Mine"), QStringLiteral("https://x.varnelone.example/s"), "zone1"},
        {QStringLiteral("Mine"), QStringLiteral("https://varnel.example/s"), "zone1"},
        // Nothing to go by.
        {QStringLiteral("Mine"), QStringLiteral("https://provider.example/sub"), "none"},
        {QStringLiteral("Mine"), QStringLiteral("http://[::1"), "none"},
        {QString(), QString(), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.label + QLatin1Char(' ') + c.url).toStdString());
        EXPECT_EQ(siteText(guessManagedAuthSiteForProfile(profile(5, c.label, c.url))),
                  QString::fromLatin1(c.zone));
    }
    // An empty host token of a build matches nothing (it would be found in every host).
    AuthBuiltinValues noTokens = values;
    noTokens.zone1HostToken = QString();
    noTokens.zone2HostToken = QStringLiteral("  ");
    noTokens.zone2ProviderDomains = {};
    ScopedBuiltinValues scoped(noTokens);
    EXPECT_FALSE(
        guessManagedAuthSiteForProfile(profile(5, "Mine", "https://provider.example/sub")).has_value());
    EXPECT_EQ(guessManagedAuthSiteForProfile(profile(5, "Mine", "https://varnel.example/sub")),
              AuthSite::zone1);
}

TEST_F(ManagedMapping, ARecordWinsOverTheGuess) {
    TestStore store;
    AuthLocalStateService state(store.access());
    const Profile labelledZone1 = profile(7, QStringLiteral("Varnel | 一区"));
    state.saveManagedProfile(7, AuthSite::zone2);
    EXPECT_EQ(store.store->getString(QStringLiteral("auth.managed_profile.7")),
              std::optional<QString>("zone2"));
    EXPECT_EQ(managedAuthSiteForProfile(labelledZone1), AuthSite::zone2);
    EXPECT_TRUE(profileMatchesManagedSite(labelledZone1, AuthSite::zone2));
    EXPECT_FALSE(profileMatchesManagedSite(labelledZone1, AuthSite::zone1));
    EXPECT_FALSE(profileMatchesManagedSite(profile(8, QStringLiteral("Mine")), AuthSite::zone1));
    EXPECT_FALSE(isManagedAuthProfile(std::nullopt));
    EXPECT_FALSE(managedAuthSiteForProfile(std::nullopt).has_value());
    state.deleteManagedProfile(7);
    EXPECT_EQ(managedAuthSiteForProfile(labelledZone1), AuthSite::zone1);
    EXPECT_FALSE(store.store->getString(QStringLiteral("auth.managed_profile.7")).has_value());
}

TEST_F(ManagedMapping, TheAccountPageShowsTheBestProfileWithTraffic) {
    const QDateTime early = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const QDateTime late = early.addSecs(60);
    auto withInfo = [](Profile p, qint64 total, std::optional<QDateTime> updated) {
        p.subscriptionInfo = SubscriptionInfo{0, 0, total, 0};
        p.lastUpdateDate = updated;
        return p;
    };
    const QString label = authManagedLabel(AuthSite::zone1);
    const Profile placeholder = withInfo(profile(1, label), 0, late);
    const Profile older = withInfo(profile(2, label + QStringLiteral(" (2)")), 10, early);
    const Profile newer = withInfo(profile(3, label + QStringLiteral(" (3)")), 10, late);
    const Profile sameTimeLargerId = withInfo(profile(4, label + QStringLiteral(" (4)")), 10, late);
    const Profile otherZone = withInfo(profile(9, authManagedLabel(AuthSite::zone2)), 99, late);

    EXPECT_FALSE(managedProfileForSite({placeholder, otherZone}, AuthSite::zone1).has_value());
    EXPECT_EQ(managedProfileForSite({placeholder, older}, AuthSite::zone1)->id, 2);
    EXPECT_EQ(managedProfileForSite({older, newer, placeholder}, AuthSite::zone1)->id, 3);
    EXPECT_EQ(managedProfileForSite({newer, sameTimeLargerId, older}, AuthSite::zone1)->id, 4);
    EXPECT_EQ(managedProfileForSite({newer, otherZone}, AuthSite::zone2)->id, 9);
}

TEST_F(ManagedMapping, ManagedProfilesComeFirstInTheListAndInTheProfilesPage) {
    auto ordered = [](qint64 id, const QString& label, std::optional<qint64> order) {
        Profile p = profile(id, label);
        p.order = order;
        return p;
    };
    const QList<Profile> profiles{
        ordered(100, QStringLiteral("Mine"), 1004),                  // unmanaged, order 1004
        ordered(3, QStringLiteral("No order"), std::nullopt),        // counts as 1003
        ordered(20, authManagedLabel(AuthSite::zone2), 0),           // zone 2, order 0
        ordered(30, QStringLiteral("Recorded"), 5),                  // zone 1 by its record
        ordered(10, authManagedLabel(AuthSite::zone1), 9),           // zone 1, order 9
        ordered(5, QStringLiteral("No order either"), std::nullopt), // counts as 1005
    };
    managed::managedProfilesCache().insert(30, QStringLiteral("zone1"));
    auto ids = [](const QList<Profile>& list) {
        QList<qint64> out;
        for (const Profile& p : list) {
            out.append(p.id);
        }
        return out;
    };
    const QList<qint64> expected{30, 10, 20, 3, 100, 5};
    EXPECT_EQ(ids(sortManagedProfilesFirst(profiles)), expected);

    // The profiles page sorts with the records it is given and the installed guess.
    auto saved = state::managedZoneGuess();
    state::managedZoneGuess() = [](const Profile& p) { return auth::_guessedZoneName(p); };
    EXPECT_EQ(ids(state::sortProfilesForAccount(profiles, managed::managedProfilesCache())), expected);
    state::managedZoneGuess() = nullptr;
    // Without the account layer only the records count.
    EXPECT_EQ(ids(state::sortProfilesForAccount(profiles, managed::managedProfilesCache())),
              (QList<qint64>{30, 20, 10, 3, 100, 5}));
    state::managedZoneGuess() = saved;
}

TEST_F(ManagedMapping, InferredMappingsTakeTheNewestLabelledProfilePerZone) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    auto updated = [](Profile p, std::optional<QDateTime> when) {
        p.lastUpdateDate = when;
        return p;
    };
    const QString zone1 = authManagedLabel(AuthSite::zone1);
    const QMap<qint64, AuthSite> inferred = inferManagedProfileMappings({
        updated(profile(1, zone1), t.addSecs(10)),
        updated(profile(2, zone1 + QStringLiteral(" (2)")), t),
        updated(profile(3, authManagedLabel(AuthSite::zone2)), std::nullopt),
        updated(profile(4, authManagedLabel(AuthSite::zone2) + QStringLiteral(" (2)")), std::nullopt),
        // Recognised by its words or host only: never inferred.
        updated(profile(5, QStringLiteral("varnel zone1")), t.addSecs(99)),
    });
    EXPECT_EQ(inferred, (QMap<qint64, AuthSite>{{1, AuthSite::zone1}, {4, AuthSite::zone2}}));

    // Restored through the service: stored records stay, inferred ones are added and stored.
    TestStore store;
    store.store->setString(QStringLiteral("auth.managed_profile.4"), QStringLiteral("zone1"));
    AuthLocalStateService state(store.access());
    state.hydrateManagedProfiles(inferred);
    EXPECT_EQ(state.managedSiteForProfileId(4), AuthSite::zone1);
    EXPECT_EQ(state.managedSiteForProfileId(1), AuthSite::zone1);
    EXPECT_EQ(store.store->getString(QStringLiteral("auth.managed_profile.1")),
              std::optional<QString>("zone1"));
    state.saveLastSuccessfulSubscriptionSourceKey(AuthSite::zone2, QStringLiteral("  https://a.example "));
    EXPECT_EQ(state.loadLastSuccessfulSubscriptionSourceKey(AuthSite::zone2),
              QStringLiteral("https://a.example"));
    state.deleteManagedProfilesForSite(AuthSite::zone1);
    EXPECT_FALSE(state.managedSiteForProfileId(1).has_value());
    EXPECT_FALSE(state.managedSiteForProfileId(4).has_value());
}
