// The proxies page's controller operations end to end on the stand-in core in a temporary home:
// picks that reach the core after the quiet period and stay in the profile, delay tests measured by
// the core through loopback upstreams (spinner first, then the figure or a timeout), group tests and
// their busy flags, provider refreshes and uploads (confined to the providers folder, checked by the
// core before anything is written).

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "../app/app_test_support.h"
#include "app/provider_upload.h"
#include "pipeline/worker_tasks.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// An HTTP proxy on loopback that answers every test itself: CONNECT is granted, and any request
// gets "204 No Content", after `delayMs`.
class FakeUpstream : public QTcpServer {
public:
    explicit FakeUpstream(int delayMs = 0) : m_delayMs(delayMs) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    while (buffer->contains("\r\n\r\n")) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n") + 4;
                        const QByteArray head = buffer->left(end);
                        buffer->remove(0, end);
                        if (head.startsWith("CONNECT ")) {
                            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                            continue;
                        }
                        QTimer::singleShot(m_delayMs, socket, [socket] {
                            socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
                        });
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return serverPort(); }

private:
    int m_delayMs;
};

std::vector<Json> requestsOf(const QString& log, const QString& method) {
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

QCoro::Task<QList<Group>> noGroups() {
    co_return QList<Group>{};
}

std::optional<qint64> storedDelay(AppRig& rig, const QString& url, const QString& name) {
    const DelayMap map = rig.store().delayTable();
    const auto byUrl = map.constFind(url);
    if (byUrl == map.constEnd()) {
        return std::nullopt;
    }
    return byUrl->value(name);
}

class PageOperations : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }

    // A profile of a selector, a URLTest and a Fallback group (and a load-balance one) over three
    // upstreams: quick, slow (650 ms) and one whose port is closed.
    QString profileText() const {
        return QStringLiteral(
                   "proxies:\n"
                   "  - {name: Fast, type: http, server: 127.0.0.1, port: %1}\n"
                   "  - {name: Slow, type: http, server: 127.0.0.1, port: %2}\n"
                   "  - {name: Dead, type: http, server: 127.0.0.1, port: %3}\n"
                   "proxy-groups:\n"
                   "  - {name: Select, type: select, proxies: [Auto, Fast, Slow, Dead, DIRECT]}\n"
                   "  - {name: Auto, type: url-test, proxies: [Fast, Slow], url: '%4', interval: 300}\n"
                   "  - {name: Backup, type: fallback, proxies: [Dead, Fast]}\n"
                   "  - {name: Balance, type: load-balance, proxies: [Fast, Slow]}\n"
                   "rules:\n  - MATCH,Select\n")
            .arg(fast.port())
            .arg(slow.port())
            .arg(deadPort)
            .arg(autoUrl());
    }
    QString testUrl() const { return QStringLiteral("http://127.0.0.1:%1/generate_204").arg(fast.port()); }
    QString autoUrl() const { return QStringLiteral("http://127.0.0.1:%1/auto_204").arg(fast.port()); }

    // Starts the rig with the profile and the test URL; the groups have been read.
    void start(AppRig& rig, const QString& extra = {}) {
        rig.writeProfile(profileText() + extra);
        Config config = rig.store().config();
        config.appSettingProps.testUrl = testUrl();
        config.appSettingProps.autoRun = true;
        rig.seedConfig(config);
        ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
        ASSERT_TRUE(waitUntil([&] { return rig.store().groups().size() >= 4; }, 10s));
    }

    ScopedTimings timingsScope{fastAppTimings()};
    TempHome logHome;
    QString requestLog = logHome.file(QStringLiteral("requests.log"));
    ScopedEnv env{{"STANDIN_REQUEST_LOG", requestLog.toUtf8()}};
    FakeUpstream fast{0};
    FakeUpstream slow{650};
    quint16 deadPort = freePort();
};

TEST_F(PageOperations, PicksReachTheCoreAfterTheQuietPeriodAndStayInTheProfile) {
    AppRig rig;
    start(rig);
    AppController& c = rig.controller();
    QStringList notices;
    // Ends the connection before `notices` goes: the rig's teardown runs the event loop, where the
    // next queued notice comes up.
    QObject context;
    QObject::connect(&rig.root->messages(), &StatusMessageQueue::shownChanged, &context, [&] {
        for (const auto& m : rig.root->messages().shown()) {
            notices << m.text;
        }
    });
    spin(200ms);
    const size_t before = requestsOf(requestLog, "changeProxy").size();

    c.pickProxy("Select", GroupType::Selector, "Fast");
    EXPECT_EQ(rig.store().selectedMap().value("Select"), std::optional<QString>("Fast"));
    EXPECT_EQ(requestsOf(requestLog, "changeProxy").size(), before); // not before the quiet period
    ASSERT_TRUE(waitUntil([&] { return requestsOf(requestLog, "changeProxy").size() == before + 1; }));
    EXPECT_EQ(requestsOf(requestLog, "changeProxy").back().value("proxy-name", std::string()), "Fast");
    // Kept in the stored profile.
    EXPECT_TRUE(waitUntil([&] {
        const auto rows = runTask(rig.db->profilesDao().all().get()).value_or(QList<Profile>());
        const auto row = findProfile(rows, kProfileId);
        return row && row->selectedMap.value("Select") == std::optional<QString>("Fast");
    }));

    // In a URLTest group a press pins the member; a press on the pinned one gives the choice back.
    c.pickProxy("Auto", GroupType::URLTest, "Slow");
    EXPECT_EQ(rig.store().selectedMap().value("Auto"), std::optional<QString>("Slow"));
    c.pickProxy("Auto", GroupType::URLTest, "Slow");
    EXPECT_EQ(rig.store().selectedMap().value("Auto"), std::optional<QString>(QString()));
    ASSERT_TRUE(waitUntil([&] {
        const auto all = requestsOf(requestLog, "changeProxy");
        return all.size() == before + 2 && all.back().value("group-name", std::string()) == "Auto";
    }));
    EXPECT_EQ(requestsOf(requestLog, "changeProxy").back().value("proxy-name", std::string("?")), "");

    // A load-balance group cannot be chosen in: a short message, nothing stored or sent.
    const TextMap stored = rig.store().selectedMap();
    c.pickProxy("Balance", GroupType::LoadBalance, "Fast");
    EXPECT_EQ(rig.store().selectedMap(), stored);
    EXPECT_TRUE(waitUntil([&] { return notices.contains("The current proxy group cannot be selected."); }));
    spin(200ms);
    EXPECT_EQ(requestsOf(requestLog, "changeProxy").size(), before + 2);
}

// The groups a core reports are read again, after a pause, while it reports none (a core that has
// just been set up may have none yet): three reads at most, after which none is what is shown.
TEST_F(PageOperations, TheGroupsAreReadUpToThreeTimesWhileTheCoreReportsNone) {
    AppRig rig;
    start(rig);
    AppController& c = rig.controller();
    const qsizetype reported = rig.store().groups().size();
    // The reads' groups come from the core's answer as always, but the first `none` computed are empty.
    struct Reads {
        int none = 0;
        int made = 0;
    };
    auto reads = std::make_shared<Reads>();
    CoreController::setGroupsTask([reads](ComputeGroupsState state) {
        return ++reads->made <= reads->none ? noGroups() : toGroupsTask(std::move(state));
    });
    struct RealGroups {
        ~RealGroups() {
            CoreController::setGroupsTask(
                [](ComputeGroupsState state) { return toGroupsTask(std::move(state)); });
        }
    } restore;
    struct Case {
        const char* name;
        int none;
        int reads;
        bool shown;
    };
    const Case cases[] = {
        {"groups at once", 0, 1, true},
        {"none twice, then groups", 2, 3, true},
        {"none three times", 3, 3, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        ASSERT_TRUE(waitUntil([] { return !debouncer().isBusy(FunctionTag::updateGroups); }));
        *reads = Reads{.none = cs.none};
        const size_t asked = requestsOf(requestLog, "getProxies").size();
        ASSERT_TRUE(runTask(c.updateGroups()));
        EXPECT_EQ(reads->made, cs.reads);
        EXPECT_EQ(requestsOf(requestLog, "getProxies").size(), asked + cs.reads);
        EXPECT_EQ(rig.store().groups().size(), cs.shown ? reported : 0);
    }
}

TEST_F(PageOperations, DelayTestsShowTheSpinnerThenTheCoresMeasurement) {
    AppRig rig;
    start(rig);
    AppController& c = rig.controller();
    // Every value the map took for a proxy under the default test URL, in order.
    std::map<QString, QList<std::optional<qint64>>> seen;
    auto sub = rig.state().listen<DelayMap>(state::delayDataSourceProvider, [&](const DelayMap*,
                                                                                const DelayMap& map) {
        for (const QString& name : {QStringLiteral("Fast"), QStringLiteral("Slow"), QStringLiteral("Dead")}) {
            const auto value = map.value(testUrl()).value(name);
            auto& list = seen[name];
            if (value && (list.isEmpty() || list.last() != value)) {
                list.append(value);
            }
        }
    });

    ASSERT_TRUE(runTask(c.proxyDelayTest("Fast", std::nullopt), 20s));
    ASSERT_TRUE(runTask(c.proxyDelayTest("Slow", std::nullopt), 20s));
    ASSERT_TRUE(runTask(c.proxyDelayTest("Dead", std::nullopt), 20s));
    ASSERT_GE(seen["Fast"].size(), 2);
    EXPECT_EQ(seen["Fast"].first(), std::optional<qint64>(0));
    EXPECT_GT(*seen["Fast"].last(), 0);
    EXPECT_EQ(seen["Slow"].first(), std::optional<qint64>(0));
    EXPECT_GE(*seen["Slow"].last(), 600); // amber
    // Measured, not made up: the quick upstream measures below the one that answers 650 ms late (a
    // loaded machine adds to both; a fixed bound would not hold there).
    EXPECT_LT(*seen["Fast"].last(), *seen["Slow"].last());
    EXPECT_EQ(seen["Dead"].first(), std::optional<qint64>(0));
    EXPECT_EQ(*seen["Dead"].last(), -1); // "Timeout"

    // A member that is a group is tested through the proxy it really uses, under that group's URL.
    const size_t before = requestsOf(requestLog, "asyncTestDelay").size();
    ASSERT_TRUE(runTask(c.proxyDelayTest("Auto", std::nullopt), 20s));
    const auto asked = requestsOf(requestLog, "asyncTestDelay");
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_EQ(asked.back().value("test-url", std::string()), autoUrl().toStdString());
    EXPECT_NE(asked.back().value("proxy-name", std::string()), "Auto");

    // A group test: each name once, all started, one bump of the sort counter at the end.
    const qint64 sortBefore = rig.state().read(state::sortNumProvider);
    const size_t tests = requestsOf(requestLog, "asyncTestDelay").size();
    ASSERT_TRUE(runTask(c.delayTest({"Fast", "Slow", "Fast", "Dead"}, std::nullopt), 20s));
    EXPECT_EQ(requestsOf(requestLog, "asyncTestDelay").size(), tests + 3);
    EXPECT_EQ(rig.state().read(state::sortNumProvider), sortBefore + 1);
    // Nothing to test: only the bump.
    ASSERT_TRUE(runTask(c.delayTest({}, std::nullopt)));
    EXPECT_EQ(rig.state().read(state::sortNumProvider), sortBefore + 2);
    EXPECT_EQ(requestsOf(requestLog, "asyncTestDelay").size(), tests + 3);
}

TEST_F(PageOperations, EveryAnswerEndsTheTestAMeasuredZeroToo) {
    AppRig rig;
    const QString url = QStringLiteral("http://127.0.0.1:9/generate_204");
    // The test under way, then the core's answers (a test's or an event's) for three proxies.
    struct Case {
        const char* name;
        std::optional<qint64> answer;
        qint64 stored;
    };
    const Case cases[] = {{"zero", 0, 1}, {"quick", 3, 3}, {"failed", -1, -1}};
    for (const Case& c : cases) {
        rig.store().setDelay(Delay{.name = c.name, .url = url, .value = 0});
        EXPECT_EQ(storedDelay(rig, url, c.name), std::optional<qint64>(0)) << c.name;
        rig.store().queueDelay(Delay{.name = c.name, .url = url, .value = c.answer});
    }
    for (const Case& c : cases) {
        EXPECT_TRUE(waitUntil([&] { return storedDelay(rig, url, c.name) != std::optional<qint64>(0); }))
            << c.name;
        EXPECT_EQ(storedDelay(rig, url, c.name), std::optional<qint64>(c.stored)) << c.name;
    }
}

TEST_F(PageOperations, ALargeGroupIsTestedInSlicesAndAnsweredInFull) {
    QString extra = "  - {name: Many, type: select, proxies: [";
    QString proxies;
    for (int i = 0; i < 250; ++i) {
        extra += (i ? ", " : "") + QStringLiteral("M%1").arg(i);
        proxies += QStringLiteral("  - {name: M%1, type: http, server: 127.0.0.1, port: %2}\n")
                       .arg(i)
                       .arg(i % 2 ? fast.port() : deadPort);
    }
    extra += "]}\n";
    AppRig rig;
    // The extra members and group go in after the base ones.
    QString text = profileText();
    text.replace("proxy-groups:\n", proxies + "proxy-groups:\n" + extra);
    rig.writeProfile(text);
    Config config = rig.store().config();
    config.appSettingProps.testUrl = testUrl();
    config.appSettingProps.autoRun = true;
    rig.seedConfig(config);
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_TRUE(waitUntil([&] { return getGroup(rig.store().groups(), "Many").has_value(); }, 10s));

    const qint64 sortBefore = rig.state().read(state::sortNumProvider);
    ASSERT_TRUE(runTask(rig.controller().delayTestShownGroup("Many", "key"), 30s));
    EXPECT_EQ(rig.state().read(state::sortNumProvider), sortBefore + 1);
    int measured = 0, failed = 0;
    for (int i = 0; i < 250; ++i) {
        const auto d = storedDelay(rig, testUrl(), QStringLiteral("M%1").arg(i));
        ASSERT_TRUE(d.has_value()) << i;
        (*d > 0 ? measured : failed) += 1;
        EXPECT_EQ(*d > 0, i % 2 == 1) << i;
    }
    EXPECT_EQ(measured, 125);
    EXPECT_EQ(failed, 125);
}

TEST_F(PageOperations, AFailingCallStoresATimeoutAndEveryBusyStateEnds) {
    ScopedEnv garbled{{"STANDIN_GARBLED_METHODS", "asyncTestDelay"}};
    AppRig rig;
    start(rig);
    AppController& c = rig.controller();
    const qint64 sortBefore = rig.state().read(state::sortNumProvider);
    const QString key = QStringLiteral("delayTest_group_Select");
    QList<bool> flags;
    auto sub = rig.state().listen<bool>(state::isUpdatingProvider(key),
                                        [&](const bool*, const bool& on) { flags.append(on); });
    const size_t before = requestsOf(requestLog, "asyncTestDelay").size();

    // Two presses in a row run one test.
    bool firstDone = false;
    auto first = [](AppController& c, QString key, bool* done) -> QCoro::Task<void> {
        co_await c.delayTestShownGroup("Select", key);
        *done = true;
    }(c, key, &firstDone);
    ASSERT_TRUE(runTask(c.delayTestShownGroup("Select", key)));
    ASSERT_TRUE(waitUntil([&] { return firstDone; }, 20s));

    // Select shows Auto, Fast, Slow, Dead and DIRECT: Auto resolves to one of the others.
    const auto asked = requestsOf(requestLog, "asyncTestDelay");
    EXPECT_LE(asked.size(), before + 5);
    EXPECT_GE(asked.size(), before + 4);
    for (const char* name : {"Fast", "Slow", "Dead", "DIRECT"}) {
        EXPECT_EQ(storedDelay(rig, testUrl(), name), std::optional<qint64>(-1)) << name;
    }
    EXPECT_EQ(rig.state().read(state::sortNumProvider), sortBefore + 1);
    EXPECT_EQ(flags, (QList<bool>{true, false}));
    EXPECT_FALSE(rig.state().read(state::isUpdatingProvider(key)));
}

TEST_F(PageOperations, ProvidersRefreshAndUploadsGoOnlyIntoTheProvidersFolder) {
    TempHome elsewhere;
    const QString outsideFile = elsewhere.file("outside.yaml");
    {
        QFile f(outsideFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload: []\n");
    }
    const QString providers =
        QStringLiteral(
            "proxy-providers:\n"
            "  remote: {type: http, url: 'http://127.0.0.1:%1/sub', path: ./x.yaml, interval: 3600}\n"
            "  outside: {type: file, path: '%2'}\n"
            "rule-providers:\n"
            "  rules: {type: file, behavior: domain, path: ./profiles/providers/manual/rules.yaml}\n"
            "  local: {type: file, behavior: domain, path: ./profiles/local/rules.yaml}\n")
            .arg(fast.port())
            .arg(outsideFile);
    AppRig rig;
    start(rig, providers);
    AppController& c = rig.controller();
    ASSERT_TRUE(waitUntil([&] { return rig.store().providers().size() == 4; }, 10s));
    auto provider = [&](const QString& name) {
        for (const auto& p : rig.store().providers()) {
            if (p.name == name) {
                return p;
            }
        }
        return ExternalProvider{};
    };
    QStringList notices;
    // Ends the connection before `notices` goes: the rig's teardown runs the event loop, where the
    // next queued notice comes up.
    QObject context;
    QObject::connect(&rig.root->messages(), &StatusMessageQueue::shownChanged, &context, [&] {
        for (const auto& m : rig.root->messages().shown()) {
            notices << m.text;
        }
    });
    const QString remotePath = *provider("remote").path;
    const QString area = QDir(rig.home.path()).filePath("profiles/providers");
    ASSERT_TRUE(remotePath.startsWith(area)) << remotePath.toStdString();

    // Accepted content is written into the provider's file and the row is read again.
    const QByteArray nodes = "proxies:\n  - {name: up, type: http, server: 127.0.0.1, port: 1}\n";
    rig.desktop.picked =
        platform::PickedFile{.name = "nodes.yaml", .path = "/dev/null", .size = nodes.size(), .bytes = nodes};
    ASSERT_TRUE(runTask(c.sideLoadProvider("remote")));
    EXPECT_EQ(fileBytes(remotePath), nodes);
    EXPECT_EQ(requestsOf(requestLog, "sideLoadExternalProvider").size(), 1u);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(" | ").toStdString();

    // Refused by the core: its text is shown, the file keeps what it had.
    rig.desktop.picked->bytes = QByteArray("proxies: [unclosed\n");
    ASSERT_TRUE(runTask(c.sideLoadProvider("remote")));
    EXPECT_EQ(fileBytes(remotePath), nodes);
    EXPECT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    notices.clear();

    // Not UTF-8: refused before the core is asked.
    rig.desktop.picked->bytes = QByteArray("payload: [\xff\xfe]\n");
    ASSERT_TRUE(runTask(c.sideLoadProvider("remote")));
    EXPECT_EQ(fileBytes(remotePath), nodes);
    EXPECT_TRUE(waitUntil([&] { return notices.contains("The file is not UTF-8 text."); }));
    EXPECT_EQ(requestsOf(requestLog, "sideLoadExternalProvider").size(), 2u);

    // A provider whose file lies outside the providers folder is never written, nor the core asked.
    rig.desktop.picked->bytes = nodes;
    ASSERT_TRUE(runTask(c.sideLoadProvider("outside")));
    EXPECT_EQ(fileBytes(outsideFile), QByteArray("payload: []\n"));
    EXPECT_TRUE(waitUntil([&] { return notices.size() >= 2; }));
    EXPECT_EQ(requestsOf(requestLog, "sideLoadExternalProvider").size(), 2u);

    // A local file provider inside the profile area takes the upload too.
    QDir(rig.home.path()).mkpath("profiles/local");
    {
        QFile f(rig.home.file("profiles/local/rules.yaml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload:\n  - old.example\n");
    }
    const QByteArray localRules = "payload:\n  - new.example\n";
    rig.desktop.picked->bytes = localRules;
    const int before = int(notices.size());
    ASSERT_TRUE(runTask(c.sideLoadProvider("local")));
    EXPECT_EQ(fileBytes(rig.home.file("profiles/local/rules.yaml")), localRules);
    EXPECT_EQ(int(notices.size()), before) << notices.join(" | ").toStdString();

    // A relative path inside the folder is created with its folders.
    const QByteArray rules = "payload:\n  - example.com\n";
    rig.desktop.picked->bytes = rules;
    ASSERT_TRUE(runTask(c.sideLoadProvider("rules")));
    EXPECT_EQ(fileBytes(QDir(area).filePath("manual/rules.yaml")), rules);

    // A file too large for one control message is refused before it is read whole.
    const QString big = rig.home.file("big.yaml");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(33LL * 1024 * 1024));
    }
    rig.desktop.picked = platform::PickedFile{
        .name = "big.yaml", .path = big, .size = 33LL * 1024 * 1024, .bytes = std::nullopt};
    ASSERT_TRUE(runTask(c.sideLoadProvider("rules")));
    EXPECT_TRUE(waitUntil([&] { return notices.contains("The file is larger than 32 MB."); }));
    EXPECT_EQ(fileBytes(QDir(area).filePath("manual/rules.yaml")), rules);
    // A file named but not loaded yet is read from its path.
    const QString small = rig.home.file("small.yaml");
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload:\n  - b.example\n");
    }
    rig.desktop.picked =
        platform::PickedFile{.name = "small.yaml", .path = small, .size = 24, .bytes = std::nullopt};
    ASSERT_TRUE(runTask(c.sideLoadProvider("rules")));
    EXPECT_EQ(fileBytes(QDir(area).filePath("manual/rules.yaml")), QByteArray("payload:\n  - b.example\n"));

    // The file dialog cancelled: nothing at all.
    rig.desktop.picked.reset();
    const int shown = int(notices.size());
    ASSERT_TRUE(runTask(c.sideLoadProvider("remote")));
    spin(100ms);
    EXPECT_EQ(int(notices.size()), shown);

    // A refresh holds the row's busy flag while it runs.
    QList<bool> flags;
    auto sub = rig.state().listen<bool>(state::isUpdatingProvider("provider_remote"),
                                        [&](const bool*, const bool& on) { flags.append(on); });
    ASSERT_TRUE(runTask(c.refreshProvider("remote")));
    EXPECT_EQ(flags, (QList<bool>{true, false}));
    EXPECT_TRUE(rig.ui.dialogs.empty());
    // One the core does not know: its refusal in a dialog titled "Tip", and in the list of all refusals.
    QList<ExternalProvider> list = rig.store().providers();
    ExternalProvider ghost = provider("remote");
    ghost.name = "ghost";
    list.append(ghost);
    rig.store().setProviders(list);
    ASSERT_TRUE(runTask(c.refreshProvider("ghost")));
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs[0].title, QStringLiteral("Tip"));
    EXPECT_TRUE(rig.ui.dialogs[0].message.contains("ghost"));
    ASSERT_TRUE(runTask(c.refreshAllProviders()));
    ASSERT_EQ(rig.ui.updatingMessages.size(), 1u);
    ASSERT_EQ(rig.ui.updatingMessages[0].size(), 1);
    EXPECT_EQ(rig.ui.updatingMessages[0][0].label, QStringLiteral("ghost"));
    for (const auto& p : rig.store().providers()) {
        EXPECT_FALSE(rig.state().read(state::isUpdatingProvider(ExternalProviderExt::updatingKey(p))));
    }
}

TEST(ProviderUpload, TargetsStayInsideTheProfileArea) {
    TempHome home;
    const QString h = home.path();
    const QString profiles = QDir(h).filePath("profiles");
    const QString area = QDir(h).filePath("profiles/providers");
    QDir().mkpath(area + "/1/proxies");
    QDir().mkpath(h + "/elsewhere");
    QFile::link(h + "/elsewhere", area + "/escape"); // a link inside that leads out
    QFile::link(area + "/1", h + "/shortcut");       // a link outside that leads in
    struct Case {
        QString path;
        std::optional<QString> target;
    };
    for (const Case& c : {
             Case{area + "/1/proxies/abc", area + "/1/proxies/abc"},
             Case{"profiles/providers/new/x.yaml", area + "/new/x.yaml"},
             Case{"./profiles/providers/../providers/y.yaml", area + "/y.yaml"},
             Case{"profiles/providers/../../config.yaml", std::nullopt},
             Case{area + "/escape/z.yaml", std::nullopt},
             Case{h + "/shortcut/w.yaml", area + "/1/w.yaml"},
             Case{h + "/profiles-evil/a.yaml", std::nullopt},
             Case{area, std::nullopt},
             Case{area + "/1", std::nullopt},
             Case{"/etc/passwd", std::nullopt},
             Case{"", std::nullopt},
             // A local file a profile names, in a folder of its own under the profiles.
             Case{"./profiles/local/rules.yaml", profiles + "/local/rules.yaml"},
             Case{h + "/profiles/providers-evil/a.yaml", profiles + "/providers-evil/a.yaml"},
             // The profiles themselves, and anything beside the profiles folder.
             Case{"profiles/391063601340747776.yaml", std::nullopt},
             Case{"profiles/other.yaml", std::nullopt},
             Case{"rules/local.yaml", std::nullopt},
             Case{h + "/config.yaml", std::nullopt},
         }) {
        EXPECT_EQ(providerUploadTarget(c.path, h, profiles), c.target) << c.path.toStdString();
    }
}

TEST(ProviderUpload, OnlyWellFormedUtf8IsText) {
    EXPECT_EQ(decodeUtf8Strict("plain"), std::optional<QString>("plain"));
    EXPECT_EQ(decodeUtf8Strict("\xe6\x9d\xb1\xe4\xba\xac"),
              std::optional<QString>(QString::fromUtf8("東京")));
    EXPECT_EQ(decodeUtf8Strict("\xef\xbb\xbfkey: v"), std::optional<QString>("key: v"));
    EXPECT_EQ(decodeUtf8Strict("bad \xff"), std::nullopt);
    EXPECT_EQ(decodeUtf8Strict("cut \xe6\x9d"), std::nullopt);
    EXPECT_EQ(decodeUtf8Strict("\xc0\xaf"), std::nullopt); // an overlong slash
}

} // namespace
