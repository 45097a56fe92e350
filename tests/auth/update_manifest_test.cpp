// The update manifest: the client-version replies, the choice between the panel's and the remote
// configuration's manifest, the version comparison, and the lookup against the stand-in panel.

#include "auth/auth_service.h"
#include "auth/update_manifest.h"
#include "common/errors.h"
#include "sign_in_support.h"
#include "task_result.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Fills just these two fields; the others keep their defaults, so comparing a whole record with
// this one also checks that no notes and no minimum version were picked up.
AuthUpdateManifest manifest(const char* version, const char* url) {
    return AuthUpdateManifest{.latestVersion = QString::fromUtf8(version),
                              .downloadUrl = QString::fromUtf8(url)};
}

} // namespace

TEST(AuthUpdateManifest, ReadFromClientVersionReplies) {
    struct Case {
        const char* name;
        const char* reply;
        AuthUpdateManifest expected;
    };
    // Each row pairs a raw reply with the complete record expected from it. In the blank-key row,
    // windows_version is present but holds a space, so the version comes out empty and 9.9.9 is
    // not used, while the URL is still read from its own key. In the http row only the URL is lost
    // and 5.0.0 stays.
    const Case cases[] = {
        {"a windows object under data",
         R"({"data":{"windows":{"version":"2.0.0","downloadUrl":"https://d.example/a.exe","notes":"- x"}}})",
         AuthUpdateManifest{
             QStringLiteral("2.0.0"), QStringLiteral("https://d.example/a.exe"), QStringLiteral("- x"), {}}},
        {"flat keys at the top",
         R"({"windows_version":"2.1.0+45","windows_url":"https://d.example/b.exe","windows_min_supported_version":"1.0"})",
         AuthUpdateManifest{QStringLiteral("2.1.0+45"),
                            QStringLiteral("https://d.example/b.exe"),
                            {},
                            QStringLiteral("1.0")}},
        {"generic keys under data", R"({"data":{"version":"3.0.0","url":"https://d.example/c.exe"}})",
         manifest("3.0.0", "https://d.example/c.exe")},
        {"a present blank key hides the later one",
         R"({"windows_version":" ","windowsVersion":"9.9.9","windows_download_url":"https://d.example/d.exe"})",
         manifest("", "https://d.example/d.exe")},
        {"data inside data", R"({"data":{"data":{"windowsVersion":"4.0.0"}}})", manifest("4.0.0", "")},
        {"a plain http download is not taken",
         R"({"windows_version":"5.0.0","windows_url":"http://d.example/e.exe"})", manifest("5.0.0", "")},
        {"nothing", R"({"data":[]})", AuthUpdateManifest{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(authUpdateManifestFromClientPayload(Json::parse(c.reply)), c.expected);
    }
}

TEST(AuthUpdateManifest, ChoiceAndComparison) {
    const AuthUpdateManifest usable = manifest("2.0.0", "https://d.example/a.exe");
    const AuthUpdateManifest remote = manifest("1.9.0", "https://d.example/r.exe");
    // A blank URL makes a manifest unusable even though its version is fine.
    const AuthUpdateManifest noUrl = manifest("2.0.0", " ");
    EXPECT_EQ(authResolvePreferredUpdateManifest(usable, remote), usable);
    // Usability decides here, not the version: 2.0.0 without a URL loses to 1.9.0 with one.
    EXPECT_EQ(authResolvePreferredUpdateManifest(noUrl, remote), remote);
    EXPECT_EQ(authResolvePreferredUpdateManifest(std::nullopt, remote), remote);
    // Each side lacks one half, the first its URL and the second its version. The halves are not
    // combined into one manifest, so the answer is none.
    EXPECT_EQ(authResolvePreferredUpdateManifest(noUrl, manifest(" ", "https://x")), std::nullopt);

    struct Case {
        const char* latest;
        const char* current;
        bool newer;
    };
    // Blank text on either side answers false. The build number counts once the rest is equal, so
    // 1.0.0+7 is newer than 1.0.0+6, while 1.0 is not newer than 1.0.0+1.
    const Case cases[] = {{"1.0.1", "1.0.0", true}, {"1.0.0", "1.0.0", false},    {"", "1.0.0", false},
                          {"1.0.1", " ", false},    {"1.0.0+7", "1.0.0+6", true}, {"1.0", "1.0.0+1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latest);
        EXPECT_EQ(authHasNewerAppVersion(manifest(c.latest, "https://d"), QString::fromUtf8(c.current)),
                  c.newer);
    }
    // Text that is neither blank nor a version raises instead of answering false, so callers have
    // to expect both outcomes.
    EXPECT_THROW(authHasNewerAppVersion(manifest("v2", "https://d"), QStringLiteral("1.0.0")), FormatError);
    EXPECT_TRUE(authSupportsAppUpdate());
    EXPECT_EQ(authCurrentUpdatePlatform(), AuthUpdatePlatform::windows);
}

// The steps build on each other: the panel keeps its switches until they are set again, and the
// service stays signed in after the login.
TEST(AuthUpdateManifest, BackendOverRemoteAgainstTheStandinPanel) {
    PanelSignInRig panel;
    TestStore store;
    AuthService service(optionsFor(store));

    // Signed out: only the remote configuration (the panel names 1.0.1), and the client-version
    // endpoint is never asked, whatever the caller allows.
    panel.setSwitches(Json{{"app-version", "7.0.0"}});
    // Drops what was logged so far, so that the zero counts below cover just the two lookups.
    panel.clearRequests();
    for (bool backend : {false, true}) {
        const auto found = resultOf(service.loadAppUpdateManifest(backend));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->latestVersion, QStringLiteral("1.0.1"));
    }
    EXPECT_EQ(panel.count(QStringLiteral("GET /api/v1/client/app/getVersion")), 0);
    EXPECT_EQ(panel.count(QStringLiteral("GET /xboard/api/v1/client/app/getVersion")), 0);

    // Signed in to zone 2: its panel's manifest wins, asked with the subscription's token.
    resultOf(service.loginAndImport(kSignInEmail, kSignInPassword, false, AuthSite::zone2));
    // The login makes requests of its own; without this they could be counted with the single
    // lookup checked below.
    panel.clearRequests();
    const auto backend = resultOf(service.loadAppUpdateManifest(true));
    ASSERT_TRUE(backend.has_value());
    // 7.0.0 is still the switch set before the login; while signed out the same setting had no
    // effect.
    EXPECT_EQ(backend->latestVersion, QStringLiteral("7.0.0"));
    EXPECT_EQ(backend->releaseNotes, QStringLiteral("- Stand-in release"));
    const QStringList versionRequests =
        panel.requests().filter(QStringLiteral("/xboard/api/v1/client/app/getVersion"));
    // Stops the test here if the list is empty, since first() needs an element.
    ASSERT_EQ(versionRequests.size(), 1);
    EXPECT_TRUE(versionRequests.first().contains(QStringLiteral("?token=sub-")))
        << versionRequests.first().toStdString();
    // Signed in, and with the panel still offering 7.0.0, a caller that disallows the backend gets
    // the remote manifest.
    EXPECT_EQ(resultOf(service.loadAppUpdateManifest(false))->latestVersion, QStringLiteral("1.0.1"));

    // A panel without a usable manifest leaves the remote one in charge.
    panel.setSwitches(Json{{"app-version", "none"}});
    EXPECT_EQ(resultOf(service.loadAppUpdateManifest(true))->latestVersion, QStringLiteral("1.0.1"));
    // Nothing anywhere: none, and nothing raised.
    panel.setSwitches(Json{{"app-version", nullptr}, {"status", "503"}, {"only", "getVersion"}});
    // Takes the remote configuration away as well: the values in force are copied and just the URL
    // is replaced. This comes before the fresh service is built, so its construction and its
    // lookup both run with the replaced URL.
    ScopedBuiltinValues offline([] {
        AuthBuiltinValues values = authBuiltinValues();
        values.primaryConfigUrl = QStringLiteral("http://127.0.0.1:9/remote-config.json");
        return values;
    }());
    // The first service is signed in and has already loaded 1.0.1; a new store and service keep
    // either from influencing the result.
    TestStore empty;
    AuthService fresh(optionsFor(empty));
    // resultOf throws when the task does not finish, so none here is the lookup's own answer and
    // not a timeout.
    EXPECT_EQ(resultOf(fresh.loadAppUpdateManifest(true)), std::nullopt);
}
