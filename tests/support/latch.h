#pragma once
// Holds a worker at a point of the test's choosing (a write that has begun, a sync the disk holds)
// until the test lets it go; the test can wait until the worker has got there.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "test_support.h"

namespace varnel::test {

class Latch {
public:
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // On the worker: notes that it got here, then waits until open().
    void wait() {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // The same, at most `bound` (a thread the test itself needs again, such as the UI thread). Answers
    // whether it was let go.
    bool waitFor(std::chrono::milliseconds bound) {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        return m_changed.wait_for(lock, scaledWait(bound), [this] { return m_open; });
    }
    bool entered() {
        const std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_entered = false;
};

} // namespace varnel::test
