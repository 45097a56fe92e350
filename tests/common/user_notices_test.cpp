#include "common/user_notices.h"
#include "test_support.h"

#include <QThread>

#include <vector>

using namespace varnel;

namespace {
UserNotice notice(const char* key, const char* label = "") {
    return UserNotice{QString::fromLatin1(key), QString::fromLatin1(label)};
}
} // namespace

// Notices met before anything can show them wait, in order and each once; a notice from a worker is
// told on the application's thread; with the sink gone they wait again for the next one.
TEST(UserNotices, WaitForTheSinkAreToldOnceInOrderOnTheApplicationsThread) {
    std::vector<UserNotice> shown;
    std::vector<bool> onAppThread;
    auto sink = [&](const UserNotice& n) {
        shown.push_back(n);
        onAppThread.push_back(QThread::currentThread() == qApp->thread());
    };

    tellUser(notice("waitsA", "settings.json"));
    tellUser(notice("waitsB"));
    tellUser(notice("waitsA", "settings.json"));
    tellUser(notice("waitsA", "other.json"));
    setUserNoticeSink(sink);
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 3; }));
    EXPECT_EQ(shown, (std::vector<UserNotice>{notice("waitsA", "settings.json"), notice("waitsB"),
                                              notice("waitsA", "other.json")}));

    QThread* worker = QThread::create([] {
        tellUser(notice("fromWorker", "restore.json"));
        tellUser(notice("waitsB")); // told already this run
    });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 4; }));
    EXPECT_EQ(shown.back(), notice("fromWorker", "restore.json"));

    setUserNoticeSink({});
    tellUser(notice("afterSinkGone"));
    std::vector<UserNotice> later;
    setUserNoticeSink([&](const UserNotice& n) { later.push_back(n); });
    ASSERT_TRUE(test::waitUntil([&] { return later.size() == 1; }));
    EXPECT_EQ(later.front(), notice("afterSinkGone"));
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(onAppThread, std::vector<bool>(4, true));
    setUserNoticeSink({});
}
