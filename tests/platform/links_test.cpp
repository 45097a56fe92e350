#include "test_support.h"

#include "platform/incoming_links.h"
#include "platform/link_manager.h"
#include "platform/single_instance_lock.h"

#include <QProcess>

#include <gtest/gtest.h>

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
    links.deliver("orvane://install-config?url=https%3A%2F%2Fb.example%2F");
    links.deliver("orvane://something-else");
    varnel::test::spin(std::chrono::milliseconds(50));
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
