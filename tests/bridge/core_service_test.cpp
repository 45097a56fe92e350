// The control protocol against the real stand-in core on a loopback socket: start, calls and their
// limits, bad input, events, shutdown and restarts.

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "bridge/core_controller.h"
#include "bridge/process_exit.h"
#include "bridge_test_support.h"
#include "common/errors.h"
#include "l10n/app_localizations.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

Timings fastTimings() {
    Timings t = timings();
    t.coreConnectionWait = 300ms;
    t.coreStartWait = 8000ms;
    t.defaultTimeout = 3000ms;
    t.timeoutCleanupDelay = 300ms;
    t.helperRequest = 300ms;
    t.retryDelay = 20ms;
    return t;
}

class CoreServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastTimings()};
};

} // namespace

TEST_F(CoreServiceTest, StartsTheCoreWhichConnectsBackAndAnswers) {
    TempHome home;
    LogCapture log;
    BridgeRig rig;
    EXPECT_FALSE(rig.service->isConnected());
    const auto text = runTask(rig.service->preload());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QString());
    EXPECT_TRUE(rig.service->isConnected());
    EXPECT_TRUE(rig.service->hasCoreProcess());

    EXPECT_EQ(runTask(rig.service->init(InitParams{.homeDir = home.path(), .version = 10})), true);
    EXPECT_EQ(runTask(rig.service->isInit()), true);
    // The core's standard error is logged at warning level.
    EXPECT_TRUE(
        waitUntil([&] { return log.contains(LogLevel::warning, QStringLiteral("initialised with home")); }));
}

TEST_F(CoreServiceTest, EverySentOperationHasItsDataShapeOnTheWire) {
    TempHome home;
    const QString requestLog = home.file(QStringLiteral("requests.log"));
    ScopedEnv env{{"STANDIN_REQUEST_LOG", requestLog.toUtf8()}};
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or(QStringLiteral("?")), QString());
    CoreService& s = *rig.service;
    CoreController controller(s);

    ASSERT_EQ(runTask(s.init(InitParams{.homeDir = home.path(), .version = 11})), true);
    runTask(s.isInit());
    runTask(s.forceGc());
    runTask(s.validateConfig(home.file("missing.yaml")));
    runTask(s.updateConfig(UpdateParams{}));
    runTask(s.getConfig(home.file("missing.yaml")));
    runTask(s.getProxies());
    runTask(s.changeProxy(ChangeProxyParams{.groupName = "G", .proxyName = "P"}));
    runTask(s.getTraffic(true));
    runTask(s.getTotalTraffic(false));
    s.resetTraffic();
    runTask(s.asyncTestDelay(QStringLiteral("http://127.0.0.1:1/t"), QStringLiteral("DIRECT")));
    runTask(s.getConnections());
    runTask(s.closeConnections());
    runTask(s.resetConnections());
    runTask(s.closeConnection(QStringLiteral("c1")));
    runTask(s.getExternalProviders());
    runTask(s.getExternalProvider(QStringLiteral("pr")));
    runTask(s.updateGeoData(UpdateGeoDataParams{.geoType = "GEOIP", .geoName = "GEOIP.dat"}));
    runTask(s.updateExternalProvider(QStringLiteral("pr")));
    runTask(s.sideLoadExternalProvider(QStringLiteral("payload: []"), QStringLiteral("pr")));
    s.startLog();
    s.stopLog();
    runTask(s.startListener());
    runTask(s.stopListener());
    runTask(s.getMemory());
    runTask(s.getCoreVersion());
    runTask(s.setupConfig(SetupParams{.selectedMap = TextMap{{"G", "P"}}, .testUrl = "http://t"}));
    runTask(s.deleteFile(home.file("nothing")));
    // The three calls that are not awaited have gone out once the next awaited one has its answer.
    runTask(s.forceGc());

    const auto lines = readRequestLog(requestLog);
    std::map<std::string, Json> byMethod;
    const QRegularExpression idPattern(QStringLiteral("^([A-Za-z]+)#\\d{16,}[a-z]{8}$"));
    for (const auto& line : lines) {
        ASSERT_TRUE(line.is_object());
        std::vector<std::string> keys;
        for (auto it = line.begin(); it != line.end(); ++it) {
            keys.push_back(it.key());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"method", "data", "id"}));
        const auto method = line["method"].get<std::string>();
        const auto match = idPattern.match(QString::fromStdString(line["id"].get<std::string>()));
        EXPECT_TRUE(match.hasMatch()) << line.dump();
        EXPECT_EQ(match.captured(1).toStdString(), method);
        byMethod[method] = line["data"];
    }
    EXPECT_EQ(byMethod.size(), 29u);

    auto textOf = [&](const char* m) { return byMethod.at(m).get<std::string>(); };
    auto record = [&](const char* m) { return Json::parse(textOf(m)); };
    for (const char* m : {"getIsInit", "forceGc", "getProxies", "resetTraffic", "getConnections",
                          "closeConnections", "resetConnections", "getExternalProviders", "startLog",
                          "stopLog", "startListener", "stopListener", "getMemory", "getCoreVersion"}) {
        EXPECT_TRUE(byMethod.at(m).is_null()) << m;
    }
    EXPECT_EQ(byMethod.at("getTraffic"), Json(true));
    EXPECT_EQ(byMethod.at("getTotalTraffic"), Json(false));
    for (const char* m : {"validateConfig", "getConfig", "closeConnection", "getExternalProvider",
                          "updateExternalProvider", "deleteFile"}) {
        EXPECT_TRUE(byMethod.at(m).is_string()) << m;
    }
    EXPECT_EQ(record("initKestrix").dump(),
              Json({{"home-dir", home.path().toStdString()}, {"version", 11}}).dump());
    EXPECT_EQ(record("changeProxy").dump(), R"({"group-name":"G","proxy-name":"P"})");
    EXPECT_EQ(record("asyncTestDelay").dump(),
              R"({"proxy-name":"DIRECT","timeout":5000,"test-url":"http://127.0.0.1:1/t"})");
    EXPECT_EQ(record("sideLoadExternalProvider").dump(), R"({"providerName":"pr","data":"payload: []"})");
    EXPECT_EQ(record("updateGeoData").dump(), R"({"geo-type":"GEOIP","geo-name":"GEOIP.dat"})");
    EXPECT_EQ(record("setupConfig").dump(), R"({"selected-map":{"G":"P"},"test-url":"http://t"})");
    EXPECT_EQ(record("updateConfig").dump(), UpdateParams{}.toJson().dump());
}

TEST_F(CoreServiceTest, RepliesAreDecodedIntoTheirRecords) {
    // Every reply here is awaited, not raced against a limit: on a loaded machine the core may take
    // longer than the fixture's short one to parse a profile.
    timings().defaultTimeout = 60s;
    TempHome home;
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    CoreController controller(*rig.service);
    ASSERT_EQ(runTask(rig.service->init(InitParams{.homeDir = home.path(), .version = 11})), true);

    // A profile the core parses: its rule list comes back under "rules".
    const QString profile = home.file("p.yaml");
    QFile f(profile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("proxies:\n  - {name: a, type: http, server: 127.0.0.1, port: 1}\nrules:\n  - MATCH,DIRECT\n");
    f.close();
    const auto config = runTask(controller.getConfigWithPath(profile));
    ASSERT_TRUE(config.has_value());
    EXPECT_FALSE(config->contains("rule"));
    EXPECT_EQ((*config)["rules"], Json::array({"MATCH,DIRECT"}));
    EXPECT_EQ(runTask(controller.validateConfig(profile)), QString());

    // An unreadable profile: the core's error text is raised as it is.
    EXPECT_THROW(runTask(controller.getConfigWithPath(home.file("missing.yaml"))), std::runtime_error);

    const auto version = runTask(controller.getCoreVersion());
    ASSERT_TRUE(version && *version);
    EXPECT_FALSE((*version)->version.isEmpty());
    EXPECT_GT(runTask(controller.getMemory()).value_or(0), 0);
    const auto traffic = runTask(controller.getTraffic(false));
    ASSERT_TRUE(traffic.has_value());
    EXPECT_EQ(traffic->up, 0);
    EXPECT_TRUE(runTask(controller.getConnections()).value_or(QList<TrackerInfo>{{}}).isEmpty());
    EXPECT_TRUE(runTask(controller.getExternalProviders()).value_or(QList<ExternalProvider>{{}}).isEmpty());
    EXPECT_EQ(runTask(controller.getExternalProvider("none")).value_or(ExternalProvider{}), std::nullopt);
    EXPECT_FALSE(
        runTask(controller.updateGeoData(UpdateGeoDataParams{"GEOIP", "GEOIP.dat"})).value_or("").isEmpty());
    const auto proxies = runTask(rig.service->getProxies());
    ASSERT_TRUE(proxies.has_value());
    EXPECT_EQ(proxies->all().size(), static_cast<qsizetype>(proxies->proxies().size()));
}

TEST_F(CoreServiceTest, WithoutACoreEveryOperationAnswersItsDefaultAfterTheWait) {
    LogCapture log;
    BridgeRig rig;
    CoreController controller(*rig.service);
    QElapsedTimer timer;
    timer.start();
    const auto proxies = runTask(rig.service->getProxies());
    EXPECT_GE(timer.elapsed(), 250);
    ASSERT_TRUE(proxies.has_value());
    EXPECT_TRUE(proxies->proxies().empty());
    EXPECT_TRUE(proxies->all().isEmpty());
    EXPECT_TRUE(log.contains(LogLevel::error, QStringLiteral("[APP] Invoke pre getProxies timeout ")));

    const auto delay = runTask(controller.getDelay(QStringLiteral("http://t"), QStringLiteral("P")));
    ASSERT_TRUE(delay.has_value());
    EXPECT_EQ(*delay, (Delay{.name = "P", .url = "http://t", .value = -1}));
    EXPECT_EQ(runTask(rig.service->startListener()), false);
    EXPECT_EQ(runTask(rig.service->validateConfig("x")), QString());
    EXPECT_EQ(runTask(controller.getMemory()), 0);
    EXPECT_EQ(runTask(controller.getCoreVersion()).value_or(CoreVersionInfo{}), std::nullopt);
    EXPECT_TRUE(runTask(controller.getConnections()).value_or(QList<TrackerInfo>{{}}).isEmpty());
    EXPECT_EQ(runTask(controller.getTraffic(true)).value_or(Traffic{.up = 1}).up, 0);
    // No answer is no parsed configuration: an empty map would pass for a profile without proxies.
    try {
        runTask(controller.getConfigWithPath("x"));
        ADD_FAILURE() << "an unanswered getConfig passed";
    } catch (const UserError& e) {
        EXPECT_EQ(e.key(), QStringLiteral("coreNotRunningProfile"));
    }
    const auto result = runTask(rig.service->getConfig("x"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->result.type, ResultType::error);
    EXPECT_EQ(result->failureKey, QStringLiteral("coreNotRunningProfile"));
}

TEST_F(CoreServiceTest, OwnLimitsOfTheDelayTestAndTheVersionAndLateRepliesAreDiscarded) {
    // The replies come long after the calls' own limits and long before the entries go, so that a
    // busy machine stretching any of these does not change which comes first.
    Timings t = fastTimings();
    t.coreDelayTest = 400ms;
    t.coreShortCall = 300ms;
    t.timeoutCleanupDelay = 10000ms;
    ScopedTimings scope(t);
    constexpr auto replyDelay = 2000ms;
    ScopedEnv env{{"STANDIN_REPLY_DELAY_MS", QByteArray::number(replyDelay.count())},
                  {"STANDIN_DELAY_METHODS", "asyncTestDelay,getCoreVersion"}};
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    CoreController controller(*rig.service);

    // Each call ends at its own limit, not by the late reply: a timer of the test's own, due between
    // the two, has not fired when the result comes. Timers due together fire in the order of their
    // ends, so a stalled event loop keeps that order where a wall-clock bound would not.
    bool midwayPassed = false;
    QObject midway; // goes before what its timers write
    auto armMidway = [&] {
        midwayPassed = false;
        QTimer::singleShot(replyDelay / 2, Qt::PreciseTimer, &midway, [&] { midwayPassed = true; });
    };
    std::optional<bool> passedAtResult;
    armMidway();
    auto delayCall = [&]() -> QCoro::Task<Delay> {
        auto result =
            co_await controller.getDelay(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("DIRECT"));
        passedAtResult = midwayPassed;
        co_return result;
    };
    const auto delay = runTask(delayCall());
    ASSERT_TRUE(delay.has_value());
    EXPECT_EQ(delay->value, -1);
    EXPECT_EQ(passedAtResult, std::optional<bool>(false)); // at the call's limit, before the reply
    passedAtResult.reset();
    armMidway();
    auto versionCall = [&]() -> QCoro::Task<std::optional<CoreVersionInfo>> {
        auto result = co_await controller.getCoreVersion();
        passedAtResult = midwayPassed;
        co_return result;
    };
    EXPECT_EQ(runTask(versionCall()).value_or(CoreVersionInfo{}), std::nullopt);
    EXPECT_EQ(passedAtResult, std::optional<bool>(false));

    // The late replies arrive while their entries still exist: they are taken in, and dropped. The
    // entries go at their limit plus the clean-up delay, 8 s and more after the replies are due.
    EXPECT_EQ(rig.service->pendingCallCount(), 2);
    spin(replyDelay + 300ms);
    EXPECT_EQ(rig.service->pendingCallCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return rig.service->pendingCallCount() == 0; }, 30s));
    // Calls that are not delayed are answered at once.
    EXPECT_EQ(runTask(rig.service->forceGc()), true);
}

TEST_F(CoreServiceTest, BadLinesAreDroppedAndTheGoodOnesStillAnswer) {
    ScopedEnv env{{"STANDIN_MALFORMED_LINE", "1"}};
    TempHome home;
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    EXPECT_EQ(runTask(rig.service->init(InitParams{.homeDir = home.path(), .version = 1})), true);
    EXPECT_EQ(runTask(rig.service->forceGc()), true);
    EXPECT_FALSE(runTask(rig.service->getMemory()).value_or("").isEmpty());
}

TEST_F(CoreServiceTest, AnOverlongLineIsDroppedWithALogLineAndTheConnectionStaysUsable) {
    LogCapture log;
    ScopedEnv env{{"STANDIN_OVERLONG_LINE", QByteArray::number(3 * 1024 * 1024)}};
    TempHome home;
    BridgeRig rig(standinCorePath(), 1, 1024 * 1024);
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    EXPECT_EQ(runTask(rig.service->init(InitParams{.homeDir = home.path(), .version = 1})), true);
    EXPECT_TRUE(
        log.contains(LogLevel::warning, QStringLiteral("dropped 1 line(s) longer than 1048576 bytes")));
    EXPECT_EQ(runTask(rig.service->forceGc()), true);
    EXPECT_TRUE(rig.service->isConnected());
}

TEST_F(CoreServiceTest, AReplyOfTheWrongTypeEndsTheCallAtItsLimitWithTheDefault) {
    Timings t = fastTimings();
    t.defaultTimeout = 500ms;
    ScopedTimings scope(t);
    ScopedEnv env{{"STANDIN_WRONG_TYPE_METHODS", "forceGc,getMemory,getProxies"}};
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runTask(rig.service->forceGc()), false);
    EXPECT_GE(timer.elapsed(), 450);
    EXPECT_EQ(runTask(rig.service->getMemory()), QString());
    EXPECT_TRUE(runTask(rig.service->getProxies()).value_or(ProxiesData({{"x", 1}}, {"x"})).all().isEmpty());
    EXPECT_EQ(runTask(rig.service->startListener()).has_value(), true);
}

TEST_F(CoreServiceTest, LongReplyLinesAreDecodedOnAWorker) {
    std::optional<ProxiesData> shortLine;
    {
        BridgeRig rig;
        ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
        shortLine = runTask(rig.service->getProxies());
    }
    ScopedEnv env{{"STANDIN_LONG_REPLY_METHODS", "getProxies,getMemory"}};
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    const auto proxies = runTask(rig.service->getProxies());
    ASSERT_TRUE(proxies.has_value());
    EXPECT_EQ(proxies->all().size(), static_cast<qsizetype>(proxies->proxies().size()));
    // Read into its record on the worker: the same record as the short line gave.
    ASSERT_TRUE(shortLine.has_value());
    EXPECT_FALSE(shortLine->all().isEmpty());
    EXPECT_EQ(*proxies, *shortLine);
    EXPECT_FALSE(runTask(rig.service->getMemory()).value_or("").isEmpty());
}

TEST_F(CoreServiceTest, ASecondConnectionIsRefusedAndTheFirstKeepsWorking) {
    LogCapture log;
    ScopedEnv env{{"STANDIN_SECOND_CONNECTION", "1"}};
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    // The stand-in reports on its standard error what became of its second connection.
    EXPECT_TRUE(waitUntil(
        [&] {
            return log.contains(LogLevel::warning, QStringLiteral("connection 2 was closed by the client"));
        },
        5s));
    EXPECT_EQ(runTask(rig.service->forceGc()), true);

    // Nobody waits for a core now: a foreign connection is closed at once.
    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, rig.service->listenerPort());
    EXPECT_TRUE(waitUntil([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, 10s));
    EXPECT_EQ(runTask(rig.service->forceGc()), true);
    EXPECT_EQ(rig.listener.count("crash"), 0);
}

TEST_F(CoreServiceTest, TheCoreEndingPublishesSocketDoneAndShutdownThenRestartWorks) {
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    // The bridge never sends "shutdown" itself; the account layer's second run does. It ends the core.
    runTask(rig.service->_invoke(ActionMethod::shutdown, false, 1000ms));
    EXPECT_TRUE(waitUntil([&] { return rig.listener.count("crash", "socket done") == 1; }, 5s));
    // The dead connection is let go at once: the core is known to be gone.
    EXPECT_FALSE(rig.service->isConnected());
    EXPECT_TRUE(rig.service->isCoreGone());
    EXPECT_EQ(runTask(rig.service->shutdown(true)), true);
    EXPECT_FALSE(rig.service->isConnected());
    EXPECT_EQ(runTask(rig.service->shutdown(true)), false);

    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    EXPECT_EQ(runTask(rig.service->forceGc()), true);
    // Closing our side also ends the connection's input.
    EXPECT_EQ(runTask(rig.service->shutdown(true)), true);
    EXPECT_TRUE(waitUntil([&] { return rig.listener.count("crash", "socket done") == 2; }, 5s));
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    EXPECT_EQ(runTask(rig.service->forceGc()), true);
}

TEST_F(CoreServiceTest, ACoreThatEndsFailsItsPendingCallsAndLaterOnesAtOnceUntilTheNextStart) {
    // Limits far beyond the test's own wait: only noticing the end answers these calls in time.
    Timings t = fastTimings();
    t.defaultTimeout = 120s;
    t.coreConnectionWait = 120s;
    ScopedTimings scope(t);
    ScopedEnv env{{"STANDIN_REPLY_DELAY_MS", "60000"}, {"STANDIN_DELAY_METHODS", "getMemory"}};
    struct Case {
        const char* name;
        std::function<void(BridgeRig&)> end;
    };
    const Case cases[] = {
        {"the process is killed",
         [](BridgeRig&) {
             const auto children = childProcesses();
             ASSERT_EQ(children.size(), 1u);
             ASSERT_EQ(::kill(children.front(), SIGKILL), 0);
         }},
        {"the core closes its connection",
         [](BridgeRig& rig) { rig.service->_invoke(ActionMethod::shutdown, false, 1000ms); }},
    };
    for (const Case& c : cases) {
        BridgeRig rig;
        ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString()) << c.name;
        std::optional<QString> memory;
        [](CoreService* s, std::optional<QString>* m) -> QCoro::Task<void> {
            *m = co_await s->getMemory();
        }(rig.service.get(), &memory);
        spin(100ms);
        ASSERT_FALSE(memory.has_value());
        c.end(rig);
        EXPECT_TRUE(waitUntil([&] { return memory.has_value(); }, 10s)) << c.name;
        EXPECT_EQ(memory, QString()) << c.name;
        EXPECT_TRUE(rig.service->isCoreGone()) << c.name;
        // A call made now answers none without waiting for a connection that will not come.
        EXPECT_EQ(runTask(rig.service->forceGc(), 10s), std::optional<bool>(false)) << c.name;
        // A new start waits for its core again.
        ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString()) << c.name;
        EXPECT_FALSE(rig.service->isCoreGone());
        EXPECT_EQ(runTask(rig.service->forceGc(), 10s), std::optional<bool>(true)) << c.name;
    }
    {
        // A core that ends before connecting: the calls after the failed start answer at once too.
        ScopedEnv exits{{"STANDIN_EXIT_AT_ONCE", "1"}};
        BridgeRig rig;
        EXPECT_NE(runTask(rig.service->preload()).value_or(QString()), QString());
        EXPECT_TRUE(rig.service->isCoreGone());
        EXPECT_EQ(runTask(rig.service->isInit(), 10s), std::optional<bool>(false));
    }
}

TEST_F(CoreServiceTest, ShutdownAnswersPendingCallsAtOnce) {
    // Neither the replies nor the calls' own limits come within the wait below: only the shutdown
    // can answer the calls in time.
    timings().defaultTimeout = 10min;
    timings().coreShortCall = 10min;
    ScopedEnv env{{"STANDIN_REPLY_DELAY_MS", "600000"}, {"STANDIN_DELAY_METHODS", "getMemory,startListener"}};
    BridgeRig rig;
    ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
    std::optional<QString> memory;
    std::optional<bool> listener;
    [](CoreService* s, std::optional<QString>* m, std::optional<bool>* l) -> QCoro::Task<void> {
        *m = co_await s->getMemory();
    }(rig.service.get(), &memory, &listener);
    [](CoreService* s, std::optional<bool>* l) -> QCoro::Task<void> {
        *l = co_await s->startListener();
    }(rig.service.get(), &listener);
    spin(200ms);
    EXPECT_FALSE(memory.has_value());
    EXPECT_EQ(runTask(rig.service->shutdown(false)), true);
    EXPECT_TRUE(waitUntil([&] { return memory.has_value() && listener.has_value(); }, 20s));
    EXPECT_EQ(memory, QString());
    EXPECT_EQ(listener, false);
    EXPECT_FALSE(rig.service->hasCoreProcess());
}

TEST_F(CoreServiceTest, ACoreThatNeverConnectsIsBoundedAndTheStartReportsIt) {
    {
        Timings t = fastTimings();
        t.coreStartWait = 700ms;
        ScopedTimings scope(t);
        ScopedEnv env{{"STANDIN_NO_CONNECT", "1"}};
        BridgeRig rig;
        const auto text = runTask(rig.service->preload());
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->contains(QStringLiteral("did not connect"))) << text->toStdString();
        EXPECT_FALSE(rig.service->hasCoreProcess());
        EXPECT_FALSE(rig.service->isConnected());
    }
    {
        // Known at once from the process's end, not after the whole wait, which lies far beyond the
        // wait for the start.
        Timings t = fastTimings();
        t.coreStartWait = 10min;
        ScopedTimings scope(t);
        ScopedEnv env{{"STANDIN_EXIT_AT_ONCE", "1"}};
        BridgeRig rig;
        const auto text = runTask(rig.service->preload(), 30s);
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->contains(QStringLiteral("code 3"))) << text->toStdString();
    }
    {
        // A core that cannot be launched at all raises out of the start.
        BridgeRig rig(QStringLiteral("/nonexistent/OrvaneCore"));
        EXPECT_THROW(runTask(rig.service->preload()), std::runtime_error);
        EXPECT_FALSE(rig.service->hasCoreProcess());
    }
}

TEST_F(CoreServiceTest, AListenerThatCannotBeBoundEndsTheProcessWithAReason) {
    std::optional<int> exitCode;
    QString reason;
    auto previous = setProcessExitHandler([&](int code, const QString& why) {
        exitCode = code;
        reason = why;
    });
    {
        CoreEventManager events;
        FakeHelperService helper;
        CoreServiceOptions options;
        options.listenAddress = QHostAddress(QStringLiteral("192.0.2.1")); // not an address of this machine
        options.eventManager = &events;
        options.helperService = &helper;
        CoreService service(options);
        EXPECT_TRUE(waitUntil([&] { return exitCode.has_value(); }, 10s));
    }
    setProcessExitHandler(previous);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_NE(*exitCode, 0);
    EXPECT_TRUE(reason.contains(QStringLiteral("listener")));
}

namespace {

// A helper service that says it runs once the test lets it answer.
class HeldHelperService : public HelperService {
public:
    bool asked = false;
    bridge::Slot<bool> answer;
    QCoro::Task<WindowsHelperServiceStatus> checkService() override {
        asked = true;
        auto gate = answer;
        co_await gate.wait();
        co_return WindowsHelperServiceStatus::running;
    }
    QCoro::Task<bool> registerService() override { co_return false; }
    bool runas(const QString&, const QString&) override { return false; }
};

} // namespace

// The service may go while its start asks the helper service whether it runs (a rig torn down
// meanwhile): the start ends there without reading the service.
TEST_F(CoreServiceTest, AStartWhoseServiceWentWhileTheHelperWasAskedEndsWithoutTouchingIt) {
    HeldHelperService helper;
    CoreEventManager events;
    CoreServiceOptions options;
    options.corePath = [] { return standinCorePath(); };
    options.helperService = &helper;
    options.eventManager = &events;
    options.helperPort = 1;
    auto service = std::make_unique<CoreService>(options);
    ASSERT_TRUE(waitUntil([&] { return service->listenerPort() != 0; }));
    // With an expected digest the helper service is asked before any core is started.
    service->setExpectedCoreDigest(QString(64, QLatin1Char('0')));
    auto start = service->preload();
    ASSERT_TRUE(waitUntil([&] { return helper.asked; }));
    service.reset();
    helper.answer.resolve(true);
    EXPECT_EQ(runTask(std::move(start)), std::optional<QString>(QString()));
}
