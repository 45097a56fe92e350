// Controller pieces that need no running core: the setup comparison, the failure wrappers and busy
// flags, the short-message queue, the update loop's timing rules, and the core-event handlers.

#include "app/detached.h"
#include "app_test_support.h"
#include "common/async_mutex.h"
#include "state/containers/runtime.h"

#include <cerrno>
#include <optional>

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// A composition root over fakes whose core path does not exist, so no process is started. The root
// is declared last because it holds pointers to the members above it, and members are destroyed in
// reverse order.
struct OfflineRig {
    TempHome home;
    Database db{home.file(QStringLiteral("database.sqlite"))};
    CoreEventManager events;
    FakeHelperService helper;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> core;
    FakeUi ui;
    FakeDesktop desktop;
    std::unique_ptr<CompositionRoot> root;

    explicit OfflineRig(std::optional<AccountHooks> account = std::nullopt) {
        CoreServiceOptions options;
        options.corePath = [] { return QStringLiteral("/nonexistent/OrvaneCore"); };
        options.helperService = &helper;
        options.eventManager = &events;
        options.helperPort = 1;
        // The order is fixed by the dependencies: the controller takes a reference to the service,
        // and the root takes pointers to the controller, the fakes and the database.
        service = std::make_unique<CoreService>(options);
        core = std::make_unique<CoreController>(*service);
        CompositionOptions composition;
        composition.core = core.get();
        composition.ui = &ui;
        composition.desktop = &desktop;
        SetupHooks hooks;
        // The blanks at both ends are deliberate; the getter test expects the text without them.
        hooks.userAgent = [] { return QStringLiteral(" Varnel/v1.0.0+1 test Platform/windows "); };
        composition.hooks = hooks;
        composition.events = &events;
        composition.configFilePath = QStringLiteral("/nonexistent/config.yaml");
        composition.profilesPath = QStringLiteral("/nonexistent/profiles");
        composition.scriptsPath = QStringLiteral("/nonexistent/scripts");
        composition.database = &db;
        // The account hooks are moved in before the root is built. Without a caller's hooks the
        // field stays an empty optional.
        composition.account = std::move(account);
        root = std::make_unique<CompositionRoot>(composition);
    }
    // The account's requests end and the database closes while the root still lives: no event runs
    // for a root that is gone.
    ~OfflineRig() {
        runTask(AuthHttpClient::endAllRequests(), 10s);
        runTask(db.close());
        root.reset();
    }
    // These accessors go through the root, so they can be used only while it exists. The lifetime
    // tests reset it early and must not call them after that.
    AppController& controller() { return root->controller(); }
    GlobalState& gs() { return root->globalState(); }
    AppStore& store() { return root->store(); }
};

// Takes plain ASCII text, since the line is read as Latin-1.
Rule rule(qint64 id, const char* line) {
    Rule r;
    r.id = id;
    r.value = QString::fromLatin1(line);
    return r;
}

// Runs each case as a pair of states that start out equal and differ by one change, so the result
// can be put down to that change alone.
TEST(NeedSetup, OnlyChangesThatMatterCount) {
    SetupState base;
    base.profileId = 1;
    base.profileLastUpdateDate = 1000;
    base.addedRules = {rule(1, "DOMAIN,a.com,DIRECT")};
    Script script;
    script.id = 5;
    script.label = QStringLiteral("one");
    base.script = script;
    // A copy that differs in a single switch: enough for the two sections to compare unequal,
    // whatever the default is.
    Dns otherDns = base.dns;
    otherDns.enable = !otherDns.enable;

    struct Case {
        const char* name;
        std::function<void(SetupState&)> change;
        OverwriteType kind;
        bool expected;
    };
    // The kind decides which part counts. The same script change is expected to be ignored under
    // standard and to matter under script, and a change of the rules behaves the other way round.
    // Profile id, update date and the kind itself are expected to count when they change.
    const std::vector<Case> cases = {
        {"nothing changed", [](SetupState&) {}, OverwriteType::standard, false},
        {"other profile", [](SetupState& s) { s.profileId = 2; }, OverwriteType::standard, true},
        {"profile updated", [](SetupState& s) { s.profileLastUpdateDate = 2000; }, OverwriteType::standard,
         true},
        {"standard: rules changed", [](SetupState& s) { s.addedRules.append(rule(2, "MATCH,DIRECT")); },
         OverwriteType::standard, true},
        {"standard: only the script changed", [](SetupState& s) { s.script->label = QStringLiteral("two"); },
         OverwriteType::standard, false},
        {"script: script changed", [](SetupState& s) { s.script->label = QStringLiteral("two"); },
         OverwriteType::script, true},
        {"script: script removed", [](SetupState& s) { s.script.reset(); }, OverwriteType::script, true},
        {"script: only the rules changed", [](SetupState& s) { s.addedRules.clear(); }, OverwriteType::script,
         false},
        {"DNS override switched on", [](SetupState& s) { s.overrideDns = true; }, OverwriteType::standard,
         true},
        {"DNS changed while override off", [otherDns](SetupState& s) { s.dns = otherDns; },
         OverwriteType::standard, false},
        {"override kind switched", [](SetupState& s) { s.overwriteType = OverwriteType::script; },
         OverwriteType::standard, true},
    };
    for (const auto& c : cases) {
        SetupState last = base;
        last.overwriteType = c.kind;
        // Copied after the kind was set, so both sides share it. Only the last case changes the
        // kind, from standard to script.
        SetupState next = last;
        c.change(next);
        EXPECT_EQ(needSetup(next, last), c.expected) << c.name;
    }
    // DNS sections count only while both have the override on.
    SetupState last = base;
    // The counterpart of the table's case with the override off: the same pair of DNS sections,
    // now with the override on in both states, has to ask for a setup.
    last.overrideDns = true;
    SetupState next = last;
    next.dns = otherDns;
    EXPECT_TRUE(needSetup(next, last));
    // Before any setup nothing is needed: the first setup is always forced.
    EXPECT_FALSE(needSetup(base, std::nullopt));
}

TEST(ControllerSetup, NonForcedApplyBeforeAnySetupIsSkippedAndNoProfileNeedsNone) {
    OfflineRig rig;
    LogCapture log;
    Config config;
    // No profile with this id is stored. The answer below does not depend on it, because no setup
    // has been made yet that the new state could be compared with.
    config.currentProfileId = 9;
    rig.store().setConfig(config);
    // The optional comes from runTask(), which is empty when the task did not end in time.
    // Comparing with an optional holding false therefore also rules out a timeout.
    EXPECT_EQ(runTask(rig.controller().needSetup()), std::optional<bool>(false));
    ASSERT_TRUE(runTask(rig.controller().applyProfile(false)));
    EXPECT_TRUE(
        log.contains(LogLevel::info, QStringLiteral("[INIT] applyProfile skip needSetup=false elapsedMs=")));
    // A default configuration names no current profile, which is the second half of the test's
    // name.
    rig.store().setConfig(Config{});
    EXPECT_EQ(runTask(rig.controller().needSetup()), std::optional<bool>(false));
}

TEST(ControllerSetup, DebouncedAppliesRunOnceWithTheLastForce) {
    ScopedTimings scaled(0.1);
    OfflineRig rig;
    LogCapture log;
    // Two requests within one quiet period. The second replaces the first together with its
    // argument, so the single run has to report force=false although the first asked for true.
    rig.controller().applyProfileDebounce(true);
    rig.controller().applyProfileDebounce(false);
    // Counts the runs by their start line in the captured log, because a debounced call returns
    // nothing that could be awaited.
    auto starts = [&] {
        int n = 0;
        for (const auto& [level, line] : log.lines) {
            n += line.contains(QStringLiteral("applyProfile start")) ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return starts() > 0; }));
    spin(300ms); // no event to wait for: a second run would start within this time
    EXPECT_EQ(starts(), 1);
    for (const auto& [level, line] : log.lines) {
        if (line.contains(QStringLiteral("applyProfile start"))) {
            EXPECT_TRUE(line.contains(QStringLiteral("force=false silence=true"))) << line.toStdString();
        }
    }
}

TEST(RuntimeValues, LocalAddressIsUnknownWhileReadAgainThenThePreferredOne) {
    ScopedTimings scaled(0.1); // 300 ms -> 30 ms
    OfflineRig rig;
    state::Root& root = rig.root->stateRoot();
    rig.desktop.interfaces = {
        {QStringLiteral("eth1"), false, {QStringLiteral("2001:db8::5")}},
        {QStringLiteral("wlan0"), true, {QStringLiteral("2001:db8::7"), QStringLiteral("10.0.0.7")}}};
    root.set(state::localIpProvider, std::optional<QString>(QStringLiteral("old")));
    // A QCoro task runs at once up to its first real wait. The old address is therefore already
    // cleared when this call returns, and the value can be checked before the task is driven to
    // its end.
    auto task = rig.controller().updateLocalIp();
    EXPECT_EQ(root.read(state::localIpProvider), std::nullopt) << "none at once, before the wait";
    ASSERT_TRUE(runTask(std::move(task)));
    EXPECT_EQ(root.read(state::localIpProvider), std::optional<QString>(QStringLiteral("10.0.0.7")));

    rig.desktop.interfaces.clear();
    ASSERT_TRUE(runTask(rig.controller().updateLocalIp()));
    // An empty text and an empty optional mean different things here: the text says that the
    // lookup ended without an address, the optional that it is still running.
    EXPECT_EQ(root.read(state::localIpProvider), std::optional<QString>(QString()));
}

TEST(RuntimeValues, BrightnessIsReadAfterTheNextFrame) {
    OfflineRig rig;
    state::Root& root = rig.root->stateRoot();
    root.set(state::systemBrightnessProvider, Brightness::light);
    rig.desktop.brightness = Brightness::dark;
    // The call only schedules the read. The old value has to be seen right after it, and the new
    // one once the event loop has turned.
    rig.controller().updateBrightness();
    EXPECT_EQ(root.read(state::systemBrightnessProvider), Brightness::light) << "not before the frame";
    EXPECT_TRUE(waitUntil([&] { return root.read(state::systemBrightnessProvider) == Brightness::dark; }));
}

TEST(RuntimeValues, IpCheckIsAskedOnlyWhenNoLookupRunsAndNoAnswerIsShown) {
    OfflineRig rig;
    state::Root& root = rig.root->stateRoot();
    const IpInfo known{QStringLiteral("203.0.113.9"), QStringLiteral("NL")};
    // A new check is expected only when both fields are empty: no lookup running and no answer
    // known. Either of them alone is enough to hold it back.
    const struct {
        const char* name;
        NetworkDetectionState state;
        int added;
    } cases[] = {
        {"lookup running", {true, std::nullopt}, 0},
        {"answer shown", {false, known}, 0},
        {"answer shown while refreshing", {true, known}, 0},
        {"nothing known, nothing running", {false, std::nullopt}, 1},
    };
    for (const auto& c : cases) {
        root.set(state::networkDetectionProvider, c.state);
        // A check is requested by raising a counter, so each case compares the difference and not
        // the absolute value.
        const int before = rig.store().checkIpNum();
        rig.controller().tryCheckIp();
        EXPECT_EQ(rig.store().checkIpNum() - before, c.added) << c.name;
    }
}

TEST(RuntimeValues, SettingsSavedOnceWithTheDocumentAsItIsWhenTheWaitEnds) {
    ScopedTimings scaled(0.1); // 600 ms -> 60 ms
    OfflineRig rig;
    // The five changes follow each other without a turn of the event loop, so they all fall into
    // one quiet period.
    for (int i = 0; i < 5; ++i) {
        Config config = rig.store().config();
        config.appSettingProps.testUrl = QStringLiteral("https://probe.example/%1").arg(i);
        rig.store().setConfig(config);
        rig.controller().savePreferencesDebounce();
    }
    // This change is made without asking for a save. It is stored all the same, because the
    // document is read when the wait ends and not when the save was requested.
    Config last = rig.store().config();
    last.appSettingProps.testUrl = QStringLiteral("https://probe.example/after");
    rig.store().setConfig(last);
    EXPECT_TRUE(waitUntil([&] { return rig.desktop.saves > 0; }));
    // More than twice the scaled wait of 60 ms, so a second save would have happened by now.
    spin(150ms);
    EXPECT_EQ(rig.desktop.saves, 1);
    EXPECT_EQ(rig.desktop.lastSaved.appSettingProps.testUrl, QStringLiteral("https://probe.example/after"));
}

// Settings the disk has no room for: the user is told they were not kept, and the next change writes
// the whole document, the unwritten change with it.
TEST(RuntimeValues, SettingsThatCouldNotBeWrittenAreToldAndGoWithTheNextWrite) {
    ScopedTimings scaled(0.1);
    OfflineRig rig;
    // The error number selects the sentence: ENOSPC is what makes the message below speak of the
    // disk having no room left.
    rig.desktop.saveFailure =
        FileError("Write failed: /home/shared_preferences.json: No space left on device",
                  QStringLiteral("/home/shared_preferences.json"), ENOSPC);
    // Changes the address and asks for a save, as an edit in the settings does. The save itself
    // follows only after the quiet period.
    auto change = [&](const QString& url) {
        Config config = rig.store().config();
        config.appSettingProps.testUrl = url;
        rig.store().setConfig(config);
        rig.controller().savePreferencesDebounce();
    };
    change(QStringLiteral("https://probe.example/full"));
    ASSERT_TRUE(waitUntil([&] { return !rig.ui.dialogs.empty(); })) << "not told";
    EXPECT_EQ(rig.ui.dialogs.front().message,
              QStringLiteral("The changed settings are in force, but they could not be saved for the next "
                             "start. There is no room left on the disk."));
    // The recorded document still holds the default address, so the failed attempt did not count
    // as a save.
    EXPECT_EQ(rig.desktop.lastSaved.appSettingProps.testUrl, Config().appSettingProps.testUrl);

    rig.desktop.saveFailure.reset();
    Config next = rig.store().config();
    // Changes a different field on purpose. If the address arrives with it, the whole document was
    // written and not just the latest change. The flipped value also differs from the one recorded
    // so far, so the wait below cannot be satisfied early.
    next.appSettingProps.autoRun = !next.appSettingProps.autoRun;
    rig.store().setConfig(next);
    rig.controller().savePreferencesDebounce();
    ASSERT_TRUE(waitUntil(
        [&] { return rig.desktop.lastSaved.appSettingProps.autoRun == next.appSettingProps.autoRun; }));
    EXPECT_EQ(rig.desktop.lastSaved.appSettingProps.testUrl, QStringLiteral("https://probe.example/full"));
    // Still the single dialog from the failure: the successful write says nothing.
    EXPECT_EQ(rig.ui.dialogs.size(), 1u);
}

TEST(Getters, UserAgentCurrentGroupAndTestUrl) {
    OfflineRig rig;
    AppController& c = rig.controller();
    // No value and a value of blanks both lead to the default agent, and a value of one's own
    // wins. Whichever is used is returned without its outer blanks.
    const struct {
        std::optional<QString> patch;
        QString expected;
    } agents[] = {
        {std::nullopt, QStringLiteral("Varnel/v1.0.0+1 test Platform/windows")},
        {QStringLiteral("   "), QStringLiteral("Varnel/v1.0.0+1 test Platform/windows")},
        {QStringLiteral(" custom/2 "), QStringLiteral("custom/2")},
    };
    for (const auto& a : agents) {
        Config config = rig.store().config();
        config.patchKestrixConfig.globalUa = a.patch;
        rig.store().setConfig(config);
        EXPECT_EQ(c.ua(), a.expected) << a.patch.value_or(QStringLiteral("<none>")).toStdString();
    }

    EXPECT_EQ(c.getCurrentGroupName(), std::nullopt) << "no current profile";
    Profile profile;
    profile.id = 31;
    profile.label = QStringLiteral("p");
    profile.currentGroupName = QStringLiteral("Auto");
    rig.store().putProfile(profile);
    Config config = rig.store().config();
    config.currentProfileId = 31;
    config.appSettingProps.testUrl = QStringLiteral("https://probe.example/settings");
    rig.store().setConfig(config);
    EXPECT_EQ(c.getCurrentGroupName(), std::optional<QString>(QStringLiteral("Auto")));
    EXPECT_EQ(c.currentProfile()->id, 31);

    // A group's own address goes before the one from the settings, but only if something is left
    // after trimming: two blanks are treated like no address at all.
    EXPECT_EQ(c.getRealTestUrl(QStringLiteral(" https://probe.example/own ")),
              QStringLiteral("https://probe.example/own"));
    EXPECT_EQ(c.getRealTestUrl(QStringLiteral("  ")), QStringLiteral("https://probe.example/settings"));
    EXPECT_EQ(c.getRealTestUrl(std::nullopt), QStringLiteral("https://probe.example/settings"));

    // The group open again is no change to write; another one is. With the database closed, every
    // write the controller makes fails and names its profile, in the order they were made.
    Profile second = profile.copyWith({.label = QStringLiteral("q")});
    second.id = 32;
    rig.store().putProfile(second);
    // From here on each attempted write ends in storeFailed, which turns writes that are otherwise
    // invisible into something the test can count.
    runTask(rig.db.close());
    QStringList refused;
    QObject context;
    // The context object ties the connection to this scope, so the lambda is not called once the
    // list it fills is gone.
    QObject::connect(&rig.store().root(), &state::Root::storeFailed, &context,
                     [&](const QString&, const QString& label, const QString&) { refused.append(label); });
    // The current profile p already has this group, so no write may follow. If there were one, p
    // would stand in the list ahead of q.
    c.updateCurrentGroupName(QStringLiteral("Auto"));
    config.currentProfileId = 32;
    rig.store().setConfig(config);
    c.updateCurrentGroupName(QStringLiteral("Proxy"));
    // The new group is in force at once, before the outcome of the write is known.
    EXPECT_EQ(c.getCurrentGroupName(), std::optional<QString>(QStringLiteral("Proxy")));
    ASSERT_TRUE(waitUntil([&] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused, QStringList{QStringLiteral("q")});
}

TEST(FailureWrappers, SafeRunLogsAndShowsAShortMessage) {
    OfflineRig rig;
    LogCapture log;
    // The co_return behind the throw turns the lambda into a coroutine, so the exception travels
    // through the task that safeRun awaits.
    const auto result = runTask(rig.controller().safeRun<int>([]() -> QCoro::Task<int> {
        throw std::runtime_error("boom");
        co_return 1;
    }));
    // Two layers of result: the outer one says that the task ended in time, the inner one is what
    // safeRun returned and is empty because the action failed.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    // Without a title in the options the log line begins with null; the next case sets one and
    // finds it in the same place.
    EXPECT_TRUE(log.contains(LogLevel::warning, QStringLiteral("null ===> boom, ")));
    ASSERT_EQ(rig.root->messages().shown().size(), 1);
    // The words of the failure follow a sentence of the catalogue.
    EXPECT_EQ(rig.root->messages().shown().front().text,
              QStringLiteral("The operation could not be completed. boom"));

    // An empty error text is logged but shows nothing.
    RunOptions quiet;
    quiet.title = QStringLiteral("Quiet");
    runTask(rig.controller().safeRunVoid(
        []() -> QCoro::Task<void> {
            throw std::runtime_error("");
            co_return;
        },
        quiet));
    EXPECT_TRUE(log.contains(LogLevel::warning, QStringLiteral("Quiet ===> , ")));
    // The first message is still on screen, so another one would have had to queue. An empty queue
    // therefore shows that none was added.
    EXPECT_EQ(rig.root->messages().waiting(), 0);

    // Success passes the value through and runs onEnd.
    bool ended = false;
    RunOptions withEnd;
    withEnd.onEnd = [&] { ended = true; };
    const auto ok =
        runTask(rig.controller().safeRun<int>([]() -> QCoro::Task<int> { co_return 7; }, withEnd));
    // value_or folds the two layers into one, so a timeout and a failed action would both show up
    // as a missing 7.
    EXPECT_EQ(ok.value_or(std::nullopt), std::optional<int>(7));
    EXPECT_TRUE(ended);
}

TEST(FailureWrappers, DialogOffersTheDiagnosticCopyOnlyWithAContext) {
    OfflineRig rig;
    RunOptions plain;
    // With silence off the failure goes to a dialog and not to the short-message queue.
    plain.silence = false;
    runTask(rig.controller().safeRunVoid(
        []() -> QCoro::Task<void> {
            throw std::runtime_error("bad");
            co_return;
        },
        plain));
    // The wrapper does not wait for the dialog, so the task can be over before the dialog is
    // recorded.
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 1; }));
    EXPECT_TRUE(rig.ui.dialogs[0].extraActions.isEmpty());
    EXPECT_EQ(rig.ui.dialogs[0].message, QStringLiteral("The operation could not be completed. bad"));
    EXPECT_TRUE(rig.ui.dialogs[0].cancelable);

    // Copied from the options above, so the title and the diagnostic context are the only
    // differences between the two runs.
    RunOptions diag = plain;
    diag.title = QStringLiteral("Update");
    diag.diagnosticContext = DiagnosticContext{QStringLiteral("profile"), QStringLiteral("update"), {}};
    runTask(rig.controller().safeRunVoid(
        []() -> QCoro::Task<void> {
            throw std::runtime_error("token=secret-value failed");
            co_return;
        },
        diag));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 2; }));
    // The action is pressed below through its index, so exactly one has to be there.
    ASSERT_EQ(rig.ui.dialogs[1].extraActions.size(), 1);
    EXPECT_EQ(rig.ui.dialogs[1].title, QStringLiteral("Update"));
    // Runs the action as a click would. The text is put together and copied by the handler, and
    // the check looks only at its heading.
    rig.ui.dialogs[1].extraActions[0].onPressed();
    ASSERT_EQ(rig.ui.copied.size(), 1u);
    EXPECT_TRUE(rig.ui.copied[0].startsWith(QStringLiteral("Varnel Diagnostics")));
}

TEST(FailureWrappers, LoadingFlagStaysUpAtLeastTheMinimum) {
    OfflineRig rig;
    // Full length on purpose: the checks below depend on the minimum being long compared with the
    // delays of the event loop.
    ScopedTimings scaled(1.0);
    Loading& flag = rig.controller().loading(LoadingTag::profiles);
    auto shortAction = []() -> QCoro::Task<void> { co_return; };
    runTask(rig.controller().loadingRunVoid(shortAction, LoadingTag::profiles));
    // The action ended at once, yet the flag is up: stopping only schedules the drop for the end
    // of the minimum.
    EXPECT_TRUE(flag.value());
    // Halfway through the minimum the flag is still up: a timer of the test's own, due before the
    // flag's, finds it so (timers due together fire in the order of their ends, however late).
    std::optional<bool> halfway;
    QObject context;
    QTimer::singleShot(timings().loadingMinimum / 2, Qt::PreciseTimer, &context,
                       [&] { halfway = flag.value(); });
    EXPECT_TRUE(waitUntil([&] { return !flag.value(); }, 10s));
    EXPECT_EQ(halfway, std::optional<bool>(true));

    // A start within the window after a stop keeps the flag up for the new run's window.
    timings().loadingMinimum = 300ms;
    // The first run would drop the flag 300 ms after its start. The second start comes at about
    // 150 ms and the check at about 350 ms, so a drop left over from the first run would already
    // have cleared it.
    flag.start();
    flag.stop();
    spin(150ms);
    flag.start();
    spin(200ms);
    EXPECT_TRUE(flag.value());
    // The second run is over as well now, so the flag may go and the wait can end.
    flag.stop();
    EXPECT_TRUE(waitUntil([&] { return !flag.value(); }, 10s));

    // Without a tag nothing is flagged.
    runTask(rig.controller().loadingRunVoid(shortAction, std::nullopt));
    // Asks for a tag no run in this test has used; it has to be down although the same wrapper ran
    // just before.
    EXPECT_FALSE(rig.controller().loading(LoadingTag::proxies).value());
}

TEST(StatusMessages, ShownOneAtATimeInOrderAndCancellable) {
    ScopedTimings scaled(0.1); // 3 s -> 300 ms
    StatusMessageQueue queue;
    // The returned ids identify the messages from here on: they are used to cancel, to press the
    // action and to recognise what is shown.
    const QString a = queue.message(QStringLiteral("a"));
    const QString b = queue.message(QStringLiteral("b"));
    const QString c = queue.message(QStringLiteral("c"));
    // The first message goes on screen directly, and waiting() counts only those behind it: three
    // messages make one shown and two waiting.
    ASSERT_EQ(queue.shown().size(), 1);
    EXPECT_EQ(queue.shown()[0].text, QStringLiteral("a"));
    EXPECT_EQ(queue.waiting(), 2);

    // Cancelling a waiting message only removes it from the queue.
    queue.cancel(c);
    EXPECT_EQ(queue.waiting(), 1);
    EXPECT_EQ(queue.shown()[0].id, a);

    // The shown one goes after its time; the next follows at once.
    EXPECT_TRUE(waitUntil([&] { return !queue.shown().isEmpty() && queue.shown()[0].id == b; }, 10s));
    // Dismissing the shown card shows the next one at once (none left here).
    bool pressed = false;
    // Queued behind b, which is on screen. The action is a caption with a shared function, and the
    // queue runs it only when the card's button is pressed.
    const QString d =
        queue.message(QStringLiteral("d"),
                      std::make_pair(QStringLiteral("Undo"),
                                     std::make_shared<const std::function<void()>>([&] { pressed = true; })));
    // Cancelling the shown message does more than cancelling a waiting one: d has to move up
    // immediately, without a turn of the event loop.
    queue.cancel(b);
    ASSERT_EQ(queue.shown().size(), 1);
    EXPECT_EQ(queue.shown()[0].id, d);
    // Pressing runs the action and takes the card away, so nothing has to be cancelled afterwards.
    queue.pressAction(d);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(queue.shown().isEmpty());
}

TEST(StatusMessages, AFloodKeepsTheShownMessageAndTheNewestWaitingInOrder) {
    // A core reporting errors faster than one per three seconds: the queue stays short, and what
    // follows the shown message is the newest of them, in order.
    ScopedTimings scaled(0.01); // 3 s -> 30 ms
    StatusMessageQueue queue;
    QStringList seen;
    // The signal also comes when the last message goes, so an empty list has to be skipped before
    // its first element is read.
    QObject::connect(&queue, &StatusMessageQueue::shownChanged, &queue, [&] {
        if (!queue.shown().isEmpty()) {
            seen << queue.shown()[0].text;
        }
    });
    // With a limit of K the messages run from 0 to K+11. Message 0 is shown, 1 to 11 are pushed
    // out, and the K messages from 12 on remain.
    const int flood = StatusMessageQueue::kMaxWaiting + 12;
    for (int i = 0; i < flood; ++i) {
        queue.message(QString::number(i));
    }
    ASSERT_EQ(queue.shown().size(), 1);
    EXPECT_EQ(queue.shown()[0].text, QStringLiteral("0"));
    EXPECT_EQ(queue.waiting(), StatusMessageQueue::kMaxWaiting);
    // Both conditions are needed: an empty queue alone would end the wait while the last message
    // is still on screen.
    EXPECT_TRUE(waitUntil([&] { return queue.shown().isEmpty() && queue.waiting() == 0; }, 10s));
    QStringList expected{QStringLiteral("0")};
    // Starts at flood minus the limit, which is 12, the oldest message that kept its place.
    for (int i = flood - StatusMessageQueue::kMaxWaiting; i < flood; ++i) {
        expected << QString::number(i);
    }
    EXPECT_EQ(seen, expected);
}

TEST(UpdateLoop, FailingTaskIsLoggedAndTheLoopGoesOn) {
    ScopedTimings scaled(0.1); // 1 s -> 100 ms
    OfflineRig rig;
    LogCapture log;
    int runs = 0;
    // The task refers to a local counter, so the loop has to be stopped before the test returns.
    QList<UpdateTask> tasks = {[&]() -> QCoro::Task<void> {
        ++runs;
        throw std::runtime_error("no answer");
        co_return;
    }};
    // Returns after the first pass, which runs at once. Later passes come from the timer, so the
    // count is exactly 1 here.
    runTask(rig.gs().startUpdateTasks(tasks));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(waitUntil([&] { return runs >= 3; }, 10s));
    EXPECT_TRUE(log.contains(LogLevel::warning, QStringLiteral("no answer")));
    rig.gs().stopUpdateTasks();
    const int stoppedAt = runs;
    // Three scaled intervals of 100 ms; a timer that outlived the stop would raise the count in
    // that time.
    spin(300ms);
    EXPECT_EQ(runs, stoppedAt);
    EXPECT_FALSE(rig.gs().hasPendingUpdate());
}

TEST(UpdateLoop, StopDuringAPassArmsNoFurtherPassAndStartWhileRunningIsIgnored) {
    ScopedTimings scaled(0.1);
    OfflineRig rig;
    int runs = 0;
    Gate release;
    QList<UpdateTask> slow = {[&]() -> QCoro::Task<void> {
        ++runs;
        // Only the first pass waits on the gate. A wrongly started second pass would run straight
        // through and be seen in the count.
        if (runs == 1) {
            co_await release.wait();
        }
    }};
    // The task starts at once and stays suspended at the gate, so the loop is inside a pass for
    // everything up to release.open().
    auto first = rig.gs().startUpdateTasks(slow);
    EXPECT_EQ(runs, 1);
    // A second start while the pass runs changes nothing.
    int other = 0;
    runTask(rig.gs().startUpdateTasks(QList<UpdateTask>{[&]() -> QCoro::Task<void> {
        ++other;
        co_return;
    }}));
    EXPECT_EQ(other, 0);
    // The stop comes while no timer is armed, because the pass has not ended. It has to be
    // remembered, so that the pass arms none when it finishes.
    rig.gs().stopUpdateTasks();
    release.open();
    runTask(std::move(first));
    spin(300ms);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(rig.gs().hasPendingUpdate());

    // An empty task list starts nothing.
    runTask(rig.gs().startUpdateTasks(QList<UpdateTask>{}));
    EXPECT_TRUE(rig.gs().updateLoopIdle());
}

TEST(UpdateLoop, StopThenStartDuringASlowPassKeepsTheNewLoopRunning) {
    ScopedTimings scaled(0.1); // 1 s -> 100 ms
    OfflineRig rig;
    int oldRuns = 0, newRuns = 0;
    Gate release;
    QList<UpdateTask> slow = {[&]() -> QCoro::Task<void> {
        ++oldRuns;
        co_await release.wait();
    }};
    // Nobody awaits the old loop here. It stays suspended at its gate while the new one is started
    // beside it.
    runDetached(rig.gs().startUpdateTasks(slow), QStringLiteral("old loop"));
    ASSERT_EQ(oldRuns, 1);
    rig.gs().stopUpdateTasks();
    const QList<UpdateTask> fast = {[&]() -> QCoro::Task<void> {
        ++newRuns;
        co_return;
    }};
    // Unlike a start during a running pass, this one is accepted, because the loop was stopped in
    // between although its old pass is still hanging.
    runTask(rig.gs().startUpdateTasks(fast));
    ASSERT_EQ(newRuns, 1);
    ASSERT_TRUE(rig.gs().hasPendingUpdate());

    // The old pass ends while the new loop waits for its next pass: it must leave that timer alone.
    release.open();
    // Well below the interval of 100 ms: enough for the old pass to finish, but too short for the
    // new loop's timer to fire, so the next check looks at the same timer as before.
    spin(20ms);
    EXPECT_TRUE(rig.gs().hasPendingUpdate());
    EXPECT_TRUE(waitUntil([&] { return newRuns >= 3; }, 10s)) << newRuns;
    // The old loop ended with its one pass and did not join the new one.
    EXPECT_EQ(oldRuns, 1);

    // And the loop can still be stopped and started again.
    rig.gs().stopUpdateTasks();
    EXPECT_TRUE(rig.gs().updateLoopIdle());
    const int stoppedAt = newRuns;
    runTask(rig.gs().startUpdateTasks(fast));
    // A start after a stop runs its first pass straight away, so the count is already one higher
    // when the task returns.
    EXPECT_EQ(newRuns, stoppedAt + 1);
    EXPECT_TRUE(waitUntil([&] { return newRuns >= stoppedAt + 3; }, 10s));
    rig.gs().stopUpdateTasks();
}

TEST(UpdateLoop, EvaluateAddsProxyProvidersToTheCallersMap) {
    OfflineRig rig;
    // The document has no proxy-providers. The script reports the type it sees under that name, so
    // "object" in the result means the map was added before the script ran, and the checks on
    // config show that it was added to the caller's own document.
    Json config = Json::parse(R"({"proxies":[]})");
    const auto out = runTask(rig.gs().handleEvaluate(
        QStringLiteral("function main(c) { c.kind = typeof c['proxy-providers']; return c; }"), config));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ((*out)["kind"], "object");
    EXPECT_TRUE(config.contains("proxy-providers"));
    EXPECT_TRUE(config["proxy-providers"].is_object());
}

TEST(CoreEvents, HandlersRecordWhatTheCoreReports) {
    ScopedTimings scaled(0.05);
    OfflineRig rig;
    rig.store().setCoreStatus(CoreStatus::connected);
    // Sends one event and lets the event loop turn for 20 ms, since the handlers do not have to be
    // done when sendEvent() returns.
    auto send = [&](CoreEventType type, Json data) {
        rig.events.sendEvent(CoreEvent{.type = type, .data = std::move(data)});
        spin(20ms);
    };
    // Both entries go into the log, but only the one at error level is also shown to the user: two
    // log lines, one message.
    send(CoreEventType::log, Json::parse(R"({"LogLevel":"warning","Payload":"just a warning"})"));
    send(CoreEventType::log, Json::parse(R"({"LogLevel":"error","Payload":"broken rule"})"));
    EXPECT_EQ(rig.store().logs().length(), 2);
    ASSERT_EQ(rig.root->messages().shown().size(), 1);
    // The core's own words, after a sentence of ours.
    EXPECT_EQ(rig.root->messages().shown()[0].text,
              QStringLiteral("The core reported an error: broken rule"));

    send(CoreEventType::delay, Json::parse(R"({"name":"a","url":"http://t","value":120})"));
    // A copy taken after the first report. The same report again must leave the table equal to it.
    const DelayMap once = rig.store().delayTable();
    send(CoreEventType::delay, Json::parse(R"({"name":"a","url":"http://t","value":120})"));
    EXPECT_EQ(rig.store().delayTable(), once);
    // The table is keyed by test address first and by proxy name second.
    EXPECT_EQ(once.value(QStringLiteral("http://t")).value(QStringLiteral("a")), std::optional<qint64>(120));

    // A crash while not connected is ignored entirely.
    rig.store().setCoreStatus(CoreStatus::connecting);
    // The status still being connecting shows that the handler did nothing; a crash that was acted
    // on would have set it to disconnected.
    send(CoreEventType::crash, Json("gone"));
    EXPECT_EQ(rig.store().coreStatus(), CoreStatus::connecting);
    // A crash while connected and hidden changes the status without a message.
    rig.store().setCoreStatus(CoreStatus::connected);
    rig.ui.foreground = false;
    // Taken after the earlier events, because the queue is not reset between the parts of this
    // test.
    const int waiting = rig.root->messages().waiting();
    send(CoreEventType::crash, Json("gone"));
    EXPECT_EQ(rig.store().coreStatus(), CoreStatus::disconnected);
    EXPECT_EQ(rig.root->messages().waiting(), waiting);

    // A provider the list does not hold is never added.
    rig.store().setProviders({});
    rig.store().setProvider(ExternalProvider{.name = QStringLiteral("p")});
    EXPECT_TRUE(rig.store().providers().isEmpty());
    // Returns the counter as it was before the step: 0 comes back, and the counter reads 1
    // afterwards.
    EXPECT_EQ(rig.store().addCheckIp(), 0);
    EXPECT_EQ(rig.store().checkIpNum(), 1);
}

TEST(CoreEvents, EndedConnectionsReachTheRequestsListASliceAtATime) {
    OfflineRig rig;
    // The list's limit is read and not written down, so the numbers below follow it if it changes.
    const int bound = rig.store().requests().maxLength();
    ASSERT_GT(bound, 0);
    int changes = 0;
    auto sub = rig.root->stateRoot().listen<FixedList<TrackerInfo>>(
        state::requestsProvider,
        [&](const FixedList<TrackerInfo>*, const FixedList<TrackerInfo>&) { ++changes; });
    // "Close all" over many connections: more records than the list keeps.
    const int ended = 3 * bound + 7;
    // All records are sent before the event loop turns, so they pile up in the manager and have to
    // be handed on in slices.
    for (int i = 0; i < ended; ++i) {
        TrackerInfo t;
        t.id = QString::number(i);
        rig.events.sendRequest(std::move(t));
    }
    // The last id marks the end of the delivery. The length is tested first, because an empty list
    // has no last element to look at.
    ASSERT_TRUE(waitUntil([&] {
        const FixedList<TrackerInfo> list = rig.store().requests();
        return list.length() > 0 && list[list.length() - 1].id == QString::number(ended - 1);
    }));
    const FixedList<TrackerInfo> list = rig.store().requests();
    ASSERT_EQ(list.length(), bound);
    // The newest records stay, in the order they were sent. With a limit of 100 there are 307
    // records, and the list holds 207 to 306: for i = 0 the id is 307 - 100 + 0 = 207.
    for (int i = 0; i < bound; ++i) {
        ASSERT_EQ(list[i].id, QString::number(ended - bound + i)) << i;
    }
    // A division rounded up: 307 records in slices of 100 would give (307 + 99) / 100 = 4.
    // Listeners are told once for each slice and not once for each record.
    const int slices = (ended + static_cast<int>(CoreEventManager::kRequestSlice) - 1) /
                       static_cast<int>(CoreEventManager::kRequestSlice);
    EXPECT_EQ(changes, slices);
}

namespace {

// Fails only after the gate was opened, so the test decides when the answer arrives. The gate is
// taken by value and kept in the coroutine's frame; the copies share their state, so opening the
// caller's copy wakes this one.
QCoro::Task<ProfileSyncResult> failWhenOpened(Gate gate) {
    co_await gate.wait();
    throw std::runtime_error("the session has expired");
}

} // namespace

// Operations still waiting when the composition root goes (the process is ending) end at their next
// resume with ControllerGone and touch nothing of it: neither the update loop's timer after a stop
// that waited on a core that never answered, nor the account hook that sees a managed sync's failure.
TEST(ControllerLifetime, OperationsResumingAfterTheRootIsGoneEndWithoutTouchingIt) {
    ScopedTimings fast(fastAppTimings());
    // Shortens the wait for the stop of the listener, since no core will answer it and the first
    // case ends only when this time is up.
    timings().coreStopListener = 100ms;

    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(OfflineRig&)> start;
    };
    const std::vector<Case> cases = {
        {"stop waiting on a silent core", [](OfflineRig& rig) { return rig.gs().handleStop(); }},
        {"managed sync failing late",
         [](OfflineRig& rig) -> QCoro::Task<void> {
             // A coroutine of its own, so the profile and the update live in its frame until the
             // sync has answered. The rig it refers to outlives it; only the root inside is taken
             // away.
             Profile profile =
                 Profile::normal(QStringLiteral("Zone one"), QStringLiteral("https://zone.test/s"));
             co_await rig.controller().updateProfile(std::move(profile), true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives outside the rig, so it can still be opened after the root is gone.
        Gate syncAnswers;
        int failuresSeen = 0;
        AccountHooks account = defaultAccountHooks();
        // Assigns the profile to a zone whatever its address, which sends the update down the
        // managed path and so to the hook that waits on the gate.
        account.guessZone = [](const Profile&) { return std::optional<QString>(QStringLiteral("zone1")); };
        account.syncManagedProfile = [syncAnswers](Profile, bool) { return failWhenOpened(syncAnswers); };
        account.onSyncFailure = [&failuresSeen](std::exception_ptr) { ++failuresSeen; };
        auto rig = std::make_unique<OfflineRig>(account);

        struct Outcome {
            bool ended = false;
            bool gone = false;
        };
        // Shared with the detached coroutine, so the flags stay valid even if an assertion ends
        // the test while the operation is still running.
        auto outcome = std::make_shared<Outcome>();
        // The lambda has no captures and gets everything as parameters, which are copied into the
        // coroutine's frame. Captures would live in the temporary lambda object, which is gone
        // after this statement while the coroutine is still suspended.
        runDetached(
            [](QCoro::Task<void> operation, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
                try {
                    co_await std::move(operation);
                } catch (const ControllerGone&) {
                    out->gone = true;
                } catch (...) {
                }
                out->ended = true;
            }(c.start(*rig), outcome),
            QStringLiteral("operation"));
        // Makes sure the operation is really waiting; one that had already ended would prove
        // nothing about a resume without a root.
        ASSERT_FALSE(outcome->ended);

        // Takes away only the root. The service, the fakes and the database stay until the rig
        // goes at the end of the round.
        rig->root.reset();
        syncAnswers.open();
        EXPECT_TRUE(waitUntil([&] { return outcome->ended; }, 10s));
        EXPECT_TRUE(outcome->gone);
        // The sync did fail once the gate was open, so a count above zero would mean that the
        // failure was still passed to the hook.
        EXPECT_EQ(failuresSeen, 0);
    }
}

TEST(AsyncMutexTest, WaitersRunInArrivalOrder) {
    AsyncMutex mutex;
    std::vector<int> order;
    Gate gate;
    // All three lambdas start as they are called. The first takes the lock and stops at the gate,
    // the next two stop at lock() in the order they are written, and that order is the one to be
    // kept.
    auto holder = [](AsyncMutex& m, std::vector<int>& out, Gate g) -> QCoro::Task<void> {
        auto guard = co_await m.lock();
        out.push_back(1);
        co_await g.wait();
    }(mutex, order, gate);
    auto second = [](AsyncMutex& m, std::vector<int>& out) -> QCoro::Task<void> {
        auto guard = co_await m.lock();
        out.push_back(2);
    }(mutex, order);
    auto third = [](AsyncMutex& m, std::vector<int>& out) -> QCoro::Task<void> {
        auto guard = co_await m.lock();
        out.push_back(3);
    }(mutex, order);
    spin(20ms);
    // The pause gave the waiters a chance to run too early; only the holder may have written its
    // number.
    EXPECT_EQ(order, (std::vector<int>{1}));
    gate.open();
    // The tasks are driven to their end one by one, but the order of the numbers comes from the
    // lock, which passes on each time a guard is destroyed.
    runTask(std::move(holder));
    runTask(std::move(second));
    runTask(std::move(third));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(mutex.isLocked());
}

// The lock goes with its owner; a waiter's next lines are the owner's members. Whether the holder
// ends after the lock went or handed it on just before, the waiter ends in OwnerGone.
TEST(AsyncMutexTest, AWaiterOfALockThatWentEndsInOwnerGone) {
    for (const bool releaseFirst : {false, true}) {
        SCOPED_TRACE(releaseFirst ? "released just before the lock went" : "released after the lock went");
        // Held by pointer so that the test can destroy the lock while both coroutines still refer
        // to it.
        auto mutex = std::make_unique<AsyncMutex>();
        Gate gate;
        auto holder = [](AsyncMutex& m, Gate g) -> QCoro::Task<void> {
            auto guard = co_await m.lock();
            co_await g.wait();
        }(*mutex, gate);
        bool entered = false;
        auto waiter = [](AsyncMutex& m, bool& in) -> QCoro::Task<void> {
            auto guard = co_await m.lock();
            in = true;
        }(*mutex, entered);
        if (releaseFirst) {
            // The gate opens and the lock goes without a turn of the event loop between them,
            // which is the narrow case of a lock handed on just before its end.
            gate.open();
            mutex.reset();
        } else {
            mutex.reset();
            gate.open();
        }
        // The holder ends normally in both orders, even where its guard is released after the lock
        // is gone.
        EXPECT_TRUE(runTask(std::move(holder)));
        EXPECT_THROW(runTask(std::move(waiter)), OwnerGone);
        // Set directly behind lock(), where an owner's code would touch its members. It must not
        // have been reached.
        EXPECT_FALSE(entered);
    }
}

// An operation that waits for one of the controller's locks when the root goes (a rig torn down
// with operations in flight, the client ending) ends there instead of running into the controller.
// The holders keep their lock over a real wait: a core that starts, an archive read on a worker.
TEST(ControllerLocks, AWaiterOfAControllerThatWentEndsWithoutTouchingIt) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedTimings timingsScope{fastAppTimings()};
    using Operation = std::function<QCoro::Task<void>(AppController&, const QString&)>;
    const Operation connect = [](AppController& c, const QString&) { return c.connectCore(); };
    const Operation init = [](AppController& c, const QString&) { return c.initCore(); };
    // Reading a file that is no archive fails, but only on the worker. Until then the operation
    // keeps its lock, and that is all the test needs from it.
    const Operation restore = [](AppController& c, const QString& junk) {
        return c.restoreFromFile(junk, RestoreOption::all);
    };
    struct Case {
        const char* name;
        Operation holder;
        Operation waiter;
    };
    // The first pair shows that connecting and initialising wait for each other; the other two run
    // the same operation twice.
    const std::vector<Case> cases = {
        {"connect, then init", connect, init},
        {"connect, then connect", connect, connect},
        {"restore, then restore", restore, restore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the retry loop because the holder that finally waits belongs to the rig
        // of that attempt, and both are used after the loop.
        std::unique_ptr<AppRig> rig;
        std::optional<QCoro::Task<void>> holder;
        // A worker that is done before its result is awaited (a busy machine can pause this thread
        // that long) lets the holder end without waiting at all: then there is nothing to prove yet.
        for (int attempt = 0; attempt < 20 && !holder; ++attempt) {
            // Each attempt gets a fresh rig, so nothing an already finished holder left behind
            // affects the next one.
            rig = std::make_unique<AppRig>();
            const QString junk = rig->home.file(QStringLiteral("junk.zip"));
            writeFile(junk, "not a zip");
            holder.emplace(c.holder(rig->controller(), junk));
            if (holder->isReady()) {
                try {
                    // A holder that is already done is still awaited, which collects its
                    // exception. Its outcome does not matter, and the reset after it makes the
                    // loop try again.
                    runTask(std::move(*holder));
                } catch (...) {
                }
                holder.reset();
            }
        }
        ASSERT_TRUE(holder.has_value()) << "the holder never waited";
        const QString junk = rig->home.file(QStringLiteral("junk.zip"));
        // Runs up to the lock the holder has and stays there. The root is destroyed directly
        // afterwards, without a turn of the event loop in which the holder could finish.
        auto waiter = c.waiter(rig->controller(), junk);
        rig->root.reset();
        EXPECT_THROW(runTask(std::move(waiter)), OwnerGone);
        try {
            // The holder is driven to its end while the rest of the rig still exists, so it is not
            // left suspended when the round ends.
            runTask(std::move(*holder));
        } catch (...) {
            // The holder's own outcome (its failure, or OwnerGone) is not what this is about.
        }
    }
}

} // namespace
