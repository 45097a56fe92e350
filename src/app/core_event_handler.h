#pragma once
// The core manager's listener of the events the core pushes: logs and connection records go to their
// lists, delays to the table (groups re-read after a quiet period), a loaded provider is read again,
// and a crash while connected marks the core disconnected, stops a running proxy as a stop would and
// shuts the core down.

#include <memory>

#include "bridge/core_event_manager.h"
#include "common/owner_guard.h"

namespace varnel {

class AppController;

class CoreEventHandler : public CoreEventListener {
public:
    explicit CoreEventHandler(AppController& controller);
    ~CoreEventHandler() override;

    void onLog(const Log& log) override;
    void onDelay(const Delay& delay) override;
    void onRequest(const TrackerInfo& info) override;
    void onRequests(std::span<const TrackerInfo> requests) override;
    void takeRequests(std::span<TrackerInfo> requests) override;
    void onLoaded(const QString& providerName) override;
    void onCrash(const QString& message) override;

private:
    AppController& m_controller;
    // False once this handler is gone; it goes before its controller, so while it holds the
    // controller is there too.
    AliveFlag m_alive = std::make_shared<bool>(true);
};

} // namespace varnel
