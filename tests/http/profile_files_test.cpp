// A profile's file: the subscription download with its label and usage, the validation by the real
// stand-in core in a temporary file, and the copy over profiles/<id>.yaml only when it passed.

#include <QDir>
#include <QFile>

#include "bridge/profile/profile_files.h"
#include "common/app_path.h"
#include "common/file.h"
#include "http_test_support.h"
#include "l10n/app_localizations.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kGoodProfile =
    "proxies:\n  - name: a\n    type: socks5\n    server: 127.0.0.1\n    port: 1080\n"
    "proxy-groups:\n  - name: G\n    type: select\n    proxies: [a]\n"
    "rules:\n  - MATCH,G\n";
// Parses as YAML but names no proxy, so the refusal comes from the core's own check and carries
// its text.
const QByteArray kNoProxies = "rules:\n  - MATCH,DIRECT\n";

// Starts from the timings in force and shortens some of them. Tests that need another limit copy
// the result in turn and change just that field.
Timings fastTimings() {
    Timings t = timings();
    t.coreConnectionWait = 2000ms;
    t.coreStartWait = 8000ms;
    t.defaultTimeout = 5000ms;
    t.helperRequest = 300ms;
    t.timeoutCleanupDelay = 100ms;
    return t;
}

// A file that is missing or cannot be opened gives the same empty result as an empty file.
// Comparing with a non-empty profile therefore also proves that the file exists.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An empty list shows that the copy made for the core was removed again, after a failure as well
// as after a success.
QStringList tempFiles() {
    return QDir(privateTempDir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

class ProfileFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
        // Must be copied before the assignments below, since TearDown puts this copy back.
        saved = profileFileHooks();
        appPath() = AppPath(); // this test's home
        rig = std::make_unique<CoreRig>([] { return standinCorePath(); });
        // An empty string means the core started. The question mark stands in for a missing
        // result, so both an error text and no result at all fail the assertion.
        ASSERT_EQ(runTask(rig->service->preload()).value_or(QStringLiteral("?")), QString());
        // The lambda holds the fixture and looks up the rig when called, so a test may swap in
        // another core without setting this hook again.
        profileFileHooks().validate = [this](QString path) {
            return rig->controller->validateConfigReply(path);
        };
        // With these two empty, a profile is validated but not read for a bare node list. Tests
        // about that reading set both.
        profileFileHooks().parseConfig = {};
        profileFileHooks().standaloneConfig = {};
        profileFileHooks().download = [this](QString url) { return client.getFileResponseForUrl(url); };
    }
    // The core is stopped first, while the home folder and the short timings still exist. The
    // hooks outlive the fixture, so without the restore a later caller would reach lambdas that
    // point to a destroyed object.
    void TearDown() override {
        rig.reset();
        profileFileHooks() = saved;
    }

    // The id names the stored file, so profiles made here share one file unless a test changes the
    // id. It is above 2^53, so a detour through a double would change its digits.
    Profile subscription(const QString& label, const QString& url) {
        Profile p = Profile::normal(label, url);
        p.id = 123456789012345678LL; // beyond a double's integers
        return p;
    }

    // Members are built in this order and destroyed in reverse: timings and home are in place
    // before a core starts and remain until it is gone.
    ScopedTimings scope{fastTimings()};
    TempHome home;
    ProfileFileHooks saved;
    std::unique_ptr<CoreRig> rig;
    Request client;
};

// Turns the outcome into a text that can be compared. The marker for a task that did not throw
// lets a test demand some failure without fixing its wording.
QString errorText(auto task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST_F(ProfileFilesTest, UpdateLabelsFromHeadersAndTakesUsage) {
    ScriptedHttpServer server;
    // Offers both forms of the file name. The starred one must win and be decoded, so
    // my%20plan.yaml becomes "my plan.yaml".
    server.answer(
        "/star",
        {200,
         {{"Content-Disposition", "attachment; filename=\"plain.yaml\"; filename*=UTF-8''my%20plan.yaml"},
          {"subscription-userinfo", "upload=10; download=20; total=300; expire=1700000000"}},
         kGoodProfile});
    server.answer("/plain",
                  {200, {{"content-disposition", "attachment; filename=\"plan.yaml\""}}, kGoodProfile});
    server.answer("/bare", {200, {}, kGoodProfile});

    struct Case {
        QString label;
        QByteArray path;
        QString expected;
    };
    const Case cases[] = {
        {"", "/star", "my plan.yaml"},
        {"", "/plain", "plan.yaml"},
        {"", "/bare", "123456789012345678"},
        {"Home ", "/star", "Home"}, // an existing label wins, trimmed
    };
    for (const auto& c : cases) {
        const Profile before = subscription(c.label, server.url(QString::fromLatin1(c.path)));
        const auto updated = runTask(ProfileExtension::update(before));
        ASSERT_TRUE(updated) << c.path.toStdString();
        EXPECT_EQ(updated->label, c.expected);
        EXPECT_TRUE(updated->lastUpdateDate.has_value());
        EXPECT_EQ(updated->url, before.url);
        ASSERT_TRUE(updated->subscriptionInfo.has_value());
        if (c.path == "/star") {
            EXPECT_EQ(*updated->subscriptionInfo, (SubscriptionInfo{10, 20, 300, 1700000000}));
        } else {
            EXPECT_EQ(*updated->subscriptionInfo, SubscriptionInfo{}); // zero figures, not none
        }
    }
    // The four updates share one id and so wrote the same file, which must hold the downloaded
    // bytes unchanged.
    QFile stored(appPath().getProfilePath(subscription("", "").id));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), kGoodProfile);
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(',').toStdString();
}

TEST_F(ProfileFilesTest, RejectedBodyKeepsTheOldFileAndDateAndReportsTheCoreText) {
    ScriptedHttpServer server;
    server.answer("/sub", {200, {}, kNoProxies});
    Profile profile = subscription("Work", server.url("/sub?token=abc"));
    const QDateTime former = QDateTime::currentDateTime().addDays(-3);
    profile = profile.copyWith({.lastUpdateDate = std::optional<QDateTime>(former)});
    const QString path = appPath().getProfilePath(profile.id);
    // Written directly, without the core, so that there is an accepted file to lose.
    safeWriteAsBytes(path, kGoodProfile);

    LogLines log;
    const QString error = errorText(ProfileExtension::update(profile));
    EXPECT_TRUE(error.contains(QStringLiteral("no proxies"))) << error.toStdString();
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), kGoodProfile);
    EXPECT_EQ(profile.lastUpdateDate, former);
    // An empty body goes to the core as it is; the core refuses it and the file stays.
    EXPECT_NE(errorText(ProfileExtension::saveFile(profile, QByteArray())), QStringLiteral("<no error>"));
    // One start belongs to the refused download and one to the empty body, and just the latter
    // reports zero bytes.
    EXPECT_EQ(log.joined().count(QStringLiteral("validateConfig start")), 2);
    EXPECT_EQ(log.joined().count(QStringLiteral(" bytes=0")), 1);
    EXPECT_EQ(contentOf(path), kGoodProfile);
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_TRUE(log.joined().contains(QStringLiteral("[PROFILE] validateConfig start path=")));
    // A refusal is a finished validation too, so the done line appears although nothing was
    // stored.
    EXPECT_TRUE(log.joined().contains(QStringLiteral("[PROFILE] validateConfig done path=")));
    // The address holds a token in its query, which must not reach the log.
    EXPECT_FALSE(log.joined().contains(QStringLiteral("token=abc")));
}

TEST_F(ProfileFilesTest, SlowValidationEndsWithTheTimeLimitText) {
    rig.reset(); // a core that answers validations late
    // The child process takes its environment when it starts, so the variables have to be set
    // before the new rig is built and preloaded.
    ScopedEnv env;
    env.set("STANDIN_DELAY_METHODS", "validateConfig");
    env.set("STANDIN_REPLY_DELAY_MS", "2500");
    rig = std::make_unique<CoreRig>([] { return standinCorePath(); });
    ASSERT_EQ(runTask(rig->service->preload()).value_or(QStringLiteral("?")), QString());
    Timings t = timings();
    // The reply comes after 2500 ms and the limit is 300 ms, so the limit ends the wait with a
    // wide margin on a slow machine.
    t.profileValidation = 300ms;
    ScopedTimings limit(t);

    const Profile profile = subscription("Slow", QString());
    LogLines log;
    EXPECT_EQ(errorText(ProfileExtension::saveFile(profile, kGoodProfile)),
              QStringLiteral("The imported subscription took too long to validate."));
    EXPECT_FALSE(QFile::exists(appPath().getProfilePath(profile.id)));
    EXPECT_TRUE(tempFiles().isEmpty());
    // A done line would mean that the late reply had been waited for.
    EXPECT_FALSE(log.joined().contains(QStringLiteral("validateConfig done")));
}

TEST_F(ProfileFilesTest, DownloadFailureAndMissingFiles) {
    ScriptedHttpServer server;
    server.answer("/sub", {200, {}, kGoodProfile});
    // A failed download passes its text on and writes nothing.
    const Profile broken = subscription("", server.url("/missing"));
    EXPECT_FALSE(errorText(ProfileExtension::update(broken)) == QStringLiteral("<no error>"));
    EXPECT_FALSE(QFile::exists(appPath().getProfilePath(broken.id)));

    // Without a URL a missing file stays missing.
    Profile local = subscription("Local", QString());
    local.id = 77;
    // The outer value is the result of the task; the inner one is the updated profile and stays
    // empty when nothing was downloaded.
    EXPECT_FALSE(runTask(ProfileExtension::checkAndUpdateAndCopy(local)).value().has_value());
    EXPECT_FALSE(QFile::exists(appPath().getProfilePath(local.id)));
    // With a URL it is downloaded; an existing file is left alone.
    Profile remote = subscription("Remote", server.url("/sub"));
    // An id of its own keeps this file apart from those of the other two profiles.
    remote.id = 78;
    EXPECT_TRUE(runTask(ProfileExtension::checkAndUpdateAndCopy(remote)).value().has_value());
    EXPECT_FALSE(runTask(ProfileExtension::checkAndUpdateAndCopy(remote)).value().has_value());
    EXPECT_EQ(server.seen.size(), 2); // the failed download and the one update

    EXPECT_EQ(ProfileExtension::fileName(local), QStringLiteral("77.yaml"));
    EXPECT_EQ(ProfileExtension::updatingKey(local), QStringLiteral("profile_77"));
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(ProfileFilesTest, BareNodeListIsStoredAsItsStandaloneConfiguration) {
    profileFileHooks().parseConfig = [this](QString text) {
        return rig->controller->getConfigWithData(text);
    };
    // Returning nothing means that the profile has groups of its own and is stored as it came.
    // Otherwise the returned object is stored in its place.
    profileFileHooks().standaloneConfig = [](const Json& config) -> std::optional<Json> {
        if (config.contains("proxy-groups") && !config["proxy-groups"].empty()) {
            return std::nullopt;
        }
        Json out = Json::object();
        out["proxies"] = config["proxies"];
        out["proxy-groups"] =
            Json::array({Json{{"name", "Wrapped"}, {"type", "select"}, {"proxies", {"a"}}}});
        out["rules"] = Json::array({"MATCH,Wrapped"});
        return out;
    };
    const QByteArray nodes =
        "proxies:\n  - name: a\n    type: socks5\n    server: 127.0.0.1\n    port: 1080\n";
    const Profile profile = subscription("Nodes", QString());
    ASSERT_TRUE(runTask(ProfileExtension::saveFile(profile, nodes)));
    QFile stored(appPath().getProfilePath(profile.id));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray text = stored.readAll();
    // The name occurs only in the hook's object and not in the input, so finding it proves which
    // of the two was stored.
    EXPECT_TRUE(text.contains("Wrapped")) << text.toStdString();
    EXPECT_TRUE(text.contains("MATCH,Wrapped"));
}

TEST_F(ProfileFilesTest, AProfileSavedOnAFullDiskKeepsTheOldFile) {
    const Profile profile = subscription("Full", QString());
    const QString folder = appPath().profilesPath();
    FullDisk disk(folder, 48 * 1024);
    if (!disk.mounted()) {
        // A file-size limit would already stop the private temporary copy, before the replacement.
        GTEST_SKIP() << "needs a small file system of its own";
    }
    // The old file is written once the small file system is in place, so that it lies on the disk
    // that later runs full.
    const QString path = appPath().getProfilePath(profile.id);
    safeWriteAsBytes(path, kGoodProfile);
    // Valid and larger than the space left: the core accepts it, the replacement cannot be written.
    QByteArray large = kGoodProfile;
    // A YAML comment of 96 KiB leaves the profile valid but makes it twice the size of the 48 KiB
    // disk.
    large += "# " + QByteArray(96 * 1024, 'x') + "\n";
    EXPECT_NE(errorText(ProfileExtension::saveFile(profile, large)), QStringLiteral("<no error>"));
    EXPECT_EQ(contentOf(path), kGoodProfile);
    // Hidden files are listed too, so a half-written replacement under a dotted name would also be
    // found.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{ProfileExtension::fileName(profile)});
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(ProfileFilesTest, ProfileTextsForTheCoreGoOnlyToThePrivateFolder) {
    rig.reset(); // a core that records what it is asked
    ScopedEnv env;
    const QString requests = home.file(QStringLiteral("requests.log"));
    // Set before the core starts, because the child reads its own copy of the environment.
    env.set("STANDIN_REQUEST_LOG", requests.toUtf8());
    rig = std::make_unique<CoreRig>([] { return standinCorePath(); });
    ASSERT_EQ(runTask(rig->service->preload()).value_or(QStringLiteral("?")), QString());

    EXPECT_EQ(runTask(rig->controller->validateConfigWithData(QString::fromUtf8(kGoodProfile))).value(),
              QString());
    const Json parsed = runTask(rig->controller->getConfigWithData(QString::fromUtf8(kGoodProfile))).value();
    EXPECT_TRUE(parsed.contains("proxies"));

    int seen = 0;
    for (const QByteArray& line : fileBytes(requests).split('\n')) {
        // With exceptions turned off, a line that is not JSON gives a discarded value. That is no
        // object, so the empty piece after the last newline is skipped below.
        const Json request = Json::parse(line.toStdString(), nullptr, false);
        if (!request.is_object() ||
            (request["method"] != "validateConfig" && request["method"] != "getConfig")) {
            continue;
        }
        ++seen;
        // The request carries the path of a file and not the profile text itself.
        const QString path = QString::fromStdString(request["data"].get<std::string>());
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(privateTempDir()).absolutePath())
            << path.toStdString();
    }
    // Without this count the loop would pass even if no request had been recorded.
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(ProfileFilesTest, AnEndlessHugeOrTricklingSubscriptionFailsAndKeepsTheOldFile) {
    using Mode = StreamingHttpServer::Mode;
    // The overall deadline is short only where it is what ends the download: on a busy machine the
    // endless body may take more than a few seconds to pass the size limit.
    struct Case {
        const char* name;
        Mode mode;
        QString text;
        std::chrono::milliseconds deadline;
    };
    const Case cases[] = {
        {"endless", Mode::endless, appLocalizations().downloadTooLarge(), 60s},
        {"announced 100 MB", Mode::announcedHuge, appLocalizations().downloadTooLarge(), 60s},
        {"trickle", Mode::trickle, appLocalizations().downloadTimedOut(), 3s},
    };
    Timings t = timings();
    t.httpStall = 5s;
    // Hides the fixture's member of the same name; the loop changes the deadline through this one.
    ScopedTimings scope(t);
    Profile profile = subscription("Work", QString());
    const QString path = appPath().getProfilePath(profile.id);
    safeWriteAsBytes(path, kGoodProfile);
    for (const Case& c : cases) {
        scope.get().httpDeadline = c.deadline;
        // A new server for each case, closed at the end of the pass. The old file is written just
        // once, so damage done by one case would also show in the next.
        StreamingHttpServer server(c.mode);
        profile.url = server.url();
        EXPECT_EQ(errorText(ProfileExtension::update(profile)), c.text) << c.name;
        EXPECT_EQ(contentOf(path), kGoodProfile) << c.name;
        EXPECT_TRUE(tempFiles().isEmpty()) << c.name;
    }
}

TEST_F(ProfileFilesTest, AnAliasBombIsRefusedBeforeTheCoreSeesItAndSharedAnchorsPass) {
    // Counts both ways in which a profile text can reach the core, validation and reading.
    int coreReads = 0;
    profileFileHooks().validate = [this, &coreReads](QString path) {
        ++coreReads;
        return rig->controller->validateConfigReply(path);
    };
    profileFileHooks().parseConfig = [this, &coreReads](QString text) {
        ++coreReads;
        return rig->controller->getConfigWithData(text);
    };
    profileFileHooks().standaloneConfig = [](const Json&) -> std::optional<Json> { return std::nullopt; };
    // Nine levels of ten aliases each: a few hundred bytes standing for a billion nodes.
    QByteArray bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    // Each level lists the one before it ten times: a1 is [*a0, *a0, ...] and stands for 100
    // values, a2 for 1000, and so on.
    for (int level = 1; level <= 9; ++level) {
        const QByteArray previous = "*a" + QByteArray::number(level - 1);
        QByteArray items;
        for (int i = 0; i < 10; ++i) {
            items += (i ? ", " : "") + previous;
        }
        bomb += "a" + QByteArray::number(level) + ": &a" + QByteArray::number(level) + " [" + items + "]\n";
    }
    // A valid profile follows, so the aliases are the one reason left for a refusal.
    bomb += kGoodProfile;
    // Keeps the input small, so that the refusal cannot be put down to its size.
    ASSERT_LT(bomb.size(), 1000);
    const Profile profile = subscription("Bomb", QString());
    const QString path = appPath().getProfilePath(profile.id);
    safeWriteAsBytes(path, kGoodProfile);
    EXPECT_EQ(errorText(ProfileExtension::saveFile(profile, bomb)),
              appLocalizations().profileTooManyAliases());
    EXPECT_EQ(coreReads, 0);
    EXPECT_EQ(contentOf(path), kGoodProfile);
    EXPECT_TRUE(tempFiles().isEmpty());

    // Anchors that share proxy settings and lists, as hand-written profiles do, are read as usual.
    const QByteArray shared =
        "base: &base {type: socks5, server: 127.0.0.1}\n"
        "proxies:\n  - {<<: *base, name: a, port: 1080}\n  - {<<: *base, name: b, port: 1081}\n"
        "proxy-groups:\n  - name: G\n    type: select\n    proxies: &all [a, b]\n"
        "  - name: H\n    type: select\n    proxies: *all\n"
        "rules:\n  - MATCH,G\n";
    ASSERT_TRUE(runTask(ProfileExtension::saveFile(profile, shared)));
    // Stored byte for byte, with anchors and merge keys as written, because the standalone hook
    // returned nothing.
    EXPECT_EQ(contentOf(path), shared);
    EXPECT_EQ(coreReads, 2);
}

TEST_F(ProfileFilesTest, AReadingOfTheCoreThatTakesTooLongFailsTheImport) {
    rig.reset(); // a core that reads profile texts late
    ScopedEnv env;
    // Just the reading is delayed, by 5000 ms; validation is not on the list. The failure must
    // therefore come from the reading step, which has an error text of its own.
    env.set("STANDIN_DELAY_METHODS", "getConfig");
    env.set("STANDIN_REPLY_DELAY_MS", "5000");
    rig = std::make_unique<CoreRig>([] { return standinCorePath(); });
    ASSERT_EQ(runTask(rig->service->preload()).value_or(QStringLiteral("?")), QString());
    // Needed here because SetUp leaves this hook empty, and without it the slow method would not
    // be called.
    profileFileHooks().parseConfig = [this](QString text) {
        return rig->controller->getConfigWithData(text);
    };
    profileFileHooks().standaloneConfig = [](const Json&) -> std::optional<Json> { return std::nullopt; };
    Timings t = timings();
    // The limit for validation also bounds the reading, so 300 ms is enough to end it.
    t.profileValidation = 300ms;
    ScopedTimings limit(t);

    const Profile profile = subscription("Slow", QString());
    EXPECT_EQ(errorText(ProfileExtension::saveFile(profile, kGoodProfile)),
              appLocalizations().profileReadTimedOut());
    EXPECT_FALSE(QFile::exists(appPath().getProfilePath(profile.id)));
}
