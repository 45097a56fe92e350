#pragma once
// The typed core operations over the generic call. Every operation turns a missing reply (no
// connection within the wait, time limit passed, shutdown) into its fixed default instead of
// raising: false for yes/no operations, the empty text for text operations (where the empty text
// also means success), an empty record or none for record operations.

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "common/enums.h"
#include "models/core/action.h"
#include "models/core/core_params.h"
#include "models/core/core_replies.h"
#include "models/core/update_params.h"
#include "models/reported.h"

namespace varnel {

// The JSON type an operation's reply data must have; a reply of another type leaves the call
// unanswered until its limit.
enum class ReplyShape { any, boolean, text, object };
ReplyShape replyShape(ActionMethod method);
// True when the data fits the shape (null fits every shape: it answers "no value").
bool replyFits(ReplyShape shape, const Json& data);

// getConfig's answer: the core's own Result (its parsed configuration, or its error), or, when the
// client has no parsed configuration from it, the catalogue key of why: no core connected, no answer
// within the limit, or an answer that is no configuration (a success whose data is not an object).
struct ConfigReply {
    Result<Json> result;
    QString failureKey; // empty: result is the core's answer

    static ConfigReply failed(const QString& key);
};

class CoreHandlerInterface {
public:
    using Millis = std::chrono::milliseconds;
    virtual ~CoreHandlerInterface() = default;

    // The generic call: waits at most Timings::coreConnectionWait for a connection (logging
    // "Invoke pre <method> timeout <error>" at error level and answering none when none came), then
    // sends the request and waits for the reply within the limit (Timings::defaultTimeout when
    // none). Answers the reply line, or none.
    QCoro::Task<std::optional<ActionResult>> _invoke(ActionMethod method, Json data = nullptr,
                                                     std::optional<Millis> timeout = std::nullopt);

    // The value that completes a call: the reply's data; for getConfig its Result.
    static Json parasResult(const ActionResult& result);

    // ---- typed operations (wire names in comments) ----
    QCoro::Task<bool> init(InitParams params);         // initKestrix
    QCoro::Task<bool> isInit();                        // getIsInit
    QCoro::Task<bool> forceGc();                       // forceGc
    QCoro::Task<QString> validateConfig(QString path); // validateConfig
    // The same call, none when no core answered: a profile nobody checked is no valid profile.
    QCoro::Task<std::optional<QString>> validateConfigReply(QString path);
    QCoro::Task<QString> updateConfig(UpdateParams params);                  // updateConfig
    QCoro::Task<ConfigReply> getConfig(QString path);                        // getConfig
    QCoro::Task<ProxiesData> getProxies();                                   // getProxies
    QCoro::Task<QString> changeProxy(ChangeProxyParams params);              // changeProxy
    QCoro::Task<QString> getTraffic(bool onlyStatisticsProxy);               // getTraffic
    QCoro::Task<QString> getTotalTraffic(bool onlyStatisticsProxy);          // getTotalTraffic
    void resetTraffic();                                                     // resetTraffic (not awaited)
    QCoro::Task<QString> asyncTestDelay(QString testUrl, QString proxyName); // asyncTestDelay, 6 s
    QCoro::Task<QString> getConnections();                                   // getConnections
    QCoro::Task<bool> closeConnections();                                    // closeConnections
    QCoro::Task<bool> resetConnections();                                    // resetConnections
    QCoro::Task<bool> closeConnection(QString id);                           // closeConnection
    QCoro::Task<QString> getExternalProviders();                             // getExternalProviders
    QCoro::Task<QString> getExternalProvider(QString name);                  // getExternalProvider
    QCoro::Task<QString> updateGeoData(UpdateGeoDataParams params);          // updateGeoData
    // The same call, none when no core answered (not connected, time limit): no answer is no success.
    QCoro::Task<std::optional<QString>> updateGeoDataReply(UpdateGeoDataParams params);
    // getConnections' answer as the UTF-8 text the core sent, taken over from the reply (never made
    // UTF-16: tens of thousands of connections are megabytes); none without a text answer.
    QCoro::Task<std::optional<std::string>> getConnectionsText();
    QCoro::Task<QString> updateExternalProvider(QString name); // updateExternalProvider
    QCoro::Task<QString> sideLoadExternalProvider(QString data, QString providerName);
    void startLog();                                              // startLog (not awaited)
    void stopLog();                                               // stopLog (not awaited)
    QCoro::Task<bool> startListener();                            // startListener
    QCoro::Task<bool> stopListener();                             // stopListener
    QCoro::Task<QString> getMemory();                             // getMemory
    QCoro::Task<std::optional<CoreVersionInfo>> getCoreVersion(); // getCoreVersion, 2 s
    QCoro::Task<QString> setupConfig(SetupParams params);         // setupConfig
    QCoro::Task<QString> deleteFile(QString path);                // deleteFile

    // True while a core connection is attached.
    virtual bool isConnected() const = 0;

protected:
    // Waits for the connection at most `limit`; false when none came.
    virtual QCoro::Task<bool> waitForConnection(Millis limit) = 0;
    // Sends one request and waits for its reply within the limit.
    virtual QCoro::Task<std::optional<ActionResult>> invoke(ActionMethod method, Json data,
                                                            Millis timeout) = 0;
    // The getProxies request: its reply read as the proxies record, or none without a reply (or with
    // null data). Raises JsonReadError when the data is not a proxies record. A bridge that reads
    // large replies ahead on a worker answers that record.
    virtual QCoro::Task<std::optional<ProxiesData>> invokeProxies(Millis timeout);
    // The reply's data read as the proxies record (taken over, not copied); none for null data.
    static std::optional<ProxiesData> proxiesFromReply(ActionResult reply);

private:
    // Waits for the connection at most Timings::coreConnectionWait; logs and answers false when none came.
    QCoro::Task<bool> connectionFor(ActionMethod method);
    QCoro::Task<bool> boolCall(ActionMethod method, Json data = nullptr);
    QCoro::Task<QString> textCall(ActionMethod method, Json data = nullptr,
                                  std::optional<Millis> timeout = std::nullopt);
    // A short text reply; none when no core answered.
    QCoro::Task<std::optional<QString>> answeredTextCall(ActionMethod method, Json data);
    void fireAndForget(ActionMethod method);
};

} // namespace varnel
