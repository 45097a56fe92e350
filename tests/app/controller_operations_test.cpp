// The controller's operations end to end against the stand-in core in a temporary home: profile
// imports from a loopback subscription server and from share links, the core's reactions to a switch,
// proxy picks and the mode, deletions, the managed profiles of a zone, backup and restore (local and
// over a real WebDAV server), and a deletion racing a setup.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <set>
#include <tuple>

#include "app/failure_text.h"
#include "app_test_support.h"
#include "l10n/app_localizations.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "storage/backup/backup.h"
#include "subscription_server.h"
#include "unlink_watch.h"
#include "webdav_server.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kPlanText =
    "proxies:\n  - name: Node A\n    type: http\n    server: 127.0.0.1\n    port: 9\n"
    "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [Node A, DIRECT]\n"
    "  - name: Second\n    type: select\n    proxies: [DIRECT, Node A]\n"
    "rules:\n  - MATCH,Proxy\n";

QString profileFile(const AppRig& rig, qint64 id) {
    return rig.home.file(QStringLiteral("profiles/%1.yaml").arg(id));
}

// Checks the predicate between short turns of the event loop (it may run tasks of its own).
bool eventually(const std::function<bool()>& pred, int rounds = 100) {
    for (int i = 0; i < rounds; ++i) {
        if (pred()) {
            return true;
        }
        spin(50ms);
    }
    return pred();
}

QList<Profile> storedProfiles(AppRig& rig) {
    return runTask(rig.db->profilesDao().all().get()).value_or(QList<Profile>());
}

// The data of every request of that method, JSON text read as JSON.
std::vector<Json> requestData(const QString& log, const QString& method) {
    std::vector<Json> out;
    for (const Json& line : readRequestLog(log)) {
        if (!line.is_object() || line.value("method", std::string()) != method.toStdString()) {
            continue;
        }
        Json data = line.value("data", Json());
        if (data.is_string()) {
            data = Json::parse(data.get<std::string>(), nullptr, false);
        }
        out.push_back(std::move(data));
    }
    return out;
}

class OperationsTest : public StandinCoreTest {};

TEST_F(OperationsTest, SubscriptionImportSwitchPicksModeAndDeletingTheLastProfile) {
    SubscriptionServer server;
    server.set(QStringLiteral("plan"),
               {kPlanText,
                {{"content-disposition", "attachment; filename=\"Office Plan\""},
                 {"subscription-userinfo", "upload=100; download=200; total=1000; expire=1700000000"}}});
    AppRig rig;
    Config config = rig.store().config();
    config.appSettingProps.autoRun = true;
    rig.seedConfig(config);
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();

    // Imported from the address (blanks around it ignored): named by the service, usage from its header.
    const auto imported =
        runTask(c.addProfileFormURL(QStringLiteral("  ") + server.url("plan") + QStringLiteral(" ")));
    ASSERT_TRUE(imported && *imported) << "no profile imported";
    const Profile plan = **imported;
    EXPECT_EQ(plan.label, QStringLiteral("Office Plan"));
    EXPECT_EQ(plan.url, server.url("plan"));
    ASSERT_TRUE(plan.subscriptionInfo.has_value());
    EXPECT_EQ(plan.subscriptionInfo->upload, 100);
    EXPECT_EQ(plan.subscriptionInfo->download, 200);
    EXPECT_EQ(plan.subscriptionInfo->total, 1000);
    EXPECT_EQ(plan.subscriptionInfo->expire, 1700000000);
    EXPECT_TRUE(plan.lastUpdateDate.has_value());
    EXPECT_EQ(fileBytes(profileFile(rig, plan.id)), kPlanText);
    EXPECT_TRUE(eventually([&] {
        const auto row = findProfile(storedProfiles(rig), plan.id);
        return row && row->label == plan.label && row->subscriptionInfo == plan.subscriptionInfo;
    }));
    // A current profile stays current; the profiles page is shown.
    EXPECT_EQ(rig.store().currentProfileId(), std::optional<qint64>(kProfileId));
    EXPECT_EQ(rig.store().currentPageLabel(), PageLabel::profiles);

    // Switching: the core is set up again in full with the new profile, its lists started afresh.
    const int checksAtSwitch = rig.store().checkIpNum();
    rig.state().set(state::currentProfileIdProvider, std::optional<qint64>(plan.id));
    EXPECT_TRUE(waitUntil([&] { return rig.configYaml().contains(QStringLiteral("Node A")); }, 10s))
        << rig.configYaml().toStdString();
    EXPECT_EQ(rig.store().logs().maxLength(), 500);
    EXPECT_EQ(rig.store().requests().maxLength(), 500);
    ASSERT_TRUE(waitUntil([&] { return rig.store().groups().size() >= 2; }, 10s));
    // The switch sets the core up twice: when the current profile changes (its setup state not read
    // yet) and again once that state is read. Each setup that completes asks for an address check, so
    // the count says when both have ended; one still running would add its check among the picks'.
    ASSERT_TRUE(waitUntil([&] { return rig.store().checkIpNum() >= checksAtSwitch + 2; }, 10s))
        << "checks since the switch: " << rig.store().checkIpNum() - checksAtSwitch;

    // Three quick picks in two groups: each is remembered at once, only the last reaches the core.
    const size_t changesBefore = requestData(requestLog, QStringLiteral("changeProxy")).size();
    const int checksBefore = rig.store().checkIpNum();
    for (const auto& [group, proxy] : std::vector<std::pair<QString, QString>>{
             {"Proxy", "Node A"}, {"Proxy", "DIRECT"}, {"Second", "Node A"}}) {
        c.updateCurrentSelectedMap(group, proxy);
        c.changeProxyDebounce(group, proxy);
    }
    EXPECT_EQ(rig.store().currentProfile()->selectedMap,
              (TextMap{{QStringLiteral("Proxy"), QStringLiteral("DIRECT")},
                       {QStringLiteral("Second"), QStringLiteral("Node A")}}));
    // The change has run to its end (connections closed, one address check) and no other pick is
    // pending: whatever reached the core by now is all that will.
    EXPECT_TRUE(
        waitUntil([&] { return requestMethods(requestLog).contains(QStringLiteral("closeConnections")); }));
    ASSERT_TRUE(waitUntil([&] { return rig.store().checkIpNum() >= checksBefore + 1; }));
    EXPECT_FALSE(debouncer().isBusy(FunctionTag::changeProxy));
    const auto changes = requestData(requestLog, QStringLiteral("changeProxy"));
    ASSERT_EQ(changes.size(), changesBefore + 1);
    EXPECT_EQ(changes.back().value("group-name", std::string()), "Second");
    EXPECT_EQ(changes.back().value("proxy-name", std::string()), "Node A");
    EXPECT_EQ(rig.store().checkIpNum(), checksBefore + 1);

    // The mode reaches the running core as a live update; global also shows the GLOBAL group.
    c.changeMode(Mode::global);
    EXPECT_EQ(rig.store().config().patchKestrixConfig.mode, Mode::global);
    EXPECT_EQ(c.getCurrentGroupName(), std::optional<QString>(QStringLiteral("GLOBAL")));
    EXPECT_TRUE(waitUntil([&] {
        for (const Json& data : requestData(requestLog, QStringLiteral("updateConfig"))) {
            if (data.value("mode", std::string()) == "global") {
                return true;
            }
        }
        return false;
    }));

    // A profile that is not current goes alone; the last one leaves no current profile and stops the proxy.
    ASSERT_TRUE(rig.store().isStart());
    ASSERT_TRUE(runTask(c.deleteProfile(kProfileId)));
    EXPECT_EQ(rig.store().currentProfileId(), std::optional<qint64>(plan.id));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(profileFile(rig, kProfileId)); }));
    EXPECT_TRUE(rig.store().isStart());
    ASSERT_TRUE(runTask(c.deleteProfile(plan.id)));
    EXPECT_FALSE(rig.store().currentProfileId().has_value());
    EXPECT_TRUE(waitUntil([&] { return !rig.store().isStart(); }));
    EXPECT_TRUE(
        waitUntil([&] { return requestMethods(requestLog).contains(QStringLiteral("stopListener")); }));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(profileFile(rig, plan.id)); }));
    EXPECT_TRUE(eventually([&] { return storedProfiles(rig).isEmpty(); }));
}

TEST_F(OperationsTest, ShareLinksReuseTheirNodeProfileFilesAndQrCodesImportAndOtherTextFails) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();

    const auto first = runTask(c.addProfileFromText(QStringLiteral("socks5://127.0.0.1:1080#Home%20Node")));
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->label, QStringLiteral("Home Node"));
    EXPECT_TRUE((*first)->url.isEmpty());
    const int count = rig.store().profiles().size();

    // The same node under another name updates that profile (same id, new label and file).
    const auto again = runTask(c.addProfileFromText(QStringLiteral(" socks5://127.0.0.1:1080#Renamed ")));
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->id, (*first)->id);
    EXPECT_EQ(rig.store().profiles().size(), count);
    EXPECT_EQ(rig.store().profile((*first)->id)->label, QStringLiteral("Renamed"));
    EXPECT_TRUE(fileBytes(profileFile(rig, (*first)->id)).contains("Renamed"));

    // Another node is another profile.
    const auto other = runTask(c.addProfileFromText(QStringLiteral("socks5://127.0.0.1:1081#Work")));
    ASSERT_TRUE(other && *other);
    EXPECT_NE((*other)->id, (*first)->id);
    EXPECT_EQ(rig.store().profiles().size(), count + 1);

    // A picked file is stored under its name; a QR code's address is imported like a typed one.
    rig.desktop.picked = platform::PickedFile{QStringLiteral("picked.yaml"), QString(), 0, kPlanText};
    const auto fromFile = runTask(c.addProfileFormFile());
    ASSERT_TRUE(fromFile && *fromFile);
    EXPECT_EQ((*fromFile)->label, QStringLiteral("picked.yaml"));
    EXPECT_EQ(fileBytes(profileFile(rig, (*fromFile)->id)), kPlanText);
    SubscriptionServer server;
    server.set(QStringLiteral("qr"), {kPlanText, {}, 0});
    rig.desktop.qrText = server.url("qr");
    const int beforeQr = rig.store().profiles().size();
    ASSERT_TRUE(runTask(c.addProfileFormQrCode()));
    EXPECT_TRUE(waitUntil([&] { return rig.store().profiles().size() == beforeQr + 1; }, 10s));
    const int count2 = rig.store().profiles().size();
    rig.desktop.picked.reset();
    const auto cancelled = runTask(c.addProfileFormFile());
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->has_value());
    EXPECT_EQ(rig.store().profiles().size(), count2);

    // Neither an address nor a share link: the import's dialog, nothing stored.
    const size_t dialogs = rig.ui.dialogs.size();
    const auto refused = runTask(c.addProfileFromText(QStringLiteral("just some words")));
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->has_value());
    EXPECT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() > dialogs; }));
    EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("Add Profile"));
    EXPECT_EQ(rig.ui.dialogs.back().message, QStringLiteral("Please input a valid profile URL"));
    EXPECT_EQ(rig.store().profiles().size(), count2);
}

TEST_F(OperationsTest, ManagedImportRemovesOnlyRecordedOrSameAddressProfiles) {
    AccountHooks account = defaultAccountHooks();
    // The account layer recognises zone 1 by this host.
    account.guessZone = [](const Profile& p) -> std::optional<QString> {
        return p.url.contains(QStringLiteral("zone1.example"))
                   ? std::optional<QString>(QStringLiteral("zone1"))
                   : std::nullopt;
    };
    std::vector<std::pair<qint64, bool>> syncs;
    account.syncManagedProfile = [&syncs](Profile p, bool allowRefresh) -> QCoro::Task<ProfileSyncResult> {
        syncs.emplace_back(p.id, allowRefresh);
        co_return ProfileSyncResult{p, ManagedSubscriptionState::expired, std::nullopt};
    };
    account.statusNotice = [](const ProfileSyncResult& r) {
        return r.state == ManagedSubscriptionState::expired ? QStringLiteral("Subscription expired")
                                                            : QString();
    };
    AppRig rig({}, {}, account);
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    const QString zone = QStringLiteral("zone1");
    const QString label = QStringLiteral("Varnel | 一区");
    const QString url = QStringLiteral("https://panel.example/sub?token=1");

    auto make = [&](qint64 id, const QString& name, const QString& address) {
        Profile p;
        p.id = id;
        p.label = name;
        p.url = address;
        rig.store().putProfile(p);
        writeFile(profileFile(rig, id), "proxies: []\n");
        return p;
    };
    make(1, QStringLiteral("Mine"), QStringLiteral("https://user.example/sub"));
    make(2, label + QStringLiteral("(2)"), QString());                                   // label only
    make(3, QStringLiteral("Old name"), QStringLiteral("https://old.example/sub"));      // recorded
    make(4, QStringLiteral("Looks managed"), QStringLiteral("https://zone1.example/x")); // guessed zone only
    make(5, QStringLiteral("Same address"), url);                                        // same address
    make(6, QStringLiteral("Extra"), QString());                                         // recorded too
    make(7, QStringLiteral("Shared node"), QString());                                   // no address
    managed::ManagedProfileState records(rig.preferences->store());
    records.saveManagedProfile(3, zone);
    records.saveManagedProfile(6, zone);

    const auto stored = runTask(c.importProfileFromSubscriptionBytes(kPlanText, std::nullopt, label, zone,
                                                                     SubscriptionInfo{1, 2, 3, 4}, url));
    ASSERT_TRUE(stored.has_value());
    // The first profile the zone is recorded to keep is reused: same id, file replaced.
    EXPECT_EQ(stored->id, 3);
    EXPECT_EQ(stored->label, label);
    EXPECT_EQ(stored->url, url);
    EXPECT_EQ(stored->subscriptionInfo, (SubscriptionInfo{1, 2, 3, 4}));
    EXPECT_EQ(fileBytes(profileFile(rig, 3)), kPlanText);
    EXPECT_EQ(rig.store().currentProfileId(), std::optional<qint64>(3));

    QList<qint64> ids;
    for (const Profile& p : rig.store().profiles()) {
        ids << p.id;
    }
    std::sort(ids.begin(), ids.end());
    // Kept: the unrelated profile, the ones matched by their label or a guessed zone alone, the one
    // without an address. Gone: the same address and the other profile recorded to the zone.
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 4, 7, kProfileId}));
    EXPECT_FALSE(QFile::exists(profileFile(rig, 5)));
    EXPECT_FALSE(QFile::exists(profileFile(rig, 6)));
    EXPECT_TRUE(QFile::exists(profileFile(rig, 2)));
    EXPECT_EQ(records.managedSiteForProfileId(3), std::optional<QString>(zone));
    EXPECT_FALSE(records.managedSiteForProfileId(6).has_value());
    EXPECT_EQ(records.lastSuccessfulSubscriptionSourceKey(zone),
              std::optional<QString>("https://panel.example"));

    // The zone's profile is updated by the account layer; its status notice is shown on request.
    const auto synced = runTask(c.updateProfile(*stored, true, true));
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(synced->state, ManagedSubscriptionState::expired);
    EXPECT_EQ(syncs, (std::vector<std::pair<qint64, bool>>{{3, true}}));
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& m : rig.root->messages().shown()) {
            if (m.text == QStringLiteral("Subscription expired")) {
                return true;
            }
        }
        return false;
    }));

    // A placeholder without an address never takes profiles that have none (share-link imports).
    const auto placeholder = runTask(c.saveManagedPlaceholderProfile(
        QStringLiteral(" Varnel | 二区 "), QStringLiteral("zone2"), std::nullopt, QString()));
    ASSERT_TRUE(placeholder.has_value());
    EXPECT_EQ(placeholder->label, QStringLiteral("Varnel | 二区"));
    EXPECT_NE(placeholder->id, 7);
    EXPECT_TRUE(rig.store().profile(7).has_value());
    EXPECT_TRUE(fileBytes(profileFile(rig, placeholder->id)).contains("mixed-port"));
    EXPECT_EQ(rig.store().currentProfileId(), std::optional<qint64>(placeholder->id));

    // Purging zone 1 removes what it is recorded to keep, never the guessed one.
    ASSERT_TRUE(runTask(c.purgeManagedProfilesForSite(zone)));
    EXPECT_FALSE(rig.store().profile(3).has_value());
    EXPECT_TRUE(rig.store().profile(4).has_value());
    EXPECT_FALSE(records.lastSuccessfulSubscriptionSourceKey(zone).has_value());
    // Purging the zone of the current profile makes the first remaining profile current.
    ASSERT_TRUE(runTask(c.purgeManagedProfilesForSite(QStringLiteral("zone2"))));
    EXPECT_FALSE(rig.store().profile(placeholder->id).has_value());
    EXPECT_EQ(rig.store().currentProfileId(), std::optional<qint64>(rig.store().profiles().first().id));
}

TEST_F(OperationsTest, DeletingTheCurrentProfileDuringASetupNeverWritesItsConfiguration) {
    // Every profile read by the core answers late, so the deletion lands while a setup builds.
    ScopedEnv slow{{"STANDIN_REPLY_DELAY_MS", "400"}, {"STANDIN_DELAY_METHODS", "getConfig"}};
    AppRig rig;
    rig.writeProfile(QStringLiteral("proxies: []\nproxy-groups:\n  - name: DeletedMarker\n    type: select\n"
                                    "    proxies: [DIRECT]\nrules:\n  - MATCH,DeletedMarker\n"));
    Profile next;
    next.id = 515151;
    next.label = QStringLiteral("Next");
    rig.store().putProfile(next);
    writeFile(profileFile(rig, next.id),
              "proxies: []\nproxy-groups:\n  - name: NextMarker\n    type: select\n"
              "    proxies: [DIRECT]\nrules:\n  - MATCH,NextMarker\n");
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_TRUE(rig.configYaml().contains(QStringLiteral("DeletedMarker")));

    writeFile(rig.home.file(QStringLiteral("config.yaml")), "sentinel\n");
    std::set<QString> written;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { written.insert(rig.configYaml()); });
    watch.start(2);
    auto setup = rig.controller().applyProfile(true);
    spin(150ms); // the profile's configuration is being read
    ASSERT_TRUE(runTask(rig.controller().deleteProfile(kProfileId)));
    ASSERT_TRUE(runTask(std::move(setup), 20s));
    EXPECT_TRUE(waitUntil([&] { return rig.configYaml().contains(QStringLiteral("NextMarker")); }, 10s))
        << rig.configYaml().toStdString();
    spin(200ms);
    watch.stop();
    for (const QString& text : written) {
        EXPECT_FALSE(text.contains(QStringLiteral("DeletedMarker"))) << text.toStdString();
    }
}

TEST_F(OperationsTest, UpdateClearsItsFlagAndADeletedProfileDoesNotComeBack) {
    SubscriptionServer server;
    server.set(QStringLiteral("slow"), {kPlanText, {}, 600});
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    Profile remote = Profile::normal(QStringLiteral("Remote"), server.url("slow"));
    rig.store().putProfile(remote);
    const auto flag = state::isUpdatingProvider(QStringLiteral("profile_%1").arg(remote.id));
    auto keep = rig.state().listen<bool>(flag, [](const bool*, const bool&) {});

    auto update = c.updateProfile(remote, true);
    EXPECT_TRUE(rig.state().read(flag));
    spin(200ms);
    ASSERT_TRUE(runTask(c.deleteProfile(remote.id)));
    const auto result = runTask(std::move(update), 20s);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->profile.has_value());
    EXPECT_FALSE(rig.state().read(flag));
    spin(200ms);
    EXPECT_FALSE(rig.store().profile(remote.id).has_value());
    EXPECT_FALSE(QFile::exists(profileFile(rig, remote.id)));
    EXPECT_TRUE(eventually([&] { return !findProfile(storedProfiles(rig), remote.id).has_value(); }));
}

TEST_F(OperationsTest, WithoutACoreNoImportOrUpdateIsTakenUncheckedAndStoredFilesStayAsTheyWere) {
    SubscriptionServer server;
    const QByteArray loginPage = "<!DOCTYPE html><html><body><form>Sign in</form></body></html>";
    const QByteArray expiredPage = "<html><body>Your plan expired</body></html>";
    server.set(QStringLiteral("login"), {loginPage, {}});
    server.set(QStringLiteral("expired"), {expiredPage, {}});
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    Profile remote = Profile::normal(QStringLiteral("Remote"), server.url("expired"));
    rig.store().putProfile(remote);
    QDir().mkpath(rig.home.file(QStringLiteral("profiles")));
    {
        QFile file(profileFile(rig, remote.id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPlanText);
    }
    const QList<Profile> before = rig.store().profiles();

    // The core dies; nothing starts it again until the user does.
    const auto children = childProcesses();
    ASSERT_EQ(children.size(), 1u);
    ::kill(children.front(), SIGKILL);
    ASSERT_TRUE(
        waitUntil([&] { return !rig.service->isConnected() && !rig.service->hasCoreProcess(); }, 10s));
    const QString notRunning = appLocalizations().coreNotRunning();
    ASSERT_FALSE(notRunning.isEmpty());

    // An update of a working profile: refused, its file byte for byte as it was.
    try {
        runTask(c.updateProfile(remote), 30s);
        ADD_FAILURE() << "the update was taken without a check";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), notRunning);
    }
    EXPECT_EQ(fileBytes(profileFile(rig, remote.id)), kPlanText);

    // An import from an address: no new profile, the failure shown with the same text.
    rig.ui.dialogs.clear();
    const auto imported = runTask(c.addProfileFormURL(server.url("login")), 30s);
    ASSERT_TRUE(imported.has_value());
    EXPECT_FALSE(imported->has_value());
    EXPECT_TRUE(std::any_of(rig.ui.dialogs.begin(), rig.ui.dialogs.end(), [&](const MessageDialog& d) {
        return d.message.contains(notRunning);
    })) << "the failure was not shown";

    // The account's import of downloaded bytes: refused before anything is stored.
    EXPECT_THROW(runTask(c.importProfileFromSubscriptionBytes(loginPage, std::nullopt, QStringLiteral("Plan"),
                                                              QStringLiteral("zone1"), std::nullopt,
                                                              server.url("login")),
                         30s),
                 ProfileFileError);
    EXPECT_EQ(rig.store().profiles(), before);
    const QDir profiles(rig.home.file(QStringLiteral("profiles")));
    EXPECT_EQ(profiles.entryList(QDir::Files).size(), before.size())
        << profiles.entryList().join(' ').toStdString();
    // The editor's check of an edited text reports the missing core instead of passing it.
    EXPECT_EQ(runTask(c.validateProfileText(QString::fromUtf8(expiredPage)), 30s).value_or(std::nullopt),
              std::optional<QString>(notRunning));
}

struct Snapshot {
    QList<Profile> profiles;
    QList<Script> scripts;
    QList<Rule> rules;
    QList<ProfileRuleLink> links;
    std::map<QString, QByteArray> files;
    Config config;
};

Snapshot snapshot(AppRig& rig) {
    Snapshot s;
    s.profiles = storedProfiles(rig);
    s.scripts = runTask(rig.db->scriptsDao().all().get()).value_or(QList<Script>());
    s.rules = runTask(rig.db->rulesDao().rules().get()).value_or(QList<Rule>());
    s.links = runTask(rig.db->rulesDao().links().get()).value_or(QList<ProfileRuleLink>());
    for (const QString& folder : {QStringLiteral("profiles"), QStringLiteral("scripts")}) {
        const QDir dir(rig.home.file(folder));
        for (const QString& name : dir.entryList(QDir::Files)) {
            s.files[folder + QLatin1Char('/') + name] = fileBytes(dir.filePath(name));
        }
    }
    s.config = rig.store().config();
    return s;
}

void expectSame(const Snapshot& a, const Snapshot& b) {
    EXPECT_EQ(a.profiles, b.profiles);
    EXPECT_EQ(a.scripts, b.scripts);
    EXPECT_EQ(a.rules, b.rules);
    EXPECT_EQ(a.links, b.links);
    EXPECT_EQ(a.files, b.files);
    EXPECT_EQ(a.config, b.config);
}

// Changes rows, files and settings the way a user might after a backup.
void mutate(AppRig& rig, qint64 profileId, qint64 scriptId) {
    ASSERT_TRUE(runTask(rig.controller().deleteProfile(profileId)));
    state::Scripts{rig.state()}.del(scriptId);
    QSet<qint64> ruleIds;
    for (const Rule& r : state::globalRules(rig.state()).value()) {
        ruleIds.insert(r.id);
    }
    state::globalRules(rig.state()).delAll(ruleIds);
    rig.controller().changeMode(Mode::direct);
    rig.state().update<AppSettingProps>(state::appSettingProvider, [](const AppSettingProps& p) {
        return std::optional<AppSettingProps>(
            p.copyWith({.testUrl = QStringLiteral("http://127.0.0.1/other")}));
    });
    EXPECT_TRUE(eventually([&] { return !findProfile(storedProfiles(rig), profileId).has_value(); }));
}

TEST_F(OperationsTest, BackupAndRestoreGiveBackTheSameRowsFilesAndSettingsLocallyAndOverWebDav) {
    WebDavServer dav;
    ASSERT_TRUE(dav.running()) << dav.output().toStdString();
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();

    Profile second;
    second.id = 626262;
    second.label = QStringLiteral("Second");
    rig.store().putProfile(second);
    writeFile(profileFile(rig, second.id), kPlanText);
    const Script script = Script::create(QStringLiteral("tweak"))
                              .save(rig.home.file("scripts"), "function main(c) { return c; }");
    state::Scripts{rig.state()}.put(script);
    state::globalRules(rig.state()).put(Rule::create(QStringLiteral("DOMAIN,backup.example,DIRECT")));
    c.changeMode(Mode::global);
    rig.state().set(
        state::davSettingProvider,
        std::optional<DAVProps>(DAVProps{dav.url("/"), WebDavServer::kUser, WebDavServer::kPassword}));
    ASSERT_TRUE(eventually([&] {
        return storedProfiles(rig).size() == 2 &&
               runTask(rig.db->scriptsDao().all().get()).value_or(QList<Script>()).size() == 1 &&
               runTask(rig.db->rulesDao().rules().get()).value_or(QList<Rule>()).size() == 1;
    }));
    const Snapshot before = snapshot(rig);

    // Local: the archive goes through the save dialog; the restore comes from the chosen file.
    const QString saved = rig.home.file(QStringLiteral("elsewhere/backup-copy.zip"));
    QDir().mkpath(QFileInfo(saved).path());
    rig.desktop.saveTarget = saved;
    ASSERT_EQ(runTask(c.backupToFile()), std::optional<bool>(true));
    ASSERT_FALSE(rig.desktop.suggestedNames.empty());
    EXPECT_TRUE(rig.desktop.suggestedNames.back().startsWith(QStringLiteral("Varnel_backup_")));
    mutate(rig, second.id, script.id);
    ASSERT_TRUE(runTask(c.restoreFromFile(saved, RestoreOption::all)));
    EXPECT_TRUE(eventually([&] { return storedProfiles(rig).size() == 2; }));
    expectSame(before, snapshot(rig));
    EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("backup.zip"))));
    EXPECT_FALSE(QFileInfo::exists(rig.home.file(QStringLiteral("restore"))));

    // WebDAV: uploaded to the account of the settings, downloaded and restored from there.
    ASSERT_EQ(runTask(c.backupOnWebDAV(), 30s), std::optional<bool>(true));
    EXPECT_TRUE(QFile::exists(dav.root(QStringLiteral("Varnel/backup.zip"))));
    mutate(rig, second.id, script.id);
    ASSERT_TRUE(runTask(c.restoreOnWebDAV(RestoreOption::all), 30s));
    EXPECT_TRUE(eventually([&] { return storedProfiles(rig).size() == 2; }));
    expectSame(before, snapshot(rig));
    EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("backup.zip"))));
}

TEST_F(OperationsTest, RestoreKeepsThePasswordOnlyForTheSameAccountAndProfilesOnlyKeepsSettings) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    const DAVProps current{QStringLiteral("https://dav.example/"), QStringLiteral("alice"),
                           QStringLiteral("secret")};

    struct Case {
        const char* name;
        DAVProps archived;
        QString expectedPassword;
    };
    const std::vector<Case> cases = {
        {"same account", {current.uri, current.user, QString()}, QStringLiteral("secret")},
        {"other user", {current.uri, QStringLiteral("mallory"), QString()}, QString()},
        {"other address", {QStringLiteral("https://evil.example/"), current.user, QString()}, QString()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rig.state().set(state::davSettingProvider, std::optional<DAVProps>(test.archived));
        const auto archive = runTask(c.backup());
        ASSERT_TRUE(archive.has_value());
        rig.state().set(state::davSettingProvider, std::optional<DAVProps>(current));
        ASSERT_TRUE(runTask(c.restoreFromFile(*archive, RestoreOption::all)));
        const auto restored = rig.state().read(state::davSettingProvider);
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(restored->uri, test.archived.uri);
        EXPECT_EQ(restored->user, test.archived.user);
        EXPECT_EQ(restored->password, test.expectedPassword);
        EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("backup.zip"))));
        QFile::remove(*archive);
    }

    // Profiles only: the rows come back, no setting changes (not even the current profile).
    c.changeMode(Mode::global);
    const auto archive = runTask(c.backup());
    ASSERT_TRUE(archive.has_value());
    Profile added;
    added.id = 737373;
    added.label = QStringLiteral("After");
    rig.store().putProfile(added);
    rig.state().set(state::currentProfileIdProvider, std::optional<qint64>(added.id));
    c.changeMode(Mode::direct);
    const Config settings = rig.store().config();
    ASSERT_TRUE(runTask(c.restoreFromFile(*archive, RestoreOption::onlyProfiles)));
    EXPECT_EQ(rig.store().config(), settings);
    EXPECT_TRUE(eventually([&] { return findProfile(storedProfiles(rig), kProfileId).has_value(); }));

    // Two restores at once (a double click): the second waits for the first, both succeed.
    auto twice = [](AppController& controller, QString path) -> QCoro::Task<void> {
        auto first = controller.restoreFromFile(path, RestoreOption::onlyProfiles);
        auto second = controller.restoreFromFile(path, RestoreOption::onlyProfiles);
        co_await std::move(first);
        co_await std::move(second);
    }(c, *archive);
    ASSERT_TRUE(runTask(std::move(twice)));
    EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("backup.zip"))));

    // The carrier itself chosen as the file to restore: restored, and the user's file is kept.
    const QString carrier = rig.home.file(QStringLiteral("backup.zip"));
    ASSERT_TRUE(QFile::copy(*archive, carrier));
    ASSERT_TRUE(runTask(c.restoreFromFile(carrier, RestoreOption::onlyProfiles)));
    EXPECT_EQ(fileBytes(carrier), fileBytes(*archive));
    QFile::remove(carrier);

    // A file that is no archive: the failure reaches the caller, nothing stays behind.
    const QString junk = rig.home.file(QStringLiteral("junk.zip"));
    writeFile(junk, "not a zip");
    EXPECT_THROW(runTask(c.restoreFromFile(junk, RestoreOption::all)), std::exception);
    EXPECT_EQ(rig.store().config(), settings);
    EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("backup.zip"))));
    EXPECT_FALSE(QFileInfo::exists(rig.home.file(QStringLiteral("restore"))));
}

namespace {

// An archive of settings alone (no database, no files), as a backup of another home may be.
QString settingsOnlyArchive(const AppRig& rig, const QString& name, const QByteArray& settings) {
    const QString path = rig.home.file(QStringLiteral("elsewhere/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QuaZip zip(path);
    EXPECT_TRUE(zip.open(QuaZip::mdCreate));
    QuaZipFile entry(&zip);
    EXPECT_TRUE(entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("config.json"))));
    entry.write(settings);
    entry.close();
    zip.close();
    return path;
}

QByteArray settingsText(Config config) {
    Json json = config.toJson();
    json["version"] = 2;
    return QByteArray::fromStdString(json.dump());
}

// Old-format settings (version 0: the rules inside them) of n global rules, about 65 bytes each; with
// their order, each rule also carries the order key a rule's own form writes when it has none.
QByteArray legacyRulesSettings(int n, bool withOrder = false) {
    QByteArray text = R"({"appSetting": {"recoveryStrategy": "compatible"}, "rules": [)";
    for (int i = 0; i < n; ++i) {
        text += (i > 0 ? "," : "") + QByteArray(R"({"id":"r)") + QByteArray::number(i) +
                R"(","value":"DOMAIN-SUFFIX,h)" + QByteArray::number(i) + R"(.example.com,DIRECT")" +
                (withOrder ? R"(,"order":null})" : "}");
    }
    return text + R"(], "currentProfileId": null})";
}

} // namespace

// Archives no restore takes, locally and over WebDAV: settings nested too deeply to copy, and old
// settings with more rules than the client can hold (a crafted archive of a few MB once took it past
// 2 GB). The user is told the archive is no valid backup, or that it holds more than the client
// restores and the bound (it read "Invalid backup file" as a damaged one); nothing changes and
// nothing stays behind.
TEST_F(OperationsTest, ARefusedArchiveChangesNothingAndLeavesNothingBehindLocallyAndOverWebDav) {
    WebDavServer dav;
    ASSERT_TRUE(dav.running()) << dav.output().toStdString();
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    rig.state().set(
        state::davSettingProvider,
        std::optional<DAVProps>(DAVProps{dav.url("/"), WebDavServer::kUser, WebDavServer::kPassword}));
    // The settings of this home with one more value nested 100,000 levels deep.
    QByteArray deep = settingsText(rig.store().config());
    deep.chop(1);
    deep += ",\"deep\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    struct Case {
        const char* name;
        QString archive;
        QString reason;
        QString told;
    };
    const Case cases[] = {
        {"settings nested too deeply", settingsOnlyArchive(rig, QStringLiteral("deep.zip"), deep),
         QStringLiteral("nested too deeply"), QStringLiteral("Invalid backup file")},
        {"old settings of 300,000 rules",
         settingsOnlyArchive(rig, QStringLiteral("old.zip"), legacyRulesSettings(300000)),
         QStringLiteral("settings are larger"),
         QStringLiteral(
             "This backup holds more than the app can restore. The limit is 16 MB for its settings.")},
        // Within the settings' size, past their values: told in rules, what the user backed up (it
        // read "The limit is 400000 values in its settings"), and never more rules than the archive
        // holds, also when each rule carries its order (110,000 such rules were refused with "about
        // 133000 rules").
        {"old settings of 140,000 rules",
         settingsOnlyArchive(rig, QStringLiteral("old-values.zip"), legacyRulesSettings(140000)),
         QStringLiteral("settings hold more"),
         QStringLiteral("This backup holds more than the app can restore. The limit is about 100000 rules in "
                        "its settings.")},
        {"old settings of 110,000 rules with their order",
         settingsOnlyArchive(rig, QStringLiteral("old-ordered.zip"), legacyRulesSettings(110000, true)),
         QStringLiteral("settings hold more"),
         QStringLiteral("This backup holds more than the app can restore. The limit is about 100000 rules in "
                        "its settings.")},
    };
    QDir().mkpath(dav.root(QStringLiteral("Varnel")));
    const QList<Profile> profiles = storedProfiles(rig);

    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A file of its own on the server: the server may still serve what a path held a moment ago.
        const QString remote = QFileInfo(test.archive).fileName();
        ASSERT_TRUE(QFile::copy(test.archive, dav.root(QStringLiteral("Varnel/") + remote)));
        ASSERT_TRUE(c.setDavFileName(remote));
        const Config before = rig.store().config();
        auto refused = [&](QCoro::Task<void> restore, const char* how) {
            SCOPED_TRACE(how);
            try {
                runTask(std::move(restore), 30s);
                ADD_FAILURE() << "restored";
            } catch (const std::exception& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(test.reason)) << e.what();
                EXPECT_EQ(failureText(e), test.told) << e.what();
            }
            EXPECT_EQ(rig.store().config(), before);
            EXPECT_EQ(storedProfiles(rig), profiles);
            EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("backup.zip"))));
            EXPECT_FALSE(QFileInfo::exists(rig.home.file(QStringLiteral("restore"))));
        };
        refused(c.restoreFromFile(test.archive, RestoreOption::all), "local");
        refused(c.restoreOnWebDAV(RestoreOption::all), "WebDAV");
    }
}

namespace {

// A sparse file of `size` bytes that ends with `tail`: large without taking the disk.
void writeSparse(const QString& path, qint64 size, const QByteArray& tail = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size - tail.size()));
    ASSERT_TRUE(file.seek(size - tail.size()));
    ASSERT_EQ(file.write(tail), tail.size());
}

} // namespace

TEST_F(OperationsTest, ALocalRestoreRefusesAFileThatCannotBeRestoredBeforeCopyingIt) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    const auto backup = runTask(c.backup());
    ASSERT_TRUE(backup.has_value());
    const QString large = rig.home.file(QStringLiteral("elsewhere/large.zip"));
    writeSparse(large, 500LL * 1024 * 1024);
    const QString larger = rig.home.file(QStringLiteral("elsewhere/larger.zip"));
    writeSparse(larger, 600LL * 1024 * 1024);
    // Zip readers find an archive by its end and skip what comes before it: a whole backup that no
    // restore can take, one byte larger than any archive it accepts.
    const QString padded = rig.home.file(QStringLiteral("elsewhere/padded.zip"));
    writeSparse(padded, RestoreLimits{}.maxArchiveBytes() + 1, fileBytes(*backup));
    QFile::remove(*backup);
    const Config before = rig.store().config();
    const QList<Profile> profiles = storedProfiles(rig);

    struct Case {
        const char* name;
        QString path;
        bool tooLarge;
    };
    const Case cases[] = {{"500 MB that is no archive", large, false},
                          {"600 MB, more than a backup can be", larger, true},
                          {"a backup behind more bytes than a backup can be", padded, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            runTask(c.restoreFromFile(test.path, RestoreOption::all), 30s);
            ADD_FAILURE() << "restored";
        } catch (const BackupTooLarge& e) {
            EXPECT_TRUE(test.tooLarge) << e.what();
            EXPECT_EQ(failureText(e), QStringLiteral("This backup holds more than the app can restore. The "
                                                     "limit is 522 MB for the backup file."));
        } catch (const FileError& e) {
            EXPECT_FALSE(test.tooLarge) << e.what();
            // The user's own file is named, not a copy of it.
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).startsWith(QStringLiteral("Not a ZIP archive: ") + test.path))
                << e.what();
        }
        EXPECT_EQ(rig.store().config(), before);
        EXPECT_EQ(storedProfiles(rig), profiles);
        EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("backup.zip"))));
        EXPECT_FALSE(QFileInfo::exists(rig.home.file(QStringLiteral("restore"))));
    }
}

// Every backup the client makes is one its restore takes: a restore reads at most 400,000 rows of a
// database (a rule and its link are two). A home of a profile and 199,999 rules backs up; one rule
// more and the backup is refused before anything is offered to save, the user told why and the
// bound in the interface language, in rules (such a backup was written, and its restore refused as a
// broken file; then the bound read "400000 database records").
TEST_F(OperationsTest, ABackupHoldsNoMoreThanARestoreTakesAndTheUserIsToldTheBound) {
    AppRig rig;
    AppController& c = rig.controller();
    const qint64 rules = RestoreLimits{}.maxDatabaseRows / 2 - 1;
    // Global rules with their links, as the client stores them, written in one statement each.
    const std::string seed =
        "WITH RECURSIVE r(n) AS (SELECT 1000000 UNION ALL SELECT n + 1 FROM r WHERE n < " +
        std::to_string(1000000 + rules - 1) + ") ";
    ASSERT_TRUE(runTask(
        rig.db->transaction<void>({QStringLiteral("rules"), QStringLiteral("profile_rule_mapping")},
                                  [seed](db::SqlConnection& conn) {
                                      conn.execute(seed + "INSERT INTO rules (id, value) SELECT n, "
                                                          "'DOMAIN,h' || n || '.example,DIRECT' FROM r");
                                      conn.execute(seed + "INSERT INTO profile_rule_mapping (id, rule_id) "
                                                          "SELECT CAST(n AS TEXT), n FROM r");
                                  }),
        60s));
    const std::optional<QString> atBound = runTask(c.backup(), 60s);
    ASSERT_TRUE(atBound.has_value());
    QFile::remove(*atBound);

    state::globalRules(rig.state()).put(Rule::create(QStringLiteral("DOMAIN,one-more.example,DIRECT")));
    ASSERT_TRUE(eventually([&] {
        return runTask(rig.db->read<qint64>([](db::SqlConnection& conn) {
                   return conn.query("SELECT count(*) FROM rules").row(0).at(0).toInt64();
               })) == std::optional<qint64>(rules + 1);
    }));
    rig.desktop.saveTarget = rig.home.file(QStringLiteral("elsewhere/backup.zip"));
    struct Told {
        const char* locale;
        QString text;
    };
    const Told told[] = {
        {"en", QStringLiteral("No backup was made: it would hold more than the app can restore. The limit is "
                              "about 200000 rules in its database.")},
        {"zh_CN",
         QStringLiteral("未创建备份：其内容将超过应用可恢复的上限。数据库中规则数的上限约为 200000 条。")},
    };
    for (const Told& language : told) {
        SCOPED_TRACE(language.locale);
        AppLocalizations::load(l10n::LocaleId(QString::fromLatin1(language.locale)));
        try {
            runTask(c.backupToFile(), 60s);
            ADD_FAILURE() << "backed up";
        } catch (const BackupTooLarge& e) {
            EXPECT_EQ(e.bound(), RestoreBound::databaseRows) << e.what();
            EXPECT_EQ(failureText(e), language.text);
        }
    }
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    EXPECT_TRUE(rig.desktop.suggestedNames.empty());
    EXPECT_FALSE(QFile::exists(rig.desktop.saveTarget));
}

namespace {

// What a start of the client over the home finds once its start-up has read it.
struct Started {
    Config config;
    QList<Rule> rules;
};

Started startOver(const QString& home) {
    const AppPath saved = appPath();
    appPath() = AppPath(KnownFolders{[home]() -> std::optional<QString> { return home; }, {}, {}}, home);
    Started started;
    {
        Database db(home + QStringLiteral("/database.sqlite"));
        Preferences prefs(home + QStringLiteral("/shared_preferences.json"),
                          std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
        StartedRoot start(db, prefs);
        EXPECT_TRUE(start.root && *start.root);
        if (start.root && *start.root) {
            started.config = (*start.root)->store().config();
        }
        started.rules = runTask(db.rulesDao().rules().get()).value_or(QList<Rule>());
        start.root.reset();
        runTask(db.close());
    }
    appPath() = saved;
    return started;
}

} // namespace

// A restore the process did not live to end (the system ends it through an exit that does not wait
// for a restore) leaves the home as it is at that moment. The next start settles it before it reads
// anything: ended while the files were being put in place, the home is as before the restore; ended
// once the records were written, the restore is whole, its settings too. Either way the archive's
// copy, the unpacked folder and the copies beside the profile files are gone (they stayed through
// later starts, with files half put in place).
TEST_F(OperationsTest, TheNextStartFinishesOrUndoesARestoreTheProcessDidNotEnd) {
    struct Case {
        const char* name;
        bool recordsWritten;
    };
    const Case cases[] = {{"ended while its files were put in place", false},
                          {"ended once its records were written", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const TempHome elsewhere;
        const QString at = elsewhere.file(QStringLiteral("home"));
        const Rule backedUp = Rule::create(QStringLiteral("DOMAIN,backed-up.example,DIRECT"));
        const Rule since = Rule::create(QStringLiteral("DOMAIN,since.example,DIRECT"));
        const QString urlBackedUp = QStringLiteral("http://127.0.0.1/backed-up");
        const QString urlSince = QStringLiteral("http://127.0.0.1/since");
        auto testUrl = [](AppRig& rig, const QString& url) {
            rig.state().update<AppSettingProps>(state::appSettingProvider, [url](const AppSettingProps& p) {
                return std::optional<AppSettingProps>(p.copyWith({.testUrl = url}));
            });
        };
        auto values = [](const QList<Rule>& rules) {
            QStringList out;
            for (const Rule& rule : rules) {
                out << rule.value;
            }
            return out;
        };
        auto storedRules = [&](AppRig& rig) {
            return values(runTask(rig.db->rulesDao().rules().get()).value_or(QList<Rule>()));
        };
        QByteArray profileBackedUp;
        const QByteArray profileSince = "proxies: []\n# changed since the backup\n";
        std::atomic<bool> ended{false};
        {
            AppRig rig;
            AppController& c = rig.controller();
            state::globalRules(rig.state()).put(backedUp);
            testUrl(rig, urlBackedUp);
            ASSERT_TRUE(eventually([&] { return storedRules(rig) == QStringList{backedUp.value}; }));
            profileBackedUp = fileBytes(profileFile(rig, kProfileId));
            const std::optional<QString> archive = runTask(c.backup());
            ASSERT_TRUE(archive.has_value());
            // The home moves on.
            state::globalRules(rig.state()).delAll({backedUp.id});
            state::globalRules(rig.state()).put(since);
            testUrl(rig, urlSince);
            rig.writeProfile(QString::fromUtf8(profileSince));
            ASSERT_TRUE(eventually([&] { return storedRules(rig) == QStringList{since.value}; }));
            ASSERT_TRUE(rig.preferences->saveConfig(rig.store().config()));
            runTask(rig.preferences->written());

            // The moment the process ends: the first file put in place; or, once the files are in
            // place and the records written, the settings about to be saved.
            const std::string profile = profileFile(rig, kProfileId).toStdString();
            const std::string settings =
                rig.home.file(QStringLiteral("shared_preferences.json")).toStdString();
            std::atomic<bool> placed{false};
            const UnlinkWatch watch({rig.home.file(QStringLiteral("profiles/")).toStdString(), settings},
                                    [&](const UnlinkWatch::Removal& r) {
                                        const bool placing = r.byRename && r.path == profile;
                                        const bool saving = r.byRename && r.path == settings && placed;
                                        placed = placed || placing;
                                        if (!ended && (test.recordsWritten ? saving : placing)) {
                                            copyHome(rig.home.path(), at);
                                            ended = true;
                                        }
                                    });
            ASSERT_TRUE(runTask(c.restoreFromFile(*archive, RestoreOption::all), 30s));
            QFile::remove(*archive);
        }
        ASSERT_TRUE(ended) << "the restore never reached that moment";

        const Started started = startOver(at);
        EXPECT_EQ(values(started.rules), QStringList{(test.recordsWritten ? backedUp : since).value});
        EXPECT_EQ(fileBytes(at + QStringLiteral("/profiles/%1.yaml").arg(kProfileId)),
                  test.recordsWritten ? profileBackedUp : profileSince);
        EXPECT_EQ(started.config.appSettingProps.testUrl, test.recordsWritten ? urlBackedUp : urlSince);
        for (const char* left : {"backup.zip", "restore", "restore.json"}) {
            EXPECT_FALSE(QFileInfo::exists(at + QLatin1Char('/') + QLatin1String(left))) << left;
        }
        EXPECT_EQ(QDir(at + QStringLiteral("/profiles")).entryList({QStringLiteral("*.part")}),
                  QStringList());
    }
}

namespace {

// The archive with its settings replaced by `settings`, written to target.
void withSettings(const QString& archive, const QString& target, const QByteArray& settings) {
    QuaZip in(archive);
    ASSERT_TRUE(in.open(QuaZip::mdUnzip));
    QuaZip out(target);
    ASSERT_TRUE(out.open(QuaZip::mdCreate));
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
        const QString name = in.getCurrentFileName();
        QuaZipFile entry(&in);
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QByteArray bytes = name == QLatin1String("config.json") ? settings : entry.readAll();
        entry.close();
        QuaZipFile written(&out);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        written.write(bytes);
        written.close();
    }
    out.close();
}

} // namespace

// A restore's copy of the archive, and what it unpacked, may be hundreds of MB, and so may the profile
// files it replaces: removing them from the disk on the UI thread held the window for a fifth of a
// second. However the restore ends (restored, over files it replaces; refused once unpacked, from a
// chosen file or a download; refused once its files were put in place, which puts them back; its
// controller gone meanwhile) what it leaves is removed and what it replaced put back, never on the
// UI thread.
TEST_F(OperationsTest, WhatARestoreLeavesIsRemovedOffTheUiThreadHoweverItEnds) {
    WebDavServer dav;
    ASSERT_TRUE(dav.running()) << dav.output().toStdString();
    // Settings alone, which restore; a profile's file without settings, refused once unpacked.
    const TempHome files;
    const QString valid = files.file(QStringLiteral("valid.zip"));
    const QString unpackedOnly = files.file(QStringLiteral("unpacked-only.zip"));
    for (const auto& [path, entry, bytes] :
         {std::tuple{valid, QStringLiteral("config.json"), settingsText(Config())},
          std::tuple{unpackedOnly, QStringLiteral("profiles/1.yaml"), QByteArray("proxies: []\n")}}) {
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry)));
        file.write(bytes);
        file.close();
        zip.close();
        QDir().mkpath(dav.root(QStringLiteral("Varnel")));
        ASSERT_TRUE(QFile::copy(path, dav.root(QStringLiteral("Varnel/") + QFileInfo(path).fileName())));
    }
    // A home's own backup, which replaces its profile's file; and the same with a setting of the wrong
    // shape, refused only once the files are in place.
    const QString withFiles = files.file(QStringLiteral("with-files.zip"));
    const QString refusedLate = files.file(QStringLiteral("refused-late.zip"));
    {
        AppRig rig;
        const std::optional<QString> backup = runTask(rig.controller().backup());
        ASSERT_TRUE(backup.has_value());
        ASSERT_TRUE(QFile::copy(*backup, withFiles));
        QFile::remove(*backup);
        withSettings(withFiles, refusedLate, R"({"version": 2, "appSettingProps": "broken"})");
    }
    enum class End { restored, refused, ownerGone };
    struct Case {
        const char* name;
        QString archive;
        bool overWebDav; // downloaded, else a chosen file copied
        End end;         // ownerGone: the composition root goes while the copy is made
    };
    const Case cases[] = {
        {"restored", valid, false, End::restored},
        {"restored over the profile's file", withFiles, false, End::restored},
        {"refused once unpacked", unpackedOnly, false, End::refused},
        {"downloaded and refused once unpacked", unpackedOnly, true, End::refused},
        {"refused once its files were put in place", refusedLate, false, End::refused},
        {"its controller gone meanwhile", valid, false, End::ownerGone},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::unique_ptr<AppRig> rig;
        std::optional<UnlinkWatch> watch;
        std::optional<QCoro::Task<void>> restore;
        // For the controller to go meanwhile the restore must wait for its copy; a worker done before
        // its result is awaited (a busy machine can pause this thread that long) ends it at once. Then
        // again, with a new rig.
        for (int attempt = 0; attempt < 20 && !restore; ++attempt) {
            rig = std::make_unique<AppRig>();
            rig->writeProfile(QStringLiteral("proxies: []\n# changed since the backup\n"));
            rig->state().set(
                state::davSettingProvider,
                std::optional<DAVProps>(DAVProps{dav.url("/"), WebDavServer::kUser, WebDavServer::kPassword,
                                                 QFileInfo(test.archive).fileName()}));
            watch.emplace(
                std::vector<std::string>{rig->home.file(QStringLiteral("backup.zip")).toStdString(),
                                         rig->home.file(QStringLiteral("restore/")).toStdString(),
                                         rig->home.file(QStringLiteral("profiles/")).toStdString()});
            AppController& c = rig->controller();
            restore.emplace(test.overWebDav ? c.restoreOnWebDAV(RestoreOption::all)
                                            : c.restoreFromFile(test.archive, RestoreOption::all));
            if (test.end == End::ownerGone && restore->isReady()) {
                try {
                    runTask(std::move(*restore));
                } catch (...) {
                }
                restore.reset();
            }
        }
        ASSERT_TRUE(restore.has_value()) << "the restore never waited for its copy";
        const QString carrier = rig->home.file(QStringLiteral("backup.zip"));
        const QString restoreDir = rig->home.file(QStringLiteral("restore"));
        const QString profile = profileFile(*rig, kProfileId);
        const QByteArray profileBefore = fileBytes(profile);
        switch (test.end) {
        case End::ownerGone:
            rig->root.reset();
            EXPECT_THROW(runTask(std::move(*restore), 30s), OwnerGone);
            break;
        case End::restored:
            EXPECT_TRUE(runTask(std::move(*restore), 30s));
            EXPECT_EQ(fileBytes(profile) != profileBefore, test.archive == withFiles);
            break;
        case End::refused:
            EXPECT_THROW(runTask(std::move(*restore), 30s), std::exception);
            EXPECT_EQ(fileBytes(profile), profileBefore);
            break;
        }

        EXPECT_FALSE(QFile::exists(carrier));
        EXPECT_FALSE(QFileInfo::exists(restoreDir));
        EXPECT_EQ(QDir(rig->home.file(QStringLiteral("profiles"))).entryList({QStringLiteral("*.part")}),
                  QStringList());
        const std::vector<UnlinkWatch::Removal> removals = watch->removals();
        auto removed = [&](const QString& path, bool byRename) {
            return std::any_of(removals.begin(), removals.end(), [&](const UnlinkWatch::Removal& r) {
                return r.byRename == byRename && QString::fromStdString(r.path).startsWith(path);
            });
        };
        EXPECT_TRUE(removed(carrier, false)) << "the archive's copy was never removed";
        if (test.archive == unpackedOnly) {
            EXPECT_TRUE(removed(restoreDir + QStringLiteral("/profiles/1.yaml"), false));
        }
        if (test.archive == withFiles) {
            EXPECT_TRUE(removed(profile + QLatin1Char('.'), false)) << "the copy kept of the file replaced";
        }
        for (const UnlinkWatch::Removal& removal : removals) {
            EXPECT_FALSE(removal.onWatchingThread)
                << removal.path << (removal.byRename ? " replaced" : " removed") << " on the UI thread";
        }
    }
}

TEST_F(OperationsTest, AfterARestoreTheCurrentProfileIsOneThatExists) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    Profile second;
    second.id = 515151;
    second.label = QStringLiteral("Second");
    rig.store().putProfile(second);
    writeFile(profileFile(rig, second.id), kPlanText);
    ASSERT_TRUE(eventually([&] { return storedProfiles(rig).size() == 2; }));

    struct Case {
        const char* name;
        std::optional<qint64> archived; // the archive's current profile
        std::optional<qint64> before;   // this home's, before the restore
        std::optional<qint64> after;
    };
    const Case cases[] = {
        {"another home's profile: this home's current one stays", 999999, second.id, second.id},
        {"one of this home's profiles", kProfileId, second.id, kProfileId},
        {"none named: none", std::nullopt, second.id, std::nullopt},
        {"another home's profile, and this home's current one is gone", 999999, 777777, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rig.state().set(state::currentProfileIdProvider, test.before);
        Config archived = rig.store().config();
        archived.currentProfileId = test.archived;
        const QString archive =
            settingsOnlyArchive(rig, QStringLiteral("other-home.zip"), settingsText(archived));
        ASSERT_TRUE(runTask(c.restoreFromFile(archive, RestoreOption::all)));
        EXPECT_EQ(rig.store().currentProfileId(), test.after);
    }
}

TEST_F(OperationsTest, ExportedLogsAreOfferedUnderTheLogFileName) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const QString target = rig.home.file(QStringLiteral("saved.log"));
    rig.desktop.saveTarget = target;
    ASSERT_EQ(runTask(rig.controller().exportLogs()), std::optional<bool>(true));
    EXPECT_TRUE(rig.desktop.suggestedNames.back().startsWith(QStringLiteral("Varnel_")));
    EXPECT_TRUE(rig.desktop.suggestedNames.back().endsWith(QStringLiteral(".log")));
    EXPECT_TRUE(fileBytes(target).contains("[INIT] attach start"));

    // A cancelled dialog: false, and the temporary file is gone.
    rig.desktop.saveTarget.clear();
    EXPECT_EQ(runTask(rig.controller().exportLogs()), std::optional<bool>(false));
}

} // namespace

namespace {

TEST_F(OperationsTest, SwitchesChangeOnlyTheirSettingAndTheModeCycles) {
    AppRig rig;
    AppController& c = rig.controller();
    state::Root& root = rig.state();
    auto patch = [&] { return rig.store().config().patchKestrixConfig; };

    // The hotkey's cycle changes the mode only (no group, no address check).
    const int checks = rig.store().checkIpNum();
    for (const auto& [from, to] : std::vector<std::pair<Mode, Mode>>{
             {Mode::rule, Mode::global}, {Mode::global, Mode::direct}, {Mode::direct, Mode::rule}}) {
        root.set(state::patchKestrixConfigProvider, patch().copyWith({.mode = from}));
        c.updateMode();
        EXPECT_EQ(patch().mode, to);
    }
    EXPECT_FALSE(c.getCurrentGroupName().has_value());
    EXPECT_EQ(rig.store().checkIpNum(), checks);
    // The dashboard's choice of global also shows its group, though the profile has none yet.
    c.changeMode(Mode::global);
    EXPECT_EQ(c.getCurrentGroupName(), std::optional<QString>(QStringLiteral("GLOBAL")));
    EXPECT_EQ(rig.store().checkIpNum(), checks + 1);

    // Each toggle flips its own flag and nothing else.
    const Config before = rig.store().config();
    c.updateTun();
    Config expected = before;
    expected.patchKestrixConfig.tun.enable = !before.patchKestrixConfig.tun.enable;
    EXPECT_EQ(rig.store().config(), expected);
    c.updateSystemProxy();
    expected.networkProps.systemProxy = !before.networkProps.systemProxy;
    EXPECT_EQ(rig.store().config(), expected);
    c.updateAutoLaunch();
    expected.appSettingProps.autoLaunch = !before.appSettingProps.autoLaunch;
    EXPECT_EQ(rig.store().config(), expected);
    c.backBlock();
    EXPECT_TRUE(rig.store().backBlock());
    c.unBackBlock();
    EXPECT_FALSE(rig.store().backBlock());

    // Sizes are published after the frame, each of them, in order.
    std::vector<QSizeF> published;
    auto sizes = root.listen<QSizeF>(state::viewSizeProvider,
                                     [&](const QSizeF*, const QSizeF& next) { published.push_back(next); });
    c.updateViewSize(QSizeF(400, 300));
    c.updateViewSize(QSizeF(800, 600));
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(waitUntil([&] { return published.size() == 2; }));
    EXPECT_EQ(published, (std::vector<QSizeF>{QSizeF(400, 300), QSizeF(800, 600)}));

    // A window that cannot tell whether it is shown is hidden.
    ASSERT_TRUE(runTask(c.updateVisible()));
    EXPECT_EQ(rig.desktop.windowHides, 1);

    // Before start-up has finished, another current profile sets nothing up.
    Profile other;
    other.id = 848484;
    rig.store().putProfile(other);
    root.set(state::currentProfileIdProvider, std::optional<qint64>(other.id));
    spin(300ms);
    EXPECT_FALSE(rig.globalState().lastSetupState.has_value());
}

} // namespace

namespace {

TEST_F(OperationsTest, AutomaticPassGoesOnPastAServerThatStopsAnswering) {
    Timings t = fastAppTimings();
    t.httpStall = 400ms;
    ScopedTimings fast(t);
    // Accepts the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection,
                     [&] { held.push_back(silent.nextPendingConnection()); });
    SubscriptionServer server;
    server.set(QStringLiteral("ok"), {kPlanText, {}, 0});
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const Profile stalled = Profile::normal(
        QStringLiteral("Stalled"), QStringLiteral("http://127.0.0.1:%1/sub").arg(silent.serverPort()));
    const Profile working = Profile::normal(QStringLiteral("Working"), server.url("ok"));
    rig.store().putProfile(stalled);
    rig.store().putProfile(working);

    ASSERT_TRUE(runTask(rig.controller().autoUpdateProfiles(), 15s));
    EXPECT_FALSE(rig.store().profile(stalled.id)->lastUpdateDate.has_value());
    EXPECT_TRUE(rig.store().profile(working.id)->lastUpdateDate.has_value());
    EXPECT_EQ(server.hits("ok"), 1);
}

} // namespace
