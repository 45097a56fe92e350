// A new home's launch on a slow disk: the built client started as a user starts it, in a new, empty
// home, with every fsync and fdatasync of the client waiting VARNEL_SYNC_DELAY_MS (500 by default)
// first and a 1 ms timer on its UI thread (../support/launch_watch.cpp with ../support/slow_sync.cpp,
// loaded ahead of the client). Each repetition reports the longest the UI thread was kept from its
// events (and the most CPU time it spent in one such gap):
//   block_to_frame_ms   from the application object to the window's first frame;
//   block_after_frame_ms  from then to VARNEL_LAUNCH_WATCH_MS (6000) later, which covers the
//                       launch's first disk work after it (the geo files, the desktop entries, the
//                       core's start);
//   first_frame_ms      when the first frame came.
// A block of 500 ms or more is a sync on the UI thread, or the UI thread waiting for a pool whose
// threads wait for the disk. Qt Quick's software scene graph on the offscreen platform (QT_QPA_PLATFORM
// decides when set): its fills go through Qt's raster engine. Run it on two cores with two CPU hogs
// beside it, e.g. taskset -c 0,1 stress-ng --cpu 2 & taskset -c 0,1 bench_slow_launch. Needs the
// client and the stand-in core in the build's bin folder.

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kClient = QStringLiteral(VARNEL_BIN_DIR "/varnel");
const QString kWatch = QStringLiteral(VARNEL_LAUNCH_WATCH);

void NewHomeLaunchOnASlowDisk(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        env.insert(QStringLiteral("LD_PRELOAD"), kWatch);
        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(kClient, {});
        QByteArray output;
        const QRegularExpression line(
            QStringLiteral("launch watch: first_frame_ms=(\\d+) block_to_frame_ms=([\\d.]+) "
                           "cpu=([\\d.]+) block_after_frame_ms=([\\d.]+) cpu=([\\d.]+)"));
        QRegularExpressionMatch match;
        while (!(match = line.match(QString::fromUtf8(output))).hasMatch()) {
            if (!client.waitForReadyRead(60000)) {
                break;
            }
            output += client.readAll();
        }
        client.waitForFinished(10000);
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(5000);
        }
        if (!match.hasMatch()) {
            state.SkipWithError("the client reported no launch");
            break;
        }
        state.SetIterationTime(match.captured(1).toDouble() / 1000.0);
        state.counters["first_frame_ms"] = match.captured(1).toDouble();
        state.counters["block_to_frame_ms"] = match.captured(2).toDouble();
        state.counters["block_to_frame_cpu_ms"] = match.captured(3).toDouble();
        state.counters["block_after_frame_ms"] = match.captured(4).toDouble();
        state.counters["block_after_frame_cpu_ms"] = match.captured(5).toDouble();
    }
}
BENCHMARK(NewHomeLaunchOnASlowDisk)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
