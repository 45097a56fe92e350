/*
 * Passes each distinct notice to an installed sink and holds it back while there is none. tellUser
 * and setUserNoticeSink change one shared state under its mutex, release the lock and then hand a
 * batch to deliver. That queues a call on the application object, so the sink runs later from the
 * event loop, even when the caller is already on that thread.
 */
#include "common/user_notices.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <vector>

namespace varnel {

namespace {

struct Notices {
    QMutex mutex;
    // Shared, so that a delivery already queued keeps the function it was given when a later call
    // replaces or clears the sink.
    std::shared_ptr<std::function<void(const UserNotice&)>> sink;
    std::vector<UserNotice> waiting;
    std::vector<UserNotice> told; // a run tells each notice once, whoever notes it again
};

Notices& notices() {
    static Notices instance;
    return instance;
}

// The sink is called on the application's thread and outside the lock: what it shows may note
// another notice.
void deliver(std::shared_ptr<std::function<void(const UserNotice&)>> sink, std::vector<UserNotice> batch) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || batch.empty()) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [sink = std::move(sink), batch = std::move(batch)] {
            for (const UserNotice& notice : batch) {
                (*sink)(notice);
            }
        },
        Qt::QueuedConnection);
}

} // namespace

void tellUser(UserNotice notice) {
    Notices& all = notices();
    std::shared_ptr<std::function<void(const UserNotice&)>> sink;
    {
        QMutexLocker lock(&all.mutex);
        for (const UserNotice& earlier : all.told) {
            if (earlier == notice) {
                return;
            }
        }
        for (const UserNotice& earlier : all.waiting) {
            if (earlier == notice) {
                return;
            }
        }
        if (!all.sink) {
            all.waiting.push_back(std::move(notice));
            return;
        }
        // Recorded under the same lock as the checks above, so two threads noting equal notices
        // cannot both pass them.
        all.told.push_back(notice);
        sink = all.sink;
    }
    deliver(std::move(sink), {std::move(notice)});
}

void setUserNoticeSink(std::function<void(const UserNotice&)> show) {
    Notices& all = notices();
    std::shared_ptr<std::function<void(const UserNotice&)>> sink;
    std::vector<UserNotice> batch;
    {
        QMutexLocker lock(&all.mutex);
        if (!show) {
            all.sink.reset();
            return;
        }
        all.sink = std::make_shared<std::function<void(const UserNotice&)>>(std::move(show));
        sink = all.sink;
        // Leaves waiting empty; the batch joins told below, so that equal notices noted later are
        // still dropped.
        batch = std::exchange(all.waiting, {});
        all.told.insert(all.told.end(), batch.begin(), batch.end());
    }
    deliver(std::move(sink), std::move(batch));
}

} // namespace varnel
