// The bootstrap run of the stand-in core: a panel on 127.0.0.2 reached through a local upstream
// proxy, the allow-list, what is refused before anything starts, failures of the core that end the
// run, the control listener that takes only the core it started, the configuration of a run, and
// the clean-up (no child process, no home directory) after every outcome.

#include <sys/stat.h>
#include <sys/time.h>

#include <QTemporaryDir>

#include "auth/control_plane_client.h"
#include "auth_test_support.h"
#include "common/future.h"
#include "platform/file_lock.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

bool toolsBuilt() {
    return standinCoreBuilt() && QFile::exists(standinPanelPath());
}

// The error text of a run that is expected to fail.
template <typename T> QString failureOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task), std::chrono::seconds(30));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

void expectNothingLeft(const ScopedAppPath& paths) {
    EXPECT_TRUE(paths.bootstrapHomes().isEmpty()) << paths.bootstrapHomes().join(',').toStdString();
    EXPECT_TRUE(waitUntil([] { return childProcesses(QStringLiteral("OrvaneCore")).isEmpty(); }, 10s));
}

void setOld(const QString& path) {
    const struct timeval old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimes(QFile::encodeName(path).constData(), old);
}

} // namespace

TEST(AuthBootstrapRun, ReachesAPanelThroughTheUpstreamProxyAndLeavesNothingBehind) {
    if (!toolsBuilt()) {
        GTEST_SKIP() << "stand-in core or panel not built";
    }
    ScopedAppPath paths;
    QTemporaryDir logs;
    const QString requestLog = logs.filePath(QStringLiteral("panel.log"));
    PanelProcess panel(QStringLiteral("127.0.0.2"), {QStringLiteral("--request-log=") + requestLog});
    ASSERT_NE(panel.port(), 0);
    const QByteArray credentials = "Basic " + QByteArray("boot:pa ss").toBase64();
    RecordingUpstreamProxy upstream(credentials);
    upstream.mapHost("panel.test", QStringLiteral("127.0.0.2"));
    const AuthBootstrapProxy proxy =
        AuthBootstrapProxy::fromUrl(QStringLiteral("http://boot:pa%20ss@127.0.0.1:%1").arg(upstream.port()));
    ASSERT_TRUE(proxy.isUsable());

    struct Seen {
        int status = 0;
        Json data;
        QString blocked;
        QStringList homes;
        bool homePrivate = false;
        int cores = 0;
    };
    AuthHttpAction<Seen> action = [&paths](AuthHttpClient& http) -> QCoro::Task<Seen> {
        Seen seen;
        seen.homes = paths.bootstrapHomes();
        if (!seen.homes.isEmpty()) {
            const QFileInfo home(QDir(paths.tempRoot()).filePath(seen.homes.first()));
            seen.homePrivate = home.permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        }
        seen.cores = static_cast<int>(childProcesses(QStringLiteral("OrvaneCore")).size());
        const AuthHttpResponse response = co_await http.get(QStringLiteral("/api/v1/client/app/getVersion"));
        seen.status = response.statusCode;
        seen.data = response.data;
        try {
            co_await http.get(QStringLiteral("http://other.test:1/api/v1/user/info"));
        } catch (const AuthHttpError& error) {
            seen.blocked = error.message();
        }
        co_return seen;
    };
    AuthControlPlaneClient client;
    const auto seen =
        runTask(client.run<Seen>(action, {QStringLiteral("HTTP://PANEL.TEST:%1/x").arg(panel.port())},
                                 panel.url(QString(), QStringLiteral("panel.test")), proxy),
                30s);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->status, 200);
    EXPECT_EQ(seen->data["data"]["windows_version"], Json("1.0.1"));
    EXPECT_EQ(seen->blocked, QStringLiteral("Blocked by bootstrap host allowlist."));
    EXPECT_EQ(seen->homes.size(), 1);
    EXPECT_TRUE(seen->homePrivate);
    EXPECT_EQ(seen->cores, 1);

    // The upstream carried exactly the panel's request, with the proxy's credentials.
    ASSERT_FALSE(upstream.tunnels.isEmpty());
    for (const auto& tunnel : upstream.tunnels) {
        EXPECT_EQ(tunnel.target, "panel.test:" + QByteArray::number(panel.port()));
    }
    EXPECT_EQ(upstream.tunnels.last().authorization, credentials);
    EXPECT_EQ(upstream.tunnels.last().firstLine, QByteArray("GET /api/v1/client/app/getVersion HTTP/1.1"));
    EXPECT_TRUE(fileBytes(requestLog).startsWith("GET /api/v1/client/app/getVersion "));
    expectNothingLeft(paths);
}

TEST(AuthBootstrapRun, RunsAtTheSameTimeShareNothing) {
    if (!toolsBuilt()) {
        GTEST_SKIP() << "stand-in core or panel not built";
    }
    ScopedAppPath paths;
    PanelProcess panel(QStringLiteral("127.0.0.2"));
    RecordingUpstreamProxy upstream;
    upstream.mapHost("panel.test", QStringLiteral("127.0.0.2"));
    const AuthBootstrapProxy proxy =
        AuthBootstrapProxy::fromUrl(QStringLiteral("http://127.0.0.1:%1").arg(upstream.port()));
    AuthHttpAction<int> action = [](AuthHttpClient& http) -> QCoro::Task<int> {
        const AuthHttpResponse response = co_await http.get(QStringLiteral("/api/v1/client/app-links"));
        co_return response.statusCode;
    };
    AuthControlPlaneClient client;
    const QStringList hosts{QStringLiteral("panel.test")};
    const QString base = panel.url(QString(), QStringLiteral("panel.test"));
    auto both = [](AuthControlPlaneClient c, AuthHttpAction<int> a, QStringList h, QString b,
                   AuthBootstrapProxy p) -> QCoro::Task<int> {
        QCoro::Task<int> first = c.run<int>(a, h, b, p);
        QCoro::Task<int> second = c.run<int>(a, h, b, p);
        const int one = co_await std::move(first);
        const int two = co_await std::move(second);
        co_return one + two;
    };
    EXPECT_EQ(runTask(both(client, action, hosts, base, proxy), 30s), 400);
    EXPECT_EQ(upstream.tunnels.size(), 2);
    expectNothingLeft(paths);
}

TEST(AuthBootstrapRun, TheCoreRejectsHostsOutsideItsRules) {
    if (!toolsBuilt()) {
        GTEST_SKIP() << "stand-in core or panel not built";
    }
    ScopedAppPath paths;
    RecordingUpstreamProxy upstream;
    const AuthBootstrapProxy proxy =
        AuthBootstrapProxy::fromUrl(QStringLiteral("http://127.0.0.1:%1").arg(upstream.port()));
    BootstrapCoreSession session(AuthControlPlaneClient::_normalizeHosts({QStringLiteral("panel.test")}),
                                 proxy);
    runTask(session.start(), 30s);
    // A client without the allow-list, straight at the mixed port: the core's own rules refuse.
    AuthHttpClientOptions options;
    options.mixedPort = session.mixedPort();
    AuthHttpClient raw(options);
    try {
        runTask(raw.get(QStringLiteral("http://other.test:1/x")));
    } catch (const AuthHttpError&) {
    }
    EXPECT_TRUE(upstream.tunnels.isEmpty());
    runTask(session.dispose(), 30s);
    expectNothingLeft(paths);
}

TEST(AuthBootstrapRun, UnusableProxiesAndMissingHostsStartNothing) {
    ScopedAppPath paths;
    const AuthBootstrapProxy usable = AuthBootstrapProxy::fromUrl(QStringLiteral("http://127.0.0.1:9"));
    AuthBootstrapProxy blankPassword =
        AuthBootstrapProxy::fromUrl(QStringLiteral("trojan://pw@127.0.0.1:443"));
    blankPassword.password = QStringLiteral("  ");
    struct Case {
        AuthBootstrapProxy proxy;
        QStringList hosts;
        const char* error;
    };
    const Case cases[] = {
        {blankPassword, {QStringLiteral("panel.test")}, "Bootstrap proxy is invalid."},
        {usable, {QStringLiteral("  "), QString()}, "Bootstrap proxy requires at least one allowed host."},
        // Not a host name: it would have become a rule of the core.
        {usable,
         {QStringLiteral("panel.test,DIRECT\nMATCH")},
         "Bootstrap proxy requires at least one allowed host."},
    };
    for (const Case& c : cases) {
        bool called = false;
        AuthHttpAction<int> action = [&called](AuthHttpClient&) -> QCoro::Task<int> {
            called = true;
            co_return 0;
        };
        AuthControlPlaneClient client;
        EXPECT_EQ(failureOf(client.run<int>(action, c.hosts, QString(), c.proxy)),
                  QString::fromLatin1(c.error));
        EXPECT_FALSE(called);
    }
    expectNothingLeft(paths);
}

TEST(AuthBootstrapRun, AFailingCoreEndsTheRunAndIsCleanedUp) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedAppPath paths;
    Timings quick = timings();
    quick.bootstrapConnect = 1500ms;
    ScopedTimings scoped(quick);
    const AuthBootstrapProxy proxy = AuthBootstrapProxy::fromUrl(QStringLiteral("http://127.0.0.1:9"));
    struct Case {
        const char* variable;
        QByteArray value;
        const char* error;
    };
    const Case cases[] = {
        {"STANDIN_NO_CONNECT", "1", "The bootstrap core did not connect back within 1500 ms"},
        {"STANDIN_EXIT_AT_ONCE", "1", "The bootstrap core ended before it connected."},
        {"STANDIN_WRONG_TYPE_METHODS", "initKestrix", "Failed to initialize bootstrap core."},
        {"STANDIN_WRONG_TYPE_METHODS", "startListener", "Failed to start bootstrap listener."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ScopedEnv env{{c.variable, c.value}};
        bool called = false;
        AuthHttpAction<int> action = [&called](AuthHttpClient&) -> QCoro::Task<int> {
            called = true;
            co_return 0;
        };
        AuthControlPlaneClient client;
        EXPECT_EQ(failureOf(client.run<int>(action, {QStringLiteral("panel.test")}, QString(), proxy)),
                  QString::fromLatin1(c.error));
        EXPECT_FALSE(called);
        expectNothingLeft(paths);
    }
    // The core refuses the configuration: its own text is the error of the run.
    AuthBootstrapProxy clashing = proxy;
    clashing.name = QStringLiteral("BOOTSTRAP");
    AuthControlPlaneClient plain;
    AuthHttpAction<int> never = [](AuthHttpClient&) -> QCoro::Task<int> { co_return 0; };
    EXPECT_EQ(failureOf(plain.run<int>(never, {QStringLiteral("panel.test")}, QString(), clashing)),
              QStringLiteral("proxy group 'BOOTSTRAP' is the name of another proxy or group"));
    expectNothingLeft(paths);

    AuthControlPlaneClient noCore(
        BootstrapSessionOptions{.corePath = [] { return std::optional<QString>(); }});
    AuthHttpAction<int> action = [](AuthHttpClient&) -> QCoro::Task<int> { co_return 0; };
    EXPECT_EQ(failureOf(noCore.run<int>(action, {QStringLiteral("panel.test")}, QString(), proxy)),
              QStringLiteral("Bootstrap core executable was not found."));
    expectNothingLeft(paths);
}

TEST(AuthBootstrapRun, TheActionsErrorPassesThroughAfterTheCleanUp) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedAppPath paths;
    struct PanelRefused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    AuthHttpAction<int> action = [](AuthHttpClient&) -> QCoro::Task<int> {
        throw PanelRefused("refused");
        co_return 0;
    };
    AuthControlPlaneClient client;
    EXPECT_THROW(runTask(client.run<int>(action, {QStringLiteral("panel.test")}, QString(),
                                         AuthBootstrapProxy::fromUrl(QStringLiteral("http://127.0.0.1:9"))),
                         30s),
                 PanelRefused);
    expectNothingLeft(paths);
}

TEST(AuthBootstrapRun, TheControlListenerTakesOnlyTheCoreItStarted) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedAppPath paths;
    const AuthBootstrapProxy proxy = AuthBootstrapProxy::fromUrl(QStringLiteral("http://127.0.0.1:9"));
    {
        // Another program connects while the run waits for its core (which never connects here).
        Timings quick = timings();
        quick.bootstrapConnect = 1500ms;
        ScopedTimings scoped(quick);
        ScopedEnv env{{"STANDIN_NO_CONNECT", "1"}};
        auto impostor = std::make_shared<QTcpSocket>();
        BootstrapSessionOptions options;
        options.onListening = [impostor](quint16 port) {
            QTimer::singleShot(300ms,
                               [impostor, port] { impostor->connectToHost(QHostAddress::LocalHost, port); });
        };
        BootstrapCoreSession session({QStringLiteral("panel.test")}, proxy, options);
        bool everConnected = false;
        QObject::connect(impostor.get(), &QTcpSocket::connected, [&] { everConnected = true; });
        EXPECT_EQ(failureOf(session.start()),
                  QStringLiteral("The bootstrap core did not connect back within 1500 ms"));
        EXPECT_TRUE(everConnected);
        EXPECT_EQ(impostor->state(), QAbstractSocket::UnconnectedState);
        runTask(session.dispose());
    }
    {
        // Once the core is connected, nobody else can connect at all.
        BootstrapCoreSession session({QStringLiteral("panel.test")}, proxy);
        runTask(session.start(), 30s);
        ASSERT_NE(session.processId(), 0);
        QTcpSocket late;
        bool refused = false;
        QObject::connect(&late, &QTcpSocket::errorOccurred, [&] { refused = true; });
        late.connectToHost(QHostAddress::LocalHost, session.controlPort() ? session.controlPort() : 1);
        EXPECT_TRUE(waitUntil([&] { return refused || late.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_NE(late.state(), QAbstractSocket::ConnectedState);
        runTask(session.dispose(), 30s);
    }
    expectNothingLeft(paths);
}

TEST(AuthBootstrapRun, TheConfigurationHasOneProxyOneRulePerHostAndRejectsTheRest) {
    const QStringList hosts = AuthControlPlaneClient::_normalizeHosts(
        {QStringLiteral("https://Panel.Example.COM/x?y=1"), QStringLiteral(" api.Example.com "), QString(),
         QStringLiteral("evil,MATCH,DIRECT"), QStringLiteral("panel.example.com"),
         QStringLiteral("http://[::1]:8080")});
    EXPECT_EQ(hosts, (QStringList{"panel.example.com", "api.example.com", "::1"}));
    AuthBootstrapProxy proxy =
        AuthBootstrapProxy::fromUrl(QStringLiteral("trojan://pw@t.example:443?sni=s.example"));
    proxy.name = QStringLiteral("trojan-a");
    const BootstrapCoreSession session(hosts, proxy);
    EXPECT_EQ(session.buildConfig(),
              Json::parse(R"({"mixed-port":0,"allow-lan":false,"mode":"rule","log-level":"silent",
        "ipv6":false,
        "proxies":[{"name":"trojan-a","type":"trojan","server":"t.example","port":443,"password":"pw","udp":false,
                    "sni":"s.example"}],
        "proxy-groups":[{"name":"BOOTSTRAP","type":"select","proxies":["trojan-a"]}],
        "rules":["DOMAIN,panel.example.com,BOOTSTRAP","DOMAIN,api.example.com,BOOTSTRAP","DOMAIN,::1,BOOTSTRAP",
                 "MATCH,REJECT"]})"));
    EXPECT_THROW(session.mixedPort(), AuthBootstrapError);
}

TEST(AuthBootstrapRun, StaleHomesOfEarlierRunsAreSwept) {
    QTemporaryDir root;
    const auto make = [&](const QString& name) {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return path;
    };
    const QString stale = make(QStringLiteral("auth-bootstrap-stale"));
    QFile(stale + QStringLiteral("/config.yaml")).open(QIODevice::WriteOnly);
    const QString held = make(QStringLiteral("auth-bootstrap-held"));
    auto lock = platform::createFileLock();
    ASSERT_TRUE(lock->tryLock(held + QStringLiteral("/.session.lock")));
    const QString young = make(QStringLiteral("auth-bootstrap-young"));
    const QString other = make(QStringLiteral("other-folder"));
    const QString victim = make(QStringLiteral("victim"));
    QFile::link(victim, root.filePath(QStringLiteral("auth-bootstrap-link")));
    for (const QString& path : {stale, held, other, victim}) {
        setOld(path);
    }
    EXPECT_EQ(auth::sweepStaleBootstrapHomes(root.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
    for (const QString& path : {held, young, other, victim}) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("auth-bootstrap-link"))).isSymLink());
}

TEST(AuthBootstrapRun, DeveloperTreeCoresOnlyInBuildsForTests) {
    QTemporaryDir tree;
    const AppPath saved = appPath();
    const QString empty = tree.filePath(QStringLiteral("app"));
    QDir().mkpath(empty);
    appPath() = AppPath(KnownFolders{[empty]() -> std::optional<QString> { return empty; }, {}, {}}, empty);
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(tree.path());
    EXPECT_EQ(auth::resolveBootstrapCorePath(), std::nullopt);
    const QString devCore = tree.filePath(QStringLiteral("build/windows/x64/runner/Release/OrvaneCore.exe"));
    writeFile(devCore, "core");
    const auto found = auth::resolveBootstrapCorePath();
    if (auth::testEndpointsEnabled()) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(QFileInfo(*found).canonicalFilePath(), QFileInfo(devCore).canonicalFilePath());
    } else {
        EXPECT_EQ(found, std::nullopt);
    }
    // The installed or shipped core always comes first.
    writeFile(appPath().bundledCorePath(), "shipped");
    EXPECT_EQ(auth::resolveBootstrapCorePath(), appPath().bundledCorePath());
    QDir::setCurrent(savedCwd);
    appPath() = saved;
}
