// One full setup of a 10,000-proxy profile with an override script, as the controller runs it: the
// core parses the profile (getConfig), the script runs over it, the final configuration is built on a
// worker, encoded as YAML, written to config.yaml, and the core is told to load it (setupConfig).
// Needs the stand-in core beside this executable.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include "app/composition_root.h"
#include "bridge/core_controller.h"
#include "bridge/core_service.h"
#include "common/app_path.h"
#include "state/containers/database.h"
#include "storage/database/database.h"

using namespace varnel;

namespace {

constexpr qint64 kProfileId = 5150;
constexpr qint64 kScriptId = 77;
constexpr int kProxies = 10000;

class NoDesktop : public DesktopPort {
public:
    QCoro::Task<void> stopSystemProxy() override { co_return; }
    QCoro::Task<void> destroyTray() override { co_return; }
    QCoro::Task<void> hideToTray() override { co_return; }
    void exitProcess() override {}
    QCoro::Task<bool> saveConfig(Config) override { co_return true; }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override { return {}; }
    Brightness systemBrightness() override { return Brightness::light; }
};

QByteArray profileText() {
    QByteArray text = "proxies:\n";
    for (int i = 0; i < kProxies; ++i) {
        text += "  - {name: \"node-" + QByteArray::number(i) +
                "\", type: socks5, server: 127.0.0.1, port: " + QByteArray::number(20000 + i % 1000) + "}\n";
    }
    text += "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies:\n";
    for (int i = 0; i < kProxies; ++i) {
        text += "      - \"node-" + QByteArray::number(i) + "\"\n";
    }
    text += "rules:\n  - DOMAIN-SUFFIX,example.com,Proxy\n  - MATCH,DIRECT\n";
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

void BM_FullSetup10kProxies(benchmark::State& state) {
    QTemporaryDir home;
    const QString dir = home.path();
    appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
    writeFile(dir + QStringLiteral("/profiles/%1.yaml").arg(kProfileId), profileText());
    writeFile(dir + QStringLiteral("/scripts/%1.js").arg(kScriptId),
              "function main(config) {\n"
              "  config.rules = [\"DOMAIN,blocked.example,REJECT\", ...config.rules];\n"
              "  config['proxy-groups'][0].proxies = config['proxy-groups'][0].proxies.slice().reverse();\n"
              "  return config;\n"
              "}\n");

    CoreEventManager events;
    CoreServiceOptions options;
    const QString corePath = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvaneCore");
    options.corePath = [corePath] { return corePath; };
    options.eventManager = &events;
    options.helperPort = 1;
    CoreService service(options);
    CoreController core(service);
    HeadlessUi ui;
    NoDesktop desktop;
    SetupHooks hooks;
    hooks.applyManagedRuleOverride = [](Profile, Json config) -> QCoro::Task<Json> { co_return config; };
    hooks.userAgent = [] { return QStringLiteral("Varnel/v1.0.0+1 bench Platform/windows"); };
    Database db(dir + QStringLiteral("/database.sqlite"));
    CompositionOptions composition;
    composition.database = &db;
    composition.core = &core;
    composition.ui = &ui;
    composition.desktop = &desktop;
    composition.hooks = hooks;
    composition.events = &events;
    CompositionRoot root(composition);

    Config config;
    config.currentProfileId = kProfileId;
    config.patchKestrixConfig.mixedPort = 0;
    root.store().setConfig(config);
    Profile profile;
    profile.id = kProfileId;
    profile.label = QStringLiteral("Large");
    profile.overwriteType = OverwriteType::script;
    profile.scriptId = kScriptId;
    root.store().putProfile(profile);
    Script script;
    script.id = kScriptId;
    script.label = QStringLiteral("reorder");
    state::Scripts{root.stateRoot()}.put(script);

    root.controller().attach();
    QCoro::waitFor(root.controller().connectCore());
    QCoro::waitFor(root.controller().initCore());
    if (root.store().coreStatus() != CoreStatus::connected) {
        state.SkipWithError("the stand-in core did not start");
        return;
    }
    for (auto _ : state) {
        QCoro::waitFor(root.controller().setupConfig({}));
    }
    state.counters["config_bytes"] = double(QFileInfo(dir + QStringLiteral("/config.yaml")).size());
    QCoro::waitFor(service.shutdown(true));
    QCoro::waitFor(db.close());
}

BENCHMARK(BM_FullSetup10kProxies)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
