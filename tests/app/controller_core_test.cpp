// The controller against the real stand-in core in a temporary home: start-up, the written
// configuration and the order of the core requests, the update loop with real traffic, stop, a
// crash, TUN rights, override scripts in the setup, and the exit watchdog.

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "app/core_event_handler.h"
#include "app_test_support.h"
#include "auth/auth_errors.h"
#include "auth/login_failure.h"
#include "auth/managed_subscription.h"
#include "auth/rule_override.h"
#include "common/errors.h"
#include "l10n/app_localizations.h"
#include "latch.h"
#include "storage/backup/backup.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

class ControllerCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
};

QString expectedConfig(const AppRig& rig) {
    QString text = QString::fromUtf8(readFixture(QStringLiteral("app/config_forced.yaml")));
    text.replace(QStringLiteral("@MIXED_PORT@"), QString::number(rig.mixedPort));
    return text;
}

// One HTTP exchange through the core's mixed port to a loopback server.
QByteArray fetchThroughMixedPort(quint16 mixedPort, quint16 serverPort) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), mixedPort));
    QNetworkReply* reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/data").arg(serverPort))));
    waitUntil([&] { return reply->isFinished(); }, 10s);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// A minimal HTTP server that answers every request with a body of the given size.
class BulkServer : public QTcpServer {
public:
    explicit BulkServer(int size) : m_body(size, 'v') {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }

private:
    QByteArray m_body;
};

TEST_F(ControllerCoreTest, StartUpConnectsInitialisesAppliesAndStartsInOrder) {
    TempHome logHome;
    const QString requestLog = logHome.file(QStringLiteral("requests.log"));
    ScopedEnv env{{"STANDIN_REQUEST_LOG", requestLog.toUtf8()}};
    AppRig rig;
    Config config = rig.store().config();
    config.appSettingProps.autoRun = true;
    rig.store().setConfig(config);

    std::vector<CoreStatus> statuses;
    QObject context;
    QObject::connect(&rig.store(), &AppStore::coreStatusChanged, &context,
                     [&](CoreStatus s) { statuses.push_back(s); });
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    EXPECT_TRUE(rig.controller().attached());
    EXPECT_TRUE(rig.store().initialized());
    EXPECT_EQ(rig.store().coreStatus(), CoreStatus::connected);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), CoreStatus::connected); // from the initial connecting
    // The start-up waits 300 ms; the timer and this clock count whole milliseconds apart, so one may
    // read a millisecond short of the other.
    EXPECT_GE(timer.elapsed(), 299);

    // Init copied the shipped geo files into the home directory.
    for (const char* name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
        EXPECT_TRUE(QFile::exists(rig.home.file(QString::fromLatin1(name)))) << name;
    }
    // The forced apply wrote the final configuration.
    EXPECT_EQ(rig.configYaml(), expectedConfig(rig));
    ASSERT_TRUE(rig.globalState().lastSetupState.has_value());
    EXPECT_EQ(rig.globalState().lastSetupState->profileId, std::optional<qint64>(kProfileId));

    // The setup reaches the core before its listeners are opened.
    waitUntil([&] { return requestMethods(requestLog).contains(QStringLiteral("startListener")); });
    const QStringList methods = requestMethods(requestLog);
    const qsizetype init = methods.indexOf(QStringLiteral("initKestrix"));
    const qsizetype setup = methods.indexOf(QStringLiteral("setupConfig"));
    const qsizetype listen = methods.indexOf(QStringLiteral("startListener"));
    ASSERT_GE(init, 0) << methods.join(u',').toStdString();
    EXPECT_LT(init, setup);
    EXPECT_LT(setup, listen);
    EXPECT_FALSE(rig.globalState().initStatusPending);

    // The loop appends one sample per period and counts real bytes through the mixed port.
    BulkServer server(64 * 1024);
    EXPECT_EQ(fetchThroughMixedPort(rig.mixedPort, server.serverPort()).size(), 64 * 1024);
    EXPECT_TRUE(waitUntil([&] { return rig.store().traffics().length() >= 3; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return rig.store().totalTraffic().down >= 64 * 1024; }, 10s))
        << rig.store().totalTraffic().down;
    EXPECT_TRUE(rig.store().runTime().has_value());
    EXPECT_TRUE(rig.globalState().isStart());

    // Stop clears the samples, the totals and the run time, and asks for an IP check.
    const int checks = rig.store().checkIpNum();
    ASSERT_TRUE(runTask(rig.controller().updateStatus(false)));
    EXPECT_EQ(rig.store().traffics().length(), 0);
    EXPECT_EQ(rig.store().totalTraffic().down, 0);
    EXPECT_FALSE(rig.store().runTime().has_value());
    EXPECT_FALSE(rig.globalState().startTime.has_value());
    EXPECT_EQ(rig.store().checkIpNum(), checks + 1);
    spin(600ms);
    EXPECT_EQ(rig.store().traffics().length(), 0) << "no pass after the stop";
    EXPECT_TRUE(requestMethods(requestLog).contains(QStringLiteral("stopListener")));
}

// Core calls still out when the root goes (a rig torn down, the client ending): each ends at its
// answer instead of running into the controller that went with the root.
TEST_F(ControllerCoreTest, CoreCallsOutWhenTheRootGoesEndWithoutTouchingIt) {
    using Operation = std::function<QCoro::Task<void>(AppController&)>;
    struct Case {
        const char* name;
        Operation operation;
    };
    const std::vector<Case> cases = {
        {"a provider's update",
         [](AppController& c) -> QCoro::Task<void> {
             co_await c.updateProvider(ExternalProvider{.name = QStringLiteral("ads")});
         }},
        {"a zone's placeholder profile",
         [](AppController& c) -> QCoro::Task<void> {
             co_await c.saveManagedPlaceholderProfile(QStringLiteral("Zone"), QStringLiteral("zone1"),
                                                      std::nullopt, QString());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
        auto operation = c.operation(rig.controller());
        rig.root.reset();
        EXPECT_THROW(runTask(std::move(operation)), OwnerGone);
    }

    // A provider the core reports loaded is read again; the answer comes after the handler and its
    // controller are gone (a later call on the same connection is answered after it). Nothing may
    // then be scheduled for the controller: the groups' re-read would run into it later.
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    auto handler = std::make_unique<CoreEventHandler>(rig.controller());
    handler->onLoaded(QStringLiteral("ads"));
    handler.reset();
    rig.root.reset();
    EXPECT_TRUE(runTask(rig.core->getExternalProvider(QStringLiteral("ads"))).has_value());
    EXPECT_FALSE(debouncer().isBusy(FunctionTag::loadedProvider));
    debouncer().cancel(FunctionTag::loadedProvider);
}

TEST_F(ControllerCoreTest, StartWhileStartedKeepsOneLoopAndTheFirstStartTime) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
    const auto first = rig.globalState().startTime;
    ASSERT_TRUE(first.has_value());
    spin(50ms);
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
    EXPECT_EQ(rig.globalState().startTime, first);
    // One loop: one sample per period, not two. Five new samples take at least four periods from one
    // loop (a loaded machine only makes them later) and about half that from two.
    const int before = rig.store().traffics().length();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return rig.store().traffics().length() >= before + 5; }, 20s));
    EXPECT_GE(clock.elapsed(), 650) << "samples came faster than one loop makes them";
    runTask(rig.controller().updateStatus(false));
}

TEST_F(ControllerCoreTest, ConcurrentRestartsRunOneAfterTheOther) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    // The live cores are counted all the while the restarts run, not only once they are over.
    std::size_t most = 0;
    int samples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        most = std::max(most, childProcesses().size());
        ++samples;
    });
    sampler.start(2ms);
    auto three = [](AppController& c) -> QCoro::Task<void> {
        auto a = c.restartCore();
        auto b = c.restartCore();
        auto d = c.restartCore();
        co_await std::move(a);
        co_await std::move(b);
        co_await std::move(d);
    }(rig.controller());
    ASSERT_TRUE(runTask(std::move(three), 60s));
    sampler.stop();
    EXPECT_EQ(rig.store().coreStatus(), CoreStatus::connected);
    EXPECT_GE(samples, 20) << "the restarts were sampled";
    EXPECT_EQ(most, 1u) << "never two cores at once";
    EXPECT_EQ(childProcesses().size(), 1u);
}

TEST_F(ControllerCoreTest, CrashWhileConnectedDisconnectsAndShutsDown) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_EQ(rig.store().coreStatus(), CoreStatus::connected);
    const auto children = childProcesses();
    ASSERT_EQ(children.size(), 1u);
    ::kill(children.front(), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return rig.store().coreStatus() == CoreStatus::disconnected; }, 10s));
    EXPECT_TRUE(
        waitUntil([&] { return !rig.service->isConnected() && !rig.service->hasCoreProcess(); }, 10s));
    // The crash text is shown while the window is in the foreground.
    EXPECT_TRUE(waitUntil([&] { return !rig.root->messages().shown().isEmpty(); }, 10s));

    // A later crash notice finds the status no longer connected and does nothing.
    const int queued = rig.root->messages().waiting();
    rig.events.sendEvent(CoreEvent{.type = CoreEventType::crash, .data = Json("again")});
    spin(100ms);
    EXPECT_EQ(rig.root->messages().waiting(), queued);
}

// A core killed under a running proxy: the run ends as a stop ends it (no start time, no run time,
// no loop adding samples, totals cleared), and a start afterwards is a fresh one.
TEST_F(ControllerCoreTest, ACrashWhileRunningEndsTheRunAsAStopDoes) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
    ASSERT_TRUE(waitUntil([&] { return rig.store().runTime().has_value(); }, 5s));
    const int checks = rig.store().checkIpNum();
    const auto children = childProcesses();
    ASSERT_EQ(children.size(), 1u);
    ::kill(children.front(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return rig.store().coreStatus() == CoreStatus::disconnected; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return !rig.store().runTime().has_value(); }, 10s)) << "the run time goes on";
    EXPECT_FALSE(rig.store().isStart());
    EXPECT_FALSE(rig.globalState().startTime.has_value());
    EXPECT_EQ(rig.store().traffics().length(), 0);
    EXPECT_EQ(rig.store().totalTraffic().up, 0);
    EXPECT_EQ(rig.store().checkIpNum(), checks + 1);
    // No loop left behind to bring the run time back: a pass would have come within one period.
    spin(timings().updateLoop + 200ms);
    EXPECT_FALSE(rig.store().runTime().has_value());
}

TEST_F(ControllerCoreTest, ACoreThatDiesAtStartIsReportedAtOnceAndStartUpWaitsOutNoCall) {
    // A call waiting for a connection would wait far longer than the start-up is given here.
    timingsScope.get().coreConnectionWait = 120s;
    ScopedEnv env{{"STANDIN_EXIT_AT_ONCE", "1"}};
    AppRig rig;
    Config config = rig.store().config();
    config.appSettingProps.autoRun = true;
    rig.seedConfig(config);
    ShownNotices shown(rig.root->messages());
    const QStringList& notices = shown.texts;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    EXPECT_TRUE(rig.store().initialized());
    EXPECT_EQ(rig.store().coreStatus(), CoreStatus::disconnected);
    EXPECT_FALSE(rig.globalState().isStart());
    EXPECT_FALSE(rig.store().runTime().has_value());
    EXPECT_TRUE(waitUntil([&] { return notices.contains(appLocalizations().coreStopped()); }, 5s))
        << notices.join(u'|').toStdString();
    // The port was never the trouble.
    for (const MessageDialog& dialog : rig.ui.dialogs) {
        EXPECT_NE(dialog.message, appLocalizations().coreListenFailed());
    }
}

TEST_F(ControllerCoreTest, AListenerThatCannotOpenLeavesTheProxyStoppedWithALastingMessage) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    auto listenerDialogs = [&rig] {
        return std::count_if(rig.ui.dialogs.begin(), rig.ui.dialogs.end(), [](const MessageDialog& d) {
            return d.message == appLocalizations().coreListenFailed();
        });
    };
    auto movePortTo = [&rig](quint16 port) {
        Config config = rig.store().config();
        config.patchKestrixConfig.mixedPort = port;
        rig.seedConfig(config);
    };

    // A live update to a port someone else holds: nothing listens, and the proxy is shown stopped.
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
    ASSERT_TRUE(rig.globalState().isStart());
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    movePortTo(blocker.serverPort());
    ASSERT_TRUE(runTask(rig.controller().updateConfig()));
    EXPECT_FALSE(rig.globalState().isStart());
    EXPECT_TRUE(waitUntil([&] { return !rig.store().runTime().has_value(); }, 5s));
    EXPECT_EQ(listenerDialogs(), 1);
    const qint64 samples = rig.store().traffics().length();
    spin(500ms);
    EXPECT_EQ(rig.store().traffics().length(), samples) << "no update loop over no listener";

    // A start on the taken port fails the same way; once the port is changed, the start uses it.
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
    EXPECT_FALSE(rig.globalState().isStart());
    EXPECT_EQ(listenerDialogs(), 2);
    const quint16 next = freePort();
    movePortTo(next);
    ASSERT_TRUE(runTask(rig.controller().updateConfig()));
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
    EXPECT_TRUE(rig.globalState().isStart());
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, next);
    EXPECT_TRUE(probe.waitForConnected(3000));
    EXPECT_EQ(listenerDialogs(), 2);
    runTask(rig.controller().updateStatus(false));
}

// A task that fails the way `raise` does.
QCoro::Task<void> raising(std::function<void()> raise) {
    raise();
    co_return;
}

TEST_F(ControllerCoreTest, FailuresAreToldInTheInterfaceLanguage) {
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
    struct English {
        ~English() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
    } english;
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ShownNotices shown(rig.root->messages());
    const QStringList& notices = shown.texts;
    // Chinese, but for the data from outside at its end: no Latin letter is left once that is gone.
    auto speaksChinese = [](QString text, const QString& data) {
        if (!text.endsWith(data)) {
            return false;
        }
        text.chop(data.size());
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        return !text.trimmed().isEmpty() && !text.contains(latin);
    };

    // Operations that end in a failure, shown as a short notice (the default) or as a dialog: the
    // words of a library, of the system or of the core follow a sentence of ours; our own failures
    // are told by catalogue key.
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString data;
    };
    const Case cases[] = {
        {"another's words", [] { throw std::runtime_error("cannot listen on mixed-port 8000"); },
         QStringLiteral("cannot listen on mixed-port 8000")},
        {"ours with a path",
         [] { throw UserError::byKey(QStringLiteral("failureFileRead"), QStringLiteral("/tmp/x.yaml")); },
         QStringLiteral("/tmp/x.yaml")},
        {"ours alone", [] { throw UserError::byKey(QStringLiteral("failureNoImportableNodes")); }, QString()},
        // The account layer's own type, caught by that type elsewhere, English in what() for the log.
        {"the account layer's, keyed",
         [] { throw AuthError(auth::kRuleSourceUnavailable.text, auth::kRuleSourceUnavailable.key); },
         QString()},
        {"a damaged backup archive", [] { throw InvalidBackupFile(); }, QString()},
        // A managed update that kept the last working profile: the reason and the kept profile's
        // sentence, the panel's own words (data) after them.
        {"a managed update that kept the profile",
         [] { throw AuthManagedSyncFailure(std::make_exception_ptr(AuthError(auth::kDownloadFailed)), 1); },
         QString()},
        // A sign-in that failed again during an account sync reads as the sign-in card tells it.
        {"a sign-in that failed again",
         [] {
             throw AuthLoginFailure(QStringLiteral("Login failed."), QStringLiteral("unknown"), QString(),
                                    {});
         },
         QString()},
        {"a managed update the panel refused",
         [] { throw AuthManagedSyncFailure(std::make_exception_ptr(AuthError("subscription expired")), 1); },
         QStringLiteral("subscription expired")},
    };
    for (const bool dialog : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dialog ? " in a dialog" : " in a notice"));
            RunOptions options;
            options.silence = !dialog;
            const auto dialogsBefore = rig.ui.dialogs.size();
            const auto noticesBefore = notices.size();
            std::function<QCoro::Task<void>()> action = [raise = c.raise] { return raising(raise); };
            EXPECT_EQ(runTask(rig.controller().safeRunVoid(action, options)), std::optional<bool>(false));
            if (dialog) {
                ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() > dialogsBefore; }, 5s));
                EXPECT_TRUE(speaksChinese(rig.ui.dialogs.back().message, c.data))
                    << rig.ui.dialogs.back().message.toStdString();
            } else {
                ASSERT_TRUE(waitUntil([&] { return notices.size() > noticesBefore; }, 5s));
                EXPECT_TRUE(speaksChinese(notices.last(), c.data)) << notices.last().toStdString();
            }
        }
    }

    // The core's own error line is shown after a sentence of ours.
    const auto noticesBefore = notices.size();
    rig.events.sendEvent(
        CoreEvent{.type = CoreEventType::log,
                  .data = Json::parse(
                      R"({"LogLevel":"error","Payload":"listen tcp :8000: bind: address already in use"})")});
    ASSERT_TRUE(waitUntil([&] { return notices.size() > noticesBefore; }, 5s));
    EXPECT_TRUE(
        speaksChinese(notices.last(), QStringLiteral("listen tcp :8000: bind: address already in use")))
        << notices.last().toStdString();

    // A setup that the running core cannot listen for (the port taken meanwhile): the proxy stops
    // with the lasting message of a taken port, not the core's answer.
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
    ASSERT_TRUE(rig.globalState().isStart());
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    Config config = rig.store().config();
    config.patchKestrixConfig.mixedPort = blocker.serverPort();
    rig.seedConfig(config);
    const auto dialogsBefore = rig.ui.dialogs.size();
    std::function<QCoro::Task<void>()> setup = [&rig] { return rig.controller().setupConfig(nullptr); };
    // Ended by the listener's message, not by a failure of its own.
    EXPECT_EQ(runTask(rig.controller().safeRunVoid(setup)), std::optional<bool>(true));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() > dialogsBefore; }, 5s));
    EXPECT_EQ(rig.ui.dialogs.back().message, appLocalizations().coreListenFailed());
    EXPECT_TRUE(speaksChinese(rig.ui.dialogs.back().message, QString()));
    EXPECT_FALSE(rig.globalState().isStart());
}

TEST_F(ControllerCoreTest, TunGrantedRestartsTheCoreAndRefusedTurnsItOff) {
    {
        AppRig rig;
        rig.authorizeAnswers = {AuthorizeCode::success, AuthorizeCode::none};
        Config config = rig.store().config();
        config.patchKestrixConfig.tun.enable = true;
        rig.seedConfig(config);
        ASSERT_TRUE(runTask(rig.root->startUp(), 60s));
        EXPECT_EQ(rig.authorizeCalls, 2);
        EXPECT_TRUE(rig.store().realTunEnable());
        EXPECT_EQ(rig.store().coreStatus(), CoreStatus::connected);
        EXPECT_TRUE(rig.configYaml().contains(QStringLiteral("tun:\n  enable: true")))
            << rig.configYaml().toStdString();
    }
    {
        AppRig rig;
        rig.authorizeAnswers = {AuthorizeCode::error};
        Config config = rig.store().config();
        config.patchKestrixConfig.tun.enable = true;
        rig.seedConfig(config);
        ASSERT_TRUE(runTask(rig.root->startUp(), 60s));
        EXPECT_EQ(rig.authorizeCalls, 1);
        EXPECT_FALSE(rig.store().realTunEnable());
        EXPECT_FALSE(rig.configYaml().contains(QStringLiteral("tun:\n  enable: true")))
            << rig.configYaml().toStdString();
    }
}

TEST_F(ControllerCoreTest, OverrideScriptShapesTheWrittenConfiguration) {
    AppRig rig;
    Script script;
    script.id = 77;
    script.label = QStringLiteral("s");
    state::Scripts{rig.state()}.put(script);
    QDir().mkpath(rig.home.file("scripts"));
    QFile file(rig.home.file("scripts/77.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(function main(config) {
        return { ...config, rules: ["DOMAIN,example.com,DIRECT", ...(config.rules ?? [])],
                 seen: Object.keys(config["proxy-providers"] ?? {}).length };
    })");
    file.close();
    Profile profile = *rig.store().profile(kProfileId);
    profile.overwriteType = OverwriteType::script;
    profile.scriptId = 77;
    rig.store().putProfile(profile);

    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const QString yaml = rig.configYaml();
    EXPECT_TRUE(yaml.contains(QStringLiteral("DOMAIN,example.com,DIRECT"))) << yaml.toStdString();

    // A script that throws fails the setup with its text as a short message; the file stays.
    QFile broken(rig.home.file("scripts/77.js"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("function main(c) { throw new Error('override broke'); }");
    broken.close();
    ASSERT_TRUE(runTask(rig.controller().applyProfile(true)));
    EXPECT_EQ(rig.configYaml(), yaml);
    // The failed setup still counts as applied.
    ASSERT_TRUE(rig.globalState().lastSetupState.has_value());
    EXPECT_EQ(rig.globalState().lastSetupState->overwriteType, OverwriteType::script);
    // The failure's text reaches the screen (after any message queued before it).
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& shown = rig.root->messages().shown();
            return !shown.isEmpty() && shown.front().text.contains(QStringLiteral("Error: override broke"));
        },
        5s))
        << (rig.root->messages().shown().isEmpty() ? std::string("nothing shown")
                                                   : rig.root->messages().shown().front().text.toStdString());
}

TEST_F(ControllerCoreTest, AProfileTheCoreDoesNotReadBackAsAConfigurationFailsTheSetupInWordsThatFit) {
    // The core's reading of the profile is no configuration, or comes too late. The setup fails and
    // says which: it never sets the core up without the profile's proxies, groups and rules, nor
    // calls a running core "not running", nor speaks of a check or a save that no setup makes.
    struct Case {
        const char* name;
        const char* variable; // the stand-in core's switch, for getConfig
        const char* delayMs;  // how late the core answers the methods of STANDIN_DELAY_METHODS
        const char* key;
    };
    const Case cases[] = {
        {"a text that is no record", "STANDIN_GARBLED_METHODS", "", "coreAnswerNotProfile"},
        {"a list instead of a map", "STANDIN_WRONG_TYPE_METHODS", "", "coreAnswerNotProfile"},
        {"no answer within the limit", "STANDIN_DELAY_METHODS", "4500", "coreNoAnswerProfile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timings t = fastAppTimings();
        t.defaultTimeout = 1500ms;
        ScopedTimings scope(t);
        ScopedEnv env{{c.variable, "getConfig"}, {"STANDIN_REPLY_DELAY_MS", c.delayMs}};
        AppRig rig;
        ShownNotices shown(rig.root->messages());
        const QStringList& notices = shown.texts;
        ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
        const QString expected = appLocalizations().text(QString::fromLatin1(c.key));
        EXPECT_TRUE(waitUntil([&] { return notices.contains(expected); }, 10s))
            << notices.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(notices.contains(appLocalizations().coreNotRunning()));
        // Nothing was written for the core from an empty reading.
        EXPECT_EQ(rig.configYaml(), QString()) << rig.configYaml().toStdString();
    }
}

TEST_F(ControllerCoreTest, APreviewOfAProfileTheCoreDoesNotReadIsTheFailureNeverAnEmptyConfiguration) {
    // The preview's configuration is built the way a setup builds it: a reading of the profile that
    // is no configuration answers the failure's words, which the screens show in place of the text.
    const struct {
        const char* name;
        const char* variable;
    } cases[] = {{"a text that is no record", "STANDIN_GARBLED_METHODS"},
                 {"a list instead of a map", "STANDIN_WRONG_TYPE_METHODS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env{{c.variable, "getConfig"}};
        AppRig rig;
        ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
        const std::optional<Result<QString>> preview =
            runTask(rig.controller().profilePreviewText(kProfileId), 20s);
        ASSERT_TRUE(preview.has_value());
        EXPECT_FALSE(preview->data.has_value()) << preview->data.value_or(QString()).toStdString();
        EXPECT_EQ(preview->message, appLocalizations().text(QStringLiteral("coreAnswerNotProfile")));
    }
    // A profile the core reads is its configuration as YAML.
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const std::optional<Result<QString>> preview =
        runTask(rig.controller().profilePreviewText(kProfileId), 20s);
    ASSERT_TRUE(preview.has_value() && preview->data.has_value());
    EXPECT_TRUE(preview->data->contains(QLatin1String("proxies:"))) << preview->data->toStdString();
}

TEST_F(ControllerCoreTest, FirstSetupUsesWhatAnEarlierRunStored) {
    // Nothing is in memory yet when start-up applies: the profile, its rule and its type come from the
    // database, read while the setup waits.
    AppRig rig({}, [](Database& db, const Profile& base) {
        Profile profile = base;
        profile.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("DIRECT")}};
        ASSERT_TRUE(runTask(db.profilesDao().setAll({profile})));
        Rule added;
        added.id = 9001;
        added.value = QStringLiteral("DOMAIN,stored.example,REJECT");
        ASSERT_TRUE(runTask(db.rulesDao().putProfileAddedRule(kProfileId, added)));
    });
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    EXPECT_TRUE(rig.configYaml().contains(QStringLiteral("DOMAIN,stored.example,REJECT")))
        << rig.configYaml().toStdString();
    ASSERT_TRUE(rig.globalState().lastSetupState.has_value());
    EXPECT_EQ(rig.globalState().lastSetupState->addedRules.size(), 1);
    EXPECT_EQ(rig.controller().setupParams().selectedMap.value(QStringLiteral("Proxy")),
              QStringLiteral("DIRECT"));
}

TEST_F(ControllerCoreTest, LiveUpdateNeverOvertakesASetupInFlight) {
    TempHome logHome;
    const QString requestLog = logHome.file(QStringLiteral("requests.log"));
    ScopedEnv env{{"STANDIN_REQUEST_LOG", requestLog.toUtf8()}};
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    QFile::remove(requestLog);
    auto both = [](AppController& c) -> QCoro::Task<void> {
        auto setup = c.applyProfile(true);
        auto update = c.updateConfig();
        co_await std::move(update);
        co_await std::move(setup);
    }(rig.controller());
    ASSERT_TRUE(runTask(std::move(both), 30s));
    const QStringList methods = requestMethods(requestLog);
    const qsizetype setup = methods.indexOf(QStringLiteral("setupConfig"));
    const qsizetype update = methods.indexOf(QStringLiteral("updateConfig"));
    ASSERT_GE(setup, 0) << methods.join(u',').toStdString();
    ASSERT_GE(update, 0) << methods.join(u',').toStdString();
    EXPECT_LT(setup, update);
}

// A helper service that refuses every connection until told to hang; then it takes each one and
// never answers.
class HangingHelper : public QTcpServer {
public:
    bool hang = false;
    HangingHelper() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                if (!hang) {
                    socket->abort();
                    socket->deleteLater();
                }
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
};

TEST_F(ControllerCoreTest, ExitEndsThroughTheWatchdogWhenAStepHangs) {
    // The system-proxy step hangs.
    {
        AppRig rig;
        ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
        rig.desktop.hangProxyStop = true;
        QElapsedTimer timer;
        timer.start();
        auto exit = rig.controller().handleExit();
        EXPECT_TRUE(waitUntil([&] { return rig.desktop.exits > 0; }, 20s));
        EXPECT_GE(timer.elapsed(), 500); // the scaled 3 s limit (600 ms), not earlier
        EXPECT_EQ(rig.desktop.trayDestroys, 1);
        rig.desktop.never.open();
        EXPECT_TRUE(runTask(std::move(exit), 10s));
    }
    // The core step hangs: the helper service takes the stop request and never answers.
    {
        HangingHelper helper;
        ASSERT_TRUE(helper.isListening());
        AppRig rig({}, {}, std::nullopt, helper.serverPort());
        ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
        helper.hang = true;
        // The request's own limit lies far beyond the wait below: only the watchdog ends the exit
        // within it.
        timings().helperRequest = 10min;
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        auto exit = rig.controller().handleExit();
        EXPECT_TRUE(waitUntil([&] { return rig.desktop.exits > 0; }, 20s));
        EXPECT_GE(timer.elapsed(), 500);
        // The proxy and tray steps ran; the core step was still waiting when the watchdog ended it.
        EXPECT_EQ(rig.desktop.trayDestroys, 1);
        EXPECT_FALSE(log.contains(LogLevel::info, QStringLiteral("exit")));
        EXPECT_FALSE(helper.findChildren<QTcpSocket*>().isEmpty()) << "the stop request is held";
        // Let the step end (the request gives up) so nothing is left running.
        timings().helperRequest = 50ms;
        helper.close();
        for (QTcpSocket* socket : helper.findChildren<QTcpSocket*>()) {
            socket->abort();
        }
        waitUntil([&] { return childProcesses().empty(); }, 10s);
    }
}

// Something holds the UI thread past the exit's limit, as Qt's file dialog does while it syncs its own
// settings file on a slow disk: the watchdog, on a thread of its own, ends the process at the limit all
// the same, and the exit, once the thread is free again, does not end it a second time. An exit that
// ends in time stands the watchdog down: it never ends the process after that.
TEST_F(ControllerCoreTest, TheExitEndsOnceAtItsLimitWhateverHoldsTheUiThread) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the UI thread held" : "in time");
        AppRig rig;
        Latch ended;
        std::atomic<qint64> endedAfter = -1;
        QElapsedTimer timer;
        rig.desktop.onExit = [&] {
            endedAfter = timer.elapsed();
            ended.open();
        };
        // A step waits while the thread is held, so that only the watchdog can end the process then.
        rig.desktop.hangProxyStop = held;
        timer.start();
        auto exit = rig.controller().handleExit();
        if (held) {
            std::optional<bool> endedWhileHeld;
            QTimer::singleShot(0, [&] { endedWhileHeld = ended.waitFor(timings().exitWatchdog * 20); });
            ASSERT_TRUE(waitUntil([&] { return endedWhileHeld.has_value(); }, 60s));
            EXPECT_TRUE(*endedWhileHeld) << "the process did not end while the UI thread was held";
            EXPECT_GE(endedAfter, timings().exitWatchdog.count());
            rig.desktop.never.open();
        }
        ASSERT_TRUE(runTask(std::move(exit), 10s));
        EXPECT_EQ(rig.desktop.exits, 1);
        EXPECT_EQ(rig.desktop.watchdogExits, held ? 1 : 0);
    }
}

TEST_F(ControllerCoreTest, ACoreStoppedOnPurposeIsNoCrashToTellOf) {
    // The exit, and the shutdown before an installed core is replaced.
    for (const bool exit : {true, false}) {
        SCOPED_TRACE(exit ? "exit" : "shutdown");
        AppRig rig;
        ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
        ASSERT_EQ(rig.store().coreStatus(), CoreStatus::connected);
        ASSERT_FALSE(childProcesses().empty());
        ShownNotices shown(rig.root->messages());
        const QStringList& notices = shown.texts;
        if (exit) {
            ASSERT_TRUE(runTask(rig.controller().handleExit(), 10s));
            EXPECT_EQ(rig.desktop.exits, 1);
        } else {
            ASSERT_TRUE(runTask(rig.controller().shutdownCore(true), 10s));
        }
        // The core's control connection has closed by the time its process is gone.
        EXPECT_TRUE(waitUntil([&] { return childProcesses().empty(); }, 10s));
        EXPECT_TRUE(notices.isEmpty()) << notices.join(u'|').toStdString();
        EXPECT_EQ(rig.root->messages().waiting(), 0);
        EXPECT_EQ(rig.store().coreStatus(), CoreStatus::disconnected);
    }
}

TEST_F(ControllerCoreTest, BackOrExitHidesWithMinimiseOnExitElseExitsAndCloseIgnoresABackBlock) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.controller().handleBackOrExit()));
    EXPECT_EQ(rig.desktop.saves, 1);
    EXPECT_EQ(rig.desktop.hides, 1);
    EXPECT_EQ(rig.desktop.exits, 0);

    rig.store().setBackBlock(true);
    ASSERT_TRUE(runTask(rig.controller().handleBackOrExit()));
    EXPECT_EQ(rig.desktop.hides, 1);
    // The window's close is no back action: a block does not hold it.
    ASSERT_TRUE(runTask(rig.controller().handleCloseOrExit()));
    EXPECT_EQ(rig.desktop.hides, 2);
    EXPECT_EQ(rig.desktop.saves, 2);

    // No tray icon to bring a hidden window back: to the task bar instead.
    rig.store().setBackBlock(false);
    rig.desktop.trayShown = false;
    ASSERT_TRUE(runTask(rig.controller().handleBackOrExit()));
    EXPECT_EQ(rig.desktop.hides, 2);
    EXPECT_EQ(rig.desktop.minimizes, 1);
    EXPECT_EQ(rig.desktop.exits, 0);

    rig.store().setBackBlock(false);
    Config config = rig.store().config();
    config.appSettingProps.minimizeOnExit = false;
    rig.store().setConfig(config);
    ASSERT_TRUE(runTask(rig.controller().handleBackOrExit()));
    EXPECT_EQ(rig.desktop.exits, 1);
    EXPECT_EQ(rig.desktop.proxyStops, 1);
}

// The settings written as the window goes find a full disk: the user is told, and the window still
// goes to the tray as asked.
TEST_F(ControllerCoreTest, ACloseWhoseSettingsCannotBeWrittenStillHidesAndSaysSo) {
    AppRig rig;
    rig.desktop.saveFailure =
        FileError("Write failed: /home/shared_preferences.json: No space left on device",
                  QStringLiteral("/home/shared_preferences.json"), ENOSPC);
    ASSERT_TRUE(runTask(rig.controller().handleCloseOrExit()));
    EXPECT_EQ(rig.desktop.saves, 1);
    EXPECT_EQ(rig.desktop.hides, 1);
    ASSERT_TRUE(waitUntil([&] { return !rig.ui.dialogs.empty(); }));
    EXPECT_EQ(rig.ui.dialogs.front().message,
              QStringLiteral("The changed settings are in force, but they could not be saved for the next "
                             "start. There is no room left on the disk."));
}

} // namespace
