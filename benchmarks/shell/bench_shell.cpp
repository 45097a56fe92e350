// The built client started as a user starts it, each run in a new temporary home with the stand-in
// core beside it and Qt Quick's software scene graph (QT_QUICK_BACKEND=software):
//   FirstFrame       from the moment the process is started to the first frame of the home shell
//                    (the client logs the time of that frame); 5 repetitions, the median counts.
//   ResidentMemory   the client's resident memory 10 s after the start (the core is a process of
//                    its own and not counted).
//   SignedInIdle     the client signed in (the demo account of zone 1, seeded into its settings) on the
//                    dashboard, idle 10 s after the first frame: resident and private dirty memory
//                    (smaps_rollup; private dirty is what a task manager shows), and the private
//                    dirty part of the heap and of other anonymous mappings.
// The client's file is synced to the disk first: right after a link its pages are still dirty in the
// page cache, which smaps counts as the client's private dirty memory.
// Needs a display: run.sh starts one with Xvfb.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <unistd.h>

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

    // Fields of /proc/<pid>/smaps_rollup in megabytes (Rss, Private_Dirty, ...).
    double rollupMegabytes(const QByteArray& field) const {
        QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(process.processId()));
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray& l : file.readAll().split('\n')) {
            if (l.startsWith(field + ':')) {
                return l.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
        return -1;
    }

    // Private dirty megabytes of the heap ([heap]) and of the other anonymous mappings.
    std::pair<double, double> privateDirtyHeapAndAnonymous() const {
        QFile file(QStringLiteral("/proc/%1/smaps").arg(process.processId()));
        if (!file.open(QIODevice::ReadOnly)) {
            return {-1, -1};
        }
        double heap = 0, anonymous = 0;
        enum { other, inHeap, inAnonymous } kind = other;
        for (const QByteArray& l : file.readAll().split('\n')) {
            const QList<QByteArray> parts = l.simplified().split(' ');
            if (parts.size() >= 5 && parts[0].contains('-') && !parts[0].endsWith(':')) {
                kind = parts.size() == 5 ? inAnonymous : parts[5] == "[heap]" ? inHeap : other;
            } else if (l.startsWith("Private_Dirty:") && kind != other) {
                (kind == inHeap ? heap : anonymous) += parts.value(1).toDouble() / 1024.0;
            }
        }
        return {heap, anonymous};
    }

    void stop() {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    ~Client() { stop(); }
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

// Marks the client's settings as signed in to zone 1 as the demo account (what a sign-in stores).
bool seedSignedIn(const QString& home) {
    QDirIterator it(home, {QStringLiteral("shared_preferences.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    if (!it.hasNext()) {
        return false;
    }
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QJsonObject prefs = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    prefs.insert(QStringLiteral("auth.last_site"), QStringLiteral("zone1"));
    prefs.insert(QStringLiteral("auth.site_email.zone1"), QStringLiteral("demo@varnel.test"));
    prefs.insert(QStringLiteral("auth.is_authenticated"), true);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(prefs).toJson()) > 0;
}

void SignedInIdle(benchmark::State& state) {
    for (auto _ : state) {
        Client client;
        // A first run makes the settings file; the second starts signed in.
        client.start();
        if (client.firstFrame(15000) < 0) {
            state.SkipWithError("no first frame within 15 s");
            break;
        }
        QThread::msleep(2000);
        client.stop();
        if (!seedSignedIn(client.home.path())) {
            state.SkipWithError("no settings file to seed");
            break;
        }
        client.start();
        if (client.firstFrame(15000) < 0) {
            state.SkipWithError("no first frame within 15 s");
            break;
        }
        QThread::msleep(10000);
        state.counters["rss_MB"] = client.rollupMegabytes("Rss");
        state.counters["private_dirty_MB"] = client.rollupMegabytes("Private_Dirty");
        const auto [heap, anonymous] = client.privateDirtyHeapAndAnonymous();
        state.counters["heap_dirty_MB"] = heap;
        state.counters["anon_dirty_MB"] = anonymous;
    }
}
BENCHMARK(SignedInIdle)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// Writes the client's file out to the disk if it was just linked. Until then its pages in the page
// cache are dirty, and the kernel counts every page the client maps from it as private dirty (15 MB
// more than a user's copy shows).
static void settleClientFile() {
    QFile file(kClient);
    if (file.open(QIODevice::ReadOnly)) {
        ::fsync(file.handle());
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    settleClientFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
