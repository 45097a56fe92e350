// How long a stop of the system proxy holds the user waiting on a healthy desktop: the take-over is
// made untimed, then the stop (read the record, capture the eight values, put back those that still
// hold what the start wrote) is timed, through real gsettings processes on dconf. Run inside
// tests/desktop_session/in_session.sh, which gives the run a private session bus and dconf folder, so
// that the machine's own desktop setting is never touched.

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include "platform/system_proxy.h"

using namespace varnel::platform;

namespace {

template <typename T> T await(QCoro::Task<T> task) {
    return QCoro::waitFor(task);
}

bool gsettingsSet(const QString& schema, const QString& key, const QString& value) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A manual proxy of the user's own, with a host and port for each kind.
bool writeUsersOwn() {
    const QString base = QStringLiteral("org.gnome.system.proxy");
    return gsettingsSet(base + QStringLiteral(".http"), QStringLiteral("host"),
                        QStringLiteral("'10.1.2.3'")) &&
           gsettingsSet(base + QStringLiteral(".http"), QStringLiteral("port"), QStringLiteral("3128")) &&
           gsettingsSet(base + QStringLiteral(".https"), QStringLiteral("host"),
                        QStringLiteral("'10.1.2.5'")) &&
           gsettingsSet(base + QStringLiteral(".https"), QStringLiteral("port"), QStringLiteral("3129")) &&
           gsettingsSet(base + QStringLiteral(".socks"), QStringLiteral("host"),
                        QStringLiteral("'10.1.2.4'")) &&
           gsettingsSet(base + QStringLiteral(".socks"), QStringLiteral("port"), QStringLiteral("1080")) &&
           gsettingsSet(base, QStringLiteral("ignore-hosts"),
                        QStringLiteral("['localhost', '10.0.0.0/8']")) &&
           gsettingsSet(base, QStringLiteral("mode"), QStringLiteral("'manual'"));
}

void BM_SystemProxyStopOnAHealthyDesktop(benchmark::State& state) {
    if (qEnvironmentVariable("GSETTINGS_BACKEND") != QLatin1String("dconf")) {
        state.SkipWithError("run inside tests/desktop_session/in_session.sh");
        return;
    }
    if (!writeUsersOwn()) {
        state.SkipWithError("gsettings did not take the user's setting");
        return;
    }
    QTemporaryDir home;
    ProcessCommandRunner runner;
    GsettingsSystemProxy native(runner);
    SystemProxyKeeper keeper(native, home.filePath(QStringLiteral("system_proxy.json")));
    for (auto _ : state) {
        state.PauseTiming();
        const std::optional<SystemProxyStart> started =
            await(keeper.start(7890, {QStringLiteral("localhost")}));
        state.ResumeTiming();
        const bool stopped = await(keeper.stop());
        if (started != SystemProxyStart::set || !stopped) {
            state.SkipWithError("the desktop did not take a start or a stop");
            return;
        }
    }
}
BENCHMARK(BM_SystemProxyStopOnAHealthyDesktop)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
