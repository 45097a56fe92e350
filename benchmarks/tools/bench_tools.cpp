// UI-thread cost of what the tools screens do per user action, without a scene:
//
// ColourGridSelect/N: the colour grid model taking a theme state in which another of N user colours is
// selected (the rows whose selection changed are told, nothing is reset).
// ColourGridAddRemove/N: the same model taking a state with one colour appended, then the state
// without it again (one inserted and one removed row per iteration).
// RecordKey: one key event of the recording dialog turned into a binding, with three keys held.
// BindingText: the text of a binding with two modifiers, as every hotkey row shows it.
// LocalRestoreRefused/{0,1,2,3}: the longest the UI thread was kept from its events (and the most CPU
// time it spent in one such gap) while a local restore refuses the chosen file: 0, a 500 MB file that
// is no archive (within the bound, so its signature refuses it); 1, a 600 MB one (over the bound); 2, a
// backup behind more bytes than any archive to restore can have (one byte over the bound); 3, a 500 MB
// archive on disk (not sparse) within the bound, whose one entry is larger than a restore takes: it is
// copied, refused as an invalid backup, and its copy removed. Files 0 to 2 are sparse (no disk I/O to
// read them); "refused" is 1 when the restore said no.
// LocalRestoreLegacy/N: a local restore of an old-format (version 0) archive of N global rules, as a
// backup of that format holds them (the rules in the settings document, about 65 bytes each), through
// the whole client path: the conversion, the records written, the settings applied and the global
// rule list holding them. N: thousands, tens of thousands, the most the restore takes, and a crafted
// 700,000 (3.7 MB of archive, 46 MB of settings). "per_rule_us" is the time a rule, "peak_rss_mb" the
// process's peak resident memory during the restore (reset before it; "base_rss_mb" is what was
// resident then), "peak_per_rule_b" the growth a rule (for a restore that took place), "rss_after_mb"
// what stays resident, "longest_block_ms" the UI thread's longest stall. Run one case per process
// for clean figures. The process's allocator is set up as the client's (platform::tuneAllocator).
// LocalRestoreCurrent/N: the same for a backup of this version of a home with N global rules (the
// rules in the archive's database), made by the client itself (past what a restore takes, 700,000,
// the client makes none: written by the same archive writer without the backup's check).
// LocalRestoreProfiles/{0,1}: a local restore over four profiles whose files are 120 MiB each (on
// disk, not sparse), from an archive that brings four such files: 0, it succeeds (each file replaced,
// the copies kept of the old ones removed); 1, a setting of the wrong shape refuses it only once the
// files are in place (each put back). "longest_block_ms" and "longest_block_cpu_ms" as for
// LocalRestoreRefused.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "../support/no_desktop.h"
#include "../support/ui_thread_timing.h"
#include "app/composition_root.h"
#include "common/app_path.h"
#include "models/config.h"
#include "platform/process_memory.h"
#include "platform/secret/data_protection.h"
#include "state/containers/database.h"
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

// An archive of one entry of `size` bytes stored as they are: the file takes that much of the disk.
void writeStoredArchive(const QString& path, qint64 size) {
    QuaZip zip(path);
    QuaZipFile entry(&zip);
    if (!zip.open(QuaZip::mdCreate) ||
        !entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("profiles/1.yaml")), nullptr, 0, 0)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    QByteArray chunk(1024 * 1024, 'p');
    for (qint64 written = 0; written < size; written += chunk.size()) {
        chunk[0] = char('a' + written / chunk.size() % 26);
        if (entry.write(chunk) != chunk.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }
    entry.close();
    zip.close();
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

// A local restore of the file, as the settings page starts it; whether it was refused (why is logged).
QCoro::Task<bool> restoreIsRefused(AppController& controller, QString path) {
    try {
        co_await controller.restoreFromFile(path, RestoreOption::all);
    } catch (const std::exception& e) {
        qInfo("refused: %s", e.what());
        co_return true;
    }
    co_return false;
}

// Local restores of the file at `chosen`, one an iteration (`beforeEach` first, untimed): the time
// each took, the longest the UI thread was kept from its events (and the most CPU time it spent in
// one such gap), and whether the last was refused.
void timeLocalRestores(benchmark::State& state, RestoreRig& rig, const QString& chosen,
                       const std::function<void()>& beforeEach = {}) {
    int refused = 0;
    bench::timeOnUiThread(
        state,
        [&]() -> QCoro::Task<void> {
            refused = co_await restoreIsRefused(rig.root->controller(), chosen) ? 1 : 0;
        },
        beforeEach);
    state.counters["refused"] = refused;
}

void LocalRestoreRefused(benchmark::State& state) {
    RestoreRig rig;
    const QString chosen = rig.home.filePath(QStringLiteral("chosen.zip"));
    const qint64 bound = RestoreLimits{}.maxArchiveBytes();
    if (state.range(0) < 2) {
        writeSparse(chosen, (state.range(0) == 0 ? 500LL : 600LL) * 1024 * 1024);
    } else if (state.range(0) == 3) {
        writeStoredArchive(chosen, 500LL * 1024 * 1024);
    } else {
        // Zip readers find an archive by its end: what comes before its first entry is skipped.
        const QString archive = QCoro::waitFor(rig.root->controller().backup());
        QFile file(archive);
        file.open(QIODevice::ReadOnly);
        writeSparse(chosen, bound + 1, file.readAll());
        QFile::remove(archive);
    }
    timeLocalRestores(state, rig, chosen);
}
BENCHMARK(LocalRestoreRefused)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A value of /proc/self/status in kB ("VmHWM", "VmRSS").
double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stod(line.substr(prefix.size())) / 1024.0;
        }
    }
    return 0;
}

// The old-format settings with n global rules, about as many bytes a rule as such a backup has.
QByteArray legacySettings(int n) {
    QByteArray text =
        R"({"appSetting":{"recoveryStrategy":"compatible"},"proxiesStyle":{"type":"list"},"rules":[)";
    text.reserve(text.size() + qsizetype(n) * 70 + 64);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += R"({"id":"r)" + QByteArray::number(i) + R"(","value":"DOMAIN-SUFFIX,h)" +
                QByteArray::number(i) + R"(.example.com,DIRECT"})";
    }
    text += R"(],"profiles":[],"currentProfileId":null})";
    return text;
}

void writeLegacyArchive(const QString& path, int rules) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    QuaZipFile entry(&zip);
    const QByteArray settings = legacySettings(rules);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("config.json"))) ||
        entry.write(settings) != settings.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    entry.close();
    zip.close();
}

// A backup of this version by the client itself, of a home with n global rules.
void writeCurrentArchive(const QString& path, int n) {
    RestoreRig rig;
    QList<Rule> rules;
    QList<ProfileRuleLink> links;
    for (int i = 0; i < n; ++i) {
        const qint64 id = 1'000'000 + i;
        rules.append(Rule{.id = id, .value = QStringLiteral("DOMAIN-SUFFIX,h%1.example.com,DIRECT").arg(i)});
        links.append(ProfileRuleLink{.profileId = std::nullopt, .ruleId = id});
    }
    QCoro::waitFor(rig.db.restore({}, {}, rules, links));
    rig.preferences.setVersion(); // as the start-up's migration leaves it
    if (qint64(n) * 2 > RestoreLimits{}.maxDatabaseRows) {
        const QString copy = rig.home.filePath(QStringLiteral("copy.sqlite"));
        QCoro::waitFor(rig.db.copyTo(copy));
        Json settings = rig.root->store().config().toJson();
        settings["version"] = rig.preferences.getVersion();
        writeBackupArchive(path, settings, {}, copy, appPath().profilesPath(), appPath().scriptsDirPath());
        return;
    }
    const QString archive = QCoro::waitFor(rig.root->controller().backup());
    if (!QFile::copy(archive, path)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    QFile::remove(archive);
}

// A local restore of the archive at `chosen` holding n global rules, until the rule list holds them.
void restoreRules(benchmark::State& state, RestoreRig& rig, const QString& chosen, int n) {
    state.counters["archive_mb"] = double(QFileInfo(chosen).size()) / 1e6;
    // The rule list is watched, as the setup of the current profile watches it.
    state::Root& root = rig.root->stateRoot();
    qsizetype listed = -1;
    auto listening = root.listen<state::AsyncRules>(
        state::globalRulesProvider, [&listed](const state::AsyncRules*, const state::AsyncRules& next) {
            if (next.hasData()) {
                listed = next.dataOrNone()->size();
            }
        });
    QCoro::waitFor(root.settled(state::globalRulesProvider));
    bench::BlockWatch watch;
    double base = 0;
    double peak = 0;
    double wall = 0;
    double longest = 0;
    int refused = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        platform::releaseFreedMemory();
        std::ofstream("/proc/self/clear_refs") << "5";
        base = statusMb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        watch.start();
        refused = QCoro::waitFor(restoreIsRefused(rig.root->controller(), chosen)) ? 1 : 0;
        // The list follows the database a moment later.
        while (!refused && listed != n) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const double iteration = double(timer.nsecsElapsed());
        peak = std::max(peak, statusMb("VmHWM"));
        longest = std::max(longest, watch.stopMs());
        wall += iteration / 1e6;
        state.SetIterationTime(iteration / 1e9);
    }
    state.counters["rules"] = n;
    state.counters["refused"] = refused;
    state.counters["wall_ms"] = wall / double(state.iterations());
    state.counters["per_rule_us"] = wall * 1e3 / double(state.iterations()) / n;
    state.counters["base_rss_mb"] = base;
    state.counters["peak_rss_mb"] = peak;
    state.counters["peak_per_rule_b"] = (peak - base) * 1024 * 1024 / n;
    state.counters["rss_after_mb"] = statusMb("VmRSS");
    state.counters["longest_block_ms"] = longest;
}

void LocalRestoreLegacy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RestoreRig rig;
    const QString chosen = rig.home.filePath(QStringLiteral("legacy.zip"));
    writeLegacyArchive(chosen, n);
    restoreRules(state, rig, chosen, n);
}
// The settings around the rules take eight values, each rule three: the most rules a restore takes.
const int kLegacyRulesAtLimit = static_cast<int>((RestoreLimits{}.maxSettingsValues - 8) / 3);
BENCHMARK(LocalRestoreLegacy)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(kLegacyRulesAtLimit)
    ->Arg(700000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void LocalRestoreCurrent(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(QStringLiteral("current.zip"));
    writeCurrentArchive(chosen, n);
    RestoreRig rig;
    restoreRules(state, rig, chosen, n);
}
// A rule and its link are two rows.
const int kCurrentRulesAtLimit = static_cast<int>(RestoreLimits{}.maxDatabaseRows / 2);
BENCHMARK(LocalRestoreCurrent)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(kCurrentRulesAtLimit)
    ->Arg(700000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The named entry of the archive.
QByteArray entryOf(const QString& archive, const QString& name) {
    QuaZip zip(archive);
    QuaZipFile entry(&zip);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name) || !entry.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(archive));
    }
    return entry.readAll();
}

// A file of `size` bytes of `fill`, written through to the disk.
void writeFilled(const QString& path, qint64 size, char fill) {
    QFile file(path);
    const QByteArray chunk(1024 * 1024, fill);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    for (qint64 written = 0; written < size; written += chunk.size()) {
        if (file.write(chunk) != chunk.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }
    file.close();
}

void LocalRestoreProfiles(benchmark::State& state) {
    constexpr qint64 kFileBytes = 120LL * 1024 * 1024;
    const bool refusedLate = state.range(0) == 1;
    RestoreRig rig;
    QList<Profile> profiles;
    for (int i = 0; i < 4; ++i) {
        Profile profile;
        profile.id = 900001 + i;
        profile.label = QStringLiteral("Large %1").arg(i);
        profiles.append(profile);
    }
    QCoro::waitFor(rig.db.profilesDao().setAll(profiles));
    rig.preferences.setVersion();
    const QString profilesDir = appPath().profilesPath();
    QDir().mkpath(profilesDir);
    // The archive's database and settings from the client's own backup of these rows.
    const QString small = QCoro::waitFor(rig.root->controller().backup());
    const QByteArray database = entryOf(small, QStringLiteral("database.sqlite"));
    const QByteArray settings = refusedLate ? QByteArray(R"({"version": 2, "appSettingProps": "broken"})")
                                            : entryOf(small, QStringLiteral("config.json"));
    QFile::remove(small);
    const QString chosen = rig.home.filePath(QStringLiteral("profiles.zip"));
    {
        QuaZip zip(chosen);
        if (!zip.open(QuaZip::mdCreate)) {
            qFatal("cannot write %s", qPrintable(chosen));
        }
        auto add = [&zip, &chosen](const QString& name, const QByteArray& bytes, qint64 repeat) {
            QuaZipFile entry(&zip);
            if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) {
                qFatal("cannot write %s", qPrintable(chosen));
            }
            for (qint64 i = 0; i < repeat; ++i) {
                entry.write(bytes);
            }
            entry.close();
        };
        add(QStringLiteral("database.sqlite"), database, 1);
        add(QStringLiteral("config.json"), settings, 1);
        for (const Profile& profile : profiles) {
            add(QStringLiteral("profiles/%1.yaml").arg(profile.id), QByteArray(1024 * 1024, 'n'),
                kFileBytes / (1024 * 1024));
        }
        zip.close();
    }
    timeLocalRestores(state, rig, chosen, [&profiles, &profilesDir] {
        for (const Profile& profile : profiles) {
            writeFilled(QStringLiteral("%1/%2.yaml").arg(profilesDir).arg(profile.id), kFileBytes, 'o');
        }
        // What was written is on the disk, not waiting in the page cache to be written meanwhile.
        ::sync();
    });
}
BENCHMARK(LocalRestoreProfiles)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // As the client sets its allocator up (the memory figures depend on it).
    varnel::platform::tuneAllocator();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
