// UI-thread cost of what the tools screens do per user action, without a scene:
//
// ColourGridSelect/N: the colour grid model taking a theme state in which another of N user colours is
// selected (the rows whose selection changed are told, nothing is reset).
// ColourGridAddRemove/N: the same model taking a state with one colour appended, then the state
// without it again (one inserted and one removed row per iteration).
// RecordKey: one key event of the recording dialog turned into a binding, with three keys held.
// BindingText: the text of a binding with two modifiers, as every hotkey row shows it.
// LocalRestoreRefused/{0,1,2}: the longest the UI thread was kept from its events (and the most CPU
// time it spent in one such gap) while a local restore refuses the chosen file: 0, a 500 MB file that
// is no archive (within the bound, so its signature refuses it); 1, a 600 MB one (over the bound); 2, a
// backup behind more bytes than any archive to restore can have (one byte over the bound). The files
// are sparse (no disk I/O to read them); "refused" is 1 when the restore said no.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include "../support/block_watch.h"
#include "../support/no_desktop.h"
#include "app/composition_root.h"
#include "common/app_path.h"
#include "models/config.h"
#include "platform/secret/data_protection.h"
#include "storage/backup/backup.h"
#include "storage/database/database.h"
#include "storage/prefs/preferences.h"
#include "ui/app/tools/hotkey_recorder.h"
#include "ui/app/tools/tools_format.h"
#include "ui/app/tools/tools_view_models.h"

namespace {

using namespace varnel;

ThemeProps withColours(int n) {
    ThemeProps props = defaultThemeProps();
    props.primaryColors.clear();
    for (int i = 0; i < n; ++i) {
        props.primaryColors.push_back(0xFF000000u | quint32(i * 2654435761u % 0xFFFFFFu));
    }
    return props;
}

void ColourGridSelect(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ui::ThemeColorModel model;
    ThemeProps props = withColours(n);
    int i = 0;
    for (auto _ : state) {
        props.primaryColor = props.primaryColors[i++ % n];
        model.apply(props);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(ColourGridSelect)->Arg(7)->Arg(64)->Arg(512);

void ColourGridAddRemove(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ui::ThemeColorModel model;
    const ThemeProps base = withColours(n);
    ThemeProps more = base;
    more.primaryColors.push_back(0xFF2E7D32u);
    model.apply(base);
    for (auto _ : state) {
        model.apply(more);
        model.apply(base);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(ColourGridAddRemove)->Arg(7)->Arg(64)->Arg(512);

void RecordKey(benchmark::State& state) {
    // Left Control, left Alt and A (USB HID usage codes) held; A is the event's key.
    const QSet<std::uint32_t> held{0x000700E0u, 0x000700E2u, 0x00070004u};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::recordKey(HotAction::start, 0x00070004u, held));
    }
}
BENCHMARK(RecordKey);

void BindingText(benchmark::State& state) {
    HotKeyAction binding;
    binding.action = HotAction::proxy;
    binding.key = 0x00070004u;
    binding.modifiers = {KeyboardModifier::control, KeyboardModifier::alt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::hotKeyBindingText(binding));
    }
}
BENCHMARK(BindingText);

// A sparse file of `size` bytes that ends with `tail`.
void writeSparse(const QString& path, qint64 size, const QByteArray& tail = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size - tail.size()) ||
        !file.seek(size - tail.size()) || file.write(tail) != tail.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

// The controller layer over a home of its own (the process's core, never started: a local restore
// needs none).
struct RestoreRig {
    QTemporaryDir home;
    HeadlessUi ui;
    NoDesktop desktop;
    Preferences preferences{
        home.filePath(QStringLiteral("shared_preferences.json")),
        std::make_shared<KeyFileDataProtection>(home.filePath(QStringLiteral("secret.key")))};
    Database db{home.filePath(QStringLiteral("database.sqlite"))};
    std::unique_ptr<CompositionRoot> root;

    RestoreRig() {
        const QString dir = home.path();
        appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
        root = std::make_unique<CompositionRoot>(
            CompositionOptions{.ui = &ui, .desktop = &desktop, .database = &db, .preferences = &preferences});
    }
    ~RestoreRig() {
        root.reset();
        QCoro::waitFor(db.close());
    }
};

void LocalRestoreRefused(benchmark::State& state) {
    RestoreRig rig;
    const QString chosen = rig.home.filePath(QStringLiteral("chosen.zip"));
    const qint64 bound = RestoreLimits{}.maxArchiveBytes();
    if (state.range(0) < 2) {
        writeSparse(chosen, (state.range(0) == 0 ? 500LL : 600LL) * 1024 * 1024);
    } else {
        // Zip readers find an archive by its end: what comes before its first entry is skipped.
        const QString archive = QCoro::waitFor(rig.root->controller().backup());
        QFile file(archive);
        file.open(QIODevice::ReadOnly);
        writeSparse(chosen, bound + 1, file.readAll());
        QFile::remove(archive);
    }
    bench::BlockWatch watch;
    double longest = 0;
    double longestCpu = 0;
    double wall = 0;
    int refused = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        watch.start();
        // Through the event loop, as the tools page's button runs it: the watch's timer ticks whenever
        // the thread is free.
        auto run = [](AppController& controller, QString path) -> QCoro::Task<bool> {
            try {
                co_await controller.restoreFromFile(path, RestoreOption::all);
            } catch (const std::exception&) {
                co_return true;
            }
            co_return false;
        };
        refused = QCoro::waitFor(run(rig.root->controller(), chosen)) ? 1 : 0;
        const double iteration = double(timer.nsecsElapsed());
        // The loop may end in the same pass that ended a stall: a few more ticks record it.
        QEventLoop after;
        QTimer::singleShot(5, &after, &QEventLoop::quit);
        after.exec();
        longest = std::max(longest, watch.stopMs());
        longestCpu = std::max(longestCpu, watch.longestCpuMs());
        wall += iteration / 1e6;
        state.SetIterationTime(iteration / 1e9);
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_block_cpu_ms"] = longestCpu;
    state.counters["wall_ms"] = wall / double(state.iterations());
    state.counters["refused"] = refused;
}
BENCHMARK(LocalRestoreRefused)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
