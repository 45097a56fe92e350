// One full setup of a 10,000-proxy profile with an override script, as the controller runs it: the
// core parses the profile (getConfig), the script runs over it, the final configuration is built on a
// worker, encoded as YAML, written to config.yaml, and the core is told to load it (setupConfig).
// Needs the stand-in core beside this executable. The counters split the time between the stand-in
// core (its CPU time) and the client (the rest of the wall time; its CPU time over all threads).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include "../support/no_desktop.h"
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

// Counts the time each core call takes from request to decoded reply: the core's share of a setup
// (reading, parsing, answering), together with the client's own reading of the reply.
class TimedCoreService : public CoreService {
public:
    using CoreService::CoreService;
    qint64 waitedNs = 0;

protected:
    QCoro::Task<std::optional<ActionResult>> invoke(ActionMethod method, Json data, Millis timeout) override {
        QElapsedTimer timer;
        timer.start();
        auto call = CoreService::invoke(method, std::move(data), timeout);
        std::optional<ActionResult> reply = co_await std::move(call);
        waitedNs += timer.nsecsElapsed();
        co_return reply;
    }
};

// CPU time (user and system) of a process of ours, in milliseconds: this one, or a child by its id.
double cpuMillis(const QString& pid = QStringLiteral("self")) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray stat = file.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The stand-in core: the child process of this one.
QString corePid() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(tid + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray children = file.readAll().trimmed();
            if (!children.isEmpty()) {
                return QString::fromLatin1(children.split(' ').first());
            }
        }
    }
    return {};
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
    TimedCoreService service(options);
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
    // Where the time goes: the core calls (request to decoded reply: the stand-in core's work and the
    // client's reading of the reply), the rest of the wall time (the client's share: the script,
    // building and encoding the configuration, writing it), and the CPU time of each process (the
    // client's over all its threads).
    const QString core_ = corePid();
    const double coreBefore = cpuMillis(core_);
    const double clientBefore = cpuMillis();
    QElapsedTimer wall;
    wall.start();
    service.waitedNs = 0;
    for (auto _ : state) {
        QCoro::waitFor(root.controller().setupConfig({}));
    }
    const double iterations = double(state.iterations());
    const double wallMs = double(wall.elapsed()) / iterations;
    const double coreMs = (cpuMillis(core_) - coreBefore) / iterations;
    state.counters["config_bytes"] = double(QFileInfo(dir + QStringLiteral("/config.yaml")).size());
    state.counters["core_cpu_ms"] = coreMs;
    state.counters["client_cpu_ms"] = (cpuMillis() - clientBefore) / iterations;
    const double waitedMs = double(service.waitedNs) / 1e6 / iterations;
    state.counters["core_call_ms"] = waitedMs;
    state.counters["client_wall_ms"] = wallMs - waitedMs;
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
