// The helper service path against a fake helper on loopback, the helper's installation command line,
// event fan-out, application paths and the geo-data copy.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTcpServer>

#include "bridge/core_controller.h"
#include "bridge/process_exit.h"
#include "bridge_test_support.h"
#include "common/app_path.h"
#include "platform/service/helper_service_command.h"
#include "platform/service/service_control_helper.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

QString sha256Of(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

// A helper service on loopback: answers the digest it is given, records /start bodies and, when told
// to, starts the core itself with the given argument (as the real service would).
struct FakeHelperHttp {
    QHttpServer server;
    quint16 port = 0;
    QString digest;
    int pingStatus = 200;
    bool launchCore = true;
    std::vector<Json> starts;
    int stops = 0;
    std::unique_ptr<QProcess> core;

    FakeHelperHttp() {
        server.route("/ping", QHttpServerRequest::Method::Get, [this](const QHttpServerRequest&) {
            return QHttpServerResponse("text/plain", digest.toUtf8(),
                                       static_cast<QHttpServerResponse::StatusCode>(pingStatus));
        });
        server.route("/start", QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& request) {
            Json body = Json::parse(request.body().toStdString(), nullptr, false);
            starts.push_back(body);
            EXPECT_EQ(request.value("Content-Type"), QByteArray("application/json"));
            EXPECT_TRUE(request.value("User-Agent").startsWith("Mozilla/5.0 (Windows NT 10.0"));
            if (launchCore && body.is_object()) {
                core = std::make_unique<QProcess>();
                core->start(QString::fromStdString(body["path"].get<std::string>()),
                            {QString::fromStdString(body["arg"].get<std::string>())});
            }
            return QHttpServerResponse(QHttpServerResponse::StatusCode::Ok);
        });
        server.route("/stop", QHttpServerRequest::Method::Post, [this](const QHttpServerRequest&) {
            ++stops;
            if (core) {
                core->kill();
                core->waitForFinished(3000);
            }
            return QHttpServerResponse(QHttpServerResponse::StatusCode::Ok);
        });
        port = server.listen(QHostAddress::LocalHost, 0);
    }
};

Timings helperTimings() {
    Timings t = timings();
    t.coreConnectionWait = 5000ms;
    t.coreStartWait = 8000ms;
    t.helperRequest = 500ms;
    return t;
}

} // namespace

TEST(HelperClient, EachRequestSucceedsOnlyWithTheExactAnswer) {
    ScopedTimings scope(helperTimings());
    FakeHelperHttp fake;
    ASSERT_NE(fake.port, 0);
    fake.digest = QStringLiteral("abc123");
    HelperServiceClient client(fake.port);
    EXPECT_EQ(runTask(client.pingHelper(QStringLiteral("abc123"))), true);
    EXPECT_EQ(runTask(client.pingHelper(QStringLiteral("other"))), false);
    fake.pingStatus = 404;
    EXPECT_EQ(runTask(client.pingHelper(QStringLiteral("abc123"))), false);

    fake.launchCore = false;
    EXPECT_EQ(runTask(client.startCoreByHelper(QStringLiteral("4242"), QStringLiteral("/x/OrvaneCore"))),
              true);
    ASSERT_EQ(fake.starts.size(), 1u);
    EXPECT_EQ(fake.starts[0].dump(), R"({"path":"/x/OrvaneCore","arg":"4242"})");
    EXPECT_EQ(runTask(client.stopCoreByHelper()), true);
    EXPECT_EQ(fake.stops, 1);

    // Refused, and silent for longer than the limit: both answer false.
    HelperServiceClient refused(1);
    EXPECT_EQ(runTask(refused.stopCoreByHelper()), false);
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    HelperServiceClient slow(silent.serverPort());
    // Without the request's own limit the ping would wait for ever, into the wait of runTask.
    EXPECT_EQ(runTask(slow.pingHelper(QStringLiteral("abc123"))), false);
}

TEST(HelperPath, TheExpectedCoreStartsThroughTheHelperAnyOtherAsAChild) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    // The fake helper answers on this thread's event loop, which a loaded machine may not turn within
    // the short limit of a helper request: a request given up early (a ping taken for no helper, a
    // stop the fake never saw) is not what this test is about.
    Timings t = helperTimings();
    t.helperRequest = 20s;
    ScopedTimings scope(t);
    FakeHelperHttp fake;
    {
        BridgeRig rig(standinCorePath(), fake.port);
        rig.helper.status = WindowsHelperServiceStatus::running;
        rig.service->setExpectedCoreDigest(sha256Of(standinCorePath()).toUpper());
        ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
        // The helper's core connects later; start did not wait for it and started no child.
        EXPECT_FALSE(rig.service->hasCoreProcess());
        ASSERT_EQ(fake.starts.size(), 1u);
        EXPECT_EQ(fake.starts[0]["path"], standinCorePath().toStdString());
        EXPECT_EQ(fake.starts[0]["arg"], std::to_string(rig.service->listenerPort()));
        EXPECT_EQ(runTask(rig.service->forceGc()), true);
        EXPECT_EQ(runTask(rig.service->shutdown(true)), true);
        EXPECT_EQ(fake.stops, 1);
    }
    {
        // A core whose digest differs is never handed to the elevated helper.
        BridgeRig rig(standinCorePath(), fake.port);
        rig.helper.status = WindowsHelperServiceStatus::running;
        rig.service->setExpectedCoreDigest(QString(64, u'0'));
        ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
        EXPECT_TRUE(rig.service->hasCoreProcess());
        EXPECT_EQ(fake.starts.size(), 1u);
        EXPECT_EQ(runTask(rig.service->forceGc()), true);
        // Shutdown asks the helper to stop the core whichever way it was started.
        EXPECT_EQ(runTask(rig.service->shutdown(true)), true);
        EXPECT_EQ(fake.stops, 2);
    }
    {
        // Helper-started core that has not connected yet: nothing to shut down, nothing sent.
        fake.launchCore = false;
        BridgeRig rig(standinCorePath(), fake.port);
        rig.helper.status = WindowsHelperServiceStatus::running;
        rig.service->setExpectedCoreDigest(sha256Of(standinCorePath()));
        ASSERT_EQ(runTask(rig.service->preload()).value_or("?"), QString());
        EXPECT_EQ(runTask(rig.service->shutdown(false)), false);
        EXPECT_EQ(fake.stops, 2);
    }
}

namespace {
// The arguments a program gets from its command line by the C runtime's rules (backslashes before a
// quote, quotes opening and closing), as the service control tool reads the words cmd.exe hands it.
std::vector<std::string> runtimeArguments(const std::string& line) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        std::size_t slashes = 0;
        while (i < line.size() && line[i] == '\\') {
            ++slashes;
            ++i;
        }
        if (i < line.size() && line[i] == '"') {
            current.append(slashes / 2, '\\');
            any = true;
            if (slashes % 2 == 1) {
                current.push_back('"');
            } else {
                quoted = !quoted;
            }
            continue;
        }
        current.append(slashes, '\\');
        if (i >= line.size()) {
            break;
        }
        if (line[i] == ' ' && !quoted) {
            if (any || !current.empty()) {
                out.push_back(current);
            }
            current.clear();
            any = false;
        } else {
            current.push_back(line[i]);
            any = true;
        }
    }
    if (any || !current.empty()) {
        out.push_back(current);
    }
    return out;
}

// What the service is registered to run: the word after "binPath=".
std::string registeredImagePath(const std::string& parameters) {
    const auto words = runtimeArguments(parameters);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "binPath=") {
            return words[i + 1];
        }
    }
    return {};
}
} // namespace

TEST(HelperPath, TheCoreIsHashedAfterTheHelperCheckRightBeforeItIsHandedOver) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedTimings scope(helperTimings());
    TempHome home;
    FakeHelperHttp fake;
    fake.launchCore = false;
    const QString core = home.file("OrvaneCore");
    ASSERT_TRUE(QFile::copy(standinCorePath(), core));
    const QString expected = sha256Of(core);
    // The file changes while the helper service is being asked whether it runs.
    struct SwappingHelper : FakeHelperService {
        QString path;
        QCoro::Task<WindowsHelperServiceStatus> checkService() override {
            QFile file(path);
            file.open(QIODevice::Append);
            file.write("swapped");
            file.close();
            co_return WindowsHelperServiceStatus::running;
        }
    } swapping;
    swapping.path = core;
    CoreEventManager events;
    CoreServiceOptions options;
    options.corePath = [core] { return core; };
    options.helperService = &swapping;
    options.eventManager = &events;
    options.helperPort = fake.port;
    CoreService service(options);
    ASSERT_TRUE(waitUntil([&] { return service.listenerPort() != 0; }));
    service.setExpectedCoreDigest(expected);
    ASSERT_EQ(runTask(service.preload()).value_or("?"), QString());
    // Not the bytes that were expected any more: started as a child, never by the helper.
    EXPECT_TRUE(fake.starts.empty());
    EXPECT_TRUE(service.hasCoreProcess());
    runTask(service.shutdown(true), 10s);
}

TEST(HelperInstallation, TheServiceRunsItsExecutableByAQuotedPath) {
    // Unquoted, a path with spaces lets the system try "C:\Program.exe" first.
    for (const char* path :
         {R"(C:\Program Files\Varnel\VarnelHelperService.exe)",
          R"(C:\Program Files (x86)\Varnel\VarnelHelperService.exe)", R"(D:\Apps\VarnelHelperService.exe)"}) {
        for (bool presence : {false, true}) {
            const auto parameters = helper_service::registerParameters(presence, std::string(path));
            ASSERT_TRUE(parameters) << path;
            EXPECT_EQ(registeredImagePath(*parameters), "\"" + std::string(path) + "\"") << *parameters;
        }
    }
}

TEST(HelperInstallation, TheElevatedCommandLineIsBuiltOnlyFromASafePath) {
    using helper_service::registerParameters;
    const std::string path = R"(C:\Program Files\Varnel\VarnelHelperService.exe)";
    EXPECT_EQ(registerParameters(false, path),
              std::string(R"(/c sc create VarnelHelperService binPath= "\"C:\Program Files\Varnel\)"
                          R"(VarnelHelperService.exe\"" start= auto && sc start VarnelHelperService)"));
    EXPECT_EQ(
        registerParameters(true, path),
        std::string(
            R"(/c taskkill /F /IM VarnelHelperService.exe & sc delete VarnelHelperService & sc create )"
            R"(VarnelHelperService binPath= "\"C:\Program Files\Varnel\VarnelHelperService.exe\"" start= )"
            R"(auto && sc start VarnelHelperService)"));
    // Between the inner quotes the path is outside cmd.exe's quoting: its command characters too.
    for (const char* bad : {R"(C:\100%\x.exe)", R"(C:\a"b\x.exe)", R"(C:\a^b\x.exe)", R"(C:\a!b\x.exe)",
                            R"(C:\a&b\x.exe)", R"(C:\a|b\x.exe)", R"(C:\a<b\x.exe)", R"(C:\a>b\x.exe)",
                            "C:\\a\nb\\x.exe", "C:\\a\tb\\x.exe", ""}) {
        EXPECT_EQ(registerParameters(false, std::string(bad)), std::nullopt) << bad;
    }
    EXPECT_TRUE(registerParameters(false, std::wstring(L"C:\\Users\\Zoë\\Varnel\\VarnelHelperService.exe")));
    EXPECT_FALSE(helper_service::shellExecuteSucceeded(32));
    EXPECT_TRUE(helper_service::shellExecuteSucceeded(33));
}

TEST(HelperInstallation, ThisPlatformHasNoHelperService) {
    EXPECT_EQ(runTask(helperService().checkService()), WindowsHelperServiceStatus::none);
    EXPECT_EQ(runTask(helperService().checkIsAdmin()), false);
    EXPECT_EQ(runTask(helperService().authorizeCore()), AuthorizeCode::error);
    EXPECT_FALSE(helperService().runas(QStringLiteral("cmd.exe"), QStringLiteral("/c echo")));
}

TEST(CoreEvents, DeliveredLaterInOrderToListenersInTheirOrder) {
    CoreEventManager events;
    std::vector<QString> seen;
    struct Named : CoreEventListener {
        QString name;
        std::vector<QString>* seen;
        std::function<void()> onFirstCrash;
        void onCrash(const QString& m) override {
            seen->push_back(name + u':' + m);
            if (onFirstCrash) {
                std::exchange(onFirstCrash, {})();
            }
        }
        void onLoaded(const QString& m) override { seen->push_back(name + u'+' + m); }
        void onLog(const Log& log) override { seen->push_back(name + u'=' + log.payload); }
    };
    Named a, b;
    a.name = "a";
    a.seen = &seen;
    b.name = "b";
    b.seen = &seen;
    events.addListener(&a);
    events.addListener(&b);
    events.addListener(&a); // twice: called twice
    events.sendEvent(CoreEvent{.type = CoreEventType::crash, .data = Json("x")});
    events.sendEvent(CoreEvent{.type = CoreEventType::loaded, .data = Json("p")});
    events.sendEvent(CoreEvent{.type = CoreEventType::log, .data = Json::parse(R"({"Payload":"hi"})")});
    EXPECT_TRUE(seen.empty()); // never inside the call that published
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 9; }));
    EXPECT_EQ(seen, (std::vector<QString>{"a:x", "b:x", "a:x", "a+p", "b+p", "a+p", "a=hi", "b=hi", "a=hi"}));

    // A listener that changes the list ends that event's delivery after itself; the next event goes
    // to the new list. A bad event reaches nobody and does not stop the queue.
    seen.clear();
    events.removeListener(&a); // the list is now b, a
    a.onFirstCrash = [&] { events.removeListener(&b); };
    events.sendEvent(CoreEvent{.type = CoreEventType::crash, .data = Json(1)});
    events.sendEvent(CoreEvent{.type = CoreEventType::crash, .data = Json("y")});
    events.sendEvent(CoreEvent{.type = CoreEventType::crash, .data = Json("z")});
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }));
    spin(50ms);
    EXPECT_EQ(seen, (std::vector<QString>{"b:y", "a:y", "a:z"}));
}

TEST(CoreEvents, RequestRecordsGoOutAsRunsInBoundedSlicesInTheirPlace) {
    CoreEventManager events;
    struct Slices : CoreEventListener {
        std::vector<QString> seen; // "log:x", or "run:<size>:<first id>..<last id>"
        void onLog(const Log& log) override { seen.push_back("log:" + log.payload); }
        void onRequests(std::span<const TrackerInfo> requests) override {
            seen.push_back(QStringLiteral("run:%1:%2..%3")
                               .arg(requests.size())
                               .arg(requests.front().id, requests.back().id));
        }
    };
    // A listener with only the single-record call still gets every record, in order.
    struct OneByOne : CoreEventListener {
        QStringList ids;
        void onRequest(const TrackerInfo& info) override { ids << info.id; }
    };
    // A list that keeps the records: the last listener may take them over, any other only reads them,
    // so that the listeners after it still see every record whole.
    struct Keeper : CoreEventListener {
        QStringList read, taken;
        void onRequests(std::span<const TrackerInfo> requests) override {
            for (const TrackerInfo& info : requests) {
                read << info.id;
            }
        }
        void takeRequests(std::span<TrackerInfo> requests) override {
            for (TrackerInfo& info : requests) {
                taken << std::move(info.id);
            }
        }
    };
    Slices slices;
    OneByOne single;
    Keeper keeper;
    events.addListener(&keeper);
    events.addListener(&slices);
    events.addListener(&single);
    events.addListener(&keeper); // last as well
    auto record = [](int n) {
        TrackerInfo t;
        t.id = QString::number(n);
        t.start = QDateTime::currentDateTime();
        return t;
    };
    const int burst = 2 * static_cast<int>(CoreEventManager::kRequestSlice) + 1;
    events.sendEvent(CoreEvent{.type = CoreEventType::log, .data = Json::parse(R"({"Payload":"before"})")});
    for (int i = 0; i < burst; ++i) {
        events.sendRequest(record(i));
    }
    // A request event that comes as JSON joins the run; one that cannot be read reaches nobody.
    events.sendEvent(CoreEvent{.type = CoreEventType::request, .data = record(burst).toJson()});
    events.sendEvent(CoreEvent{.type = CoreEventType::request, .data = Json::parse(R"({"id":"bad"})")});
    events.sendEvent(CoreEvent{.type = CoreEventType::log, .data = Json::parse(R"({"Payload":"between"})")});
    events.sendRequest(record(burst + 1));
    EXPECT_TRUE(slices.seen.empty()); // never inside the call that published
    ASSERT_TRUE(waitUntil([&] { return single.ids.size() == burst + 2; }));
    const int slice = static_cast<int>(CoreEventManager::kRequestSlice);
    EXPECT_EQ(slices.seen,
              (std::vector<QString>{"log:before", QStringLiteral("run:%1:0..%2").arg(slice).arg(slice - 1),
                                    QStringLiteral("run:%1:%1..%2").arg(slice).arg(2 * slice - 1),
                                    QStringLiteral("run:2:%1..%2").arg(2 * slice).arg(burst), "log:between",
                                    QStringLiteral("run:1:%1..%1").arg(burst + 1)}));
    for (int i = 0; i < single.ids.size(); ++i) {
        ASSERT_EQ(single.ids[i], QString::number(i));
    }
    EXPECT_EQ(keeper.read, single.ids);
    EXPECT_EQ(keeper.taken, single.ids);
}

TEST(AppPaths, FoldersFallBackAndPathsDeriveFromThem) {
    auto none = []() -> std::optional<QString> { return std::nullopt; };
    auto at = [](QString p) { return [p]() -> std::optional<QString> { return p; }; };
    auto fails = []() -> std::optional<QString> { throw std::runtime_error("no folder"); };
    const QString exe = QStringLiteral("/opt/varnel");

    const AppPath normal(KnownFolders{at("/data/varnel"), at("/tmp"), at("/home/u/Downloads")}, exe);
    EXPECT_EQ(normal.homeDirPath(), QStringLiteral("/data/varnel"));
    EXPECT_EQ(normal.downloadDirPath(), QStringLiteral("/home/u/Downloads"));
    EXPECT_EQ(normal.tempPath(), QStringLiteral("/tmp"));
    const AppPath noSupport(KnownFolders{fails, at("/tmp"), none}, exe);
    EXPECT_EQ(noSupport.homeDirPath(), QStringLiteral("/tmp"));
    EXPECT_EQ(noSupport.downloadDirPath(), exe);
    const AppPath nothing(KnownFolders{none, none, none}, exe);
    EXPECT_EQ(nothing.homeDirPath(), exe);
    EXPECT_EQ(nothing.tempPath(), exe);
    EXPECT_EQ(AppPath(KnownFolders{at("/d"), none, none}, exe).tempPath(), QStringLiteral("/d"));

    EXPECT_EQ(normal.getProvidersDirPath(Q_INT64_C(1234567890123)),
              QStringLiteral("/data/varnel/profiles/providers/1234567890123"));
    EXPECT_EQ(normal.getProfilePath(Q_INT64_C(7)), QStringLiteral("/data/varnel/profiles/7.yaml"));
    EXPECT_EQ(normal.getScriptPath("9"), QStringLiteral("/data/varnel/scripts/9.js"));
    EXPECT_EQ(normal.configFilePath(), QStringLiteral("/data/varnel/config.yaml"));
    EXPECT_EQ(normal.lockFilePath(), QStringLiteral("/data/varnel/Orvane.lock"));
    EXPECT_EQ(normal.bundledCorePath(), QStringLiteral("/opt/varnel/OrvaneCore"));
    EXPECT_TRUE(PlatformBoundaries::supportsDesktopCore);
    EXPECT_FALSE(PlatformBoundaries::supportsAndroidSecureStorage);

    // The installed core is taken while its file exists.
    TempHome home;
    const AppPath real(KnownFolders{at(home.path()), none, none}, QStringLiteral(VARNEL_BIN_DIR));
    EXPECT_EQ(real.corePath(), standinCorePath());
    QDir().mkpath(real.coreInstallDirPath());
    QFile installed(real.installedCorePath());
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();
    EXPECT_EQ(real.corePath(), real.installedCorePath());
}

namespace {
// A controller over a home of its own, the application's paths pointing into it while it lives.
struct GeoHome {
    TempHome home;
    const QString dir = home.file("app");
    AppPath saved = appPath();
    CoreEventManager events;
    FakeHelperService helper;
    CoreService service{CoreServiceOptions{.helperService = &helper, .eventManager = &events}};
    CoreController controller{service};

    GeoHome() {
        appPath() = AppPath(KnownFolders{[d = dir]() -> std::optional<QString> { return d; }, {}, {}}, dir);
    }
    ~GeoHome() { appPath() = saved; }
};
} // namespace

TEST(GeoData, ShippedFilesAreCopiedWhereMissingOrShorter) {
    GeoHome geo;
    TempHome& home = geo.home;
    const QString& dir = geo.dir;
    CoreController& controller = geo.controller;

    QDir().mkpath(dir);
    QFile empty(dir + "/GEOIP.dat");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly)); // 0 bytes: replaced
    empty.close();
    const QByteArray longer(4096, 'x');
    QFile big(dir + "/GEOSITE.dat");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(longer); // longer than the shipped file: kept
    big.close();
    runTask(controller.initGeo());
    for (const char* name : {"GEOIP.metadb", "GEOIP.dat", "ASN.mmdb"}) {
        QFile asset(CoreController::geoAssetDir() + "/" + name);
        ASSERT_TRUE(asset.open(QIODevice::ReadOnly)) << name;
        QFile copy(dir + "/" + name);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(copy.readAll(), asset.readAll()) << name;
    }
    QFile kept(dir + "/GEOSITE.dat");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), longer);

    // A home that cannot hold the files ends the process with a reason.
    std::optional<int> code;
    auto previous = setProcessExitHandler([&](int c, const QString&) { code = code ? code : c; });
    const QString blocked = home.file("blocked");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the home directory should be
    file.close();
    appPath() =
        AppPath(KnownFolders{[blocked]() -> std::optional<QString> { return blocked; }, {}, {}}, blocked);
    runTask(controller.initGeo());
    setProcessExitHandler(previous);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
}

// The copy puts each file in place by a rename: a link planted at a geo file's path is kept aside and
// the file it leads to, outside the home, keeps its bytes. A file that cannot be written (a full disk)
// is told and the launch goes on; it ended the client before.
TEST(GeoData, TheCopyNeverWritesThroughALinkAndAFullDiskIsToldNotFatal) {
    GeoHome geo;
    TempHome& home = geo.home;
    const QString& dir = geo.dir;
    CoreController& controller = geo.controller;
    std::optional<int> code;
    auto previous = setProcessExitHandler([&](int c, const QString&) { code = code ? code : c; });
    ToldNotices notices;

    const QString outside = home.file("elsewhere/precious");
    writeFile(outside, "x"); // shorter than the shipped file: a copy would go over it
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::link(outside, dir + "/GEOIP.dat"));
    runTask(controller.initGeo());
    EXPECT_EQ(fileBytes(outside), QByteArray("x"));
    QFile asset(CoreController::geoAssetDir() + "/GEOIP.dat");
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QFileInfo(dir + "/GEOIP.dat").isSymLink());
    EXPECT_EQ(fileBytes(dir + "/GEOIP.dat"), asset.readAll());
    EXPECT_EQ(QFileInfo(dir + "/GEOIP.dat.not-a-file").symLinkTarget(), outside);

    for (const char* name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
        QFile::remove(dir + "/" + QLatin1String(name));
    }
    {
        FullDisk full(dir, 16);
        runTask(controller.initGeo());
    }
    EXPECT_FALSE(code.has_value());
    EXPECT_TRUE(notices.waitFor("homeGeoFileNotWritten", "GEOSITE.dat"))
        << notices.told().join(u',').toStdString();
    setProcessExitHandler(previous);
}

namespace {
struct FakeServiceControl : ServiceControlBackend {
    std::vector<std::optional<helper_service::native::ScQuery>> answers; // one per query, the last repeats
    std::size_t queries = 0;
    std::vector<std::pair<QString, QString>> launches;
    long long runasResult = 42;
    std::optional<helper_service::native::ScQuery> queryService() override {
        const auto& a = answers[std::min(queries, answers.size() - 1)];
        ++queries;
        return a;
    }
    long long runas(const QString& file, const QString& parameters) override {
        launches.emplace_back(file, parameters);
        return runasResult;
    }
};
} // namespace

TEST(HelperInstallation, CheckAndRegisterFollowTheServiceControlTool) {
    Timings t = timings();
    t.helperRegisterSettle = 10ms;
    t.helperRegisterPoll = 10ms;
    ScopedTimings scope(t);
    using Q = helper_service::native::ScQuery;
    const Q absent{1060, ""}, stopped{0, "STATE : 1 STOPPED"}, running{0, "STATE : 4 RUNNING"};

    auto make = [](FakeServiceControl*& fake, std::vector<std::optional<Q>> answers, bool pingAnswer,
                   QString path = QStringLiteral("C:\\Varnel\\VarnelHelperService.exe")) {
        auto backend = std::make_unique<FakeServiceControl>();
        backend->answers = std::move(answers);
        fake = backend.get();
        auto service = std::make_unique<ServiceControlHelperService>(std::move(backend), path);
        service->setPing([pingAnswer]() -> QCoro::Task<bool> { co_return pingAnswer; });
        return service;
    };
    FakeServiceControl* fake = nullptr;
    EXPECT_EQ(runTask(make(fake, {absent}, true)->checkService()), WindowsHelperServiceStatus::none);
    EXPECT_EQ(runTask(make(fake, {running}, true)->checkService()), WindowsHelperServiceStatus::running);
    // Running but answering the wrong digest counts as present only.
    EXPECT_EQ(runTask(make(fake, {running}, false)->checkService()), WindowsHelperServiceStatus::presence);
    EXPECT_THROW(runTask(make(fake, {std::nullopt}, true)->checkService()), std::runtime_error);

    // Installed but stopped: the old service is removed first; the new one runs after two checks.
    auto service = make(fake, {stopped, stopped, running}, true);
    EXPECT_EQ(runTask(service->registerService()), true);
    ASSERT_EQ(fake->launches.size(), 1u);
    EXPECT_EQ(fake->launches[0].first, QStringLiteral("cmd.exe"));
    EXPECT_TRUE(
        fake->launches[0].second.startsWith(QStringLiteral("/c taskkill /F /IM VarnelHelperService.exe & ")));
    EXPECT_EQ(runTask(service->authorizeCore()), AuthorizeCode::none);

    // Refused elevation: still polled five times, then false; authorizeCore reports an error.
    service = make(fake, {absent}, true);
    fake->runasResult = 32;
    EXPECT_EQ(runTask(service->authorizeCore()), AuthorizeCode::error);
    EXPECT_EQ(fake->queries, 1u + 1u + 5u);
    EXPECT_TRUE(
        fake->launches[0].second.startsWith(QStringLiteral("/c sc create VarnelHelperService binPath= \"")));

    // A path that would change the elevated command is never launched.
    service = make(fake, {absent}, true, QStringLiteral("C:\\%TEMP%\\VarnelHelperService.exe"));
    EXPECT_EQ(runTask(service->registerService()), false);
    EXPECT_TRUE(fake->launches.empty());
}
