// The built client started as a user starts it, each run in a new temporary home with the stand-in
// core beside it and Qt Quick's software scene graph (QT_QUICK_BACKEND=software):
//   FirstFrame       from the moment the process is started to the first frame of the home shell
//                    (the client logs the time of that frame); 5 repetitions, the median counts.
//   ResidentMemory   the client's resident memory 10 s after the start (the core is a process of
//                    its own and not counted).
// Needs a display: run.sh starts one with Xvfb.

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

const QString kClient = QStringLiteral(VARNEL_BIN_DIR "/varnel");

struct Client {
    QTemporaryDir home;
    QProcess process;
    qint64 spawnedAt = 0;

    void start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        spawnedAt = QDateTime::currentMSecsSinceEpoch();
        process.start(kClient, {});
    }

    // Milliseconds from the start to the first frame; -1 when it did not come within the limit.
    qint64 firstFrame(int limitMs) {
        static const QRegularExpression line(QStringLiteral("first frame elapsedMs=\\d+ epochMs=(\\d+)"));
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limitMs) {
            process.waitForReadyRead(50);
            output += process.readAll();
            const auto match = line.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                return match.captured(1).toLongLong() - spawnedAt;
            }
        }
        return -1;
    }

    double residentMegabytes() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray& l : status.readAll().split('\n')) {
            if (l.startsWith("VmRSS:")) {
                return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
        return -1;
    }

    ~Client() {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

void FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        Client client;
        client.start();
        const qint64 ms = client.firstFrame(15000);
        if (ms < 0) {
            state.SkipWithError("no first frame within 15 s");
            break;
        }
        state.SetIterationTime(double(ms) / 1000.0);
    }
}
BENCHMARK(FirstFrame)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void ResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        Client client;
        client.start();
        if (client.firstFrame(15000) < 0) {
            state.SkipWithError("no first frame within 15 s");
            break;
        }
        QThread::msleep(10000 -
                        std::min<qint64>(10000, QDateTime::currentMSecsSinceEpoch() - client.spawnedAt));
        state.counters["rss_MB"] = client.residentMegabytes();
    }
}
BENCHMARK(ResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
