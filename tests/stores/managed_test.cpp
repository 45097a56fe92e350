// The key-value side of the managed-profile mapping: inference from labels, the start-up restore,
// deletion, and the caches an upgrade clears.

#include "test_support.h"

#include "storage/managed/managed_profiles.h"
#include "storage/prefs/key_value_store.h"

using namespace varnel;
using namespace varnel::managed;

namespace {

// Builds profiles and preference stores by hand and drives the managed mapping through them. The
// inference turns a list of profiles into a map of profile id to zone, and hydrateManagedProfiles
// merges a map of that shape with the entries stored under auth.managed_profile. A mapping then
// shows in the state object, in the store and in managedProfilesCache(), which is reached without
// the state object, so the tests compare these with one another after a change.
Profile profile(qint64 id, const QString& label, std::optional<qint64> updatedSecs = std::nullopt) {
    Profile p;
    p.id = id;
    p.label = label;
    if (updatedSecs) {
        p.lastUpdateDate = QDateTime::fromSecsSinceEpoch(*updatedSecs);
    }
    return p;
}

} // namespace

TEST(ManagedProfiles, LabelsInferAtMostTheNewestProfilePerZone) {
    // Case is folded and spaces, the bar and the brackets drop out, while the digit stays. The
    // token therefore still begins with the one of "Varnel | 一区", which is why both labels match
    // zone1.
    EXPECT_EQ(normalizeToken(QStringLiteral("Varnel | 一区 (2)")), QStringLiteral("varnel一区2"));
    const QList<Profile> profiles = {
        profile(1, QStringLiteral("Varnel | 一区"), 100),
        profile(2, QStringLiteral("Varnel | 一区 (2)"), 200), // begins with the zone-1 token: newest wins
        profile(3, QStringLiteral("VARNEL-二区")),
        profile(4, QStringLiteral("varnel 二区"), std::nullopt), // equal (missing) times: larger id
        profile(5, QStringLiteral("一区")),                      // no brand word
        profile(6, QStringLiteral("  ")),
    };
    // Zone1 goes to id 2 because time 200 beats 100, zone2 to id 4 because 4 beats 3 with no
    // times. Ids 5 and 6 get no entry.
    const QMap<qint64, QString> expected = {{2, "zone1"}, {4, "zone2"}};
    EXPECT_EQ(inferManagedProfileMappings(profiles), expected);
    EXPECT_TRUE(inferManagedProfileMappings({}).isEmpty());
}

TEST(ManagedProfiles, HydrateKeepsStoredMappingsAndStoresInferredOnes) {
    test::TempHome home;
    auto store = KeyValueStore::open(home.file("prefs.json"));
    store->setString("auth.managed_profile.9", "zone2");
    store->setString("auth.managed_profile.abc", "zone1");
    // zone9 is no zone the mapping accepts, so this entry counts as absent and the inferred zone
    // may replace it.
    store->setString("auth.managed_profile.5", "zone9");
    ManagedProfileState state(store.get());

    state.hydrateManagedProfiles({{9, "zone1"}, {5, "zone1"}});
    EXPECT_EQ(state.managedSiteForProfileId(9), QStringLiteral("zone2")); // stored beats inferred
    EXPECT_EQ(state.managedSiteForProfileId(5), QStringLiteral("zone1"));
    EXPECT_EQ(store->getString("auth.managed_profile.5"), QStringLiteral("zone1"));
    EXPECT_TRUE(store->contains("auth.managed_profile.abc")); // unreadable keys stay
    // Ids 9 and 5 only: the entry with the key ending in abc stays in the store but is not loaded.
    EXPECT_EQ(managedProfilesCache().size(), 2);

    state.saveManagedProfile(11, "zone2");
    state.deleteManagedProfile(5);
    EXPECT_FALSE(store->contains("auth.managed_profile.5"));
    EXPECT_EQ(state.managedSiteForProfileId(5), std::nullopt);
    // Ids 9 and 11 are both in zone2 by now and 5 is already gone, so this one call empties the
    // cache.
    state.deleteManagedProfilesForSite("zone2");
    EXPECT_TRUE(managedProfilesCache().isEmpty());
    EXPECT_FALSE(store->contains("auth.managed_profile.9"));
    EXPECT_FALSE(store->contains("auth.managed_profile.11"));
}

TEST(ManagedProfiles, UpgradeClearsOnlyTheStaleCaches) {
    test::TempHome home;
    auto store = KeyValueStore::open(home.file("prefs.json"));
    for (const char* key :
         {"auth.remote_config.cache", "auth.endpoint.health.zone1", "auth.endpoint.health.zone2",
          "auth.subscription.last_successful.zone1", "auth.managed_profile.3", "auth.session_auth_token",
          "auth.remote_config.cache.extra", "config"}) {
        store->setString(key, "v");
    }
    ManagedProfileState state(store.get());
    // The four are the remote config cache, two health entries and one last_successful entry. The
    // key ending in cache.extra survives, so the remote config key is matched whole and not as a
    // prefix.
    EXPECT_EQ(state.clearUpgradeSensitiveCaches(), 4);
    EXPECT_EQ(store->keys(), (QStringList{"auth.managed_profile.3", "auth.session_auth_token",
                                          "auth.remote_config.cache.extra", "config"}));
    EXPECT_EQ(state.clearUpgradeSensitiveCaches(), 0);
}
