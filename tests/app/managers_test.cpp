// The view-tree managers headless, on the controller layer of AppRig with fakes for the desktop:
// the system proxy and its channel, hotkeys, the window's events and the autostart entry, the theme,
// connectivity, the settings save, and the diagnostics copy.

#include <QCoro/QCoroTimer>

#include "../platform/fakes.h"
#include "app/diagnostic_copy.h"
#include "app/managers/manager_chain.h"
#include "app_test_support.h"
#include "l10n/app_localizations.h"
#include "platform/hotkeys.h"
#include "platform/method_channel.h"
#include "platform/system_proxy.h"
#include "state/containers/derived.h"
#include "state/containers/network_detection.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "theme/theme.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// A desktop behind the "proxy" channel: the calls and the setting in force.
struct FakeProxyDesktop {
    // The channel is declared ahead of the proxy because members are built in the order of their
    // declaration, and the proxy is built from the channel.
    platform::MethodChannel channel{QStringLiteral("proxy-test")};
    platform::Proxy proxy{channel};
    // Holds starts and stops only. A query or a restore leaves no entry here, so an empty list
    // means that nothing asked for the proxy to be set or cleared.
    QStringList calls;
    // None stands for a desktop that cannot tell its setting: "QueryProxy" then answers a null
    // value instead of a map.
    std::optional<platform::SystemProxyState> state = platform::SystemProxyState{};
    // "RestoreProxy" calls, each with the number of other calls made before it.
    std::vector<qsizetype> restores;
    // What "StartProxy" answers: none is a desktop without a proxy setting; a map, as it is.
    QVariant startAnswer = true;
    // A stop, or the launch's restore, that could not give everything back: it answers that, with
    // the setting left in force.
    bool stopFails = false;
    bool restoreFails = false;

    // Reads the state at the moment of the call, so "inForce" shows what the failed stop or
    // restore left behind. The server list and the bypass flag are fixed, and the tests expect
    // exactly these values back after their way through the channel.
    QVariant failure() const {
        return QVariantMap{{QStringLiteral("failed"), true},
                           {QStringLiteral("inForce"),
                            state ? QVariant(platform::systemProxyStateToVariant(*state)) : QVariant()},
                           {QStringLiteral("servers"),
                            QVariantList{QVariantMap{{QStringLiteral("kind"), QStringLiteral("SOCKS")},
                                                     {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                                     {QStringLiteral("port"), 1080}}}},
                           {QStringLiteral("bypassOurs"), true}};
    }

    FakeProxyDesktop() {
        // The call is taken by value and nothing is awaited, so each answer is ready once the
        // handler returns. The handler holds this, so the fake has to stay where it was built for
        // as long as its channel is in use.
        channel.setPlatformHandler([this](platform::MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method == QLatin1String("RestoreProxy")) {
                // The count of earlier starts and stops, not a running number: 0 means the restore
                // came before both.
                restores.push_back(calls.size());
                co_return restoreFails ? failure() : QVariant(false);
            }
            if (call.method == QLatin1String("StartProxy")) {
                const int port = call.arguments.toMap().value(QStringLiteral("port")).toInt();
                calls << QStringLiteral("start %1").arg(port);
                // Only a plain true changes the setting. With false, a map or a null value the
                // start is still recorded in the calls, but the state stays as it was, as on a
                // desktop that refused.
                if (startAnswer.typeId() == QMetaType::Bool && startAnswer.toBool()) {
                    state = platform::SystemProxyState{true, QStringLiteral("127.0.0.1"), port};
                }
                co_return startAnswer;
            }
            if (call.method == QLatin1String("StopProxy")) {
                calls << QStringLiteral("stop");
                // The stop has already been recorded here, so a test can wait for the call and
                // still find the setting enabled.
                if (stopFails) {
                    co_return failure();
                }
                // Only the switch goes off; host and port stay, and a state of none stays none.
                // The answer is true either way.
                if (state) {
                    state->enabled = false;
                }
                co_return QVariant(true);
            }
            if (call.method == QLatin1String("QueryProxy")) {
                co_return state ? QVariant(platform::systemProxyStateToVariant(*state)) : QVariant();
            }
            co_return QVariant();
        });
    }
};

// Skipping in SetUp keeps the test body from running at all. The shortened timings are a member,
// so they are in place before a body builds its managers and last until after those are gone.
class ManagersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
};

// Running is told by the run time having a value at all; stopped is no value, which is not the
// same as zero.
void setRunning(AppRig& rig, bool running) {
    rig.state().set(state::runTimeProvider, running ? std::optional<qint64>(1000) : std::nullopt);
}

// Goes through a copy of the current properties so that only this one switch changes and the other
// network settings keep their values.
void setSystemProxySetting(AppRig& rig, bool on) {
    rig.state().update<NetworkProps>(state::networkSettingProvider, [on](const NetworkProps& p) {
        return std::optional<NetworkProps>(p.copyWith({.systemProxy = on}));
    });
}

TEST_F(ManagersTest, AtLaunchOnlyAProxySettingPointingAtThisClientIsCleared) {
    struct Case {
        const char* name;
        std::optional<platform::SystemProxyState> left; // what an earlier run (or someone else) left
        bool cleared;
    };
    AppRig rig;
    const int port = rig.mixedPort;
    const Case cases[] = {
        {"our port on loopback", platform::SystemProxyState{true, QStringLiteral("127.0.0.1"), port}, true},
        {"our port by name", platform::SystemProxyState{true, QStringLiteral("localhost"), port}, true},
        {"another port", platform::SystemProxyState{true, QStringLiteral("127.0.0.1"), port + 1}, false},
        {"another host", platform::SystemProxyState{true, QStringLiteral("10.0.0.8"), port}, false},
        {"already off", platform::SystemProxyState{false, QStringLiteral("127.0.0.1"), port}, false},
        {"the desktop cannot tell", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProxyDesktop desktop;
        desktop.state = c.left;
        ProxyManager manager(rig.state(), desktop.proxy);
        // An empty list of calls only means something once the launch's work is over, so the check
        // waits for the manager to be idle first.
        ASSERT_TRUE(waitUntil([&] { return manager.idle(); }));
        EXPECT_EQ(desktop.calls, c.cleared ? QStringList{QStringLiteral("stop")} : QStringList{});
    }
}

// Runs from both starting points, since a proxy already running at launch adds a start that could
// overtake the restore. The value {0} checks two things together: a single restore, and no start
// or stop ahead of it.
TEST_F(ManagersTest, AtLaunchAnEarlierRunsTakeOverIsGivenBackBeforeAnythingElse) {
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "started at once" : "stopped");
        AppRig rig;
        setSystemProxySetting(rig, true);
        setRunning(rig, running);
        FakeProxyDesktop desktop;
        ProxyManager manager(rig.state(), desktop.proxy);
        // When running, idle alone is not enough: it could be seen before the start has been asked
        // for, so a recorded call is awaited as well.
        ASSERT_TRUE(waitUntil([&] { return manager.idle() && (!running || !desktop.calls.isEmpty()); }));
        EXPECT_EQ(desktop.restores, std::vector<qsizetype>{0});
        // Once only, not at every change.
        const qsizetype before = desktop.calls.size();
        // Flipping the running state brings one more call in either case, a start from stopped or
        // a stop from running. That call marks the moment when a second restore would have shown.
        setRunning(rig, !running);
        ASSERT_TRUE(waitUntil([&] { return manager.idle() && desktop.calls.size() > before; }));
        EXPECT_EQ(desktop.restores.size(), 1u);
    }
}

// Walks one manager through start, setting off, setting on and stop, which leaves four calls:
// start, stop, start, stop. Each step waits for its own call before the next change, so two
// changes cannot merge into one.
TEST_F(ManagersTest, SystemProxyFollowsTheRunningProxyAndItsSetting) {
    AppRig rig;
    const QString start = QStringLiteral("start %1").arg(rig.mixedPort);
    FakeProxyDesktop desktop;
    setSystemProxySetting(rig, true);
    ProxyManager manager(rig.state(), desktop.proxy);
    ASSERT_TRUE(waitUntil([&] { return manager.idle(); }));
    EXPECT_TRUE(desktop.calls.isEmpty()); // stopped: nothing of ours to clear

    setRunning(rig, true);
    ASSERT_TRUE(waitUntil([&] { return desktop.calls == QStringList{start}; }));
    // The setting off while running: cleared at once; on again: set again.
    setSystemProxySetting(rig, false);
    ASSERT_TRUE(waitUntil([&] { return desktop.calls.size() == 2; }));
    EXPECT_EQ(desktop.calls.last(), QStringLiteral("stop"));
    setSystemProxySetting(rig, true);
    ASSERT_TRUE(waitUntil([&] { return desktop.calls.size() == 3; }));
    EXPECT_EQ(desktop.calls.last(), start);
    // Stop: cleared, since it points at this client.
    setRunning(rig, false);
    // Also waits for idle, so that the two setting changes below meet a manager that has finished
    // its stop.
    ASSERT_TRUE(waitUntil([&] { return desktop.calls.size() == 4 && manager.idle(); }));
    EXPECT_EQ(desktop.calls.last(), QStringLiteral("stop"));
    // The setting on while stopped changes nothing.
    setSystemProxySetting(rig, false);
    setSystemProxySetting(rig, true);
    // That nothing happens cannot be awaited as a condition, so the event loop gets time in which
    // a wrong fifth call would arrive.
    spin(100ms);
    EXPECT_EQ(desktop.calls.size(), 4);
}

// The reasons are collected in a list, so a reason told twice fails as clearly as a wrong one. A
// start that was taken and a desktop without any proxy setting both tell nothing.
TEST_F(ManagersTest, AStartTheDesktopDidNotTakeIsToldOnce) {
    using platform::SystemProxyStart;
    struct Case {
        const char* name;
        QVariant answer;
        QList<SystemProxyStart> told;
    };
    // A plain false gives the general reason. A map is read by its keys, and "reason" only refines
    // "recordNotWritten": with "noSpace" it becomes recordNoSpace, and without a reason it stays
    // recordNotWritten.
    const Case cases[] = {{"taken", true, {}},
                          {"not taken", false, {SystemProxyStart::notSet}},
                          {"left alone for a value too long to give back",
                           QVariantMap{{QStringLiteral("valueTooLong"), true}},
                           {SystemProxyStart::valueTooLong}},
                          {"left alone for a record that could not be written",
                           QVariantMap{{QStringLiteral("recordNotWritten"), true}},
                           {SystemProxyStart::recordNotWritten}},
                          {"left alone for a record the full disk had no room for",
                           QVariantMap{{QStringLiteral("recordNotWritten"), true},
                                       {QStringLiteral("reason"), QStringLiteral("noSpace")}},
                           {SystemProxyStart::recordNoSpace}},
                          {"left alone for a record it may not write",
                           QVariantMap{{QStringLiteral("recordNotWritten"), true},
                                       {QStringLiteral("reason"), QStringLiteral("noPermission")}},
                           {SystemProxyStart::recordNoPermission}},
                          {"left alone for a record with a folder in its place",
                           QVariantMap{{QStringLiteral("recordNotWritten"), true},
                                       {QStringLiteral("reason"), QStringLiteral("notAFile")}},
                           {SystemProxyStart::recordNotAFile}},
                          {"no setting on this desktop", QVariant(), {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        setSystemProxySetting(rig, true);
        FakeProxyDesktop desktop;
        desktop.startAnswer = c.answer;
        // Declared ahead of the manager, whose callback refers to it, so that it is still there
        // when the manager is destroyed.
        QList<SystemProxyStart> told;
        ProxyManager manager(rig.state(), desktop.proxy, [&](SystemProxyStart why) { told << why; });
        setRunning(rig, true);
        ASSERT_TRUE(waitUntil([&] { return manager.idle() && !desktop.calls.isEmpty(); }));
        EXPECT_EQ(told, c.told);
        // The stop that follows a refused start must add no second telling, so the same list is
        // expected again.
        setRunning(rig, false);
        ASSERT_TRUE(waitUntil([&] { return manager.idle(); }));
        EXPECT_EQ(told, c.told);
    }
    // The words: a value too long has words of its own.
    EXPECT_EQ(
        systemProxyNotSetText(SystemProxyStart::valueTooLong),
        QStringLiteral("The system proxy was not set: a value of the desktop's proxy setting is too long to "
                       "be put back afterwards, so the setting was left as it is."));
    // The record that could not be written is named (the desktop's setting was read, and never changed),
    // and why, as every file the client could not write.
    const QString notWritten =
        QStringLiteral("The system proxy was not set and the desktop's setting was left "
                       "as it is: the file “system_proxy.json” could not be written.");
    // The three known causes add a sentence to this shared text and do not replace it. The added
    // sentence brings its own leading space in English.
    EXPECT_EQ(systemProxyNotSetText(SystemProxyStart::recordNotWritten), notWritten);
    EXPECT_EQ(systemProxyNotSetText(SystemProxyStart::recordNoSpace),
              notWritten + QStringLiteral(" There is no room left on the disk."));
    EXPECT_EQ(systemProxyNotSetText(SystemProxyStart::recordNoPermission),
              notWritten + QStringLiteral(" The app is not allowed to write there."));
    EXPECT_EQ(systemProxyNotSetText(SystemProxyStart::recordNotAFile),
              notWritten +
                  QStringLiteral(" Something other than a file, such as a folder, is in its place."));
    EXPECT_EQ(systemProxyNotSetText(SystemProxyStart::notSet), appLocalizations().systemProxyNotSet());
    // Chinese and Japanese sentences carry their own space.
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh"), QStringLiteral("CN")));
    // Checked with EXPECT, which carries on after a failure, so the line that loads English again
    // is still reached. The loaded language is shared by the whole process, and later tests
    // compare English texts.
    EXPECT_EQ(
        systemProxyNotSetText(SystemProxyStart::recordNoSpace),
        QStringLiteral("未设置系统代理，桌面的代理设置保持不变：无法写入用于之后恢复设置的文件“system_proxy."
                       "json”。磁盘已没有剩余空间。"));
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
}

// First drives a failing stop through the manager, then checks the sentences built from such
// outcomes. The start before it succeeds and must tell nothing, and the failed stop must use its
// own callback and not the one for starts.
TEST_F(ManagersTest, AStopThatCouldNotGiveTheSettingBackIsToldOnceWithWhatIsInForce) {
    AppRig rig;
    setSystemProxySetting(rig, true);
    FakeProxyDesktop desktop;
    desktop.stopFails = true;
    QList<platform::SystemProxyGiveBack> told;
    int startsTold = 0;
    // The third argument hears about starts that were not taken, the fourth about settings that
    // could not be given back. Counting the first kind shows that a failed stop does not end up
    // there.
    ProxyManager manager(
        rig.state(), desktop.proxy, [&](platform::SystemProxyStart) { ++startsTold; },
        [&](const platform::SystemProxyGiveBack& outcome) { told << outcome; });
    setRunning(rig, true);
    ASSERT_TRUE(waitUntil([&] { return manager.idle() && !desktop.calls.isEmpty(); }));
    EXPECT_TRUE(told.isEmpty());
    // The start has already left a call, so the wait below needs a count to grow past and not
    // merely a list that is not empty.
    const qsizetype before = desktop.calls.size();
    setRunning(rig, false);
    ASSERT_TRUE(waitUntil([&] { return manager.idle() && desktop.calls.size() > before; }));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().failed);
    // The failed stop left the fake's setting enabled, so what is told must still be on and still
    // carry the port that the start had set.
    EXPECT_EQ(told.first().inForce,
              (platform::SystemProxyState{true, QStringLiteral("127.0.0.1"), desktop.state->port}));
    EXPECT_EQ(told.first().servers, (QList<platform::SystemProxyServer>{
                                        {QStringLiteral("SOCKS"), QStringLiteral("127.0.0.1"), 1080}}));
    EXPECT_TRUE(told.first().bypassOurs);
    EXPECT_EQ(startsTold, 0);

    // The words: each kind's proxy in force (one still on the client among them), that the proxy is
    // off or automatic, that it did not read, that the settings service did not answer; and the bypass list.
    const platform::SystemProxyState on{true, QStringLiteral("127.0.0.1"), 7890};
    // All three addresses differ, so none can be joined with another and each kind appears with
    // its own host and port.
    const QList<platform::SystemProxyServer> eachKind{
        {QStringLiteral("HTTP"), QStringLiteral("10.1.2.3"), 3128},
        {QStringLiteral("HTTPS"), QStringLiteral("10.1.2.5"), 3129},
        {QStringLiteral("SOCKS"), QStringLiteral("127.0.0.1"), 1080}};
    const QString lead = QStringLiteral("The desktop's proxy setting could not be given back in full.");
    struct Case {
        platform::SystemProxyGiveBack outcome;
        QString text;
    };
    const Case cases[] = {
        {{false, true, on, eachKind},
         lead + " The proxy in force now: HTTP 10.1.2.3:3128, HTTPS 10.1.2.5:3129, SOCKS 127.0.0.1:1080."},
        {{false, true, on, {}}, lead + " The proxy in force now: 127.0.0.1:7890."},
        // Kinds at one address are named together, in the order they came.
        {{false,
          true,
          on,
          {{QStringLiteral("HTTP"), QStringLiteral("127.0.0.1"), 7890},
           {QStringLiteral("HTTPS"), QStringLiteral("10.1.2.5"), 3129},
           {QStringLiteral("SOCKS"), QStringLiteral("127.0.0.1"), 7890}}},
         lead + " The proxy in force now: HTTP/SOCKS 127.0.0.1:7890, HTTPS 10.1.2.5:3129."},
        {{false, true, platform::SystemProxyState{true, QStringLiteral("::1"), 7890}, {}},
         lead + " The proxy in force now: [::1]:7890."},
        {{false, true, platform::SystemProxyState{false, QStringLiteral("127.0.0.1"), 7890}, eachKind},
         lead + " Its proxy is now off."},
        {{false, true, platform::SystemProxyState{false, QStringLiteral("127.0.0.1"), 7890}, eachKind, false,
          false, true},
         lead + " It now uses an automatic proxy configuration."},
        {{false, true, on, {{QStringLiteral("HTTP"), QStringLiteral("10.1.2.3"), 3128}}, true},
         lead +
             " The proxy in force now: HTTP 10.1.2.3:3128. Its list of hosts that bypass the proxy is still "
             "this client's."},
        {{false, true, std::nullopt},
         QStringLiteral("The desktop's proxy setting could not be given back in full, and the setting now in "
                        "force could not be read.")},
        {{false, true, on, eachKind, false, true},
         QStringLiteral(
             "The desktop's proxy setting could not be confirmed as given back: its settings service "
             "did not answer, and changes this client made may still take effect.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemProxyNotGivenBackText(c.outcome), c.text);
    }
    // In Chinese the list ends its sentence in a full-width full stop, which carries its own space.
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
    const QString chinese = systemProxyNotGivenBackText(
        {false, true, on, {{QStringLiteral("HTTP"), QStringLiteral("10.1.2.3"), 3128}}, true});
    // English is back before the comparison, so a failed check cannot leave Chinese loaded for the
    // tests that follow.
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    EXPECT_EQ(chinese, QStringLiteral("桌面的代理设置未能完全恢复。当前生效的代理：HTTP 10.1.2.3:3128。"
                                      "绕过代理的主机列表仍是本客户端设置的。"));
}

// An earlier run's take-over that the launch cannot give back is told, once, also where the launch's
// stop then fails the same way.
TEST_F(ManagersTest, ALaunchThatCouldNotGiveAnEarlierRunsSettingBackIsToldOnce) {
    for (bool stillPointsAtUs : {false, true}) {
        SCOPED_TRACE(stillPointsAtUs ? "the HTTP proxy still points at the client" : "only SOCKS does");
        AppRig rig;
        FakeProxyDesktop desktop;
        desktop.restoreFails = true;
        desktop.stopFails = true;
        desktop.state = stillPointsAtUs ? platform::SystemProxyState{true, QStringLiteral("127.0.0.1"),
                                                                     int(rig.mixedPort)}
                                        : platform::SystemProxyState{true, QStringLiteral("10.1.2.3"), 3128};
        QList<platform::SystemProxyGiveBack> told;
        // Nothing is started in this test, so the callback for refused starts is left empty.
        ProxyManager manager(rig.state(), desktop.proxy, {},
                             [&](const platform::SystemProxyGiveBack& outcome) { told << outcome; });
        ASSERT_TRUE(waitUntil([&] { return manager.idle() && !desktop.restores.empty(); }));
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().failed);
        // Neither failure changes the fake's state, so the setting prepared above is also the one
        // to be reported.
        EXPECT_EQ(told.first().inForce, desktop.state);
    }
}

// Whether a setting is this process's own depends on an earlier start through the same proxy
// object, not on where the setting points. The first fake points at loopback and is still left
// alone, because its proxy never started anything.
TEST_F(ManagersTest, ExitClearsOnlyWhatThisProcessSet) {
    {
        FakeProxyDesktop other;
        // Never set by this process: another program's setting stays.
        other.state = platform::SystemProxyState{true, QStringLiteral("127.0.0.1"), 8080};
        // The answer false means that there was nothing of its own to stop; the setting staying
        // enabled shows that the desktop was not asked either.
        EXPECT_EQ(runTask(other.proxy.stopOwnProxy()), std::optional<bool>(false));
        EXPECT_TRUE(other.state->enabled);
    }
    // The exit is the facade's last call (no start reaches the desktop after it): a second process.
    FakeProxyDesktop desktop;
    // An ASSERT, because the stop below has something of its own to clear only after a start that
    // was taken.
    ASSERT_EQ(runTask(desktop.proxy.startProxy(7890, {})), std::optional(platform::SystemProxyStart::set));
    EXPECT_EQ(runTask(desktop.proxy.stopOwnProxy()), std::optional<bool>(true));
    EXPECT_FALSE(desktop.state->enabled);
}

// A hotkey service that records its calls. With a delay each call takes its time, so that overlapping
// updates would show; without one it answers at once, as the X11 key grabs do, and every job of the
// runner then ends without suspending.
class RecordingHotKeys : public platform::HotKeyService {
public:
    explicit RecordingHotKeys(std::chrono::milliseconds delay) : m_delay(delay) {}
    QStringList calls;
    // Filled in the order of registration and emptied by unregisterAll, so an index here matches
    // the place of a binding in the last update.
    std::vector<std::function<void()>> handlers;
    QCoro::Task<void> unregisterAll() override {
        // Recorded before the pause, while a registration is recorded after its own. With a delay
        // of 20 ms an update logs its first registration about 30 ms in, so an overlapping update
        // would put its "unregisterAll" ahead of it and the order of the calls would give it away.
        calls << QStringLiteral("unregisterAll");
        co_await pause(m_delay);
        handlers.clear();
    }
    // Both arguments are taken by value because the pause can suspend this coroutine, and they
    // have to outlive the caller's expression.
    QCoro::Task<bool> registerHotKey(platform::HotKeySpec spec, std::function<void()> onPressed) override {
        co_await pause(m_delay / 2);
        // Written in base 16 without a prefix, so the key 0x70004 is recorded as "register 70004".
        calls << QStringLiteral("register %1").arg(spec.usage, 0, 16);
        handlers.push_back(std::move(onPressed));
        co_return true;
    }

private:
    static QCoro::Task<void> pause(std::chrono::milliseconds delay) {
        // Without a delay no timer is made at all. Even a timer of 0 ms would need a turn of the
        // event loop, and the jobs would then no longer end within the call that started them.
        if (delay > 0ms) {
            QTimer timer;
            timer.start(delay);
            co_await timer;
        }
    }
    std::chrono::milliseconds m_delay;
};

// A QCoro task runs from the moment it is called, and this one never awaits, so the name is in the
// list by the time the task is returned. The name is a copy and does not depend on the caller's
// string.
QCoro::Task<void> note(QStringList* ran, QString name) {
    ran->append(name);
    co_return;
}

// A key of none stands for a binding that has modifiers but was never given a key.
HotKeyAction binding(HotAction action, std::optional<qint64> key, QSet<KeyboardModifier> modifiers) {
    HotKeyAction a;
    a.action = action;
    a.key = key;
    a.modifiers = std::move(modifiers);
    return a;
}

TEST_F(ManagersTest, OnlyBindingsWithAKeyAndAModifierAreRegistered) {
    const QList<HotKeyAction> actions{
        binding(HotAction::start, 0x70004, {KeyboardModifier::control}),
        binding(HotAction::view, 0x70005, {}),
        binding(HotAction::mode, std::nullopt, {KeyboardModifier::alt}),
        binding(HotAction::tun, 0x70006, {KeyboardModifier::shift, KeyboardModifier::meta}),
        // The same combination twice: both submitted.
        binding(HotAction::proxy, 0x70004, {KeyboardModifier::control}),
        // A modifier other than Shift as the key ("CTRL+ALT", kept from an older recorder): left out.
        binding(HotAction::view, 0x700E2, {KeyboardModifier::control}),
        // Shift pressed while Ctrl is held ("CTRL+SHIFT").
        binding(HotAction::mode, 0x700E1, {KeyboardModifier::control}),
    };
    QList<HotAction> kept;
    for (const HotKeyAction& a : HotKeyManager::registrable(actions)) {
        kept << a.action;
    }
    // Order and duplicates are kept. The place of mode at the end shows which of its two bindings
    // passed: the one without a key stood between start and tun.
    EXPECT_EQ(kept, (QList<HotAction>{HotAction::start, HotAction::tun, HotAction::proxy, HotAction::mode}));
}

// The delay keeps the first update busy while the next two changes arrive. It is not broken off:
// it still registers 70004, and the last update then begins by removing that again. 70005 never
// shows up, since its update was replaced while it waited.
TEST_F(ManagersTest, HotkeyUpdatesRunOneAfterAnotherAndTheLastWins) {
    AppRig rig;
    RecordingHotKeys hotKeys{20ms};
    HotKeyManager manager(rig.controller(), rig.state(), hotKeys);
    ASSERT_TRUE(waitUntil([&] { return manager.idle(); }));
    // Even with no bindings the manager begins by clearing what might be registered. The record is
    // emptied afterwards so that the lists below hold only the three changes.
    EXPECT_EQ(hotKeys.calls, QStringList{QStringLiteral("unregisterAll")});
    hotKeys.calls.clear();

    // Three changes in a row: the first runs, the middle one is overtaken, the last follows it.
    rig.state().set(state::hotKeyActionsProvider,
                    QList<HotKeyAction>{binding(HotAction::start, 0x70004, {KeyboardModifier::alt})});
    rig.state().set(state::hotKeyActionsProvider,
                    QList<HotKeyAction>{binding(HotAction::start, 0x70005, {KeyboardModifier::alt})});
    rig.state().set(state::hotKeyActionsProvider,
                    QList<HotKeyAction>{binding(HotAction::view, 0x70006, {KeyboardModifier::alt}),
                                        binding(HotAction::mode, 0x70007, {KeyboardModifier::alt})});
    ASSERT_TRUE(waitUntil([&] { return manager.idle(); }));
    EXPECT_EQ(hotKeys.calls, (QStringList{QStringLiteral("unregisterAll"), QStringLiteral("register 70004"),
                                          QStringLiteral("unregisterAll"), QStringLiteral("register 70006"),
                                          QStringLiteral("register 70007")}));
    // A press of the registered "mode" binding moves the outbound mode on.
    const Mode before = rig.store().config().patchKestrixConfig.mode;
    // Two handlers, not three: the last update's unregisterAll dropped the one for 70004. Index 1
    // is therefore the "mode" binding, registered second.
    ASSERT_EQ(hotKeys.handlers.size(), 2u);
    hotKeys.handlers[1]();
    EXPECT_NE(rig.store().config().patchKestrixConfig.mode, before);
}

TEST_F(ManagersTest, HotkeysAreOffWhileANewOneIsRecorded) {
    AppRig rig;
    RecordingHotKeys hotKeys{20ms};
    rig.state().set(state::hotKeyActionsProvider,
                    QList<HotKeyAction>{binding(HotAction::mode, 0x70007, {KeyboardModifier::alt})});
    HotKeyManager manager(rig.controller(), rig.state(), hotKeys);
    ASSERT_TRUE(waitUntil([&] { return manager.idle() && hotKeys.handlers.size() == 1; }));
    // A copy, because unregisterAll empties the list and a reference into it would be left
    // hanging. It plays the press that was under way when the recorder opened.
    const std::function<void()> pressedBefore = hotKeys.handlers.front();
    hotKeys.calls.clear();

    const Mode mode = rig.store().config().patchKestrixConfig.mode;
    // The suspension is one object for the whole process, so a suspend has to be matched by a
    // resume or the next tests would begin with their hotkeys off.
    platform::HotKeySuspension::instance().suspend();
    ASSERT_TRUE(waitUntil([&] { return manager.idle() && !hotKeys.calls.isEmpty(); }));
    EXPECT_EQ(hotKeys.calls, QStringList{QStringLiteral("unregisterAll")});
    // A press already on its way runs nothing.
    pressedBefore();
    EXPECT_EQ(rig.store().config().patchKestrixConfig.mode, mode);

    platform::HotKeySuspension::instance().resume();
    // Three calls in all: the "unregisterAll" of the suspend, then a full update on resume, which
    // clears once more and registers the binding.
    ASSERT_TRUE(waitUntil([&] { return manager.idle() && hotKeys.calls.size() == 3; }));
    EXPECT_EQ(hotKeys.calls.last(), QStringLiteral("register 70007"));
    hotKeys.handlers.front()();
    EXPECT_NE(rig.store().config().patchKestrixConfig.mode, mode);
}

// Jobs that end without suspending are the hotkey updates of a real desktop; a job asked for while
// one runs takes a second turn of the runner's loop.
TEST_F(ManagersTest, JobsThatEndAtOnceAllRunAndLeaveTheRunnerIdle) {
    LatestJobRunner runner(QStringLiteral("test"));
    QStringList ran;
    QStringList expected;
    for (int i = 0; i < 8; ++i) {
        // The lambda is no coroutine itself. It hands its values to note, which copies the name,
        // so nothing refers to the lambda after it returns.
        runner.request([&ran, i] { return note(&ran, QString::number(i)); });
        expected << QString::number(i);
        // Idle right after each request, without a turn of the event loop: the job has started and
        // ended within the request.
        EXPECT_TRUE(runner.idle()) << i;
    }
    // The inner request comes before this job has noted its own name. Were it run on the spot,
    // "asked while running" would stand first; the order expected below shows that it waits for
    // the running job to end.
    runner.request([&] {
        runner.request([&ran] { return note(&ran, QStringLiteral("asked while running")); });
        return note(&ran, QStringLiteral("running"));
    });
    expected << QStringLiteral("running") << QStringLiteral("asked while running");
    EXPECT_TRUE(runner.idle());
    EXPECT_EQ(ran, expected);
}

// With no delay each update is finished when suspend or resume returns, so the calls are compared
// directly and nothing is awaited. A runner that stayed busy after one round would miss the calls
// of the next.
TEST_F(ManagersTest, OpeningAndClosingTheRecorderAgainAndAgainKeepsTheHotkeys) {
    AppRig rig;
    RecordingHotKeys hotKeys{0ms};
    rig.state().set(state::hotKeyActionsProvider,
                    QList<HotKeyAction>{binding(HotAction::mode, 0x70007, {KeyboardModifier::alt})});
    HotKeyManager manager(rig.controller(), rig.state(), hotKeys);
    ASSERT_TRUE(manager.idle());
    for (int round = 0; round < 20; ++round) {
        hotKeys.calls.clear();
        platform::HotKeySuspension::instance().suspend();
        EXPECT_EQ(hotKeys.calls, QStringList{QStringLiteral("unregisterAll")}) << round;
        platform::HotKeySuspension::instance().resume();
        // The first entry is left over from the suspend above; the resume adds the other two.
        EXPECT_EQ(hotKeys.calls,
                  (QStringList{QStringLiteral("unregisterAll"), QStringLiteral("unregisterAll"),
                               QStringLiteral("register 70007")}))
            << round;
        EXPECT_TRUE(manager.idle()) << round;
    }
    const Mode mode = rig.store().config().patchKestrixConfig.mode;
    // After twenty rounds there is still one handler, because each update clears before it
    // registers, and that handler still works.
    ASSERT_EQ(hotKeys.handlers.size(), 1u);
    hotKeys.handlers.front()();
    EXPECT_NE(rig.store().config().patchKestrixConfig.mode, mode);
}

TEST_F(ManagersTest, WindowEventsReachSettingsAndBackOrExit) {
    AppRig rig;
    platform::test::FakeWindowService window;
    std::vector<bool> autoLaunch;
    // Takes the place of the autostart entry and records each value it is given, so both the
    // number of updates and the last value can be checked.
    WindowManager manager(rig.controller(), rig.state(), window, [&](bool on) -> QCoro::Task<void> {
        autoLaunch.push_back(on);
        co_return;
    });
    // Gives the window a stored corner first, so that the resize has something it could wrongly
    // overwrite.
    rig.state().update<WindowProps>(state::windowSettingProvider, [](const WindowProps& p) {
        return std::optional<WindowProps>(p.copyWith({.top = 40.0, .left = 60.0}));
    });

    // A resize stores the size and keeps the stored corner.
    window.windowSize = QSize(900, 640);
    manager.onWindowResized();
    const WindowProps props = rig.state().read(state::windowSettingProvider);
    EXPECT_EQ(props.width, 900);
    EXPECT_EQ(props.height, 640);
    EXPECT_EQ(props.top, std::optional<double>(40.0));
    EXPECT_EQ(props.left, std::optional<double>(60.0));

    // A move of the shown window stores its corner and keeps the size; a minimised or hidden one's
    // position is not the user's.
    window.visible = true;
    window.windowPosition = QPoint(300, 200);
    manager.onWindowMoved();
    // The point (300, 200) is x and y, so it becomes left 300 and top 200. Comparing the whole set
    // of properties also shows that the size of 900 by 640 was kept.
    EXPECT_EQ(rig.state().read(state::windowSettingProvider), props.copyWith({.top = 200.0, .left = 300.0}));
    for (bool minimized : {true, false}) {
        // Minimised (and so not shown), or plainly hidden.
        window.minimized = minimized;
        window.visible = false;
        window.windowPosition = QPoint(-32000, -32000);
        manager.onWindowMoved();
        // Had the position of the window that is not shown been stored, left would read -32000; it
        // must still be the 300 of the last real move.
        EXPECT_EQ(rig.state().read(state::windowSettingProvider).left, std::optional<double>(300.0));
    }
    window.minimized = false;
    window.visible = true;

    // The close button goes to back-or-exit: to the tray with minimise-on-exit (the default).
    manager.onWindowClose();
    ASSERT_TRUE(waitUntil([&] { return rig.desktop.hides == 1; }));
    EXPECT_EQ(rig.desktop.exits, 0);
    // A back block (a search, edit mode) holds the back action only, never the window's close.
    rig.state().set(state::backBlockProvider, true);
    // The count goes from 1 to 2 although the block is on, so the close button does not look at
    // it.
    manager.onWindowClose();
    ASSERT_TRUE(waitUntil([&] { return rig.desktop.hides == 2; }));
    rig.state().set(state::backBlockProvider, false);

    // Start with the system switched on and off within the quiet period: one update, the last value.
    for (bool on : {true, false}) {
        rig.state().update<AppSettingProps>(state::appSettingProvider, [on](const AppSettingProps& p) {
            return std::optional<AppSettingProps>(p.copyWith({.autoLaunch = on}));
        });
    }
    ASSERT_TRUE(waitUntil([&] { return !autoLaunch.empty(); }));
    // Waits past another quiet period, so that a late second update would be caught too. The
    // switch went on and then off, and only the final false may arrive.
    spin(timings().debounceDefault * 2);
    EXPECT_EQ(autoLaunch, std::vector<bool>{false});
}

TEST_F(ManagersTest, ThemeFollowsItsSettingsAndTheSystem) {
    struct Case {
        const char* name;
        ThemeMode mode;
        Brightness system;
        TextScale scale;
        bool dark;
        double textScale;
    };
    // The first two rows set the system's brightness against the chosen mode, so passing shows
    // that the mode wins. A scale of 2.0 is held at 1.4 and one of 0.5 at 0.8. With scaling off
    // the 2.0 is ignored and the system's 1.2, given to the manager when it is built, is used.
    const Case cases[] = {
        {"scale above the limit", ThemeMode::light, Brightness::dark, TextScale{true, 2.0}, false, 1.4},
        {"scale below the limit", ThemeMode::dark, Brightness::light, TextScale{true, 0.5}, true, 0.8},
        {"scaling off takes the system's", ThemeMode::light, Brightness::light, TextScale{false, 2.0}, false,
         1.2},
        {"system mode follows a dark system", ThemeMode::system, Brightness::dark, TextScale{}, true, 1.2},
        {"system mode follows a light system", ThemeMode::system, Brightness::light, TextScale{}, false, 1.2},
    };
    AppRig rig;
    Theme theme;
    ThemeManager manager(rig.state(), theme, 1.2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.state().set(state::systemBrightnessProvider, c.system);
        rig.state().update<ThemeProps>(state::themeSettingProvider, [&](const ThemeProps& p) {
            return std::optional<ThemeProps>(p.copyWith({.themeMode = c.mode, .textScale = c.scale}));
        });
        // The result of the wait is not looked at: if the time runs out, the checks below fail and
        // print the values that were reached.
        waitUntil([&] { return theme.dark() == c.dark && theme.textScale() == c.textScale; });
        EXPECT_EQ(theme.dark(), c.dark);
        EXPECT_DOUBLE_EQ(theme.textScale(), c.textScale);
    }
    // Pure black darkens a dark scheme's surface to black, live.
    rig.state().update<ThemeProps>(state::themeSettingProvider, [](const ThemeProps& p) {
        // The mode is set along with pure black because the last row left a light system in force,
        // and the black surface belongs to the dark scheme.
        return std::optional<ThemeProps>(p.copyWith({.themeMode = ThemeMode::dark, .pureBlack = true}));
    });
    waitUntil([&] { return theme.surface() == QColor(Qt::black); });
    EXPECT_EQ(theme.surface(), QColor(Qt::black));
}

TEST_F(ManagersTest, ConnectivityChecksTheAddressUnlessAVpnComesOrGoes) {
    struct Step {
        QStringList types;
        bool checks;
    };
    // The stored flag starts without a VPN.
    const Step steps[] = {
        {{QStringLiteral("wifi")}, true},
        {{QStringLiteral("vpn"), QStringLiteral("wifi")}, false},
        {{QStringLiteral("ethernet"), QStringLiteral("vpn")}, true},
        {{QStringLiteral("none")}, false},
        {{QStringLiteral("none")}, true},
    };
    AppRig rig;
    ConnectivityManager manager(rig.controller());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.types.join(u',').toStdString());
        // The difference is taken around each call, since the counter runs on through all the
        // steps.
        const qint64 before = rig.state().read(state::checkIpNumProvider);
        manager.onConnectivityChanged(step.types);
        EXPECT_EQ(rig.state().read(state::checkIpNumProvider) - before, step.checks ? 1 : 0);
    }
}

TEST_F(ManagersTest, SettingsChangesWithinTheQuietPeriodAreSavedOnce) {
    AppRig rig;
    AppStateManager manager(rig.controller(), rig.state());
    // Saves are counted from here, so any made before the changes do not matter.
    const int before = rig.desktop.saves;
    for (bool label : {true, false, true}) {
        rig.state().update<AppSettingProps>(state::appSettingProvider, [label](const AppSettingProps& p) {
            return std::optional<AppSettingProps>(p.copyWith({.showLabel = label}));
        });
    }
    ASSERT_TRUE(waitUntil([&] { return rig.desktop.saves > before; }));
    // The first save ends the wait above; this further time would let a second one show up.
    spin(timings().debounceDefault * 2);
    EXPECT_EQ(rig.desktop.saves, before + 1);
    EXPECT_TRUE(rig.desktop.lastSaved.appSettingProps.showLabel);
}

TEST_F(ManagersTest, AnAddressCheckStartsOnlyOnceStartUpHasFinished) {
    AppRig rig;
    int lookups = 0;
    rig.state().set(
        state::ipLookupProvider,
        state::IpLookup([&lookups](std::shared_ptr<CancelToken>) -> QCoro::Task<Result<IpInfo>> {
            ++lookups;
            co_return Result<IpInfo>::success(IpInfo{QStringLiteral("203.0.113.1"), QStringLiteral("JP")});
        }));
    AppStateManager manager(rig.controller(), rig.state());
    rig.controller().addCheckIp();
    // Three times the short quiet period, long enough for a delayed check to have started if
    // start-up did not hold it back.
    spin(timings().debounceShort * 3);
    EXPECT_EQ(lookups, 0);
    rig.store().setInitialized(true);
    // Asked for again after start-up has finished, so the single lookup expected below is the
    // answer to this request.
    rig.controller().addCheckIp();
    ASSERT_TRUE(waitUntil([&] { return lookups == 1; }));
}

TEST_F(ManagersTest, DiagnosticsCopyPutsTheReportOnTheClipboardAndSaysSo) {
    AppRig rig;
    copyDiagnosticReport(rig.globalState(),
                         DiagnosticContext{QStringLiteral("profiles"), QStringLiteral("update"), {}},
                         QStringLiteral("HTTP 503"), std::nullopt, QStringLiteral("Update"));
    // Checked with ASSERT since the lines below read the first entry. The copy and its message are
    // both there when the call returns, so there is nothing to wait for.
    ASSERT_EQ(rig.ui.copied.size(), 1u);
    EXPECT_TRUE(rig.ui.copied[0].startsWith(QStringLiteral("Varnel Diagnostics")));
    EXPECT_TRUE(rig.ui.copied[0].contains(QStringLiteral("HTTP 503")));
    ASSERT_EQ(rig.root->messages().shown().size(), 1);
    EXPECT_EQ(rig.root->messages().shown().first().text, QStringLiteral("Diagnostics copied."));
}

} // namespace
