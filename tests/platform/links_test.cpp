#include "standin.h"
#include "test_support.h"

#include "common/print.h"
#include "platform/incoming_links.h"
#include "platform/link_manager.h"
#include "platform/single_instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnel::platform;
using varnel::test::TempHome;
using varnel::test::waitUntil;

TEST(InstallLink, OnlyInstallConfigWithAWebUrlCarriesAProfile) {
    struct Case {
        const char* link;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {"kestrix://install-config?url=https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3Dab%26flag%3D1",
         QString("https://example.com/sub?token=ab&flag=1")},
        {"orvane://install-config?url=http://example.com/a", QString("http://example.com/a")},
        {"kestrixmeta://install-config?name=x&url=HTTPS%3A%2F%2Fexample.com%2F",
         QString("HTTPS://example.com/")},
        {"kestrix://install-config?url=https%3A%2F%2Fexample.com%2Fp%2Bq",
         QString("https://example.com/p+q")},
        {"kestrix://install-config?url=https://example.com/a+b", QString("https://example.com/a+b")},
        {"kestrix://install-config", std::nullopt},
        {"kestrix://install-config?name=x", std::nullopt},
        {"kestrix://other?url=https%3A%2F%2Fexample.com", std::nullopt},
        {"kestrix://install-configX?url=https%3A%2F%2Fexample.com", std::nullopt},
        {"kestrix://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd", std::nullopt},
        {"kestrix://install-config?url=ftp%3A%2F%2Fexample.com%2Fa", std::nullopt},
        {"kestrix://install-config?url=javascript%3Aalert(1)", std::nullopt},
        {"kestrix://install-config?url=https%3Aexample.com", std::nullopt},
        {"kestrix://install-config?url=", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installUrlFromLink(c.link), c.url) << c.link;
    }
}

TEST(LinkManagerTest, LinksWaitForTheListenerAndReachOnlyTheLatestOneOnce) {
    IncomingLinks links("varnel-links-unit-test");
    links.addLaunchLinks(
        IncomingLinks::linksIn({"--silent", "kestrix://install-config?url=https%3A%2F%2Fa.example%2F",
                                "https://not-ours.example/"}));
    EXPECT_EQ(links.launchLinks().size(), 1);

    LinkManager manager(links);
    QStringList first, second;
    manager.initAppLinksListen([&](const QString& url) { first << url; });
    manager.initAppLinksListen([&](const QString& url) { second << url; });
    ASSERT_TRUE(waitUntil([&] { return second.size() == 1; }));
    // The other link goes first: once b has arrived, the one delivered before it was handled too.
    links.deliver("orvane://something-else");
    links.deliver("orvane://install-config?url=https%3A%2F%2Fb.example%2F");
    waitUntil([&] { return second.size() >= 2; });
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, QStringList({"https://a.example/", "https://b.example/"}));

    manager.destroy();
    EXPECT_FALSE(manager.isListening());
    links.deliver("orvane://install-config?url=https%3A%2F%2Fc.example%2F");
    varnel::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(second.size(), 2);
}

TEST(SingleInstance, TheLockIsExclusiveAndSurvivesNothingButTheHolder) {
    TempHome home;
    const QString path = home.file("Orvane.lock");
    {
        FlockInstanceLock firstBackend, secondBackend;
        SingleInstanceLock first(firstBackend, path, nullptr), second(secondBackend, path, nullptr);
        EXPECT_EQ(varnel::test::runTask(first.acquire()), std::optional<bool>(true));
        EXPECT_EQ(varnel::test::runTask(first.acquire()), std::optional<bool>(true));
        EXPECT_EQ(varnel::test::runTask(second.acquire()), std::optional<bool>(false));
        EXPECT_TRUE(QFile::exists(path));
    }
    // Released with its holder.
    FlockInstanceLock again;
    EXPECT_TRUE(again.tryLock(path));
    // A lock file that cannot be created answers false instead of failing.
    FlockInstanceLock blocked;
    EXPECT_FALSE(blocked.tryLock(home.file("Orvane.lock/inside")));
}

// A link planted at the lock's path would have the lock's open empty the file it leads to, outside
// the home: the link is kept aside, the file it leads to keeps its bytes, and the lock is made anew.
// A lock file's content means nothing, and is never emptied either.
TEST(SingleInstance, TheLockNeverWritesThroughALinkNorEmptiesItsFile) {
    TempHome home;
    const QString outside = home.file("elsewhere/precious");
    varnel::test::writeFile(outside, "x");
    const QString path = home.file("data/Orvane.lock");
    ASSERT_TRUE(QDir().mkpath(home.file("data")));
    ASSERT_TRUE(QFile::link(outside, path));
    {
        FlockInstanceLock backend;
        EXPECT_TRUE(backend.tryLock(path));
        EXPECT_EQ(varnel::test::fileBytes(outside), QByteArray("x"));
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_EQ(QFileInfo(path + ".not-a-file").symLinkTarget(), outside);
    }
    varnel::test::writeFile(path, "left by an earlier version");
    FlockInstanceLock again;
    EXPECT_TRUE(again.tryLock(path));
    EXPECT_EQ(varnel::test::fileBytes(path), QByteArray("left by an earlier version"));
}

// A lock that cannot be made for a reason other than another process holding it (what is at its path
// cannot be moved aside, every name it could be kept under taken; a folder the lock cannot be made in)
// is no running instance: acquiring it raises, naming the lock, where it used to answer as a second
// instance does (which leaves without a word). What is at the path stays as it was. One another
// process holds answers false as ever.
TEST(SingleInstance, ALockThatCannotBeMadeRaisesAndOneHeldElsewhereDoesNot) {
    enum class At { link, folder, fileAsFolder, heldElsewhere };
    struct Case {
        const char* name;
        At at;
    };
    const Case cases[] = {
        {"a link, no aside name free", At::link},
        {"a folder, no aside name free", At::folder},
        {"a file where its folder should be", At::fileAsFolder},
        {"held by another holder (as a running instance holds it)", At::heldElsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString outside = home.file("elsewhere/precious");
        varnel::test::writeFile(outside, "x");
        QString path = home.file("data/Orvane.lock");
        ASSERT_TRUE(QDir().mkpath(home.file("data")));
        FlockInstanceLock holder;
        switch (c.at) {
        case At::link:
            ASSERT_TRUE(QFile::link(outside, path));
            break;
        case At::folder:
            varnel::test::writeFile(path + "/inside", "y");
            break;
        case At::fileAsFolder:
            varnel::test::writeFile(home.file("data/file"), "z");
            path = home.file("data/file/Orvane.lock");
            break;
        case At::heldElsewhere:
            ASSERT_TRUE(holder.tryLock(path));
            break;
        }
        const bool asideNamesTaken = c.at == At::link || c.at == At::folder;
        for (int i = 0; asideNamesTaken && i < 100; ++i) {
            varnel::test::writeFile(path + ".not-a-file" + (i == 0 ? QString() : "." + QString::number(i)),
                                    "taken");
        }
        FlockInstanceLock backend;
        SingleInstanceLock lock(backend, path, nullptr);
        std::optional<QString> raised;
        std::optional<bool> acquired;
        try {
            acquired = varnel::test::runTask(lock.acquire());
        } catch (const InstanceLockFailed& e) {
            raised = e.path();
            std::printf("raised: %s\n", e.what());
        }
        EXPECT_FALSE(lock.isHeld());
        if (c.at == At::heldElsewhere) {
            EXPECT_EQ(acquired, std::optional<bool>(false));
            EXPECT_FALSE(raised);
            continue;
        }
        EXPECT_EQ(raised, std::optional<QString>(path));
        EXPECT_EQ(varnel::test::fileBytes(outside), QByteArray("x"));
        if (c.at == At::link) {
            EXPECT_EQ(QFileInfo(path).symLinkTarget(), outside);
        }
        if (c.at == At::folder) {
            EXPECT_EQ(varnel::test::fileBytes(path + "/inside"), QByteArray("y"));
        }
        if (asideNamesTaken) {
            EXPECT_EQ(varnel::test::fileBytes(path + ".not-a-file.99"), QByteArray("taken"));
        }
    }
}

namespace {
QString probePath() {
    return QStringLiteral(VARNEL_BIN_DIR "/platform_instance_probe");
}
} // namespace

TEST(SingleInstance, SecondProcessHandsItsLinkToTheFirstAndExitsWithZero) {
    TempHome home;
    const QString lockPath = home.file("Orvane.lock");
    QProcess first;
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.start(probePath(), {lockPath});
    ASSERT_TRUE(first.waitForStarted(10000)) << first.errorString().toStdString();
    QByteArray firstOutput;
    auto collect = [&] {
        firstOutput += first.readAllStandardOutput();
        return firstOutput;
    };
    ASSERT_TRUE(waitUntil([&] { return collect().contains("READY\n"); }, std::chrono::seconds(20)));

    const QString link = "kestrix://install-config?url=https%3A%2F%2Fsub.example%2Fapi%3Ftoken%3Dab%26x%3D1";
    QProcess second;
    second.start(probePath(), {lockPath, link});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardOutput().contains("READY"));

    ASSERT_TRUE(waitUntil([&] { return collect().contains("INSTALL "); }, std::chrono::seconds(20)));
    varnel::test::spin(std::chrono::milliseconds(300));
    const QByteArray output = collect();
    EXPECT_EQ(output.count("INSTALL https://sub.example/api?token=ab&x=1\n"), 1) << output.toStdString();
    EXPECT_EQ(output.count("INSTALL "), 1);
    EXPECT_EQ(first.state(), QProcess::Running);

    // A start without a link leaves quietly too.
    QProcess third;
    third.start(probePath(), {lockPath});
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(5000);
}

namespace {

// Every place the link socket of that lock file may be, whichever one a process chose.
QStringList linkSocketCandidates(const QString& lockPath) {
    const QString name =
        "varnel-links-" +
        QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    const QString uid = QString::number(::geteuid());
    QStringList out;
    for (const QString& folder :
         {QFileInfo(lockPath).absolutePath(), "/run/user/" + uid, "/tmp/varnel-" + uid}) {
        out << QDir(folder).filePath(name);
    }
    return out;
}

QStringList existing(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths) {
        if (QFileInfo::exists(path)) {
            out << path;
        }
    }
    return out;
}

// A first instance of the probe, up and listening.
struct FirstInstance {
    QProcess process;
    QByteArray output;
    explicit FirstInstance(const QString& lockPath, const QProcessEnvironment& environment =
                                                        QProcessEnvironment::systemEnvironment()) {
        process.setProcessEnvironment(environment);
        process.start(probePath(), {lockPath});
        process.waitForStarted(10000);
    }
    ~FirstInstance() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool says(const QByteArray& text) {
        return waitUntil(
                   [&] {
                       output += process.readAllStandardOutput();
                       return output.contains(text) || process.state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(20)) &&
               output.contains(text);
    }
};

// A second instance with a link: its exit code, or -1 when it did not end normally.
int handOver(const QString& lockPath, const QString& link, QByteArray* errors) {
    QProcess second;
    second.start(probePath(), {lockPath, link});
    if (!second.waitForStarted(10000) ||
        !waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(20))) {
        return -1;
    }
    *errors = second.readAllStandardError();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

} // namespace

TEST(SingleInstance, ANewHomesFirstInstanceGetsTheLinkAndItsSocketGoesWithIt) {
    TempHome home;
    // Nothing of the client's home exists yet.
    const QString lockPath = home.file("data/Varnel/Orvane.lock");
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(lockPath).absolutePath()));
    const QStringList candidates = linkSocketCandidates(lockPath);
    for (const QString& path : candidates) {
        QFile::remove(path);
    }
    const QString link = "kestrix://install-config?url=https%3A%2F%2Fsub.example%2Ffirst";
    // Ended by the system through the exit path, or by the exit's watchdog on its own thread while the
    // UI thread is held past the limit: the socket and the private temporary folder go with the process
    // either way, and it ends with 0.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the watchdog's end, the UI thread held" : "the exit path");
        const varnel::test::ScopedTimings scaled(0.2);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (held) {
            environment.insert("PROBE_HOLD_ON_TERMINATE_MS",
                               QString::number(varnel::timings().exitWatchdog.count()));
        }
        FirstInstance first(lockPath, environment);
        ASSERT_TRUE(first.says("READY\n")) << first.output.toStdString();
        QByteArray errors;
        EXPECT_EQ(handOver(lockPath, link, &errors), 0);
        EXPECT_EQ(errors, QByteArray());
        EXPECT_TRUE(first.says("INSTALL https://sub.example/first\n")) << first.output.toStdString();
        EXPECT_EQ(existing(candidates).size(), 1) << existing(candidates).join(", ").toStdString();
        const QRegularExpressionMatch temp = QRegularExpression("TEMP ([^\n]+)\n").match(first.output);
        EXPECT_EQ(temp.hasMatch(), held) << first.output.toStdString();
        const QString tempFolder = temp.captured(1);
        EXPECT_TRUE(tempFolder.isEmpty() || QFileInfo(tempFolder).isDir());

        first.process.terminate();
        if (held) {
            EXPECT_TRUE(first.says("HELD\n")) << first.output.toStdString();
        }
        ASSERT_TRUE(first.process.waitForFinished(20000));
        EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.process.exitCode(), 0);
        EXPECT_EQ(existing(candidates), QStringList());
        EXPECT_FALSE(!tempFolder.isEmpty() && QFileInfo::exists(tempFolder)) << tempFolder.toStdString();
    }

    // A run that was killed leaves its socket; the next first instance listens all the same.
    {
        FirstInstance killed(lockPath);
        ASSERT_TRUE(killed.says("READY\n"));
        killed.process.kill();
        killed.process.waitForFinished(5000);
    }
    ASSERT_EQ(existing(candidates).size(), 1);
    FirstInstance next(lockPath);
    ASSERT_TRUE(next.says("READY\n")) << next.output.toStdString();
    QByteArray errors;
    EXPECT_EQ(handOver(lockPath, link, &errors), 0);
    EXPECT_TRUE(next.says("INSTALL https://sub.example/first\n")) << next.output.toStdString();
}

namespace {

// Another local user's process listening on Unix sockets: it binds them in a folder it may write to
// and reports every byte that reaches it. The test process must be root to become that user.
class Squatter {
public:
    static constexpr uid_t kNobody = 65534;

    // Binds `names` (socket file names) in `folder` after becoming the other user. It enters the folder
    // first: the folders above it may be closed to that user (a private temporary folder of the run's).
    Squatter(const QString& folder, const QStringList& names) {
        int ready[2];
        int report[2];
        if (::pipe(ready) != 0 || ::pipe(report) != 0) {
            return;
        }
        const QByteArray where = QFile::encodeName(folder);
        std::vector<QByteArray> paths;
        for (const QString& name : names) {
            paths.push_back(QFile::encodeName(name));
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Child: plain system calls only.
            ::close(ready[0]);
            ::close(report[0]);
            if (::chdir(where.constData()) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(2);
            }
            std::vector<int> listeners;
            for (const QByteArray& path : paths) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
                if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                    ::listen(fd, 8) != 0) {
                    ::_exit(3);
                }
                listeners.push_back(fd);
            }
            (void)!::write(ready[1], "r", 1);
            std::vector<pollfd> polled;
            for (int fd : listeners) {
                polled.push_back(pollfd{fd, POLLIN, 0});
            }
            for (int round = 0; round < 300; ++round) {
                if (::poll(polled.data(), polled.size(), 100) <= 0) {
                    continue;
                }
                for (const pollfd& p : polled) {
                    if (!(p.revents & POLLIN)) {
                        continue;
                    }
                    const int client = ::accept(p.fd, nullptr, nullptr);
                    char buffer[4096];
                    pollfd in{client, POLLIN, 0};
                    while (::poll(&in, 1, 500) > 0) {
                        const ssize_t n = ::read(client, buffer, sizeof buffer);
                        if (n <= 0) {
                            break;
                        }
                        (void)!::write(report[1], buffer, static_cast<size_t>(n));
                    }
                    ::close(client);
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(report[1]);
        m_report = report[0];
        char byte = 0;
        m_listening = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~Squatter() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0) {
            ::close(m_report);
        }
    }
    bool listening() const { return m_listening; }
    // Everything the squatter was sent so far.
    QByteArray received() {
        QByteArray out;
        pollfd in{m_report, POLLIN, 0};
        char buffer[4096];
        while (::poll(&in, 1, 0) > 0) {
            const ssize_t n = ::read(m_report, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            out.append(buffer, n);
        }
        return out;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
    bool m_listening = false;
};

} // namespace

TEST(SingleInstance, ALinkIsNeverHandedToAnotherUsersSocket) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "becoming another user needs root";
    }
    TempHome home;
    const QString lockPath = home.file("Orvane.lock");
    const QString name = IncomingLinks::serverNameFor(lockPath);
    // A temporary folder everyone shares (anyone may make names in it, sticky), made by the test in
    // its home and standing for the temporary folder meanwhile, whatever TMPDIR this run has (a
    // private one would keep the other user out and prove nothing).
    const QString shared = home.file("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    varnel::test::ScopedEnv temp{{"TMPDIR", QFile::encodeName(shared)}};
    // The other user listens under every name it can work out: the name in the shared temporary
    // folder, and (planted there as if it could) the very socket path this user would use.
    const QString tempName =
        QDir::tempPath() + "/varnel-links-" +
        QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    Squatter squatter(QDir::tempPath(), {QFileInfo(tempName).fileName(), "planted"});
    ASSERT_TRUE(squatter.listening());
    QDir().mkpath(QFileInfo(name).absolutePath());
    ASSERT_TRUE(QFile::rename(QDir(shared).filePath("planted"), name)) << name.toStdString();

    IncomingLinks second(name);
    second.addLaunchLinks({"kestrix://install-config?url=https%3A%2F%2Fsub.example%2Fa%3Ftoken%3Dsecret"});
    EXPECT_FALSE(second.handOver(std::chrono::milliseconds(600)));
    varnel::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(squatter.received(), QByteArray());
}

TEST(SingleInstance, TheLinkSocketLivesWhereOnlyThisUserCanCreateNames) {
    TempHome home;
    const QString lockFolder = home.file("data/varnel");
    QDir().mkpath(lockFolder);
    const QString lockPath = lockFolder + "/Orvane.lock";
    const QString uid = QString::number(::geteuid());
    // Past the lock file's folder: this user's runtime folder by its fixed path, else a private folder
    // in /tmp.
    const QString runtime = "/run/user/" + uid;
    struct stat info {};
    const bool runtimeIsOurs = ::lstat(QFile::encodeName(runtime).constData(), &info) == 0 &&
                               S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && !(info.st_mode & 0022);
    const QString fallback = runtimeIsOurs ? runtime : "/tmp/varnel-" + uid;
    struct Case {
        const char* what;
        mode_t lockFolderMode;
        QString folder;
    };
    const Case cases[] = {
        {"the lock file's folder", 0755, lockFolder},
        {"a lock folder others may write to", 0777, fallback},
    };
    for (const Case& c : cases) {
        ::chmod(QFile::encodeName(lockFolder).constData(), c.lockFolderMode);
        const QString name = IncomingLinks::serverNameFor(lockPath);
        EXPECT_EQ(QFileInfo(name).absolutePath(), c.folder) << c.what;
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith("varnel-links-")) << c.what;
    }
    ::chmod(QFile::encodeName(lockFolder).constData(), 0755);

    // A second instance started with another environment finds the same listener.
    const QString withRuntime = IncomingLinks::serverNameFor(lockPath);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString without = IncomingLinks::serverNameFor(lockPath);
    qputenv("TMPDIR", home.file("elsewhere").toUtf8());
    const QString otherTemp = IncomingLinks::serverNameFor(lockPath);
    hadTemp ? qputenv("TMPDIR", savedTemp) : qunsetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    EXPECT_EQ(without, withRuntime);
    EXPECT_EQ(otherTemp, withRuntime);
}

TEST(LinkManagerTest, TheLogShowsALinkOnlyAsSchemeAndHost) {
    IncomingLinks links("varnel-links-log-test");
    LinkManager manager(links);
    QStringList log;
    varnel::commonPrint().setSink(
        varnel::CommonPrint::Sink([&](varnel::LogLevel, const QString& line) { log.append(line); }));
    QStringList installed;
    manager.initAppLinksListen([&](const QString& url) { installed << url; });
    links.deliver("kestrix://install-config?url=https%3A%2F%2Fsub.example%2Fapi%3Ftoken%3DT0K3N");
    links.deliver("kestrix://install-config?url=https://user:pa55@sub.example/my plan?token=T0K3N");
    waitUntil([&] { return log.join('\n').count("onAppLink: kestrix://install-config") >= 2; });
    varnel::test::spin(std::chrono::milliseconds(50)); // no event to wait for: a second install would come
    varnel::commonPrint().clearSink();
    EXPECT_EQ(installed.size(), 1);
    const QString joined = log.join('\n');
    EXPECT_EQ(joined.count("onAppLink: kestrix://install-config"), 2) << joined.toStdString();
    for (const char* secret : {"T0K3N", "pa55", "user", "my plan", "sub.example"}) {
        EXPECT_FALSE(joined.contains(secret)) << secret << " in " << joined.toStdString();
    }
}
