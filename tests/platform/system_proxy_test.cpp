#include "test_support.h"

#include "platform/method_channel.h"
#include "platform/system_proxy.h"
#include "platform/win_registry_logic.h"

#include <gtest/gtest.h>

using namespace varnel::platform;
using varnel::test::runTask;

namespace {

class ScriptedRunner : public CommandRunner {
public:
    QList<QStringList> runs;
    int failAt = -1; // index of the run that fails
    bool toolWritable = true;
    QCoro::Task<CommandResult> run(QString program, QStringList arguments) override {
        runs << (QStringList{program} + arguments);
        CommandResult result{true, 0, {}};
        if (arguments.value(0) == "writable") {
            result.exitCode = toolWritable ? 0 : 1;
        } else if (runs.size() - 1 == failAt) {
            result.exitCode = 1;
        }
        co_return result;
    }
};

} // namespace

TEST(SystemProxyChannel, StartAndStopReachTheDesktopSettingsWithTheirArguments) {
    ScriptedRunner runner;
    GsettingsSystemProxy native(runner, "/usr/bin/gsettings");
    MethodChannel channel("proxy_test");
    native.install(channel);
    Proxy proxy(channel);

    EXPECT_EQ(runTask(proxy.startProxy(7890, {"localhost", "*.local", "it's"})),
              std::optional<std::optional<bool>>(true));
    const QString g = "/usr/bin/gsettings";
    const QList<QStringList> expected{
        {g, "writable", "org.gnome.system.proxy", "mode"},
        {g, "set", "org.gnome.system.proxy.http", "host", "'127.0.0.1'"},
        {g, "set", "org.gnome.system.proxy.http", "port", "7890"},
        {g, "set", "org.gnome.system.proxy.https", "host", "'127.0.0.1'"},
        {g, "set", "org.gnome.system.proxy.https", "port", "7890"},
        {g, "set", "org.gnome.system.proxy", "ignore-hosts", "['localhost', '*.local', 'it\\'s']"},
        {g, "set", "org.gnome.system.proxy", "mode", "'manual'"},
    };
    EXPECT_EQ(runner.runs, expected);

    runner.runs.clear();
    EXPECT_EQ(runTask(proxy.stopProxy()), std::optional<std::optional<bool>>(true));
    EXPECT_EQ(runner.runs, QList<QStringList>({{g, "set", "org.gnome.system.proxy", "mode", "'none'"}}));
}

TEST(SystemProxyChannel, AFailedCommandOrNoDesktopSettingAnswersFalse) {
    ScriptedRunner runner;
    runner.failAt = 2;
    GsettingsSystemProxy native(runner, "/usr/bin/gsettings");
    EXPECT_EQ(runTask(native.start(7890, {})), std::optional<bool>(false));
    EXPECT_EQ(runner.runs.size(), 3); // stops at the failure

    ScriptedRunner absent;
    absent.toolWritable = false;
    GsettingsSystemProxy noDesktop(absent, "/usr/bin/gsettings");
    EXPECT_EQ(runTask(noDesktop.start(7890, {})), std::optional<bool>(false));
    EXPECT_EQ(runTask(noDesktop.stop()), std::optional<bool>(false));
    EXPECT_EQ(absent.runs.size(), 1); // probed once, then a no-op
}

TEST(SystemProxyChannel, TheNativeAnswerPassesThroughAndAMissingSideRaises) {
    MethodChannel channel("proxy_answer_test");
    Proxy proxy(channel);
    EXPECT_THROW(runTask(proxy.stopProxy()), MissingPluginError);

    QList<MethodCall> calls;
    channel.setPlatformHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
        calls << call;
        co_return call.method == "StopProxy" ? QVariant() : QVariant(false);
    });
    EXPECT_EQ(runTask(proxy.startProxy(1234, {"a"})), std::optional<std::optional<bool>>(false));
    EXPECT_EQ(runTask(proxy.stopProxy()), std::make_optional(std::optional<bool>()));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].method, "StartProxy");
    const QVariantMap arguments = calls[0].arguments.toMap();
    EXPECT_EQ(arguments.keys(), QStringList({"bypassDomain", "port"}));
    EXPECT_EQ(arguments.value("port").toInt(), 1234);
    EXPECT_EQ(arguments.value("bypassDomain").toStringList(), QStringList({"a"}));
}

TEST(SystemProxyChannel, TheSettingInForceIsReadBackFromTheDesktop) {
    struct Case {
        const char* name;
        QList<QByteArray> outputs;
        std::optional<SystemProxyState> state;
    };
    const Case cases[] = {
        {"manual", {"'manual'\n", "'127.0.0.1'\n", "7890\n"}, SystemProxyState{true, "127.0.0.1", 7890}},
        {"typed port", {"'manual'", "'localhost'", "int32 8080"}, SystemProxyState{true, "localhost", 8080}},
        {"off", {"'none'", "''", "0"}, SystemProxyState{false, "", 0}},
        {"quoted host", {"'manual'", "'it\\'s'", "1"}, SystemProxyState{true, "it's", 1}},
        {"unreadable port", {"'manual'", "'127.0.0.1'", "port"}, std::nullopt},
        {"unquoted mode", {"manual", "'127.0.0.1'", "7890"}, std::nullopt},
        {"missing answers", {"'manual'"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GsettingsSystemProxy::parseQuery(c.outputs), c.state);
    }
    // Through the channel: the three reads in order.
    ScriptedRunner runner;
    GsettingsSystemProxy native(runner, "/usr/bin/gsettings");
    MethodChannel channel("proxy_query_test");
    native.install(channel);
    Proxy proxy(channel);
    runTask(proxy.queryProxy());
    ASSERT_EQ(runner.runs.size(), 4);
    EXPECT_EQ(runner.runs.at(1),
              (QStringList{"/usr/bin/gsettings", "get", "org.gnome.system.proxy", "mode"}));
}

TEST(SystemProxyChannel, OnlyASettingEnabledForThisMachinesPortPointsAtUs) {
    struct Case {
        SystemProxyState state;
        int port;
        bool ours;
    };
    const Case cases[] = {
        {{true, "127.0.0.1", 7890}, 7890, true},  {{true, "LOCALHOST", 7890}, 7890, true},
        {{true, "::1", 7890}, 7890, true},        {{false, "127.0.0.1", 7890}, 7890, false},
        {{true, "127.0.0.1", 7891}, 7890, false}, {{true, "192.168.1.2", 7890}, 7890, false},
        {{true, "127.0.0.1", 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.host.toStdString() + ":" + std::to_string(c.state.port));
        EXPECT_EQ(c.state.pointsAtLoopback(c.port), c.ours);
    }
}

TEST(SystemProxyChannel, AWindowsProxyServerTextGivesItsHttpAddress) {
    using varnel::platform::winreg::parseProxyServer;
    using varnel::platform::winreg::ProxyServerAddress;
    struct Case {
        const wchar_t* text;
        std::optional<ProxyServerAddress> address;
    };
    const Case cases[] = {
        {L"127.0.0.1:7890", ProxyServerAddress{L"127.0.0.1", 7890}},
        {L"http=127.0.0.1:7890;https=127.0.0.1:7891", ProxyServerAddress{L"127.0.0.1", 7890}},
        {L"https=10.0.0.1:443;http=proxy.lan:3128", ProxyServerAddress{L"proxy.lan", 3128}},
        {L"socks=10.0.0.1:1080", std::nullopt},
        {L"http://127.0.0.1:7890/", ProxyServerAddress{L"127.0.0.1", 7890}},
        {L"127.0.0.1", std::nullopt},
        {L"127.0.0.1:99999", std::nullopt},
        {L"127.0.0.1:12ab", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
        EXPECT_EQ(parseProxyServer(c.text), c.address);
    }
}
