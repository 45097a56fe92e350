// What the configuration rows check and show: the input validators, the geo files' size and age, and
// the core row's lines for the core executable in use (shipped, installed, missing).

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "l10n/app_localizations.h"
#include "test_support.h"
#include "ui/app/config/config_texts.h"
#include "ui/app/config/core_runtime_info.h"
#include "ui/app/config/geo_files.h"

using namespace varnel;
using namespace varnel::ui;
using namespace varnel::ui::config;
using namespace std::chrono_literals;

namespace {

// Checks the functions and elements behind the configuration rows by comparing the text they give
// with literal strings, so the loaded language decides most results. UiLanguage loads one for its
// scope and puts English back at the end, also when a failed ASSERT leaves the test early. The
// text tests call plain functions; the geo and core tests lay real files into temporary folders
// with writeFile and read the result from GeoFileInfo or CoreRuntimeInfo. Those two elements can
// report a change later, so their tests attach a signal spy before the change and then let the
// event loop run.
struct UiLanguage {
    explicit UiLanguage(const char* name) {
        AppLocalizations::load(l10n::LocaleId(QString::fromLatin1(name)));
    }
    ~UiLanguage() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
};

// An ASSERT returns from this helper alone: the failure is recorded, but the calling test goes on
// with a missing or misdated file. The second open has to be ReadWrite, because WriteOnly by
// itself truncates and would leave the file empty, and setFileTime works only on an open file.
void writeFile(const QString& path, qint64 size, const QDateTime& modified) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.close();
    // The time is set once the data is on disk, so that the write does not move it again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

TEST(ConfigTexts, Validators) {
    UiLanguage english("en");
    // An empty message stands for accepted input. The interval checks differ: geoIntervalError
    // refuses "0" and "-5" with the message it has for "x", while keepAliveError takes both. For
    // testUrlError an ftp address passes, but a scheme in capitals does not.
    const struct {
        QString (*check)(const QString&);
        const char* text;
        const char* message;
    } cases[] = {
        {keepAliveError, "30", ""},
        {keepAliveError, "0", ""},
        {keepAliveError, "-5", ""}, // any whole number is a keep-alive interval
        {keepAliveError, "", "Interval cannot be empty"},
        {keepAliveError, "3s", "Interval must be a number"},
        {keepAliveError, "1.5", "Interval must be a number"},
        {testUrlError, "https://probe.test/generate_204", ""},
        {testUrlError, "ftp://x", ""},
        {testUrlError, "", "Test URL cannot be empty"},
        {testUrlError, "HTTPS://probe.test", "Test URL must be a URL"},
        {testUrlError, "probe.test/generate_204", "Test URL must be a URL"},
        {geoIntervalError, "1", ""},
        {geoIntervalError, "24", ""},
        {geoIntervalError, "0", "Interval must be a number"},
        {geoIntervalError, "-5", "Interval must be a number"},
        {geoIntervalError, "", "Interval cannot be empty"},
        {geoIntervalError, "x", "Interval must be a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.check(QString::fromUtf8(c.text)), QString::fromUtf8(c.message));
    }
}

TEST(ConfigTexts, UserAgentOptionsStartWithDefault) {
    UiLanguage english("en");
    ConfigTexts texts;
    const QVariantList options = texts.userAgentOptions();
    // An ASSERT, since first() and at(1) below must not run on a shorter list.
    ASSERT_EQ(options.size(), 3);
    // The null variant is the "Default" choice; a string option is shown as its own text.
    EXPECT_TRUE(options.first().isNull());
    EXPECT_EQ(texts.userAgentText(options.first()), QStringLiteral("Default"));
    EXPECT_EQ(texts.userAgentText(options.at(1)), options.at(1).toString());
    EXPECT_TRUE(options.at(1).toString().contains(QLatin1Char('/')));
    // The unit is passed as the key "seconds" and comes out as the label "Seconds", after the
    // number and a space.
    EXPECT_EQ(texts.withUnit(30, QStringLiteral("seconds")), QStringLiteral("30 Seconds"));
}

TEST(ConfigTexts, TheGeoHintAndTheResourcesTextsFollowChinese) {
    {
        // Each language sits in a block of its own, so that its destructor has put English back
        // before the next one loads.
        UiLanguage english("en");
        EXPECT_EQ(config_screens::geoUpdateHint(),
                  QStringLiteral("If the update fails, enable the proxy first and try again."));
        EXPECT_EQ(config_screens::resourcesText(QStringLiteral("useBundledAction")),
                  QStringLiteral("Use Bundled"));
    }
    {
        UiLanguage chinese("zh_CN");
        EXPECT_EQ(config_screens::geoUpdateHint(), QStringLiteral("如果更新失败，请先开启代理后再重试。"));
        EXPECT_EQ(config_screens::resourcesText(QStringLiteral("useBundledAction")),
                  QStringLiteral("恢复内置"));
    }
    {
        // Japanese is expected to show this label in English, as the "ja" row of the table below
        // does for whole lines.
        UiLanguage japanese("ja");
        EXPECT_EQ(config_screens::resourcesText(QStringLiteral("pathLabel")), QStringLiteral("Path"));
    }
    // The core row's labelled lines take the colon of the language they are written in.
    CoreRuntimeStatus status;
    status.path = QStringLiteral("/opt/core/OrvaneCore");
    status.source = CoreBinarySource::installed;
    status.versionInfo = CoreVersionInfo{QStringLiteral("1.19.2"), QStringLiteral("2026-01-02")};
    const struct {
        const char* language;
        const char* version;
        const char* buildTime;
        const char* path;
    } rows[] = {
        {"en", "Version: 1.19.2", "Build Time: 2026-01-02", "Path: /opt/core/OrvaneCore"},
        {"ja", "Version: 1.19.2", "Build Time: 2026-01-02", "Path: /opt/core/OrvaneCore"},
        {"zh_CN", "版本：1.19.2", "构建时间：2026-01-02", "路径：/opt/core/OrvaneCore"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        // The status holds only data. The words are added by coreRowText, so the language must be
        // loaded before that call, and one status serves all three rows.
        UiLanguage language(row.language);
        const CoreRowText text = coreRowText(status);
        EXPECT_EQ(text.version, QString::fromUtf8(row.version));
        EXPECT_EQ(text.buildTime, QString::fromUtf8(row.buildTime));
        EXPECT_EQ(text.path, QString::fromUtf8(row.path));
    }
}

TEST(GeoFiles, SizeIsTheSumAndTimeTheLatestOfTheFilesThatExist) {
    UiLanguage english("en");
    QTemporaryDir dir;
    const QStringList names{QStringLiteral("GEOIP.dat"), QStringLiteral("GEOSITE.dat"),
                            QStringLiteral("GEOIP.metadb"), QStringLiteral("ASN.mmdb")};
    // With none of the names present the result is an empty optional, not a size of 0;
    // lastUpdateText turns that into a text of its own.
    EXPECT_FALSE(filesInfo(dir.path(), names));
    EXPECT_EQ(lastUpdateText(std::nullopt), QStringLiteral("No more info"));

    const QDateTime older = QDateTime::currentDateTime().addDays(-3);
    // Exactly two hours at this point and growing while the test runs, so the age cannot fall back
    // to one hour.
    const QDateTime newer = QDateTime::currentDateTime().addSecs(-2 * 3600);
    writeFile(dir.filePath(QStringLiteral("ASN.mmdb")), 2048, older);
    std::optional<FileInfo> info = filesInfo(dir.path(), names);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 2048);
    EXPECT_EQ(lastUpdateText(info), showFull(older) + QStringLiteral("\n3 days ago"));

    writeFile(dir.filePath(QStringLiteral("GEOIP.dat")), 1024, newer);
    info = filesInfo(dir.path(), names);
    ASSERT_TRUE(info);
    // 2048 + 1024 = 3072 bytes, shown as "3KB" below, so a KB is 1024 bytes.
    EXPECT_EQ(info->size, 3072);
    // Compared in whole seconds, because a file system may keep the time more coarsely than
    // QDateTime does.
    EXPECT_EQ(info->lastModified.toSecsSinceEpoch(), newer.toSecsSinceEpoch());
    // The age comes from GEOIP.dat, two hours old, and not from ASN.mmdb, three days old.
    EXPECT_EQ(fileInfoDesc(*info), QStringLiteral("3KB  ·  2 hours ago"));

    // A folder of that name is no file.
    QDir(dir.path()).mkdir(QStringLiteral("GEOSITE.dat"));
    EXPECT_EQ(filesInfo(dir.path(), names)->size, 3072);

    GeoFileInfo element;
    element.setDirectory(dir.path());
    // Only the named file counts: 1024 bytes give "1KB", although ASN.mmdb lies in the same
    // folder.
    element.setFileNames({QStringLiteral("GEOIP.dat")});
    EXPECT_TRUE(element.available());
    EXPECT_EQ(element.desc(), QStringLiteral("1KB  ·  2 hours ago"));
    // No event loop runs between this call and the checks, so new names must take effect at once
    // and clear the old description.
    element.setFileNames({QStringLiteral("missing.dat")});
    EXPECT_FALSE(element.available());
    EXPECT_EQ(element.desc(), QString());
}

// The core writes the files at start-up and on its own updates: a row that shows them follows.
TEST(GeoFiles, TheElementFollowsFilesWrittenLater) {
    UiLanguage english("en");
    QTemporaryDir dir;
    GeoFileInfo element;
    element.setDirectory(dir.path());
    // Neither file exists yet, so the element must notice a file that appears, not just changes to
    // one it has already found.
    element.setFileNames({QStringLiteral("GEOIP.dat"), QStringLiteral("ASN.mmdb")});
    EXPECT_FALSE(element.available());
    // Attached before the write, so the signal it causes cannot be missed; wait() below runs the
    // event loop that delivers the notice.
    QSignalSpy changed(&element, &GeoFileInfo::infoChanged);
    writeFile(dir.filePath(QStringLiteral("ASN.mmdb")), 10, QDateTime::currentDateTime());
    ASSERT_TRUE(changed.wait(3000));
    EXPECT_TRUE(element.available());
    changed.clear();
    // A rewrite of a watched file is seen as well.
    writeFile(dir.filePath(QStringLiteral("ASN.mmdb")), 2048, QDateTime::currentDateTime());
    // Polls the text instead of counting signals: writeFile truncates, writes and then sets the
    // time, so an early notice may still find the file empty or half done.
    EXPECT_TRUE(test::waitUntil([&] { return element.desc().startsWith(QStringLiteral("2KB")); }, 10s));
}

// A resources page kept open for long: the files' age moves on with the clock.
TEST(GeoFiles, TheAgeMovesOnWhileShown) {
    UiLanguage english("en");
    test::ScopedTimings fast(timings());
    // Shortened before the element is made, so it never starts out with the normal interval.
    fast.get().relativeTimeRefresh = 50ms;
    QTemporaryDir dir;
    // Written just under a minute ago: the row reads "Just now" until the minute is past.
    writeFile(dir.filePath(QStringLiteral("ASN.mmdb")), 10, QDateTime::currentDateTime().addMSecs(-59'000));
    GeoFileInfo element;
    element.setDirectory(dir.path());
    element.setFileNames({QStringLiteral("ASN.mmdb")});
    // The spy starts after the names are set and the file is not touched again, so a signal
    // counted here comes from the passing of time. The file is 59 s old at the start and needs
    // about one second more to read "1 minute ago"; 5 s leave room for a slow machine.
    QSignalSpy changed(&element, &GeoFileInfo::infoChanged);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !changed.isEmpty() && element.desc().endsWith(QStringLiteral("1 minute ago")); },
        5000ms));
}

// The core row against the core executable manager over a home and an application folder of its own:
// the shipped core in use, an installed core in use, and a shipped core whose file is missing.
TEST(CoreRuntimeInfo, RowStatesFollowTheManager) {
    UiLanguage english("en");
    QTemporaryDir support;
    QTemporaryDir appDir;
    const QString supportPath = support.path();
    const AppPath paths(KnownFolders{[supportPath] { return std::optional<QString>(supportPath); }, {}, {}},
                        appDir.path());
    int versionAsks = 0;
    CoreRuntimeHooks hooks;
    // Fixed answers and tasks that finish at once stand in for the core, so no process is started
    // or stopped.
    hooks.isStart = [] { return false; };
    hooks.isConnected = [] { return true; };
    hooks.isCompleted = [] { return true; };
    hooks.restartCore = [](bool) -> QCoro::Task<void> { co_return; };
    hooks.shutdown = [](bool) -> QCoro::Task<bool> { co_return true; };
    // A coroutine lambda keeps its captures in the closure, not in the coroutine frame. What it
    // refers to must therefore outlive a pending call: versionAsks and hooks are declared before
    // the manager and so are destroyed after it.
    hooks.getCoreVersion = [&versionAsks]() -> QCoro::Task<std::optional<CoreVersionInfo>> {
        ++versionAsks;
        co_return CoreVersionInfo{QStringLiteral("1.9.3"), QStringLiteral("unknown time")};
    };
    CoreRuntimeManager manager(paths, hooks);
    CoreRuntimeInfo info;
    // The element is given a plain pointer; the manager is declared first and so outlives it.
    info.setManager(&manager);
    auto refreshed = [&info] {
        QSignalSpy spy(&info, &CoreRuntimeInfo::statusChanged);
        info.refresh();
        // refresh() may signal before it returns or later. wait() only sees a new signal, so one
        // that has already come is looked up in the count first.
        return spy.count() > 0 || spy.wait(2000);
    };

    const struct {
        const char* name;
        bool bundledFile;
        bool installedFile;
        bool installedExists;
        const char* source;
        const char* version;
        bool fileLine;
    } states[] = {
        {"bundled", true, false, false, "Source: Bundled core",
         "Version info will appear after the core restarts", true},
        {"installed", true, true, true, "Source: Installed custom core", "Version: 1.9.3", true},
        {"missing", false, false, false, "Source: Bundled core",
         "Version info will appear after the core restarts", false},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        // The states share the same folders: without this the installed file of the second state
        // would still be in use in the third. Removing a file that is not there merely returns
        // false.
        QFile::remove(paths.bundledCorePath());
        QFile::remove(paths.installedCorePath());
        if (s.bundledFile) {
            writeFile(paths.bundledCorePath(), 4096, QDateTime::currentDateTime());
        }
        if (s.installedFile) {
            // Opening a file for writing does not create its folder.
            QDir().mkpath(paths.coreInstallDirPath());
            writeFile(paths.installedCorePath(), 1024, QDateTime::currentDateTime());
        }
        // The counter runs on over all states, so each one checks the difference.
        const int asksBefore = versionAsks;
        ASSERT_TRUE(refreshed());
        EXPECT_TRUE(info.loaded());
        EXPECT_EQ(info.installedExists(), s.installedExists);
        EXPECT_EQ(info.sourceLine(), QString::fromUtf8(s.source));
        EXPECT_EQ(info.versionLine(), QString::fromUtf8(s.version));
        // "unknown time" is no build time.
        EXPECT_EQ(info.buildTimeLine(), QString());
        // The path is shown even when no file is there, as in the "missing" state; only the file
        // line goes away then.
        EXPECT_EQ(info.pathLine(), QStringLiteral("Path: ") + paths.corePath());
        EXPECT_EQ(!info.fileDesc().isEmpty(), s.fileLine);
        // The version is asked of the core only while the installed core is the one in use.
        EXPECT_EQ(versionAsks - asksBefore, s.installedFile ? 1 : 0);
    }

    // Chinese texts on a language switch, without asking again.
    UiLanguage chinese("zh_CN");
    // The loop ended on "missing", hence the bundled source. No refresh runs after the switch, so
    // the lines must follow the language by themselves.
    EXPECT_EQ(info.sourceLine(), QStringLiteral("来源：内置核心"));
    EXPECT_TRUE(info.pathLine().startsWith(QStringLiteral("路径：")));
}

TEST(CoreRuntimeInfo, LinesOfOneStatus) {
    const CoreRuntimeStatus status{QStringLiteral("/nowhere/core"), true, CoreBinarySource::installed,
                                   CoreVersionInfo{QStringLiteral("2.0"), QStringLiteral("2026-01-02")}};
    UiLanguage english("en");
    const CoreRowText text = coreRowText(status);
    EXPECT_EQ(text.buildTime, QStringLiteral("Build Time: 2026-01-02"));
    EXPECT_EQ(text.version, QStringLiteral("Version: 2.0"));
    // Nothing exists at that path, so there is no size or age to show, while the version and build
    // time still come from the status.
    EXPECT_EQ(text.fileDesc, QString());
    // An empty version string reads like no version at all, even with a build time beside it.
    EXPECT_EQ(coreRowText(CoreRuntimeStatus{QStringLiteral("/x"), false, CoreBinarySource::bundled,
                                            CoreVersionInfo{QString(), QStringLiteral("2026")}})
                  .version,
              QStringLiteral("Version info will appear after the core restarts"));
}
