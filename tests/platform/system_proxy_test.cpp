#include "sync_watch.h"
#include "test_support.h"

#include "common/json_depth.h"
#include "platform/method_channel.h"
#include "platform/system_proxy.h"
#include "platform/win_registry_logic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

using namespace varnel::platform;
using varnel::test::runTask;
using varnel::test::TempHome;
using varnel::test::writeFile;

namespace {

const std::optional<SystemProxyStart> kSet = SystemProxyStart::set;
const std::optional<SystemProxyStart> kNotSet = SystemProxyStart::notSet;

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

// The desktop's proxy keys behind gsettings: "get" prints a value as gsettings does, "set" stores it.
class FakeGsettings : public CommandRunner {
public:
    QList<QStringList> runs;
    std::map<QString, QString> values{
        {"org.gnome.system.proxy mode", "'none'"},
        {"org.gnome.system.proxy ignore-hosts", "['localhost', '127.0.0.0/8', '::1']"},
        {"org.gnome.system.proxy.http host", "''"},
        {"org.gnome.system.proxy.http port", "0"},
        {"org.gnome.system.proxy.https host", "''"},
        {"org.gnome.system.proxy.https port", "0"},
        {"org.gnome.system.proxy.socks host", "''"},
        {"org.gnome.system.proxy.socks port", "0"},
    };
    // What the next "set"s of a value ("<schema> <key>") do, one entry each: false fails without
    // writing (as one past the time limit does: the process is killed first). Then they succeed.
    std::map<QString, QList<bool>> setOutcomes;
    // A settings service that stalls: every "set" fails at the caller's limit, but the service has it
    // and writes it once it goes on (landLate()).
    bool stalled = false;
    QList<std::pair<QString, QString>> queued;
    // Values whose "get" fails (as one past the time limit does).
    QStringList failingGets;
    QCoro::Task<CommandResult> run(QString program, QStringList arguments) override {
        runs << (QStringList{program} + arguments);
        CommandResult result{true, 0, {}};
        const QString key = arguments.value(1) + " " + arguments.value(2);
        if (arguments.value(0) == "get") {
            if (failingGets.contains(key)) {
                result.exitCode = -1;
            } else {
                result.output = (values.count(key) ? values.at(key) : QString()).toUtf8() + "\n";
            }
        } else if (arguments.value(0) == "set") {
            QList<bool>& outcomes = setOutcomes[key];
            if (stalled) {
                queued.append({key, arguments.value(3)});
                result.exitCode = -1;
            } else if (!outcomes.isEmpty() && !outcomes.takeFirst()) {
                result.exitCode = -1;
            } else {
                values[key] = arguments.value(3);
            }
        }
        co_return result;
    }
    void landLate() {
        stalled = false;
        for (const auto& [key, value] : std::exchange(queued, {})) {
            values[key] = value;
        }
    }
    // A manual proxy of the user's own, as the desktop's settings panel leaves it.
    void setUsersOwn() {
        values["org.gnome.system.proxy mode"] = "'manual'";
        values["org.gnome.system.proxy ignore-hosts"] = "['corp.example']";
        values["org.gnome.system.proxy.http host"] = "'10.9.8.7'";
        values["org.gnome.system.proxy.http port"] = "3128";
        values["org.gnome.system.proxy.https host"] = "'10.9.8.7'";
        values["org.gnome.system.proxy.https port"] = "3128";
        values["org.gnome.system.proxy.socks host"] = "'10.1.2.4'";
        values["org.gnome.system.proxy.socks port"] = "1080";
    }
    QList<QStringList> sets() const {
        QList<QStringList> out;
        for (const QStringList& run : runs) {
            if (run.value(1) == "set") {
                out << run;
            }
        }
        return out;
    }
};

// Both ends of the "proxy" channel over a desktop behind gsettings, its record in a home of its own.
struct GsettingsChannel {
    explicit GsettingsChannel(CommandRunner& runner) : native(runner, "/usr/bin/gsettings") {
        keeper.install(channel);
    }
    TempHome home;
    GsettingsSystemProxy native;
    SystemProxyKeeper keeper{native, home.file("system_proxy.json")};
    MethodChannel channel{"proxy_test"};
    Proxy proxy{channel};
};

} // namespace

TEST(SystemProxyChannel, StartAndStopReachTheDesktopSettingsWithTheirArguments) {
    FakeGsettings runner;
    GsettingsChannel rig(runner);
    Proxy& proxy = rig.proxy;
    SystemProxyKeeper& keeper = rig.keeper;
    GsettingsSystemProxy& native = rig.native;
    const auto before = runner.values;

    EXPECT_EQ(runTask(proxy.startProxy(7890, {"localhost", "*.local", "it's"})), kSet);
    const QString g = "/usr/bin/gsettings";
    EXPECT_EQ(runner.runs.value(0), (QStringList{g, "writable", "org.gnome.system.proxy", "mode"}));
    const QList<QStringList> expected{
        {g, "set", "org.gnome.system.proxy.http", "host", "'127.0.0.1'"},
        {g, "set", "org.gnome.system.proxy.http", "port", "7890"},
        {g, "set", "org.gnome.system.proxy.https", "host", "'127.0.0.1'"},
        {g, "set", "org.gnome.system.proxy.https", "port", "7890"},
        {g, "set", "org.gnome.system.proxy.socks", "host", "'127.0.0.1'"},
        {g, "set", "org.gnome.system.proxy.socks", "port", "7890"},
        {g, "set", "org.gnome.system.proxy", "ignore-hosts", "['localhost', '*.local', 'it\\'s']"},
        {g, "set", "org.gnome.system.proxy", "mode", "'manual'"},
    };
    EXPECT_EQ(runner.sets(), expected);

    // A stop writes back every value the start changed, the mode last.
    runner.runs.clear();
    EXPECT_EQ(runTask(proxy.stopProxy()), std::optional<std::optional<bool>>(true));
    EXPECT_EQ(runner.sets().size(), 8);
    EXPECT_EQ(runner.sets().value(7), (QStringList{g, "set", "org.gnome.system.proxy", "mode", "'none'"}));
    EXPECT_EQ(runner.values, before);
    EXPECT_FALSE(QFile::exists(keeper.recordPath()));

    // Without a record of what was there (none was taken over), a stop switches the proxy off.
    runner.runs.clear();
    EXPECT_EQ(runTask(native.stop()), std::optional<bool>(true));
    EXPECT_EQ(runner.sets(), QList<QStringList>({{g, "set", "org.gnome.system.proxy", "mode", "'none'"}}));
}

TEST(SystemProxyChannel, TheUsersOwnSettingComesBackOnStopAndAfterACrash) {
    // What an earlier run leaves, then what the next one does.
    enum class End { stop, crashThenRestore, crashThenStartOnAnotherPortAndStop, crashThenUserChangedIt };
    struct Case {
        const char* name;
        End end;
        bool usersOwnBack;
    };
    const Case cases[] = {
        {"stopped", End::stop, true},
        {"killed, next start puts it back", End::crashThenRestore, true},
        {"killed, next run on another port", End::crashThenStartOnAnotherPortAndStop, true},
        {"killed, then the user set another proxy", End::crashThenUserChangedIt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        FakeGsettings desktop;
        desktop.setUsersOwn();
        const auto usersOwn = desktop.values;
        const QString record = home.file("system_proxy.json");
        {
            GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
            SystemProxyKeeper first(native, record);
            ASSERT_EQ(runTask(first.start(7890, {"localhost"})), kSet);
            // Every kind of proxy the desktop has points at us while we run, SOCKS too.
            for (const char* kind : {"http", "https", "socks"}) {
                SCOPED_TRACE(kind);
                const QString schema = QStringLiteral("org.gnome.system.proxy.") + QLatin1String(kind);
                EXPECT_EQ(desktop.values.at(schema + " host"), "'127.0.0.1'");
                EXPECT_EQ(desktop.values.at(schema + " port"), "7890");
            }
            EXPECT_EQ(desktop.values.at("org.gnome.system.proxy mode"), "'manual'");
            // Pointing at us again (the bypass list changed) keeps what was there before us.
            ASSERT_EQ(runTask(first.start(7890, {"localhost", "*.lan"})), kSet);
            EXPECT_TRUE(QFile::exists(record));
            if (c.end == End::stop) {
                EXPECT_EQ(runTask(first.stop()), std::optional<bool>(true));
            }
            // Otherwise the process dies here: nothing more runs.
        }
        GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
        SystemProxyKeeper next(native, record);
        switch (c.end) {
        case End::stop:
            EXPECT_EQ(runTask(next.restoreLeftOver()), std::optional<bool>(false));
            break;
        case End::crashThenRestore:
            EXPECT_EQ(desktop.values.at("org.gnome.system.proxy.http port"), "7890");
            EXPECT_EQ(runTask(next.restoreLeftOver()), std::optional<bool>(true));
            break;
        case End::crashThenStartOnAnotherPortAndStop:
            ASSERT_EQ(runTask(next.start(7891, {})), kSet);
            EXPECT_EQ(desktop.values.at("org.gnome.system.proxy.http port"), "7891");
            EXPECT_EQ(runTask(next.stop()), std::optional<bool>(true));
            break;
        case End::crashThenUserChangedIt: {
            // The HTTP host is the user's now; what still points at us goes back.
            desktop.values["org.gnome.system.proxy.http host"] = "'10.1.1.1'";
            EXPECT_EQ(runTask(next.restoreLeftOver()), std::optional<bool>(true));
            auto expected = usersOwn;
            expected["org.gnome.system.proxy.http host"] = "'10.1.1.1'";
            EXPECT_EQ(desktop.values, expected);
            break;
        }
        }
        if (c.usersOwnBack) {
            EXPECT_EQ(desktop.values, usersOwn);
        }
        EXPECT_FALSE(QFile::exists(record));
        // Nothing left over: a further restore touches nothing.
        desktop.runs.clear();
        EXPECT_EQ(runTask(next.restoreLeftOver()), std::optional<bool>(false));
        EXPECT_TRUE(desktop.sets().isEmpty());
    }
}

// A take-over recorded by a version that left SOCKS alone: the user's SOCKS host was never in the
// record, and is still theirs when the next start points SOCKS at us too; a stop puts it back.
TEST(SystemProxyChannel, ARecordWithoutSocksStillGivesTheUsersSocksHostBack) {
    TempHome home;
    FakeGsettings desktop;
    desktop.setUsersOwn();
    const auto usersOwn = desktop.values;
    QVariantMap previous;
    for (const QStringList& key : GsettingsSystemProxy::captureKeys()) {
        const QString name = key.join(u' ');
        if (!name.contains(QLatin1String(".socks"))) {
            previous.insert(name, usersOwn.at(name));
        }
    }
    const QString record = home.file("system_proxy.json");
    writeFile(record,
              QJsonDocument(QJsonObject{{"port", 7890}, {"previous", QJsonObject::fromVariantMap(previous)}})
                  .toJson());
    for (const char* kind : {"http", "https"}) {
        const QString schema = QStringLiteral("org.gnome.system.proxy.") + QLatin1String(kind);
        desktop.values[schema + " host"] = "'127.0.0.1'";
        desktop.values[schema + " port"] = "7890";
    }

    GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
    SystemProxyKeeper keeper(native, record);
    ASSERT_EQ(runTask(keeper.start(7890, {"localhost"})), kSet);
    EXPECT_EQ(desktop.values.at("org.gnome.system.proxy.socks host"), "'127.0.0.1'");
    EXPECT_EQ(runTask(keeper.stop()), std::optional<bool>(true));
    EXPECT_EQ(desktop.values, usersOwn);
    EXPECT_FALSE(QFile::exists(record));
}

// The user's own setting keeps every value they changed while the client ran; the others go back to
// what they were before it. One case per value, on both native sides.
TEST(SystemProxyChannel, AValueTheUserChangedWhileRunningStaysTheirsAtStop) {
    const std::map<QString, QString> changes{
        {"org.gnome.system.proxy mode", "'auto'"},
        {"org.gnome.system.proxy ignore-hosts", "@as []"},
        {"org.gnome.system.proxy.http host", "'10.9.9.7'"},
        {"org.gnome.system.proxy.http port", "8080"},
        {"org.gnome.system.proxy.https host", "'10.9.9.7'"},
        {"org.gnome.system.proxy.https port", "8443"},
        {"org.gnome.system.proxy.socks host", "'10.9.9.8'"},
        {"org.gnome.system.proxy.socks port", "1081"},
    };
    for (const auto& [key, value] : changes) {
        SCOPED_TRACE(key.toStdString());
        FakeGsettings desktop;
        desktop.setUsersOwn();
        auto expected = desktop.values;
        GsettingsChannel rig(desktop);
        ASSERT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), kSet);
        desktop.values[key] = value;
        expected[key] = value;
        EXPECT_EQ(runTask(rig.proxy.stopProxyIfPointsAt(7890)), std::optional(SystemProxyGiveBack{true}));
        EXPECT_EQ(desktop.values, expected);
        EXPECT_FALSE(QFile::exists(rig.keeper.recordPath()));
    }

    using varnel::platform::winreg::ProxyOptions;
    const ProxyOptions usersOwn{1 | 2, L"10.9.8.7:3128", L"corp.example", L""};
    ProxyOptions options = usersOwn;
    ProxyOptionsSystemProxy windows([&] { return std::optional<ProxyOptions>(options); },
                                    [&](const ProxyOptions& o) {
                                        options = o;
                                        return true;
                                    });
    TempHome home;
    SystemProxyKeeper keeper(windows, home.file("system_proxy.json"));
    ASSERT_EQ(runTask(keeper.start(7890, {"localhost"})), kSet);
    options.bypass = L"changed.example";
    EXPECT_EQ(runTask(keeper.stop()), std::optional<bool>(true));
    EXPECT_EQ(options, (ProxyOptions{usersOwn.flags, usersOwn.server, L"changed.example", L""}));
}

// A start that fails partway (one value not written, as when its gsettings outlives the time limit)
// leaves the desktop pointing at us in part. What landed goes back at once; the record stays, and the
// stop or the exit puts back whatever is left.
TEST(SystemProxyChannel, AStartThatFailsPartwayPutsBackWhatLanded) {
    struct Case {
        const char* name;
        std::map<QString, QList<bool>> outcomes;
        bool backAtOnce; // the user's setting is back as the start answers
    };
    const Case cases[] = {
        {"the bypass list", {{"org.gnome.system.proxy ignore-hosts", {false}}}, true},
        {"the mode, after every value", {{"org.gnome.system.proxy mode", {false}}}, true},
        {"the bypass list, and giving back the HTTPS host",
         {{"org.gnome.system.proxy ignore-hosts", {false}},
          {"org.gnome.system.proxy.https host", {true, false}}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGsettings desktop;
        desktop.setUsersOwn();
        const auto usersOwn = desktop.values;
        GsettingsChannel rig(desktop);
        SystemProxyKeeper& keeper = rig.keeper;
        desktop.setOutcomes = c.outcomes;
        EXPECT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), kNotSet);
        EXPECT_EQ(desktop.values == usersOwn, c.backAtOnce);
        EXPECT_TRUE(QFile::exists(keeper.recordPath()));
        // The exit owes back what is left, though the start never answered true.
        EXPECT_EQ(runTask(rig.proxy.stopOwnProxy()), std::optional<bool>(!c.backAtOnce));
        EXPECT_EQ(desktop.values, usersOwn);
        EXPECT_FALSE(QFile::exists(keeper.recordPath()));
    }

    // Killed while only part of the start landed and its give-back failed: the next run puts it back.
    TempHome home;
    FakeGsettings desktop;
    desktop.setUsersOwn();
    const auto usersOwn = desktop.values;
    {
        GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
        SystemProxyKeeper first(native, home.file("system_proxy.json"));
        desktop.setOutcomes = {{"org.gnome.system.proxy ignore-hosts", {false}},
                               {"org.gnome.system.proxy.https host", {true, false}}};
        EXPECT_EQ(runTask(first.start(7890, {})), kNotSet);
        EXPECT_NE(desktop.values, usersOwn);
    }
    GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
    SystemProxyKeeper next(native, home.file("system_proxy.json"));
    EXPECT_EQ(runTask(next.restoreLeftOver()), std::optional<bool>(true));
    EXPECT_EQ(desktop.values, usersOwn);
}

// A desktop without the proxy keys answers nothing to a start (nothing to tell the user), a desktop
// that did not take the change answers false.
TEST(SystemProxyChannel, AStartAnswersNothingWhereTheDesktopHasNoProxySetting) {
    ScriptedRunner absent;
    absent.toolWritable = false;
    GsettingsChannel rig(absent);
    EXPECT_EQ(runTask(rig.proxy.startProxy(7890, {})), std::make_optional(std::optional<SystemProxyStart>()));
    EXPECT_FALSE(QFile::exists(rig.keeper.recordPath()));
}

TEST(SystemProxyChannel, GsettingsSpellingsOfOneValueAreTheSame) {
    struct Case {
        QString a, b;
        bool same;
    };
    // Nested far past anything these keys hold: read no deeper than the bound, and the same as nothing.
    const QString deep = QString(60000, u'[') + QString(60000, u']');
    const QString bound = QString(GsettingsSystemProxy::kMaxNesting, u'[') + "'a'" +
                          QString(GsettingsSystemProxy::kMaxNesting, u']');
    const Case cases[] = {
        {"[]", "@as []", true},
        {"7890", "int32 7890", true},
        {"7890", "uint32 7891", false},
        {"'it\\'s'", "\"it's\"", true},
        {"['localhost', '*.local']", "['localhost','*.local']", true},
        {"['localhost', '*.local']", "['*.local', 'localhost']", false},
        {"'manual'", "'none'", false},
        {"'a\\u00e9'", "'a\u00e9'", true},
        {"'a\\tb'", "'a\tb'", true},
        {"'a\\qb'", "'aqb'", true},
        {"'unterminated", "'unterminated", true},
        {"'unterminated", "unterminated", false},
        {"[['a'], @as []]", "[[\"a\"],[]]", true},
        {bound, bound, true},
        {deep, deep, false},
        {"[" + bound + "]", "[" + bound + "]", false},
    };
    ScriptedRunner runner;
    GsettingsSystemProxy native(runner, "/usr/bin/gsettings");
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a.left(60) + " ~ " + c.b.left(60)).toStdString());
        EXPECT_EQ(native.sameValue("org.gnome.system.proxy ignore-hosts", c.a, c.b), c.same);
    }
}

TEST(SystemProxyChannel, OnWindowsTheConnectionsOptionsComeBackWhole) {
    using varnel::platform::winreg::ProxyOptions;
    // The user's own: a manual proxy with a bypass list beside an automatic configuration script.
    const ProxyOptions usersOwn{1 | 2 | 4, L"10.9.8.7:3128", L"corp.example;<local>",
                                L"http://wpad.corp/p.pac"};
    ProxyOptions options = usersOwn;
    int writes = 0;
    ProxyOptionsSystemProxy native([&] { return std::optional<ProxyOptions>(options); },
                                   [&](const ProxyOptions& o) {
                                       ++writes;
                                       options = o;
                                       return true;
                                   });
    TempHome home;
    const QString record = home.file("system_proxy.json");
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "stopped");
        {
            SystemProxyKeeper first(native, record);
            ASSERT_EQ(runTask(first.start(7890, {"localhost", "*.lan"})), kSet);
            EXPECT_EQ(options,
                      (ProxyOptions{1 | 2, L"http=127.0.0.1:7890;https=127.0.0.1:7890;socks=127.0.0.1:7890",
                                    L"localhost;*.lan", L""}));
            EXPECT_EQ(runTask(native.query()), (SystemProxyState{true, "127.0.0.1", 7890}));
            if (!crash) {
                EXPECT_EQ(runTask(first.stop()), std::optional<bool>(true));
            }
        }
        SystemProxyKeeper next(native, record);
        EXPECT_EQ(runTask(next.restoreLeftOver()), crash);
        EXPECT_EQ(options, usersOwn);
    }
    // Off without a record: direct only, the rest as it was.
    EXPECT_EQ(runTask(native.stop()), std::optional<bool>(true));
    EXPECT_EQ(options, (ProxyOptions{1, usersOwn.server, usersOwn.bypass, usersOwn.autoConfigUrl}));
    // A record's options that do not read are not written.
    EXPECT_EQ(ProxyOptionsSystemProxy::fromVariant({{"flags", "x"}}), std::nullopt);
    const int before = writes;
    EXPECT_EQ(runTask(native.apply({{"flags", "x"}, {"server", "1.2.3.4:1"}})), std::optional<bool>(false));
    EXPECT_EQ(writes, before);
    // Some of the options: the others stay as they are.
    EXPECT_EQ(runTask(native.apply({{"server", "1.2.3.4:1"}})), std::optional<bool>(true));
    EXPECT_EQ(options, (ProxyOptions{1, L"1.2.3.4:1", usersOwn.bypass, usersOwn.autoConfigUrl}));
}

TEST(SystemProxyChannel, AFailedCommandOrNoDesktopSettingAnswersFalse) {
    ScriptedRunner runner;
    runner.failAt = 2;
    GsettingsSystemProxy native(runner, "/usr/bin/gsettings");
    EXPECT_EQ(runTask(native.start(7890, {})), std::optional<bool>(false));
    // The values go in together; the proxy is not switched on over one that did not.
    EXPECT_EQ(runner.runs.size(), 8);
    for (const QStringList& run : runner.runs) {
        EXPECT_FALSE(run.value(1) == "set" && run.value(3) == "mode") << run.join(' ').toStdString();
    }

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
    EXPECT_EQ(runTask(proxy.startProxy(1234, {"a"})), kNotSet);
    EXPECT_EQ(runTask(proxy.stopProxy()), std::make_optional(std::optional<bool>()));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].method, "StartProxy");
    const QVariantMap arguments = calls[0].arguments.toMap();
    EXPECT_EQ(arguments.keys(), QStringList({"bypassDomain", "port"}));
    EXPECT_EQ(arguments.value("port").toInt(), 1234);
    EXPECT_EQ(arguments.value("bypassDomain").toStringList(), QStringList({"a"}));
}

TEST(SystemProxyChannel, TheExitsGiveBackWaitsForAStartInFlightAndNoStartFollowsIt) {
    // A desktop whose changes take a while, as gsettings processes do on a busy machine.
    MethodChannel channel("proxy_turns_test");
    std::optional<SystemProxyState> setting = SystemProxyState{};
    QStringList calls;
    int running = 0, mostRunning = 0;
    channel.setPlatformHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
        calls << call.method;
        mostRunning = std::max(mostRunning, ++running);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(30);
        co_await timer;
        --running;
        if (call.method == "StartProxy") {
            setting = SystemProxyState{true, "127.0.0.1", call.arguments.toMap().value("port").toInt()};
            co_return QVariant(true);
        }
        if (call.method == "StopProxy") {
            setting->enabled = false;
            co_return QVariant(true);
        }
        if (call.method == "QueryProxy") {
            co_return QVariant(systemProxyStateToVariant(*setting));
        }
        co_return QVariant(false);
    });
    Proxy proxy(channel);
    // The start is still on its way when the exit gives the setting back.
    auto start = proxy.startProxy(7890, {});
    const std::optional<bool> stopped = runTask(proxy.stopOwnProxy());
    EXPECT_EQ(stopped, std::optional<bool>(true));
    EXPECT_FALSE(setting->enabled);
    EXPECT_EQ(mostRunning, 1);
    EXPECT_EQ(calls, QStringList({"StartProxy", "StopProxy"}));
    // A start that comes after the exit's give-back never reaches the desktop.
    EXPECT_EQ(runTask(proxy.startProxy(7890, {})), kNotSet);
    EXPECT_EQ(calls.size(), 2);
    EXPECT_FALSE(setting->enabled);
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
    SystemProxyKeeper keeper(native, {});
    MethodChannel channel("proxy_query_test");
    keeper.install(channel);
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

// A settings service that stalls while the start writes: every write is given up on at the limit, and
// lands after the start's immediate give-back found nothing of it in force. The record stays, so that
// the stop, the exit or the next run gives the user's setting back. Where the service stalls through
// the stop as well, the stop reads the user's values while those writes still wait: a read alone drops
// nothing then, and the stop says it could not confirm; the exit (whose write the service takes once
// it goes on) or the next run gives the setting back.
TEST(SystemProxyChannel, WritesThatLandAfterAFailedStartAreStillGivenBack) {
    enum class End { stop, exit, nextRun };
    struct Case {
        End end;
        bool stopWhileStalled;
    };
    const Case cases[] = {{End::stop, false},
                          {End::exit, false},
                          {End::nextRun, false},
                          {End::exit, true},
                          {End::nextRun, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.end)) + (c.stopWhileStalled ? " after a stop while stalled" : ""));
        FakeGsettings desktop;
        desktop.setUsersOwn();
        const auto usersOwn = desktop.values;
        const auto rig = std::make_unique<GsettingsChannel>(desktop);
        const QString record = rig->keeper.recordPath();
        desktop.stalled = true;
        EXPECT_EQ(runTask(rig->proxy.startProxy(7890, {"localhost"})), kNotSet);
        EXPECT_EQ(desktop.values, usersOwn);
        EXPECT_TRUE(QFile::exists(record));
        if (c.stopWhileStalled) {
            const std::optional<SystemProxyGiveBack> stop = runTask(rig->proxy.stopProxyIfPointsAt(7890));
            ASSERT_TRUE(stop);
            EXPECT_TRUE(stop->failed);
            EXPECT_TRUE(stop->unsettled);
            EXPECT_TRUE(QFile::exists(record));
        }
        desktop.landLate();
        EXPECT_EQ(desktop.values.at("org.gnome.system.proxy.socks host"), "'127.0.0.1'");
        switch (c.end) {
        case End::stop:
            EXPECT_EQ(runTask(rig->proxy.stopProxyIfPointsAt(7890)),
                      std::optional(SystemProxyGiveBack{true}));
            break;
        case End::exit:
            EXPECT_EQ(runTask(rig->proxy.stopOwnProxy()), std::optional<bool>(true));
            break;
        case End::nextRun: {
            // Killed here: a new process over the same record.
            GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
            SystemProxyKeeper next(native, record);
            EXPECT_EQ(runTask(next.restoreLeftOver()), std::optional<bool>(true));
            break;
        }
        }
        EXPECT_EQ(desktop.values, usersOwn);
        EXPECT_FALSE(QFile::exists(record));
    }
}

// Nothing is written to the desktop unless the user's whole setting was read and its record is on
// disk: a read past the limit, or a record that cannot be written, leaves the desktop alone.
TEST(SystemProxyChannel, NothingIsWrittenUnlessTheSettingWasReadAndKept) {
    struct Case {
        const char* name;
        QStringList failingGets;
        bool recordBlocked;
        std::optional<SystemProxyStart> answer;
    };
    const Case cases[] = {
        {"one value does not read", {"org.gnome.system.proxy.socks host"}, false, kNotSet},
        {"the record cannot be written", {}, true, SystemProxyStart::recordNotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGsettings desktop;
        desktop.setUsersOwn();
        desktop.failingGets = c.failingGets;
        const auto usersOwn = desktop.values;
        TempHome home;
        // A file where the record's folder should be: no write under it can succeed, not even root's.
        writeFile(home.file("blocked"), "");
        const QString record =
            c.recordBlocked ? home.file("blocked/system_proxy.json") : home.file("system_proxy.json");
        GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
        SystemProxyKeeper keeper(native, record);
        MethodChannel channel("proxy_unread_test");
        keeper.install(channel);
        Proxy proxy(channel);
        EXPECT_EQ(runTask(proxy.startProxy(7890, {"localhost"})), std::optional(c.answer));
        EXPECT_TRUE(desktop.sets().isEmpty());
        EXPECT_FALSE(QFile::exists(record));
        // Nothing of ours is in force: the stop and the exit touch nothing.
        EXPECT_EQ(runTask(proxy.stopProxyIfPointsAt(7890)), std::optional(SystemProxyGiveBack{}));
        EXPECT_EQ(runTask(proxy.stopOwnProxy()), std::optional<bool>(false));
        EXPECT_TRUE(desktop.sets().isEmpty());
        EXPECT_EQ(desktop.values, usersOwn);
    }
}

// A record the full disk has no room for: the desktop is left alone, and the start's answer says why
// (the user is told that there is no room, as for every file the client could not write).
TEST(SystemProxyChannel, ARecordTheFullDiskHasNoRoomForIsAnsweredWithWhy) {
    FakeGsettings desktop;
    desktop.setUsersOwn();
    // A list of the user's own longer than the room left.
    QStringList hosts;
    for (int i = 0; i < 300; ++i) {
        hosts << QStringLiteral("'host-%1.branch.corp.example'").arg(i);
    }
    desktop.values["org.gnome.system.proxy ignore-hosts"] = u'[' + hosts.join(", ") + u']';
    const auto usersOwn = desktop.values;
    TempHome home;
    const QString folder = home.file("full");
    QDir().mkpath(folder);
    const QString record = folder + "/system_proxy.json";
    GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
    SystemProxyKeeper keeper(native, record);
    MethodChannel channel("proxy_full_disk_test");
    keeper.install(channel);
    Proxy proxy(channel);
    {
        const varnel::test::FullDisk disk(folder, 4096);
        EXPECT_EQ(runTask(proxy.startProxy(7890, {"localhost"})),
                  std::optional(SystemProxyStart::recordNoSpace));
    }
    EXPECT_TRUE(desktop.sets().isEmpty());
    EXPECT_EQ(desktop.values, usersOwn);
    EXPECT_FALSE(QFile::exists(record));
}

// The record holds the user's list of hosts: a long one (far past 64 KiB) is read whole. One larger
// than any the desktop can make is set aside, not read, and the stop says it could not give back.
TEST(SystemProxyChannel, ALongRecordIsReadWholeAndOneTooLargeIsSetAside) {
    FakeGsettings desktop;
    desktop.setUsersOwn();
    QStringList hosts;
    for (int i = 0; i < 3000; ++i) {
        hosts << QStringLiteral("'host-%1.corp.example'").arg(i);
    }
    desktop.values["org.gnome.system.proxy ignore-hosts"] = u'[' + hosts.join(", ") + u']';
    const auto usersOwn = desktop.values;
    {
        GsettingsChannel rig(desktop);
        ASSERT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), kSet);
        EXPECT_GT(QFileInfo(rig.keeper.recordPath()).size(), 64 * 1024);
        EXPECT_EQ(runTask(rig.proxy.stopProxyIfPointsAt(7890)), std::optional(SystemProxyGiveBack{true}));
        EXPECT_EQ(desktop.values, usersOwn);
    }

    GsettingsChannel rig(desktop);
    const QString record = rig.keeper.recordPath();
    ASSERT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), kSet);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray filler(1024 * 1024, 'x');
    for (qint64 written = 0; written <= SystemProxyKeeper::kMaxRecordBytes; written += filler.size()) {
        ASSERT_EQ(file.write(filler), filler.size());
    }
    file.close();
    const qint64 size = QFileInfo(record).size();
    const std::optional<SystemProxyGiveBack> outcome = runTask(rig.proxy.stopProxyIfPointsAt(7890));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->failed);
    EXPECT_FALSE(outcome->givenBack);
    // Without the record all that can be done is switching off the proxy that points at us.
    EXPECT_EQ(outcome->inForce, (SystemProxyState{false, "127.0.0.1", 7890}));
    EXPECT_EQ(desktop.values.at("org.gnome.system.proxy mode"), "'none'");
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(QFileInfo(rig.keeper.setAsidePath()).size(), size);
}

// At a stop every value is tried: one that will not take leaves the others the user's, keeps the
// record and says what is in force; the exit gives back what is left once it takes.
TEST(SystemProxyChannel, AStopTriesEveryValueAndKeepsTheRecordForWhatDidNotTake) {
    struct Case {
        const char* name;
        QList<bool> httpHostSets; // after the start's
        bool backAtExit;
    };
    const Case cases[] = {
        {"too slow once", {true, false}, true},
        {"refused every time", {true, false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGsettings desktop;
        desktop.setUsersOwn();
        const auto usersOwn = desktop.values;
        // The mode goes back too: the user's was off.
        desktop.values["org.gnome.system.proxy mode"] = "'none'";
        auto expected = desktop.values;
        GsettingsChannel rig(desktop);
        desktop.setOutcomes["org.gnome.system.proxy.http host"] = c.httpHostSets;
        ASSERT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), kSet);
        const std::optional<SystemProxyGiveBack> outcome = runTask(rig.proxy.stopProxyIfPointsAt(7890));
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->failed);
        EXPECT_EQ(outcome->inForce, (SystemProxyState{false, "127.0.0.1", 3128}));
        expected["org.gnome.system.proxy.http host"] = "'127.0.0.1'";
        EXPECT_EQ(desktop.values, expected);
        EXPECT_TRUE(QFile::exists(rig.keeper.recordPath()));

        EXPECT_EQ(runTask(rig.proxy.stopOwnProxy()), std::optional<bool>(c.backAtExit));
        if (c.backAtExit) {
            expected["org.gnome.system.proxy.http host"] = usersOwn.at("org.gnome.system.proxy.http host");
        }
        EXPECT_EQ(desktop.values, expected);
        EXPECT_EQ(QFile::exists(rig.keeper.recordPath()), !c.backAtExit);
    }
}

// A record whose values nest tens of thousands of lists deep (a crafted file) is read without running
// out of stack, at the start of a run and at a start over it; such a value is never taken as one of ours.
TEST(SystemProxyChannel, ARecordNestedDeepIsHandledWithoutCrashing) {
    FakeGsettings desktop;
    desktop.setUsersOwn();
    const QString deep = QString(60000, u'[');
    QVariantMap values;
    for (const QStringList& key : GsettingsSystemProxy::captureKeys()) {
        values.insert(key.join(u' '), deep);
    }
    TempHome home;
    const QString record = home.file("system_proxy.json");
    const QByteArray crafted = QJsonDocument(QJsonObject{{"port", 7890},
                                                         {"previous", QJsonObject::fromVariantMap(values)},
                                                         {"written", QJsonObject::fromVariantMap(values)}})
                                   .toJson(QJsonDocument::Compact);
    writeFile(record, crafted);
    GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
    SystemProxyKeeper keeper(native, record);
    EXPECT_EQ(runTask(keeper.restoreLeftOver()), std::optional<bool>(false));
    EXPECT_TRUE(desktop.sets().isEmpty());
    writeFile(record, crafted);
    SystemProxyKeeper again(native, record);
    EXPECT_EQ(runTask(again.start(7890, {"localhost"})), kSet);
    EXPECT_EQ(runTask(again.stop()), std::optional<bool>(true));
    EXPECT_EQ(desktop.values.at("org.gnome.system.proxy.http host"), "'10.9.8.7'");
}

// The runner the desktop's proxy keys go through, on real processes: one that ends at once (it may end
// before the wait for its end begins), one that outlives the limit, one that is not there. Run several
// times, since whether the process ends before or after the wait begins is up to the scheduler.
TEST(ProcessCommandRunnerTest, QuickSlowAndMissingProgramsAnswerWhatHappened) {
    varnel::Timings shortLimit;
    shortLimit.systemProxyCommand = std::chrono::milliseconds(400);
    varnel::test::ScopedTimings timings(shortLimit);
    ProcessCommandRunner runner;
    struct Case {
        QString program;
        QStringList arguments;
        CommandResult expected;
    };
    const QList<Case> cases{
        {"/bin/sh", {"-c", "printf 'it\\047s'; exit 3"}, {true, 3, "it's"}},
        {"/bin/sh", {"-c", "exec sleep 5"}, {true, -1, {}}},
        {"/nonexistent/varnel-tool", {}, {false, -1, {}}},
    };
    for (int round = 0; round < 5; ++round) {
        for (const Case& c : cases) {
            const std::optional<CommandResult> result = runTask(runner.run(c.program, c.arguments));
            ASSERT_TRUE(result) << c.arguments.join(' ').toStdString();
            EXPECT_EQ(result->started, c.expected.started) << c.arguments.join(' ').toStdString();
            EXPECT_EQ(result->exitCode, c.expected.exitCode) << c.arguments.join(' ').toStdString();
            EXPECT_EQ(result->output, c.expected.output) << c.arguments.join(' ').toStdString();
        }
    }
}

// A bypass list of the user's longer than one command-line argument (5,000 hosts, about 170 KB) could
// never be written back through gsettings: the start leaves the desktop alone and says why, and the
// stop and the exit touch nothing. A list one argument takes is taken over as ever.
TEST(SystemProxyChannel, AValueTooLongToGiveBackLeavesTheDesktopAlone) {
    struct Case {
        const char* name;
        int hosts;
        std::optional<SystemProxyStart> answer;
    };
    const Case cases[] = {
        {"5,000 hosts", 5000, SystemProxyStart::valueTooLong},
        {"3,000 hosts", 3000, SystemProxyStart::set},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGsettings desktop;
        desktop.setUsersOwn();
        QStringList hosts;
        for (int i = 0; i < c.hosts; ++i) {
            hosts << QStringLiteral("'host-%1.corp.example'").arg(i);
        }
        desktop.values["org.gnome.system.proxy ignore-hosts"] = u'[' + hosts.join(", ") + u']';
        const auto usersOwn = desktop.values;
        GsettingsChannel rig(desktop);
        EXPECT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), std::optional(c.answer));
        EXPECT_EQ(QFile::exists(rig.keeper.recordPath()), c.answer == SystemProxyStart::set);
        if (c.answer != SystemProxyStart::set) {
            EXPECT_TRUE(desktop.sets().isEmpty());
        }
        EXPECT_EQ(runTask(rig.proxy.stopProxyIfPointsAt(7890)),
                  std::optional(SystemProxyGiveBack{c.answer == SystemProxyStart::set}));
        EXPECT_EQ(runTask(rig.proxy.stopOwnProxy()), std::optional<bool>(false));
        EXPECT_EQ(desktop.values, usersOwn);
        if (c.answer != SystemProxyStart::set) {
            EXPECT_TRUE(desktop.sets().isEmpty());
        }
    }
}

// A stop that could not give every value back names each kind's proxy in force, the one still on the
// client among them, and says whether the bypass list is still the client's.
TEST(SystemProxyChannel, AStopThatFailedNamesEachValueStillOnTheClient) {
    struct Case {
        const char* name;
        QString refused; // its give-back is refused every time
        QList<SystemProxyServer> servers;
        bool bypassOurs;
        QString usersMode = "'manual'";
    };
    const Case cases[] = {
        {"the SOCKS host",
         "org.gnome.system.proxy.socks host",
         {{"HTTP", "10.9.8.7", 3128}, {"HTTPS", "10.9.8.7", 3128}, {"SOCKS", "127.0.0.1", 1080}},
         false},
        {"the bypass list",
         "org.gnome.system.proxy ignore-hosts",
         {{"HTTP", "10.9.8.7", 3128}, {"HTTPS", "10.9.8.7", 3128}, {"SOCKS", "10.1.2.4", 1080}},
         true},
        // The mode comes back: the proxy in force is the automatic configuration, not off.
        {"the SOCKS host, the user's mode automatic",
         "org.gnome.system.proxy.socks host",
         {{"HTTP", "10.9.8.7", 3128}, {"HTTPS", "10.9.8.7", 3128}, {"SOCKS", "127.0.0.1", 1080}},
         false,
         "'auto'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGsettings desktop;
        desktop.setUsersOwn();
        desktop.values["org.gnome.system.proxy mode"] = c.usersMode;
        GsettingsChannel rig(desktop);
        desktop.setOutcomes[c.refused] = {true, false, false};
        ASSERT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), std::optional(kSet));
        const std::optional<SystemProxyGiveBack> outcome = runTask(rig.proxy.stopProxyIfPointsAt(7890));
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->failed);
        EXPECT_FALSE(outcome->unsettled);
        const bool automatic = c.usersMode == "'auto'";
        EXPECT_EQ(outcome->inForce, (SystemProxyState{!automatic, "10.9.8.7", 3128}));
        EXPECT_EQ(outcome->servers, c.servers);
        EXPECT_EQ(outcome->bypassOurs, c.bypassOurs);
        EXPECT_EQ(outcome->automatic, automatic);
    }
}

// Anything but a regular file at the record's path (a named pipe would hold the read for ever) is set
// aside without being read, and the launch's give-back or the stop says it could not give the setting
// back.
TEST(SystemProxyChannel, ARecordThatIsNotARegularFileIsSetAside) {
    for (bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "a folder");
        FakeGsettings desktop;
        desktop.setUsersOwn();
        GsettingsChannel rig(desktop);
        const QString record = rig.keeper.recordPath();
        if (pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(record + "/inside"));
        }
        // The launch's give-back: what was the user's is unknown now, which the user is told.
        const std::optional<SystemProxyGiveBack> restored = runTask(rig.proxy.restoreLeftOver());
        ASSERT_TRUE(restored);
        EXPECT_TRUE(restored->failed);
        EXPECT_FALSE(QFileInfo::exists(record));
        const QFileInfo aside(rig.keeper.notAFilePath());
        EXPECT_TRUE(aside.exists() && (pipe ? !aside.isFile() && !aside.isDir() : aside.isDir()));
        // Again at the stop, after a start made a record and something else took its place.
        ASSERT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), std::optional(kSet));
        QFile::remove(record);
        ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        const std::optional<SystemProxyGiveBack> outcome = runTask(rig.proxy.stopProxyIfPointsAt(7890));
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->failed);
        EXPECT_FALSE(QFileInfo::exists(record));
    }
}

// A record that can be neither read nor kept aside (every name it could be kept under is taken by
// what earlier launches kept there) is the only copy of what the user's setting was: it stays where it
// is exactly as it was, the user is told, and no start writes a record of its own over it (the desktop
// is left alone). What holds the aside names stays as well.
TEST(SystemProxyChannel, ARecordThatCannotBeKeptAsideIsLeftAsItIsAndTold) {
    enum class Make { tooLarge, nestedTooDeep, folder };
    struct Case {
        const char* name;
        Make make;
        const char* aside; // the first name it would be kept under
    };
    const Case cases[] = {
        {"past its bound", Make::tooLarge, ".too-large"},
        {"nested too deep", Make::nestedTooDeep, ".too-deep"},
        {"a folder", Make::folder, ".not-a-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGsettings desktop;
        desktop.setUsersOwn();
        const auto usersOwn = desktop.values;
        // A name of the row's own: the user is told of each file once a run.
        TempHome home;
        const QString name = QStringLiteral("system_proxy-%1.json").arg(int(c.make));
        const QString record = home.file(name);
        GsettingsSystemProxy native(desktop, "/usr/bin/gsettings");
        SystemProxyKeeper keeper(native, record);
        MethodChannel channel("proxy_left_test");
        keeper.install(channel);
        Proxy proxy(channel);
        varnel::test::ToldNotices notices;
        // What the user's setting was, as a record of ours keeps it, and then what makes it unreadable.
        const QByteArray head = R"({"port":7890,"previous":{"org.gnome.system.proxy mode":"'manual'"},"x":)";
        QString kept = record; // the file whose bytes must stay
        switch (c.make) {
        case Make::tooLarge: {
            writeFile(record, head + "\"");
            QFile file(record);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(SystemProxyKeeper::kMaxRecordBytes + 1));
            break;
        }
        case Make::nestedTooDeep:
            writeFile(record, head + QByteArray(varnel::kMaxJsonDepth + 1, '[') +
                                  QByteArray(varnel::kMaxJsonDepth + 1, ']') + "}");
            break;
        case Make::folder:
            kept = record + "/the user's own";
            writeFile(kept, "kept in a folder of that name");
            break;
        }
        const QByteArray bytes = varnel::test::fileBytes(kept);
        ASSERT_FALSE(bytes.isEmpty());
        const QString aside = record + QLatin1String(c.aside);
        writeFile(aside, "taken");
        for (int i = 1; i < 100; ++i) {
            writeFile(aside + u'.' + QString::number(i), "taken");
        }

        // The launch's give-back cannot give back what it cannot read; the record stays, and the user
        // learns why.
        const std::optional<SystemProxyGiveBack> restored = runTask(proxy.restoreLeftOver());
        ASSERT_TRUE(restored);
        EXPECT_TRUE(restored->failed);
        EXPECT_EQ(varnel::test::fileBytes(kept), bytes);
        EXPECT_TRUE(notices.waitFor("systemProxyRecordLeftInPlace", name))
            << notices.told().join(u',').toStdString();
        // A start would have its record replace it: the desktop is left as it is, and says why.
        EXPECT_EQ(runTask(proxy.startProxy(7890, {"localhost"})),
                  std::optional(SystemProxyStart::recordNotWritten));
        EXPECT_TRUE(desktop.sets().isEmpty());
        EXPECT_EQ(desktop.values, usersOwn);
        ASSERT_TRUE(runTask(proxy.stopProxyIfPointsAt(7890)));
        EXPECT_EQ(runTask(proxy.stopOwnProxy()), std::optional<bool>(false));
        EXPECT_EQ(desktop.values, usersOwn);
        EXPECT_EQ(varnel::test::fileBytes(kept), bytes);
        EXPECT_EQ(QFileInfo(record).isDir(), c.make == Make::folder);
        EXPECT_EQ(varnel::test::fileBytes(aside), QByteArray("taken"));
        EXPECT_EQ(varnel::test::fileBytes(aside + ".99"), QByteArray("taken"));
    }
}

// A record near the bound (16 MiB) is read and compared off the UI thread: an event posted to it as
// the stop begins is served while the stop is still under way.
TEST(SystemProxyChannel, TheUiThreadIsServedWhileAStopReadsARecordNearTheBound) {
    FakeGsettings desktop;
    desktop.setUsersOwn();
    const auto usersOwn = desktop.values;
    GsettingsChannel rig(desktop);
    ASSERT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), std::optional(kSet));
    QJsonObject record = QJsonDocument::fromJson(varnel::test::fileBytes(rig.keeper.recordPath())).object();
    QJsonObject previous = record.value("previous").toObject();
    previous.insert("padding", QString(int(SystemProxyKeeper::kMaxRecordBytes) - 4096, u'x'));
    record.insert("previous", previous);
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    ASSERT_GT(bytes.size(), SystemProxyKeeper::kMaxRecordBytes - 8192);
    ASSERT_LE(bytes.size(), SystemProxyKeeper::kMaxRecordBytes);
    writeFile(rig.keeper.recordPath(), bytes);

    bool stopped = false;
    auto stop = [](Proxy& proxy, bool& stopped) -> QCoro::Task<SystemProxyGiveBack> {
        const SystemProxyGiveBack outcome = co_await proxy.stopProxyIfPointsAt(7890);
        stopped = true;
        co_return outcome;
    }(rig.proxy, stopped);
    std::optional<bool> stopStillRunning;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { stopStillRunning = !stopped; }, Qt::QueuedConnection);
    EXPECT_EQ(runTask(std::move(stop)), std::optional(SystemProxyGiveBack{true}));
    EXPECT_EQ(stopStillRunning, std::optional<bool>(true));
    EXPECT_EQ(desktop.values, usersOwn);
}

// A record of an older version (or one edited by hand) whose bypass list to put back is near the
// record's bound, far past what a command line takes: that value is never handed to gsettings, which
// the system refuses only after the UI thread has made and logged a command line of many megabytes,
// at every stop and launch while the record stays. The other values go back; the list stays the
// client's and the stop says so.
TEST(SystemProxyChannel, AValueNoCommandLineTakesIsNeverHandedToGsettings) {
    FakeGsettings desktop;
    desktop.setUsersOwn();
    auto expected = desktop.values;
    GsettingsChannel rig(desktop);
    ASSERT_EQ(runTask(rig.proxy.startProxy(7890, {"localhost"})), std::optional(kSet));
    const QString bypassKey = "org.gnome.system.proxy ignore-hosts";
    QJsonObject record = QJsonDocument::fromJson(varnel::test::fileBytes(rig.keeper.recordPath())).object();
    QJsonObject previous = record.value("previous").toObject();
    const QString host = "'host.branch-office.corp.example', ";
    previous.insert(bypassKey, u'[' +
                                   host.repeated(int(SystemProxyKeeper::kMaxRecordBytes / 2 / host.size())) +
                                   "'end']");
    record.insert("previous", previous);
    writeFile(rig.keeper.recordPath(), QJsonDocument(record).toJson(QJsonDocument::Compact));
    ASSERT_GT(QFileInfo(rig.keeper.recordPath()).size(), SystemProxyKeeper::kMaxRecordBytes / 2);
    desktop.runs.clear();

    const std::optional<SystemProxyGiveBack> outcome = runTask(rig.proxy.stopProxyIfPointsAt(7890));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->failed);
    EXPECT_TRUE(outcome->bypassOurs);
    for (const QStringList& run : desktop.runs) {
        for (const QString& argument : run) {
            EXPECT_LE(argument.size(), GsettingsSystemProxy::kMaxArgumentBytes)
                << run.mid(0, 4).join(u' ').toStdString();
        }
    }
    expected[bypassKey] = "['localhost']";
    EXPECT_EQ(desktop.values, expected);
    EXPECT_TRUE(QFile::exists(rig.keeper.recordPath()));
}

// The record of the user's setting waits for the disk's sync on a worker, and the desktop's setting
// changes only once it is on disk: while the sync is held, the window's thread goes on and nothing of
// the desktop has changed.
TEST(SystemProxyChannel, TheRecordIsSyncedOffTheWindowsThreadBeforeTheDesktopChanges) {
    FakeGsettings runner;
    runner.setUsersOwn();
    const auto usersOwn = runner.values;
    GsettingsChannel rig(runner);
    varnel::test::SyncWatch watch({rig.keeper.recordPath().toStdString()});
    watch.hold(std::chrono::seconds(3));
    std::optional<std::optional<SystemProxyStart>> started;
    auto starting = [](Proxy& proxy,
                       std::optional<std::optional<SystemProxyStart>>& out) -> QCoro::Task<void> {
        const QStringList bypass{"localhost"};
        out = co_await proxy.startProxy(7890, bypass);
    }(rig.proxy, started);
    ASSERT_TRUE(varnel::test::waitUntil([&] { return watch.waiting() == 1; }))
        << watch.onWatchingThread() << " syncs on the UI thread";
    EXPECT_EQ(watch.onWatchingThread(), 0);
    EXPECT_TRUE(runner.sets().isEmpty());
    EXPECT_EQ(runner.values, usersOwn);
    EXPECT_FALSE(started);
    watch.release();
    runTask(std::move(starting));
    EXPECT_EQ(started, std::optional(kSet));
    EXPECT_EQ(runner.sets().size(), 8);
    EXPECT_TRUE(QFile::exists(rig.keeper.recordPath()));
}
