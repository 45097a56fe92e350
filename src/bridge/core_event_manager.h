#pragma once
// Fan-out of the events the core pushes (log, delay, request, loaded, crash) to the registered
// listeners: delivered asynchronously, never inside the call that published them, in the order
// published, to the listeners in registration order.

#include <QObject>
#include <QString>

#include <deque>
#include <span>
#include <vector>

#include "models/core/action.h"
#include "models/core/core_replies.h"
#include "models/reported.h"

namespace varnel {

class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;
    virtual void onLog(const Log& log) {}
    virtual void onDelay(const Delay& delay) {}
    virtual void onRequest(const TrackerInfo& info) {}
    // Consecutive request records in one call, in order (a run of ended connections: "close all"
    // ends thousands at once). By default each goes to onRequest.
    virtual void onRequests(std::span<const TrackerInfo> requests) {
        for (const TrackerInfo& info : requests) {
            onRequest(info);
        }
    }
    // The same run, to the last listener of the list, which may take the records over (move them
    // out): no listener comes after it, and the records are freed once it returns. By default read
    // like onRequests.
    virtual void takeRequests(std::span<TrackerInfo> requests) { onRequests(requests); }
    virtual void onLoaded(const QString& providerName) {}
    virtual void onCrash(const QString& message) {}
};

class CoreEventManager : public QObject {
    Q_OBJECT
public:
    explicit CoreEventManager(QObject* parent = nullptr);

    void sendEvent(CoreEvent event);
    // A request record already read from its event (where the line was read, off this thread).
    void sendRequest(TrackerInfo request);
    // A listener added twice is called twice; remove takes away the first occurrence.
    void addListener(CoreEventListener* listener);
    void removeListener(CoreEventListener* listener);

    // At most so many request records go to a listener in one call: each call hands the records
    // over to the lists that keep them, so a burst is handed over in slices, input let through
    // between them.
    static constexpr std::size_t kRequestSlice = 500;

private:
    void drain();
    void deliver(const CoreEvent& event);
    void deliverRequests(std::span<TrackerInfo> requests);

    // Published and not yet delivered: m_queue[m_head..]. One buffer kept from burst to burst, so
    // publishing an event (hundreds a second) allocates nothing on this thread.
    std::vector<CoreEvent> m_queue;
    std::size_t m_head = 0;
    // The records of the request events in m_queue, in the same order: such an event holds no data
    // of its own, its record is the next one here.
    std::deque<TrackerInfo> m_requests;
    std::vector<CoreEventListener*> m_listeners;
    bool m_scheduled = false;
};

CoreEventManager& coreEventManager();

} // namespace varnel
