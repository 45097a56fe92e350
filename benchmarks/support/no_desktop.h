#pragma once
// A desktop with nothing behind it, for benchmarks that build the client's controller layer: no system
// proxy, tray or window to act on, so the figures are the client's own work.

#include <QCoro/QCoroTask>

#include <vector>

#include "app/app_ports.h"

namespace varnel {

class NoDesktop : public DesktopPort {
public:
    QCoro::Task<void> stopSystemProxy() override { co_return; }
    QCoro::Task<void> destroyTray() override { co_return; }
    QCoro::Task<void> hideToTray() override { co_return; }
    void exitProcess() override {}
    void exitProcessFromWatchdog() override {}
    QCoro::Task<bool> saveConfig(Config) override { co_return true; }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override { return {}; }
    Brightness systemBrightness() override { return Brightness::light; }
};

} // namespace varnel
