// Which zone a profile belongs to: the recorded zone first, then (for a zone that records none) the
// label and the URL host of a profile from the zone's own origin; the account page's pick of a zone's
// profile, the managed-first order (also the profile list's, through the state layer's guess), and
// the inferred mappings.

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

TEST_F(ManagedMapping, LabelsAndHostsNameTheZoneOnlyFromItsOwnOrigin) {
    const AuthZoneConfig zone1 = AuthZoneConfig::builtin(AuthSite::zone1);
    const AuthZoneConfig zone2 = AuthZoneConfig::builtin(AuthSite::zone2);
    const AuthBuiltinValues& values = authBuiltinValues();
    const QString zone1Sub =
        zone1.effectiveBackendApiBaseUrl() + QStringLiteral("/api/v1/client/subscribe?token=t");
    const QString zone2Sub =
        zone2.effectiveBackendApiBaseUrl() + QStringLiteral("/api/v1/client/subscribe?token=t");
    const QUrl zone1Api(zone1.effectiveBackendApiBaseUrl());
    auto onZone1Host = [&zone1Api](const QString& scheme, int port) {
        QUrl url = zone1Api;
        url.setScheme(scheme);
        url.setPort(port);
        url.setPath(QStringLiteral("/m/official"));
        return url.toString();
    };
    struct Case {
        QString label;
        QString url;
        const char* zone;
    };
    const Case cases[] = {
        // The managed label, also with what the list appends to keep labels apart.
        {QStringLiteral("Varnel | 一区"), zone1Sub, "zone1"},
        {QStringLiteral("Varnel | 一区 (2)"), values.zone1.fallbackPanelApiBaseUrl + "/s", "zone1"},
        {QStringLiteral(" Varnel | 二区 "), zone2Sub, "zone2"},
        // Zone words with the brand word, in any spelling.
        {QStringLiteral("VARNEL-zone2"), zone2Sub, "zone2"},
        {QStringLiteral("varnel zone1 backup"), zone1Sub, "zone1"},
        {QStringLiteral("Varnel 2区"), zone2Sub, "zone2"},
        {QStringLiteral("我的 varnel 一区"), zone1Sub, "zone1"},
        // A label naming the other zone, or a zone word without the brand word: the host decides.
        {QStringLiteral("Varnel | 一区"), zone2Sub, "zone2"},
        {QStringLiteral("zone1"), zone2.effectiveBackendApiBaseUrl() + QStringLiteral("/sub?x=1"), "zone2"},
        {QStringLiteral("一区 backup"), zone1Sub, "zone1"},
        // The zone's own origins, whatever the label; the scheme's default port written out or not.
        {QStringLiteral("Mine"), zone1.effectiveBackendApiBaseUrl(), "zone1"},
        {QStringLiteral("Mine"), onZone1Host(QStringLiteral("https"), 443), "zone1"},
        {QStringLiteral("Mine"), values.zone2.fallbackPanelApiBaseUrl, "zone2"},
        // The zone's name or host from anywhere else says nothing: a local file server, another port
        // or scheme of the panel's host, the zone's web pages and bootstrap servers, its host tokens.
        {QStringLiteral("Varnel | 一区"), QStringLiteral("http://127.0.0.1:8000/m/official"), "none"},
        {QStringLiteral("Varnel | 一区"), QStringLiteral("http://localhost:8000/x.yaml"), "none"},
        {QStringLiteral("Varnel | 一区"), onZone1Host(QStringLiteral("https"), 8443), "none"},
        {QStringLiteral("Varnel | 一区"), onZone1Host(QStringLiteral("http"), 80), "none"},
        {QStringLiteral("Mine"), zone2.effectiveFrontendBaseUrl() + QStringLiteral("/#/plan"), "none"},
        {QStringLiteral("Mine"), AuthSiteExtension::registerUrl(AuthSite::zone2), "none"},
        {QStringLiteral("Mine"), QStringLiteral("https://") + values.bootstrapProxies.value(0).server + "/x",
         "none"},
        {QStringLiteral("Mine"), QStringLiteral("https://sub.varneltwo.example/s"), "none"},
        {QStringLiteral("varnel zone1"), QStringLiteral("https://varnel.example/s"), "none"},
        // No URL, or none that parses.
        {QStringLiteral("Varnel | 一区"), QString(), "none"},
        {QStringLiteral("Varnel | 一区"), QStringLiteral("file:///home/me/Varnel.yaml"), "none"},
        {QStringLiteral("Mine"), QStringLiteral("http://[::1"), "none"},
        {QString(), QString(), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.label + QLatin1Char(' ') + c.url).toStdString());
        EXPECT_EQ(siteText(guessManagedAuthSiteForProfile(profile(5, c.label, c.url))),
                  QString::fromLatin1(c.zone));
    }
    // The hosts alone, by the build's tokens (zone 2's before zone 1's and before the bare brand word).
    EXPECT_EQ(auth::_siteFromHost(QStringLiteral("https://varnel-mirror.varneltwo.example/s")),
              AuthSite::zone2);
    EXPECT_EQ(auth::_siteFromHost(QStringLiteral("https://cdn.zone2-provider-b.invalid/s")), AuthSite::zone2);
    EXPECT_EQ(auth::_siteFromHost(QStringLiteral("https://x.varnelone.example/s")), AuthSite::zone1);
    // An empty host token of a build matches nothing (it would be found in every host).
    AuthBuiltinValues noTokens = values;
    noTokens.zone1HostToken = QString();
    noTokens.zone2HostToken = QStringLiteral("  ");
    noTokens.zone2ProviderDomains = {};
    ScopedBuiltinValues scoped(noTokens);
    EXPECT_FALSE(auth::_siteFromHost(QStringLiteral("https://provider.example/sub")).has_value());
    EXPECT_EQ(auth::_siteFromHost(QStringLiteral("https://varnel.example/sub")), AuthSite::zone1);
}

// What the zone's profile is: its record, else (only while the zone records none) a profile from the
// zone's own origin; a look-alike from anywhere else never, however it is named.
TEST_F(ManagedMapping, OnlyARecordOrTheZonesOwnOriginMakesAProfileTheZones) {
    const QString zone1Sub = AuthZoneConfig::builtin(AuthSite::zone1).effectiveBackendApiBaseUrl() +
                             QStringLiteral("/api/v1/client/subscribe?token=t");
    QUrl otherPort(zone1Sub);
    otherPort.setPort(8443);
    const QString label = authManagedLabel(AuthSite::zone1);
    struct Case {
        const char* what;
        QString label;
        QString url;
        const char* ownRecord;   // this profile's record, "" for none
        const char* otherRecord; // another profile's record, "" for none
        const char* zone;
    };
    const Case cases[] = {
        {"label from another origin", label, QStringLiteral("http://127.0.0.1:8000/m/official"), "", "",
         "none"},
        {"label, the zone's host on another port", label, otherPort.toString(), "", "", "none"},
        {"recorded, from anywhere", QStringLiteral("Mine"), QStringLiteral("https://elsewhere.example/x"),
         "zone1", "", "zone1"},
        {"recorded to the other zone", label, zone1Sub, "zone2", "", "zone2"},
        {"no record, the zone's own origin", label, zone1Sub, "", "", "zone1"},
        {"the zone records another profile", label, zone1Sub, "", "zone1", "none"},
        {"only the other zone records one", label, zone1Sub, "", "zone2", "zone1"},
    };
    const QDateTime late = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        managed::managedProfilesCache().clear();
        if (*c.ownRecord) {
            managed::managedProfilesCache().insert(5, QString::fromLatin1(c.ownRecord));
        }
        if (*c.otherRecord) {
            managed::managedProfilesCache().insert(6, QString::fromLatin1(c.otherRecord));
        }
        // A huge quota and the latest update: neither makes a profile the zone's.
        Profile p = profile(5, c.label, c.url);
        p.subscriptionInfo = SubscriptionInfo{0, 0, 1000LL * 1024 * 1024 * 1024 * 1024 * 1024, 4102444800};
        p.lastUpdateDate = late;
        EXPECT_EQ(siteText(managedAuthSiteForProfile(p)), QString::fromLatin1(c.zone));
        if (!*c.ownRecord) {
            // The controller's hooks and the profile list go by the same guess.
            EXPECT_EQ(auth::_guessedZoneName(p).value_or(QStringLiteral("none")),
                      QString::fromLatin1(c.zone));
        }
        // The account page shows it, with its quota, only when it is zone 1's.
        EXPECT_EQ(managedProfileForSite({p}, AuthSite::zone1).has_value(), QLatin1String(c.zone) == "zone1");
    }
}

TEST_F(ManagedMapping, ARecordWinsOverTheGuess) {
    TestStore store;
    AuthLocalStateService state(store.access());
    const Profile labelledZone1 =
        profile(7, QStringLiteral("Varnel | 一区"),
                AuthZoneConfig::builtin(AuthSite::zone1).effectiveBackendApiBaseUrl() + QStringLiteral("/s"));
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
    const QString url1 = AuthZoneConfig::builtin(AuthSite::zone1).effectiveBackendApiBaseUrl() + "/s";
    const QString url2 = AuthZoneConfig::builtin(AuthSite::zone2).effectiveBackendApiBaseUrl() + "/s";
    const Profile placeholder = withInfo(profile(1, label, url1), 0, late);
    const Profile older = withInfo(profile(2, label + QStringLiteral(" (2)"), url1), 10, early);
    const Profile newer = withInfo(profile(3, label + QStringLiteral(" (3)"), url1), 10, late);
    const Profile sameTimeLargerId = withInfo(profile(4, label + QStringLiteral(" (4)"), url1), 10, late);
    const Profile otherZone = withInfo(profile(9, authManagedLabel(AuthSite::zone2), url2), 99, late);
    // Named like the zone's, with more traffic and a later update, from a server of its own.
    const Profile lookAlike = withInfo(profile(10, label, QStringLiteral("http://127.0.0.1:8000/m")),
                                       1000LL * 1024 * 1024 * 1024 * 1024 * 1024, late.addSecs(60));

    EXPECT_FALSE(managedProfileForSite({placeholder, otherZone}, AuthSite::zone1).has_value());
    EXPECT_EQ(managedProfileForSite({placeholder, older}, AuthSite::zone1)->id, 2);
    EXPECT_EQ(managedProfileForSite({older, newer, placeholder}, AuthSite::zone1)->id, 3);
    EXPECT_EQ(managedProfileForSite({newer, sameTimeLargerId, older}, AuthSite::zone1)->id, 4);
    EXPECT_EQ(managedProfileForSite({newer, otherZone}, AuthSite::zone2)->id, 9);
    EXPECT_EQ(managedProfileForSite({lookAlike, older}, AuthSite::zone1)->id, 2);
    EXPECT_FALSE(managedProfileForSite({lookAlike}, AuthSite::zone1).has_value());
    // Once the zone records a profile, that one is shown, however the others compare.
    managed::managedProfilesCache().insert(2, QStringLiteral("zone1"));
    EXPECT_EQ(managedProfileForSite({newer, sameTimeLargerId, older, lookAlike}, AuthSite::zone1)->id, 2);
}

TEST_F(ManagedMapping, ManagedProfilesComeFirstInTheListAndInTheProfilesPage) {
    auto ordered = [](qint64 id, const QString& label, std::optional<qint64> order) {
        Profile p = profile(id, label);
        p.order = order;
        return p;
    };
    Profile zone2Guessed = ordered(20, authManagedLabel(AuthSite::zone2), 50); // zone 2 by its origin
    zone2Guessed.url = AuthZoneConfig::builtin(AuthSite::zone2).effectiveBackendApiBaseUrl() + "/s";
    // Labelled and served like zone 1's, but zone 1 records profile 30: this one is the user's.
    Profile zone1LookAlike = ordered(10, authManagedLabel(AuthSite::zone1), 9);
    zone1LookAlike.url = AuthZoneConfig::builtin(AuthSite::zone1).effectiveBackendApiBaseUrl() + "/s";
    const QList<Profile> profiles{
        ordered(100, QStringLiteral("Mine"), 1004),           // unmanaged, order 1004
        ordered(3, QStringLiteral("No order"), std::nullopt), // counts as 1003
        zone2Guessed,
        ordered(30, QStringLiteral("Recorded"), 5), // zone 1 by its record
        zone1LookAlike,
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
    const QList<qint64> expected{30, 20, 10, 3, 100, 5};
    EXPECT_EQ(ids(sortManagedProfilesFirst(profiles)), expected);

    // The profiles page sorts with the records it is given and the installed guess.
    auto saved = state::managedZoneGuess();
    state::managedZoneGuess() = [](const Profile& p) { return auth::_guessedZoneName(p); };
    EXPECT_EQ(ids(state::sortProfilesForAccount(profiles, managed::managedProfilesCache())), expected);
    state::managedZoneGuess() = nullptr;
    // Without the account layer only the records count.
    EXPECT_EQ(ids(state::sortProfilesForAccount(profiles, managed::managedProfilesCache())),
              (QList<qint64>{30, 10, 20, 3, 100, 5}));
    state::managedZoneGuess() = saved;
}

TEST_F(ManagedMapping, InferredMappingsTakeTheNewestLabelledProfilePerZone) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    auto updated = [](Profile p, std::optional<QDateTime> when) {
        p.lastUpdateDate = when;
        return p;
    };
    const QString zone1 = authManagedLabel(AuthSite::zone1);
    const QString url1 = AuthZoneConfig::builtin(AuthSite::zone1).effectiveBackendApiBaseUrl() + "/s";
    const QString url2 = AuthZoneConfig::builtin(AuthSite::zone2).effectiveBackendApiBaseUrl() + "/s";
    const QMap<qint64, AuthSite> inferred = inferManagedProfileMappings({
        updated(profile(1, zone1, url1), t.addSecs(10)),
        updated(profile(2, zone1 + QStringLiteral(" (2)"), url1), t),
        updated(profile(3, authManagedLabel(AuthSite::zone2), url2), std::nullopt),
        updated(profile(4, authManagedLabel(AuthSite::zone2) + QStringLiteral(" (2)"), url2), std::nullopt),
        // Recognised by its words or host only: never inferred.
        updated(profile(5, QStringLiteral("varnel zone1"), url1), t.addSecs(99)),
        // The zone's label on a URL from elsewhere, the newest of all: never inferred, and it does not
        // push the zone's own profile out either.
        updated(profile(6, zone1, QStringLiteral("http://127.0.0.1:8000/m/official")), t.addSecs(999)),
        updated(profile(7, zone1, QString()), t.addSecs(999)),
    });
    EXPECT_EQ(inferred, (QMap<qint64, AuthSite>{{1, AuthSite::zone1}, {4, AuthSite::zone2}}));

    // Restored through the service: stored records stay; an inferred one is added and stored only for
    // a zone that records none.
    TestStore store;
    store.store->setString(QStringLiteral("auth.managed_profile.4"), QStringLiteral("zone1"));
    AuthLocalStateService state(store.access());
    state.hydrateManagedProfiles({{1, AuthSite::zone1}, {3, AuthSite::zone2}, {4, AuthSite::zone2}});
    EXPECT_EQ(state.managedSiteForProfileId(4), AuthSite::zone1);
    EXPECT_FALSE(state.managedSiteForProfileId(1).has_value());
    EXPECT_FALSE(store.store->getString(QStringLiteral("auth.managed_profile.1")).has_value());
    EXPECT_EQ(state.managedSiteForProfileId(3), AuthSite::zone2);
    EXPECT_EQ(store.store->getString(QStringLiteral("auth.managed_profile.3")),
              std::optional<QString>("zone2"));
    state.saveLastSuccessfulSubscriptionSourceKey(AuthSite::zone2, QStringLiteral("  https://a.example "));
    EXPECT_EQ(state.loadLastSuccessfulSubscriptionSourceKey(AuthSite::zone2),
              QStringLiteral("https://a.example"));
    state.deleteManagedProfilesForSite(AuthSite::zone1);
    EXPECT_FALSE(state.managedSiteForProfileId(4).has_value());
    EXPECT_EQ(state.managedSiteForProfileId(3), AuthSite::zone2);
}
