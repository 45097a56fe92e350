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
    if (event.type == CoreEventType::request) {
        // Read into its record now, so that every request in the queue is one and a run of them goes
        // out in one call; one that cannot be read reaches no listener.
        try {
            sendRequest(TrackerInfo::fromJson(event.data.json()));
        } catch (const std::exception&) {
        }
        return;
    }
    m_queue.push_back(std::move(event));
    if (!m_scheduled) {
        m_scheduled = true;
        QMetaObject::invokeMethod(this, &CoreEventManager::drain, Qt::QueuedConnection);
    }
}

void CoreEventManager::sendRequest(TrackerInfo request) {
    m_requests.push_back(std::move(request));
    m_queue.push_back(CoreEvent{.type = CoreEventType::request, .data = JsonValue()});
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
        if (m_queue[m_head].type == CoreEventType::request) {
            // The run of request records from here, a slice at a time; the records are freed on a
            // worker like the events.
            std::size_t run = 0;
            while (run < kRequestSlice && m_head + run < m_queue.size() &&
                   m_queue[m_head + run].type == CoreEventType::request) {
                ++run;
            }
            std::vector<TrackerInfo> records;
            records.reserve(run);
            for (std::size_t i = 0; i < run; ++i) {
                records.push_back(std::move(m_requests.front()));
                m_requests.pop_front();
            }
            m_head += run;
            deliverRequests(records);
            releaseOnWorker(std::move(records));
            continue;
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

void CoreEventManager::deliverRequests(std::span<TrackerInfo> requests) {
    const std::size_t count = m_listeners.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (m_listeners.size() != count) {
            return;
        }
        try {
            if (i + 1 == count) {
                // The last one may move the records into the list that keeps them: copying records
                // read on another thread cost this thread a cache miss for each of their texts.
                m_listeners[i]->takeRequests(requests);
            } else {
                m_listeners[i]->onRequests(requests);
            }
        } catch (const std::exception&) {
        }
    }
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
            // Never here: request events travel as their records (deliverRequests).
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
