#pragma once
// The application-facing facade over the core operations: one method per use, replies decoded into
// records, and the start-up copy of the shipped geo-data files. Nothing outside the bridge talks to
// CoreService directly.

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "bridge/core_service.h"
#include "models/core/core_params.h"
#include "models/core/core_replies.h"
#include "models/core/update_params.h"
#include "models/reported.h"
#include "models/task_state.h"

namespace varnel {

class CoreController {
public:
    // Turns the core's proxies answer into sorted groups on a background worker: the pipeline's
    // group task, installed by the composition root (the pipeline sits beside the bridge).
    using GroupsTask = std::function<QCoro::Task<QList<Group>>(ComputeGroupsState)>;

    explicit CoreController(CoreService& service) : m_interface(service) {}

    QCoro::Task<QString> preload() { return m_interface.preload(); }
    QCoro::Task<bool> init(int version);
    QCoro::Task<bool> isInit() { return m_interface.isInit(); }
    QCoro::Task<bool> shutdown(bool wait) { return m_interface.shutdown(wait); }
    QCoro::Task<bool> destroy() { return m_interface.destroy(); }
    bool isCompleted() const { return m_interface.isConnected(); }

    QCoro::Task<Json> getConfig(qint64 profileId);
    // The profile as the core parsed it, its rule list under "rules"; raises the core's error text.
    QCoro::Task<Json> getConfigWithPath(QString path);
    QCoro::Task<Json> getConfigWithData(QString text);
    QCoro::Task<QString> validateConfig(QString path) { return m_interface.validateConfig(std::move(path)); }
    // The core's verdict (the empty text: valid); none when no core answered.
    QCoro::Task<std::optional<QString>> validateConfigReply(QString path) {
        return m_interface.validateConfigReply(std::move(path));
    }
    QCoro::Task<std::optional<QString>> validateConfigWithData(QString text);
    // Starts "setupConfig", runs preloadInvoke at once (its requests go out after the setup request),
    // then waits for the setup reply.
    QCoro::Task<QString> setupConfig(SetupParams params,
                                     std::function<QCoro::Task<void>()> preloadInvoke = {});
    QCoro::Task<QString> updateConfig(UpdateParams params) {
        return m_interface.updateConfig(std::move(params));
    }
    // "getProxies", then the group task with the answer and the given inputs.
    QCoro::Task<QList<Group>> getProxiesGroups(QString defaultTestUrl, DelayMap delayMap, TextMap selectedMap,
                                               ProxiesSortType sortType);
    QCoro::Task<QString> changeProxy(ChangeProxyParams params) {
        return m_interface.changeProxy(std::move(params));
    }
    QCoro::Task<Traffic> getTraffic(bool onlyStatisticsProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyStatisticsProxy);
    void resetTraffic() { m_interface.resetTraffic(); }
    QCoro::Task<Delay> getDelay(QString testUrl, QString proxyName);
    QCoro::Task<QList<TrackerInfo>> getConnections();
    // The live connections in the core's order; none when the core gave no reply (not connected, out
    // of time). The reply is read on a worker: tens of thousands of connections are megabytes of JSON.
    // A reply that cannot be read raises.
    QCoro::Task<std::optional<QList<TrackerInfo>>> readConnections();
    void closeConnections();
    void resetConnections();
    void closeConnection(QString id);
    QCoro::Task<QList<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
    QCoro::Task<QString> updateExternalProvider(QString name) {
        return m_interface.updateExternalProvider(std::move(name));
    }
    QCoro::Task<QString> sideLoadExternalProvider(QString data, QString providerName) {
        return m_interface.sideLoadExternalProvider(std::move(data), std::move(providerName));
    }
    QCoro::Task<QString> updateGeoData(UpdateGeoDataParams params) {
        return m_interface.updateGeoData(std::move(params));
    }
    // None when no core answered.
    QCoro::Task<std::optional<QString>> updateGeoDataReply(UpdateGeoDataParams params) {
        return m_interface.updateGeoDataReply(std::move(params));
    }
    void startLog() { m_interface.startLog(); }
    void stopLog() { m_interface.stopLog(); }
    QCoro::Task<bool> startListener() { return m_interface.startListener(); }
    QCoro::Task<bool> stopListener() { return m_interface.stopListener(); }
    QCoro::Task<qint64> getMemory();
    QCoro::Task<void> requestGc();
    QCoro::Task<std::optional<CoreVersionInfo>> getCoreVersion() { return m_interface.getCoreVersion(); }
    QCoro::Task<QString> deleteFile(QString path) { return m_interface.deleteFile(std::move(path)); }

    // Copies the shipped geo-data files into the home directory where missing or shorter than the
    // shipped ones, on a worker (each copy syncs to disk). One that cannot be written (a full disk) is
    // logged and told, and the core starts without it; only a home that cannot be made, or a shipped
    // file missing from the build, ends the process.
    QCoro::Task<void> initGeo();

    static void setGroupsTask(GroupsTask task);
    // Where the shipped geo files are read from (a resource folder by default).
    static QString geoAssetDir();

    CoreService& service() { return m_interface; }

private:
    CoreService& m_interface;
};

// The process-wide facade over coreService(), created on first use.
CoreController& coreController();

} // namespace varnel
