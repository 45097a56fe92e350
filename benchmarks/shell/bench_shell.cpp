// The built client started as a user starts it, with the stand-in core beside it and Qt Quick's
// software scene graph (QT_QUICK_BACKEND=software):
//   FirstFrameSignInStage  a first start (a new, empty home): from the moment the process is started
//                    to the first frame that shows the sign-in stage (the client logs the time of
//                    that frame); 5 repetitions, each in a new home, the median counts.
//   FirstFrameDashboard    a returning user's start: the same up to the first frame that shows the
//                    dashboard, in a home signed in once through the sign-in stage (as SignedInIdle
//                    below signs in, the Welcome notice closed) with the stand-in panel beside it;
//                    5 repetitions in that home, the median counts. The sign-in is not timed.
//   ResidentMemory   the client's resident memory 10 s after the start in a new home (the core is a
//                    process of its own and not counted).
//   SignedInIdle     a user's first sign-in, then the dashboard left idle. With the stand-in panel
//                    running, the driver types the demo account into the client's own sign-in stage
//                    (xdotool: a click on the e-mail field, the address, Tab, the password, Enter) and
//                    waits for what the sign-in does: the client's log line of the finished
//                    subscription sync and the managed profile's record in its settings, then the
//                    Welcome notice over the dashboard (its card seen in the window's pixels). 10 s
//                    later it reads the memory with the notice up (notice_*), presses the notice's
//                    Close button (the notice's read mark appears in the settings and the card goes),
//                    and reads the memory every 5 s for 2 minutes (IDLE_SECONDS changes that): first,
//                    lowest, highest and last Rss and Private_Dirty of smaps_rollup (private dirty is
//                    what a task manager shows), and the private dirty part of the heap and of the
//                    other anonymous mappings at the first and the last reading.
// The client's file is synced to the disk first: right after a link its pages are still dirty in the
// page cache, which smaps counts as the client's private dirty memory.
// Needs a display, xdotool and xwd: run.sh starts the display with Xvfb. Points are clicked in the
// client's default window (650 x 570, what a fresh home opens with); another size is refused.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QtEndian>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

const QString kClient = QStringLiteral(VARNEL_BIN_DIR "/varnel");

struct Client {
    // A new temporary home unless the client is pointed at one (a returning user's).
    QTemporaryDir ownHome;
    QString home = ownHome.path();
    QProcess process;
    QProcessEnvironment extraEnvironment;
    QByteArray output; // what the client wrote since its start
    qint64 spawnedAt = 0;

    void start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(extraEnvironment);
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        spawnedAt = QDateTime::currentMSecsSinceEpoch();
        output.clear();
        process.start(kClient, {});
    }

    // Takes what the client wrote, waiting up to the given time for more.
    void pump(int waitMs) {
        process.waitForReadyRead(waitMs);
        output += process.readAll();
    }

    // Waits while taking the client's output (so that a full pipe never stops it).
    void idle(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            pump(int(std::min<qint64>(200, ms - timer.elapsed())));
            QThread::msleep(std::min<qint64>(50, std::max<qint64>(0, ms - timer.elapsed())));
        }
    }

    // Offset of the first line of the client's output matching the pattern; -1 when none came in time.
    qsizetype waitForLine(const QString& pattern, int limitMs) {
        const QRegularExpression line(pattern);
        QElapsedTimer timer;
        timer.start();
        while (true) {
            const auto match = line.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                return match.capturedStart();
            }
            if (timer.elapsed() >= limitMs || process.state() == QProcess::NotRunning) {
                return -1;
            }
            pump(100);
        }
    }

    // Waits until the condition holds (checked every 300 ms) while taking the client's output.
    bool waitFor(const std::function<bool()>& condition, int limitMs) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() >= limitMs) {
                return false;
            }
            idle(300);
        }
        return true;
    }

    // Milliseconds from the start to the window's first frame, or to the first frame that shows the
    // item of that objectName (the client logs both); -1 when it did not come within the limit.
    qint64 firstFrame(int limitMs, const QString& showing = QString()) {
        const QRegularExpression line(
            QStringLiteral("first frame %1elapsedMs=\\d+ epochMs=(\\d+)")
                .arg(showing.isEmpty() ? QString() : QStringLiteral("of ") + showing + u' '));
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

void FirstFrameSignInStage(benchmark::State& state) {
    for (auto _ : state) {
        Client client;
        client.start();
        const qint64 ms = client.firstFrame(15000, QStringLiteral("signInStage"));
        if (ms < 0) {
            state.SkipWithError("no frame of the sign-in stage within 15 s");
            break;
        }
        state.SetIterationTime(double(ms) / 1000.0);
    }
}
BENCHMARK(FirstFrameSignInStage)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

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

const QString kPanel = QStringLiteral(VARNEL_BIN_DIR "/standin_panel");

// The client's default window, which a fresh home opens with, and the points clicked in it.
constexpr QSize kWindowSize(650, 570);
constexpr QPoint kEmailField(468, 290);
constexpr QPoint kNoticeClose(443, 355);

// Runs a desktop tool and returns its standard output; empty when it failed.
QByteArray runTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return {};
    }
    return tool.readAllStandardOutput();
}

// The client's shown window (the largest visible one of its process) and its size.
std::pair<QString, QSize> clientWindow(qint64 pid) {
    std::pair<QString, QSize> best;
    for (const QByteArray& id :
         runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid)})
             .split('\n')) {
        if (id.trimmed().isEmpty()) {
            continue;
        }
        QSize size;
        for (const QByteArray& l : runTool(QStringLiteral("xdotool"),
                                           {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                            QString::fromLatin1(id.trimmed())})
                                       .split('\n')) {
            if (l.startsWith("WIDTH=")) {
                size.setWidth(l.mid(6).toInt());
            } else if (l.startsWith("HEIGHT=")) {
                size.setHeight(l.mid(7).toInt());
            }
        }
        if (size.width() * size.height() > best.second.width() * best.second.height()) {
            best = {QString::fromLatin1(id.trimmed()), size};
        }
    }
    return best;
}

// Moves the pointer to a point of the window, then presses: a press that comes with the move can go to
// the item the pointer was over before.
void clickAt(const QString& window, QPoint at) {
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                        QString::number(at.x()), QString::number(at.y())});
    QThread::msleep(300);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

void typeText(const QString& text) {
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
}

void pressKey(const QString& key) {
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

// Whether the Welcome notice's card covers the middle of the window: five points of its blank surface
// (above the title, beside and below the text) have one colour, which the dashboard and the sign-in
// stage never have at all five, and which is not the dimmed navigation rail's.
bool noticeUp(const QString& window) {
    const QByteArray shot =
        runTool(QStringLiteral("xwd"), {QStringLiteral("-id"), window, QStringLiteral("-silent")});
    if (shot.size() < 100) {
        return false;
    }
    const auto field = [&](int i) { return qFromBigEndian<quint32>(shot.constData() + 4 * i); };
    const quint32 header = field(0), width = field(4), height = field(5), bytesPerPixel = field(11) / 8,
                  bytesPerLine = field(12), colours = field(19);
    const auto pixel = [&](int x, int y) -> quint32 {
        const qsizetype at =
            header + colours * 12 + qsizetype(y) * bytesPerLine + qsizetype(x) * bytesPerPixel;
        if (x >= int(width) || y >= int(height) || bytesPerPixel < 3 || at + 3 > shot.size()) {
            return 0xffffffffu;
        }
        return quint32(quint8(shot[at])) | quint32(quint8(shot[at + 1])) << 8 |
               quint32(quint8(shot[at + 2])) << 16;
    };
    const quint32 surface = pixel(325, 220);
    for (const QPoint p : {QPoint(160, 300), QPoint(325, 300), QPoint(490, 300), QPoint(325, 390)}) {
        if (pixel(p.x(), p.y()) != surface) {
            return false;
        }
    }
    return surface != 0xffffffffu && surface != pixel(20, 300);
}

// The client's settings document (empty until it is written).
QJsonObject readSettings(const QString& home) {
    QFile file(home + QStringLiteral("/data/Varnel/shared_preferences.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool hasKeyStartingWith(const QJsonObject& object, const QString& prefix) {
    const QStringList keys = object.keys();
    return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return k.startsWith(prefix); });
}

struct Reading {
    double rss = 0, privateDirty = 0, heapDirty = 0, anonymousDirty = 0;
};

Reading readMemory(const Client& client) {
    Reading r;
    r.rss = client.rollupMegabytes("Rss");
    r.privateDirty = client.rollupMegabytes("Private_Dirty");
    std::tie(r.heapDirty, r.anonymousDirty) = client.privateDirtyHeapAndAnonymous();
    return r;
}

// The stand-in panel with its demo account, on a port of its own; stopped with the object.
struct Panel {
    QProcess process;
    QString url; // empty when it did not start

    explicit Panel(const QString& portFile) {
        process.start(
            kPanel, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile});
        QByteArray port;
        for (int i = 0; i < 200 && port.isEmpty(); ++i) {
            QThread::msleep(50);
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly)) {
                port = f.readAll().trimmed();
            }
        }
        if (!port.isEmpty()) {
            url = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port);
        }
    }
    ~Panel() {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// Starts the client on the panel and signs in to its demo account through the client's own sign-in
// stage, up to the Welcome notice over the dashboard. Answers the client's window, or an error.
std::pair<QString, QString> signIn(Client& client, const Panel& panel) {
    client.extraEnvironment.insert(QStringLiteral("VARNEL_DEV_PANEL"), panel.url);
    client.start();
    if (client.firstFrame(15000) < 0 ||
        client.waitForLine(QStringLiteral("\\[INIT\\] attach complete"), 30000) < 0) {
        return {QString(), QStringLiteral("no first frame or attach within the limit")};
    }
    const auto found = clientWindow(client.process.processId());
    const QString window = found.first;
    if (found.second != kWindowSize) {
        return {QString(),
                QStringLiteral("the client's window is not 650 x 570, the points clicked would miss")};
    }
    // The client's one automatic update check runs a while after the start and, once signed in,
    // offers the panel's newer version in a dialog of its own; a user who signs in after it (as
    // here) sees only the Welcome notice.
    client.waitForLine(QStringLiteral("skip automatic update check before login"), 30000);
    clickAt(window, kEmailField);
    typeText(QStringLiteral("demo@varnel.test"));
    pressKey(QStringLiteral("Tab"));
    typeText(QStringLiteral("varnel-demo"));
    pressKey(QStringLiteral("Return"));
    const QString home = client.home;
    if (client.waitForLine(QStringLiteral("\\[AUTH\\] post-login subscription sync ok .*profile="), 90000) <
            0 ||
        !client.waitFor(
            [&] { return hasKeyStartingWith(readSettings(home), QStringLiteral("auth.managed_profile.")); },
            10000)) {
        return {QString(), QStringLiteral("the sign-in did not import the managed profile")};
    }
    if (!client.waitFor([&] { return noticeUp(window); }, 30000)) {
        return {QString(), QStringLiteral("no Welcome notice after the sign-in")};
    }
    return {window, QString()};
}

// Presses the Welcome notice's Close button and waits for its read mark and for the card to go.
bool closeNotice(Client& client, const QString& window) {
    clickAt(window, kNoticeClose);
    const QString home = client.home;
    return client.waitFor(
               [&] { return readSettings(home).contains(QStringLiteral("auth.announcement.read.zone1")); },
               10000) &&
           client.waitFor([&] { return !noticeUp(window); }, 10000);
}

// A returning user's home: signed in to the panel's demo account once, the Welcome notice read, the
// panel left running. Made by the first repetition of FirstFrameDashboard, ended after the run.
struct ReturningUser {
    QTemporaryDir home;
    std::unique_ptr<Panel> panel;
    QString error;

    ReturningUser() {
        panel = std::make_unique<Panel>(home.filePath(QStringLiteral("panel.port")));
        if (panel->url.isEmpty()) {
            error = QStringLiteral("the stand-in panel did not start");
            return;
        }
        Client client;
        client.home = home.path();
        const auto [window, failed] = signIn(client, *panel);
        if (!failed.isEmpty()) {
            error = failed;
        } else if (!closeNotice(client, window)) {
            error = QStringLiteral("the Welcome notice did not close");
        }
    }
};

std::unique_ptr<ReturningUser>& returningUser() {
    static std::unique_ptr<ReturningUser> user;
    return user;
}

void FirstFrameDashboard(benchmark::State& state) {
    if (!returningUser()) {
        returningUser() = std::make_unique<ReturningUser>();
    }
    const ReturningUser& user = *returningUser();
    for (auto _ : state) {
        if (!user.error.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("signing in once before: ") + user.error));
            break;
        }
        Client client;
        client.home = user.home.path();
        client.extraEnvironment.insert(QStringLiteral("VARNEL_DEV_PANEL"), user.panel->url);
        client.start();
        const qint64 ms = client.firstFrame(15000, QStringLiteral("dashboardPage"));
        if (ms < 0) {
            state.SkipWithError("no frame of the dashboard within 15 s");
            break;
        }
        state.SetIterationTime(double(ms) / 1000.0);
    }
}
BENCHMARK(FirstFrameDashboard)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void SignedInIdle(benchmark::State& state) {
    const int idleSeconds =
        qEnvironmentVariableIsSet("IDLE_SECONDS") ? qEnvironmentVariableIntValue("IDLE_SECONDS") : 120;
    for (auto _ : state) {
        Client client;
        const Panel panel(client.home + QStringLiteral("/panel.port"));
        if (panel.url.isEmpty()) {
            state.SkipWithError("the stand-in panel did not start");
            break;
        }
        const auto [window, failed] = signIn(client, panel);
        if (!failed.isEmpty()) {
            state.SkipWithError(qPrintable(failed));
            break;
        }
        client.idle(10000);
        const Reading withNotice = readMemory(client);
        if (!closeNotice(client, window)) {
            state.SkipWithError("the Welcome notice did not close");
            break;
        }
        std::vector<Reading> idle;
        for (int t = 5; t <= std::max(5, idleSeconds); t += 5) {
            client.idle(5000);
            idle.push_back(readMemory(client));
        }
        state.counters["notice_rss_MB"] = withNotice.rss;
        state.counters["notice_private_dirty_MB"] = withNotice.privateDirty;
        state.counters["notice_heap_dirty_MB"] = withNotice.heapDirty;
        state.counters["notice_anon_dirty_MB"] = withNotice.anonymousDirty;
        const auto series = [&](const char* name, double Reading::*field) {
            double lowest = idle.front().*field, highest = lowest;
            for (const Reading& r : idle) {
                lowest = std::min(lowest, r.*field);
                highest = std::max(highest, r.*field);
            }
            state.counters[std::string(name) + "_first"] = idle.front().*field;
            state.counters[std::string(name) + "_min"] = lowest;
            state.counters[std::string(name) + "_max"] = highest;
            state.counters[std::string(name) + "_last"] = idle.back().*field;
        };
        series("rss_MB", &Reading::rss);
        series("private_dirty_MB", &Reading::privateDirty);
        state.counters["heap_dirty_MB_first"] = idle.front().heapDirty;
        state.counters["heap_dirty_MB_last"] = idle.back().heapDirty;
        state.counters["anon_dirty_MB_first"] = idle.front().anonymousDirty;
        state.counters["anon_dirty_MB_last"] = idle.back().anonymousDirty;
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
    // Its panel ends while the application object still lives.
    returningUser().reset();
    benchmark::Shutdown();
    return 0;
}
