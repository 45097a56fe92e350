#pragma once
// Fan-out of the events the core pushes (log, delay, request, loaded, crash) to the registered
// listeners: delivered asynchronously, never inside the call that published them, in the order
// published, to the listeners in registration order.

#include <QObject>
#include <QString>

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
    virtual void onLoaded(const QString& providerName) {}
    virtual void onCrash(const QString& message) {}
};

class CoreEventManager : public QObject {
    Q_OBJECT
public:
    explicit CoreEventManager(QObject* parent = nullptr);

    void sendEvent(CoreEvent event);
    // A listener added twice is called twice; remove takes away the first occurrence.
    void addListener(CoreEventListener* listener);
    void removeListener(CoreEventListener* listener);

private:
    void drain();
    void deliver(const CoreEvent& event);

    // Published and not yet delivered: m_queue[m_head..]. One buffer kept from burst to burst, so
    // publishing an event (hundreds a second) allocates nothing on this thread.
    std::vector<CoreEvent> m_queue;
    std::size_t m_head = 0;
    std::vector<CoreEventListener*> m_listeners;
    bool m_scheduled = false;
};

CoreEventManager& coreEventManager();

} // namespace varnel
