// The window on a slow disk: every fsync and fdatasync of this process waits 500 ms first
// (VARNEL_SYNC_DELAY_MS; ../support/slow_sync.cpp), as a busy or throttled disk makes them wait. The
// counters give the longest the UI thread was kept from its events (a 1 ms timer's longest gap,
// ../support/ui_thread_timing.h) during
//   - a settings save: the controller's saveSettings into the real settings store;
//   - a Start: the controller's Start (updateStatus) against the stand-in core and the setup it sets
//     off (applyProfile: the configuration built, written to config.yaml, loaded by the core).
// A block of 500 ms or more is a sync on the UI thread; the wall time is how long the operation took
// to end. Needs the stand-in core beside this executable.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <functional>

#include "../support/no_desktop.h"
#include "../support/ui_thread_timing.h"
#include "app/composition_root.h"
#include "bridge/core_controller.h"
#include "bridge/core_service.h"
#include "common/app_path.h"
#include "common/function.h"
#include "platform/secret/data_protection.h"
#include "storage/database/database.h"
#include "storage/prefs/preferences.h"

using namespace varnel;

namespace {

constexpr qint64 kProfileId = 5150;

// The client's own desktop hands the settings to its settings store.
class StoreDesktop : public NoDesktop {
public:
    explicit StoreDesktop(Preferences& preferences) : m_preferences(preferences) {}
    QCoro::Task<bool> saveConfig(Config config) override { co_return m_preferences.saveConfig(config); }

private:
    Preferences& m_preferences;
};

// The controller layer over a home of its own, on the stand-in core, its settings in a real store.
struct Rig {
    QTemporaryDir home;
    CoreEventManager events;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> core;
    HeadlessUi ui;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<StoreDesktop> desktop;
    std::unique_ptr<Database> db;
    std::unique_ptr<CompositionRoot> root;

    Rig() {
        const QString dir = home.path();
        appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
        QDir().mkpath(dir + QStringLiteral("/profiles"));
        QFile profile(dir + QStringLiteral("/profiles/%1.yaml").arg(kProfileId));
        profile.open(QIODevice::WriteOnly);
        profile.write("proxies: []\nproxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [DIRECT]\n"
                      "rules:\n  - MATCH,Proxy\n");
        profile.close();
        preferences = std::make_unique<Preferences>(
            dir + QStringLiteral("/shared_preferences.json"),
            std::make_shared<KeyFileDataProtection>(dir + QStringLiteral("/secret.key")));
        desktop = std::make_unique<StoreDesktop>(*preferences);
        CoreServiceOptions options;
        const QString corePath = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvaneCore");
        options.corePath = [corePath] { return corePath; };
        options.eventManager = &events;
        options.helperPort = 1;
        service = std::make_unique<CoreService>(options);
        core = std::make_unique<CoreController>(*service);
        SetupHooks hooks;
        hooks.applyManagedRuleOverride = [](Profile, Json config) -> QCoro::Task<Json> { co_return config; };
        hooks.userAgent = [] { return QStringLiteral("Varnel/v1.0.0+1 bench Platform/windows"); };
        db = std::make_unique<Database>(dir + QStringLiteral("/database.sqlite"));
        CompositionOptions composition;
        composition.database = db.get();
        composition.core = core.get();
        composition.ui = &ui;
        composition.desktop = desktop.get();
        composition.preferences = preferences.get();
        composition.hooks = hooks;
        composition.events = &events;
        root = std::make_unique<CompositionRoot>(composition);
        Config config;
        config.currentProfileId = kProfileId;
        config.patchKestrixConfig.mixedPort = 0;
        root->store().setConfig(config);
        Profile stored;
        stored.id = kProfileId;
        stored.label = QStringLiteral("Local");
        root->store().putProfile(stored);
    }
    ~Rig() {
        if (service) {
            QCoro::waitFor(service->shutdown(true));
        }
        QCoro::waitFor(db->close());
    }
    AppController& controller() { return root->controller(); }
};

void BM_SettingsSaveOnASlowDisk(benchmark::State& state) {
    Rig rig;
    int round = 0;
    bench::timeOnUiThread(state, [&]() -> QCoro::Task<void> {
        Config config = rig.root->store().config();
        config.appSettingProps.testUrl = QStringLiteral("http://127.0.0.1/round-%1").arg(++round);
        rig.root->store().setConfig(config);
        co_await rig.controller().saveSettings(config);
    });
}

void BM_StartOnASlowDisk(benchmark::State& state) {
    Rig rig;
    rig.controller().attach();
    QCoro::waitFor(rig.controller().connectCore());
    QCoro::waitFor(rig.controller().initCore());
    if (rig.root->store().coreStatus() != CoreStatus::connected) {
        state.SkipWithError("the stand-in core did not start");
        return;
    }
    bench::timeOnUiThread(
        state,
        [&]() -> QCoro::Task<void> {
            co_await rig.controller().updateStatus(true);
            // The setup the Start sets off, at once rather than after the debounce's quiet period.
            debouncer().cancel(FunctionTag::applyProfile);
            co_await rig.controller().applyProfile(true);
        },
        {}, [&] { QCoro::waitFor(rig.controller().updateStatus(false)); });
}

BENCHMARK(BM_SettingsSaveOnASlowDisk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_StartOnASlowDisk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
