#include "bridge/core_event_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>

#include "bridge/control_connection.h"
#include "common/worker.h"

namespace varnel {

CoreEventManager::CoreEventManager(QObject* parent) : QObject(parent) {}

void CoreEventManager::sendEvent(CoreEvent event) {
    m_queue.push_back(std::move(event));
    if (!m_scheduled) {
        m_scheduled = true;
        QMetaObject::invokeMethod(this, &CoreEventManager::drain, Qt::QueuedConnection);
    }
}

void CoreEventManager::addListener(CoreEventListener* listener) {
    m_listeners.push_back(listener);
}

void CoreEventManager::removeListener(CoreEventListener* listener) {
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end()) {
        m_listeners.erase(it);
    }
}

void CoreEventManager::drain() {
    m_scheduled = false;
    // Events published while delivering join the queue and are delivered after the ones before them.
    // One pass delivers for at most bridge::kReplySlice and leaves the rest to the next, so a burst
    // of thousands of events (a delay test's results) lets input events through in between.
    QElapsedTimer clock;
    clock.start();
    const qint64 budget = std::chrono::nanoseconds(bridge::kReplySlice).count();
    // Delivered events are freed on a worker: under load (hundreds of ended connections a second,
    // each a tree of a few dozen small values) freeing them was the larger part of this thread's work.
    std::vector<CoreEvent> delivered;
    delivered.reserve(m_queue.size() - m_head);
    auto release = [this, &delivered] {
        if (m_head == m_queue.size()) {
            m_queue.clear();
            m_head = 0;
        } else if (m_head >= 1024 && 2 * m_head >= m_queue.size()) {
            // A queue that never empties (events coming as fast as they are delivered) does not grow
            // for good: what was delivered leaves its front.
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_head));
            m_head = 0;
        }
        if (!delivered.empty()) {
            releaseOnWorker(std::move(delivered));
        }
    };
    while (m_head < m_queue.size()) {
        if (clock.nsecsElapsed() >= budget) {
            m_scheduled = true;
            QMetaObject::invokeMethod(this, &CoreEventManager::drain, Qt::QueuedConnection);
            release();
            return;
        }
        // Moved out before delivery: a listener that publishes may grow the queue's buffer.
        delivered.push_back(std::move(m_queue[m_head++]));
        try {
            deliver(delivered.back());
        } catch (const std::exception&) {
            // An event whose data cannot be read reaches no further listener; the next event is
            // delivered as usual.
        }
    }
    release();
}

void CoreEventManager::deliver(const CoreEvent& event) {
    const std::size_t count = m_listeners.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A listener that adds or removes listeners ends this event's delivery after itself.
        if (m_listeners.size() != count) {
            return;
        }
        CoreEventListener* listener = m_listeners[i];
        const Json& data = event.data.json();
        switch (event.type) {
        case CoreEventType::log:
            listener->onLog(Log::fromJson(data));
            break;
        case CoreEventType::delay:
            listener->onDelay(Delay::fromJson(data));
            break;
        case CoreEventType::request:
            listener->onRequest(TrackerInfo::fromJson(data));
            break;
        case CoreEventType::loaded:
            listener->onLoaded(json::toText(data, "data"));
            break;
        case CoreEventType::crash:
            listener->onCrash(json::toText(data, "data"));
            break;
        }
    }
}

CoreEventManager& coreEventManager() {
    static auto* instance = new CoreEventManager(QCoreApplication::instance());
    return *instance;
}

} // namespace varnel
