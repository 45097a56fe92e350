// The configuration screens' operations on the stand-in core in a temporary home: rows written
// through `App.config`, the generated configuration after a DNS change, the DNS reset's question,
// geo updates (the first refusal ends update-all; no answer is no success), geo addresses, and the
// core executable actions of the resources page (the user's core deleted only after a yes).

#include <QDir>
#include <QFile>

#include "../app/app_test_support.h"
#include "app/config_screens.h"
#include "l10n/app_localizations.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "ui/app/config/config_facade.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// The geo types the core was asked to update, in order.
QStringList geoRequests(const QString& log) {
    // Order and repeated requests are kept, so a caller can see where a run stopped and can cut an
    // earlier run off the front of the list with mid().
    QStringList out;
    for (const Json& line : readRequestLog(log)) {
        // The object test comes first because value() throws on JSON that is not an object. An
        // entry without a "method" yields the empty default and is passed over.
        if (line.is_object() && line.value("method", "") == "updateGeoData") {
            // The log keeps "data" as a string that itself holds JSON, so it needs a second parse
            // before "geo-type" can be read.
            const Json data = Json::parse(line["data"].get<std::string>());
            out << QString::fromStdString(data["geo-type"].get<std::string>());
        }
    }
    return out;
}

// Remembers the texts shown by a queue, so a test can still find a message after it has left the
// shown list. Create it before the operation under test, since it reads the list only when
// shownChanged fires. The queue must outlive it.
struct Notices {
    QStringList texts;
    QMetaObject::Connection connection;
    explicit Notices(StatusMessageQueue& queue) {
        connection = QObject::connect(&queue, &StatusMessageQueue::shownChanged, [this, &queue] {
            for (const CommonMessage& m : queue.shown()) {
                // The whole shown list is read again on each change, so a message that stays up is
                // met several times. The check keeps one copy, which also means that two messages
                // with the same text count as one.
                if (!texts.contains(m.text)) {
                    texts << m.text;
                }
            }
        });
    }
    // The lambda captures this and the connection has no receiver object that would end it, so
    // without the disconnect a later signal would run on a destroyed object.
    ~Notices() { QObject::disconnect(connection); }
};

bool busy(AppRig& rig, const QString& key) {
    return rig.state().read(state::isUpdatingProvider(key));
}

} // namespace

TEST(ConfigOperations, RowsWriteOneFieldAndADnsChangeReachesTheGeneratedConfiguration) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    // Declared before the rig and therefore destroyed after it, so the short timings cover the
    // rig's whole life, its teardown included.
    ScopedTimings timingsScope{fastAppTimings()};
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_TRUE(waitUntil([&] { return rig.configYaml().contains(QStringLiteral("fake-ip-range")); }, 10s));
    ui::ConfigFacade config;

    // Switching the override on sets the core up again.
    config.setField(QStringLiteral("overrideDns"), true);
    EXPECT_TRUE(rig.state().read(state::overrideDnsProvider));
    // setField() returns before the core has been set up again. Waiting until the last setup
    // carries the flag makes sure that the DNS edit below happens with the override in effect.
    ASSERT_TRUE(waitUntil(
        [&] { return rig.globalState().lastSetupState && rig.globalState().lastSetupState->overrideDns; },
        10s));

    // Taken after the override switch and just before the DNS write. Comparing whole records
    // against this copy shows that fakeIpRange changed and also that nothing else in the record
    // did.
    const KestrixConfig before = rig.state().read(state::patchKestrixConfigProvider);
    config.setField(QStringLiteral("dns.fakeIpRange"), QStringLiteral("10.9.0.1/16"));
    const KestrixConfig after = rig.state().read(state::patchKestrixConfigProvider);
    EXPECT_EQ(after, before.copyWithDns({.fakeIpRange = QStringLiteral("10.9.0.1/16")}));
    // With the override on, the user's section is what the core gets, at once.
    EXPECT_TRUE(waitUntil([&] { return rig.configYaml().contains(QStringLiteral("10.9.0.1/16")); }, 10s))
        << rig.configYaml().toStdString();

    // The "app." and "network." prefixes lead to records other than the patch configuration, so
    // these two writes are read back from their own providers and leave `after` valid for the port
    // comparison below.
    config.setField(QStringLiteral("app.testUrl"), QStringLiteral("https://probe.test/generate_204"));
    EXPECT_EQ(rig.state().read(state::appSettingProvider).testUrl,
              QStringLiteral("https://probe.test/generate_204"));
    config.setField(QStringLiteral("network.appendSystemDns"), true);
    EXPECT_TRUE(rig.state().read(state::networkSettingProvider).appendSystemDns);
    // A dismissed dialog hands over undefined: nothing is written.
    config.setField(QStringLiteral("logLevel"), QVariant());
    EXPECT_EQ(rig.state().read(state::patchKestrixConfigProvider).logLevel, before.logLevel);

    // The list runs mixed, port, socks, redir, tproxy, so {7891, 0, 1080, 0, 0} puts 1080 into
    // socksPort and 0 into port. The expected record below names socksPort before port because
    // designated initialisers must follow the order of declaration.
    config.setPorts({7891, 0, 1080, 0, 0});
    const KestrixConfig ports = rig.state().read(state::patchKestrixConfigProvider);
    EXPECT_EQ(ports, after.copyWith(
                         {.mixedPort = 7891, .socksPort = 1080, .port = 0, .redirPort = 0, .tproxyPort = 0}));
    EXPECT_EQ(config.ports(), (QVariantList{qint64(7891), qint64(0), qint64(1080), qint64(0), qint64(0)}));
    // Starts from mixed 7891 and socks 1080, so the reset has to change two entries: mixed goes
    // back to 7890 and socks to 0.
    config.resetPorts();
    EXPECT_EQ(config.ports(), (QVariantList{qint64(7890), qint64(0), qint64(0), qint64(0), qint64(0)}));
}

TEST(ConfigOperations, DnsResetOnlyOnConfirmAndTheOverrideFlagStays) {
    ScopedTimings timingsScope{fastAppTimings()};
    AppRig rig;
    // Set before the reset because the flag lives in a provider of its own, outside the record
    // that resetDns() rewrites. The last check of the test relies on it being true here. The core
    // is not started, as state and dialogs are enough.
    rig.controller().setOverrideDns(true);
    // The edits sit at three depths: allowLan outside the DNS section, two fields inside it, and
    // geoipCode in the nested fallback filter. The reset must clear the last two depths and keep
    // the first.
    rig.controller().updatePatchConfig([](const KestrixConfig& c) {
        return std::optional<KestrixConfig>(c.copyWith({.allowLan = true})
                                                .copyWithDns({.fakeIpRange = QStringLiteral("10.1.0.1/16"),
                                                              .nameserver = QStringList{"10.0.0.53"}})
                                                .copyWithFallbackFilter({.geoipCode = QStringLiteral("de")}));
    });
    const KestrixConfig changed = rig.state().read(state::patchKestrixConfigProvider);

    // False is a refusal and the empty optional is a question left without an answer. Both must
    // leave the record equal to `changed`; treating a missing answer as consent would lose the
    // user's DNS section.
    for (const std::optional<bool>& answer : {std::optional<bool>(false), std::optional<bool>()}) {
        rig.ui.answer = answer;
        ASSERT_TRUE(runTask(rig.controller().resetDns(), 5s));
        EXPECT_EQ(rig.state().read(state::patchKestrixConfigProvider), changed);
    }
    // One question for each of the two calls. This is an ASSERT because back() below must not run
    // on an empty list.
    ASSERT_EQ(rig.ui.dialogs.size(), 2u);
    EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("Reset"));
    EXPECT_EQ(rig.ui.dialogs.back().message, QStringLiteral("Make sure to reset"));

    rig.ui.answer = true;
    ASSERT_TRUE(runTask(rig.controller().resetDns(), 5s));
    // Replacing dns as a whole also resets the fallback filter nested in it, while allowLan keeps
    // the true set above.
    EXPECT_EQ(rig.state().read(state::patchKestrixConfigProvider), changed.copyWith({.dns = Dns()}));
    EXPECT_TRUE(rig.state().read(state::overrideDnsProvider));
}

TEST(ConfigOperations, UpdateAllStopsAtTheFirstRefusal) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedTimings timingsScope{fastAppTimings()};
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    // A second temporary directory, apart from the rig's home. A GEOIP.dat found in the home later
    // must therefore have been brought there by the update.
    TempHome outside;
    const QString log = outside.file(QStringLiteral("requests.log"));
    const QString source = outside.file(QStringLiteral("geo"));
    QDir().mkpath(source);
    // This is the one file on offer for the first run, so the GEOIP request succeeds and the
    // GEOSITE request that follows is refused.
    QFile geoip(QDir(source).filePath(QStringLiteral("GEOIP.dat")));
    ASSERT_TRUE(geoip.open(QIODevice::WriteOnly));
    geoip.write("geoip");
    geoip.close();
    // Set before the rig and startUp(), so both variables are already in place when the core is
    // started.
    ScopedEnv env{{"STANDIN_REQUEST_LOG", log.toUtf8()}, {"STANDIN_GEO_SOURCE", source.toUtf8()}};
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));

    ASSERT_TRUE(runTask(rig.controller().updateAllGeoData(), 20s));
    // The run goes GEOIP, which succeeds, then GEOSITE, which fails, and ends there: MMDB and ASN
    // never reach the log.
    EXPECT_EQ(geoRequests(log), (QStringList{QStringLiteral("GEOIP"), QStringLiteral("GEOSITE")}));
    EXPECT_TRUE(QFile::exists(rig.home.file(QStringLiteral("GEOIP.dat"))));
    // The dialog can appear after the task has finished, so its arrival is waited for and not read
    // straight away.
    ASSERT_TRUE(waitUntil([&] { return !rig.ui.dialogs.empty(); }));
    // This reference points into the rig's list of dialogs. It is used only for the first run's
    // checks, because a dialog added later could invalidate it.
    const MessageDialog& dialog = rig.ui.dialogs.back();
    EXPECT_EQ(dialog.title, QStringLiteral("GeoData"));
    // The message is put together from the refused geo type, the reason and a closing hint. The
    // reason comes from the core's side, so only the two ends are compared.
    EXPECT_TRUE(dialog.message.startsWith(QStringLiteral("GEOSITE: "))) << dialog.message.toStdString();
    EXPECT_TRUE(dialog.message.endsWith(
        QStringLiteral("\n\nIf the update fails, enable the proxy first and try again.")))
        << dialog.message.toStdString();
    ASSERT_EQ(dialog.extraActions.size(), 1);
    EXPECT_EQ(dialog.extraActions.first().label, QStringLiteral("Copy diagnostics"));
    EXPECT_FALSE(busy(rig, config_screens::geoUpdateAllKey()));

    // With every file available, all four are asked for and no dialog follows.
    for (const char* name : {"GEOSITE.dat", "GEOIP.metadb", "ASN.mmdb"}) {
        QFile file(QDir(source).filePath(QString::fromLatin1(name)));
        // Opening for writing creates the file, and the QFile closes it at the end of the loop
        // body. The files stay empty, as the test needs them only to be available.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const std::size_t dialogs = rig.ui.dialogs.size();
    ASSERT_TRUE(runTask(rig.controller().updateAllGeoData(), 20s));
    // The log still holds the first run's two requests, so mid(2) leaves the second run: all four
    // types, starting again at GEOIP and not at the type that failed before.
    EXPECT_EQ(geoRequests(log).mid(2), (QStringList{"GEOIP", "GEOSITE", "MMDB", "ASN"}));
    // A missing dialog cannot be waited for, and a dialog may come after its task has ended. The
    // event loop therefore gets 100 ms to deliver a late one before the count is compared.
    spin(100ms);
    EXPECT_EQ(rig.ui.dialogs.size(), dialogs);
}

TEST(ConfigOperations, UpdateAllRunsOnceAtATime) {
    ScopedTimings timingsScope{fastAppTimings()};
    AppRig rig; // not started: the calls wait for a core that never comes
    // Must follow ScopedTimings, which would otherwise replace it. The 300 ms keep the first run
    // pending while the second call is tried with a limit of 100 ms: a second call that also
    // waited for the core would exceed that limit and fail the test.
    timings().coreConnectionWait = 300ms;
    // A QCoro task starts running when it is called and goes on to its first suspension, so the
    // busy flag can be checked on the next line without turning the event loop.
    QCoro::Task<void> first = rig.controller().updateAllGeoData();
    EXPECT_TRUE(busy(rig, config_screens::geoUpdateAllKey()));
    // While the first runs, a second call returns at once without asking anything.
    ASSERT_TRUE(runTask(rig.controller().updateAllGeoData(), 100ms));
    // The task is handed over by move because QCoro tasks cannot be copied. Once it ends, the key
    // must be free again even though the update failed.
    ASSERT_TRUE(runTask(std::move(first), 10s));
    EXPECT_FALSE(busy(rig, config_screens::geoUpdateAllKey()));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 1; }));
}

TEST(ConfigOperations, WithoutACoreAnUpdateIsAFailureNeverASuccess) {
    ScopedTimings timingsScope{fastAppTimings()};
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    AppRig rig; // never started: no core is connected
    timings().coreConnectionWait = 200ms;

    ASSERT_TRUE(runTask(rig.controller().updateAllGeoData(), 10s));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 1; }));
    EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("GeoData"));
    // GEOIP is the first type asked for, so the run ends there and the message names it. One
    // failure gives one dialog, not one for each of the four types.
    EXPECT_TRUE(rig.ui.dialogs.back().message.startsWith(QStringLiteral("GEOIP: The core did not answer")))
        << rig.ui.dialogs.back().message.toStdString();

    // A single file's update reports under the title "Tip" and without the geo type in front of
    // the reason, unlike the update of all files above.
    ASSERT_TRUE(
        runTask(rig.controller().updateGeoFile(QStringLiteral("ASN"), QStringLiteral("ASN.mmdb")), 10s));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 2; }));
    EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("Tip"));
    EXPECT_TRUE(rig.ui.dialogs.back().message.startsWith(QStringLiteral("The core did not answer")));
    EXPECT_FALSE(busy(rig, config_screens::geoFileKey(QStringLiteral("ASN"))));
}

TEST(ConfigOperations, GeoAddresses) {
    ScopedTimings timingsScope{fastAppTimings()};
    AppRig rig;
    const GeoXUrl defaults;
    const struct {
        const char* url;
        bool written;
        bool dialog;
    } cases[] = {
        {"https://mirror.test/asn.mmdb", true, false},
        {"https://mirror.test/asn.mmdb", false, false}, // unchanged: nothing, not even a message
        {"mirror.test/asn.mmdb", false, true},
        {"HTTP://mirror.test/asn.mmdb", false, true},
        {"ftp://mirror.test/asn.mmdb ", true, false}, // taken as typed
    };
    // Follows the address that should be stored. It moves on at the first row, stays through the
    // unchanged address and the two refusals, and moves again at the ftp row, whose trailing blank
    // is kept.
    QString current = defaults.asn;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Dialogs pile up over the whole table, so each case compares with the count just before
        // its own call.
        const std::size_t dialogs = rig.ui.dialogs.size();
        // The first argument is the label that titles the refusal; the second names the address to
        // change.
        ASSERT_TRUE(runTask(rig.controller().changeGeoUrl(QStringLiteral("ASN"), QStringLiteral("asn"),
                                                          QString::fromUtf8(c.url)),
                            5s));
        const GeoXUrl urls = rig.state().read(state::patchKestrixConfigProvider).geoXUrl;
        if (c.written) {
            current = QString::fromUtf8(c.url);
        }
        EXPECT_EQ(urls.asn, current);
        // The neighbouring address is checked in each case, so a write to the wrong member would
        // show.
        EXPECT_EQ(urls.geoip, defaults.geoip);
        EXPECT_EQ(rig.ui.dialogs.size(), dialogs + (c.dialog ? 1 : 0));
        if (c.dialog) {
            EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("ASN"));
            EXPECT_EQ(rig.ui.dialogs.back().message, QStringLiteral("Invalid URL"));
        }
    }

    // The refusal is the catalogue's, in the interface language.
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
    // A failed ASSERT returns from the test at once. Restoring English in a destructor covers that
    // way out too; otherwise the tests that follow would compare English texts under a Chinese
    // interface.
    struct English {
        ~English() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
    } english;
    const std::size_t dialogs = rig.ui.dialogs.size();
    ASSERT_TRUE(runTask(rig.controller().changeGeoUrl(QStringLiteral("ASN"), QStringLiteral("asn"),
                                                      QStringLiteral("mirror.test")),
                        5s));
    ASSERT_EQ(rig.ui.dialogs.size(), dialogs + 1);
    EXPECT_EQ(rig.ui.dialogs.back().message, QStringLiteral("URL 无效"));
    EXPECT_EQ(rig.state().read(state::patchKestrixConfigProvider).geoXUrl.asn, current);
}

TEST(ConfigOperations, UseBundledDeletesTheInstalledCoreOnlyAfterAYes) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedTimings timingsScope{fastAppTimings()};
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    // Created after startUp(), so messages from starting are not collected, and after the rig, so
    // it disconnects before the rig and its queue are destroyed.
    Notices notices(rig.globalState().messages());
    const QString installed = appPath().installedCorePath();
    // QFile::copy() neither creates directories nor overwrites a file, so the directory has to
    // exist first.
    QDir().mkpath(appPath().coreInstallDirPath());
    ASSERT_TRUE(QFile::copy(standinCorePath(), installed));

    // Neither a no nor a missing answer may delete the file, and the same installed copy has to
    // survive both rounds to be there for the yes below.
    for (const std::optional<bool>& answer : {std::optional<bool>(false), std::optional<bool>()}) {
        rig.ui.answer = answer;
        ASSERT_TRUE(runTask(rig.controller().useBundledCore(), 10s));
        EXPECT_TRUE(QFile::exists(installed));
    }
    ASSERT_EQ(rig.ui.dialogs.size(), 2u);
    EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("Use Bundled"));

    rig.ui.answer = true;
    ASSERT_TRUE(runTask(rig.controller().useBundledCore(), 30s));
    EXPECT_FALSE(QFile::exists(installed));
    EXPECT_FALSE(busy(rig, config_screens::coreRuntimeKey()));
    // The notice may be shown after the task has ended, so it is waited for. Looking in the
    // collected texts also works if the message has already left the screen.
    EXPECT_TRUE(waitUntil([&] { return notices.texts.contains(QStringLiteral("Bundled core restored")); }));
}

TEST(ConfigOperations, InstallRefusalsShowInADialogTitledWithTheAction) {
    ScopedTimings timingsScope{fastAppTimings()};
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    AppRig rig;
    const QString notACore = rig.home.file(QStringLiteral("tool.exe"));
    // An empty file is enough: the path exists and can be picked, but there is no core in it.
    QFile file(notACore);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Cancelled picker: nothing happens.
    rig.desktop.picked.reset();
    ASSERT_TRUE(runTask(rig.controller().installCoreFromPicker(), 5s));
    spin(50ms);
    EXPECT_TRUE(rig.ui.dialogs.empty());

    // The picked file stays set, so the second installation attempt under the Chinese interface is
    // refused for the same file and differs in language alone.
    rig.desktop.picked = platform::PickedFile{QStringLiteral("tool.exe"), notACore, 0, std::nullopt};
    ASSERT_TRUE(runTask(rig.controller().installCoreFromPicker(), 5s));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 1; }));
    EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("Install Core"));
    // The refusal alone, one sentence: no "could not be completed" before it.
    EXPECT_EQ(
        rig.ui.dialogs.back().message,
        QStringLiteral("Please choose a compatible OrvaneCore build instead of an official Tovalo binary."));
    EXPECT_FALSE(busy(rig, config_screens::coreRuntimeKey()));

    // Under a Chinese interface the whole dialog is Chinese (the refusal was English there).
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
    // Restores English when the test leaves by any return, including a failed ASSERT, so that the
    // Chinese texts do not carry over into later tests.
    struct English {
        ~English() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
    } english;
    ASSERT_TRUE(runTask(rig.controller().installCoreFromPicker(), 5s));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 2; }));
    EXPECT_EQ(rig.ui.dialogs.back().title, QStringLiteral("安装本地核心"));
    EXPECT_EQ(rig.ui.dialogs.back().message,
              QStringLiteral("请选择兼容的 OrvaneCore 构建，而不是官方 Tovalo 二进制文件。"));
    EXPECT_FALSE(busy(rig, config_screens::coreRuntimeKey()));
}
