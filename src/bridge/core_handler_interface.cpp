/*
 * Turns typed core operations into single request and reply calls, and boils the reply down to a
 * plain value. An operation packs its arguments, if it has any, into one Json value and passes it
 * to boolCall, textCall or answeredTextCall, which go through _invoke: first connectionFor, then
 * the bridge's invoke. getConfig and getProxies run those two steps themselves, the one to tell
 * the failures apart, the other to reach the overridable invokeProxies. replyShape and replyFits
 * serve the receiving side: CoreService stores the shape with a pending call and lets only fitting
 * data complete it. Nothing is kept here between calls.
 */
#include "bridge/core_handler_interface.h"

#include "bridge/json_decode.h"
#include "common/print.h"
#include "common/timings.h"
#include "common/worker.h"
#include "l10n/app_localizations.h"

namespace varnel {

namespace {
// A record sent as data travels as a JSON text holding its compact JSON.
Json jsonText(const Json& record) {
    // The result is a JSON string, not an object: a record with field a set to 1 becomes the seven
    // characters {"a":1}. Passing the record itself would change what goes over the wire.
    return Json(record.dump());
}

// Data of another type, null included, gives the same empty text as an empty string does; a caller
// that must tell them apart has to test the type first.
QString textOf(const Json& data) {
    return data.is_string() ? QString::fromStdString(data.get_ref<const std::string&>()) : QString();
}
} // namespace

// The shape listed here must agree with what the operation reads. If a method answered with text
// were listed as boolean, CoreService::handleReply would hold the reply back and the caller would
// wait out its whole limit.
ReplyShape replyShape(ActionMethod method) {
    switch (method) {
    case ActionMethod::initKestrix:
    case ActionMethod::getIsInit:
    case ActionMethod::forceGc:
    case ActionMethod::closeConnections:
    case ActionMethod::resetConnections:
    case ActionMethod::closeConnection:
    case ActionMethod::startListener:
    case ActionMethod::stopListener:
        return ReplyShape::boolean;
    case ActionMethod::validateConfig:
    case ActionMethod::updateConfig:
    case ActionMethod::changeProxy:
    case ActionMethod::getTraffic:
    case ActionMethod::getTotalTraffic:
    case ActionMethod::asyncTestDelay:
    case ActionMethod::getConnections:
    case ActionMethod::getExternalProviders:
    case ActionMethod::getExternalProvider:
    case ActionMethod::updateGeoData:
    case ActionMethod::updateExternalProvider:
    case ActionMethod::sideLoadExternalProvider:
    case ActionMethod::getMemory:
    case ActionMethod::setupConfig:
    case ActionMethod::deleteFile:
        return ReplyShape::text;
    case ActionMethod::getProxies:
    case ActionMethod::getCoreVersion:
        return ReplyShape::object;
    // getConfig, resetTraffic, startLog and stopLog end up here. getConfig relies on it: it checks
    // the type itself, so that an answer that is no configuration is reported at once and not as a
    // timeout.
    default:
        return ReplyShape::any;
    }
}

// Because null passes for every shape, a completed call does not prove the type of its data: the
// operations below still test it before they read a value.
bool replyFits(ReplyShape shape, const Json& data) {
    if (data.is_null()) {
        return true;
    }
    switch (shape) {
    case ReplyShape::boolean:
        return data.is_boolean();
    case ReplyShape::text:
        return data.is_string();
    case ReplyShape::object:
        return data.is_object();
    case ReplyShape::any:
        return true;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new shape is left out.
    return true;
}

// Neither the result's code nor its method is looked at: an error reply gives its data just like a
// success.
Json CoreHandlerInterface::parasResult(const ActionResult& result) {
    return result.data.json();
}

QCoro::Task<bool> CoreHandlerInterface::connectionFor(ActionMethod method) {
    // Read once, so that the limit in the log line is the one that was really waited.
    const Millis wait = timings().coreConnectionWait;
    const bool connected = co_await waitForConnection(wait);
    if (!connected) {
        commonPrint().log(QStringLiteral("Invoke pre %1 timeout no core connection within %2 ms")
                              .arg(enumNameQ(method))
                              .arg(wait.count()),
                          LogLevel::error);
    }
    co_return connected;
}

// The two waits add up: the timeout covers only the reply and starts once a connection is there,
// so a caller may be held for coreConnectionWait plus the timeout.
QCoro::Task<std::optional<ActionResult>> CoreHandlerInterface::_invoke(ActionMethod method, Json data,
                                                                       std::optional<Millis> timeout) {
    const bool connected = co_await connectionFor(method);
    if (!connected) {
        co_return std::nullopt;
    }
    auto reply = co_await invoke(method, std::move(data), timeout.value_or(timings().defaultTimeout));
    co_return std::move(reply); // a large reply is moved on, never copied
}

// Takes the reply by value, which is what makes the move below permissible: callers must hand over
// a reply that nobody reads afterwards.
std::optional<ProxiesData> CoreHandlerInterface::proxiesFromReply(ActionResult reply) {
    if (reply.data.json().is_null()) {
        return std::nullopt;
    }
    // The reply is ours alone from here on: take its (large) data over instead of copying it.
    Json data = std::move(const_cast<Json&>(reply.data.json()));
    return ProxiesData::fromJson(std::move(data));
}

// Calls invoke and not _invoke, so it does not wait for a connection; getProxies has done that
// before it comes here.
QCoro::Task<std::optional<ProxiesData>> CoreHandlerInterface::invokeProxies(Millis timeout) {
    auto reply = co_await invoke(ActionMethod::getProxies, nullptr, timeout);
    if (!reply) {
        co_return std::nullopt;
    }
    co_return proxiesFromReply(std::move(*reply));
}

QCoro::Task<bool> CoreHandlerInterface::boolCall(ActionMethod method, Json data) {
    auto reply = co_await _invoke(method, std::move(data));
    // The order of the tests matters: the reply must exist before its data is read, and get would
    // throw on null, which replyFits lets through. No reply, null and a plain false all come out
    // as false.
    co_return reply && reply->data.json().is_boolean() && reply->data.json().get<bool>();
}

QCoro::Task<QString> CoreHandlerInterface::textCall(ActionMethod method, Json data,
                                                    std::optional<Millis> timeout) {
    auto reply = co_await _invoke(method, std::move(data), timeout);
    if (!reply) {
        co_return QString();
    }
    const Json& json = reply->data.json();
    // The size is in UTF-8 bytes, not characters, and a text of exactly kWorkerDecodeFrom bytes
    // already goes to the worker.
    if (json.is_string() && json.get_ref<const std::string&>().size() >= bridge::kWorkerDecodeFrom) {
        // A long text (tens of thousands of connections are megabytes) becomes UTF-16 on a worker;
        // the reply is ours alone, so its text moves there rather than being copied.
        auto convert = [text = std::move(const_cast<Json&>(json).get_ref<std::string&>())] {
            // The closure owns the bytes, so the worker reads nothing that belongs to this
            // coroutine's frame.
            return QString::fromStdString(text);
        };
        // From here on json refers to a string that was moved from; it must not be read again
        // after the wait.
        QString converted = co_await runOnWorker(std::move(convert));
        co_return converted;
    }
    co_return textOf(json);
}

// Only a missing reply gives none. A reply with null data gives an empty text that is present, and
// so counts as an answer.
QCoro::Task<std::optional<QString>> CoreHandlerInterface::answeredTextCall(ActionMethod method, Json data) {
    auto reply = co_await _invoke(method, std::move(data));
    if (!reply) {
        co_return std::nullopt;
    }
    co_return textOf(reply->data.json());
}

void CoreHandlerInterface::fireAndForget(ActionMethod method) {
    // The answer is not read: the call is started and left to run.
    [](CoreHandlerInterface* self, ActionMethod m) -> QCoro::Task<void> {
        // The handler and method come in as parameters, not captures: parameters are copied into
        // the coroutine's frame, while the lambda object is gone at the end of the statement, with
        // the call still waiting. The handler is held by plain pointer and must outlive the call.
        co_await self->_invoke(m);
    }(this, method);
}

// Not a coroutine itself: the parameters are turned into text before boolCall starts, so nothing
// refers to them once this returns. The other operations that only forward work the same way.
QCoro::Task<bool> CoreHandlerInterface::init(InitParams params) {
    return boolCall(ActionMethod::initKestrix, jsonText(params.toJson()));
}
QCoro::Task<bool> CoreHandlerInterface::isInit() {
    return boolCall(ActionMethod::getIsInit);
}
QCoro::Task<bool> CoreHandlerInterface::forceGc() {
    return boolCall(ActionMethod::forceGc);
}

QCoro::Task<QString> CoreHandlerInterface::validateConfig(QString path) {
    return textCall(ActionMethod::validateConfig, Json(path));
}

QCoro::Task<std::optional<QString>> CoreHandlerInterface::validateConfigReply(QString path) {
    return answeredTextCall(ActionMethod::validateConfig, Json(path));
}

QCoro::Task<QString> CoreHandlerInterface::updateConfig(UpdateParams params) {
    return textCall(ActionMethod::updateConfig, jsonText(params.toJson()));
}

// The text is looked up now, in the language then in use; the key is kept beside it so that
// callers can tell the reasons apart without comparing translated text.
ConfigReply ConfigReply::failed(const QString& key) {
    return ConfigReply{Result<Json>::error(appLocalizations().text(key)), key};
}

QCoro::Task<ConfigReply> CoreHandlerInterface::getConfig(QString path) {
    // No answer, and an answer that is no configuration, are no parsed configuration: an empty one
    // would pass for a profile without proxies, groups or rules. Which of them it was is told apart:
    // a core that runs but is slow is not "not running".
    const bool connected = co_await connectionFor(ActionMethod::getConfig);
    if (!connected) {
        co_return ConfigReply::failed(QStringLiteral("coreNotRunningProfile"));
    }
    // _invoke would not do here: it answers none both for a missing connection and for a missing
    // reply, and these need different messages.
    auto reply = co_await invoke(ActionMethod::getConfig, Json(path), timings().defaultTimeout);
    if (!reply) {
        // Asked after the wait has ended, since the core may have gone meanwhile: CoreService then
        // completes its pending calls with no reply, well before the limit.
        co_return ConfigReply::failed(isConnected() ? QStringLiteral("coreNoAnswerProfile")
                                                    : QStringLiteral("coreNotRunningProfile"));
    }
    // Only a success is held to being an object; an error reply passes on to toResult whatever its
    // data is. A success with null data is refused here and logged as "null data".
    if (reply->code == ResultType::success && !reply->data.json().is_object()) {
        commonPrint().log(QStringLiteral("getConfig answered %1 data instead of a configuration")
                              .arg(QString::fromLatin1(reply->data.json().type_name())),
                          LogLevel::warning);
        co_return ConfigReply::failed(QStringLiteral("coreAnswerNotProfile"));
    }
    // A parsed profile is large: its data is moved on, not copied.
    co_return ConfigReply{ActionResultExt::toResult(std::move(*reply)), QString()};
}

QCoro::Task<ProxiesData> CoreHandlerInterface::getProxies() {
    const bool connected = co_await connectionFor(ActionMethod::getProxies);
    if (!connected) {
        co_return ProxiesData();
    }
    auto proxies = co_await invokeProxies(timings().defaultTimeout);
    // No connection, no reply and null data all become the same empty record; data that cannot be
    // read as proxies raises out of this call instead.
    co_return proxies ? std::move(*proxies) : ProxiesData();
}

QCoro::Task<QString> CoreHandlerInterface::changeProxy(ChangeProxyParams params) {
    return textCall(ActionMethod::changeProxy, jsonText(params.toJson()));
}

QCoro::Task<QString> CoreHandlerInterface::getTraffic(bool onlyStatisticsProxy) {
    return textCall(ActionMethod::getTraffic, Json(onlyStatisticsProxy));
}

QCoro::Task<QString> CoreHandlerInterface::getTotalTraffic(bool onlyStatisticsProxy) {
    return textCall(ActionMethod::getTotalTraffic, Json(onlyStatisticsProxy));
}

void CoreHandlerInterface::resetTraffic() {
    fireAndForget(ActionMethod::resetTraffic);
}

QCoro::Task<QString> CoreHandlerInterface::asyncTestDelay(QString testUrl, QString proxyName) {
    Json args = Json::object();
    args["proxy-name"] = proxyName;
    // This limit goes to the core, while coreDelayTest bounds the wait on this side. They are set
    // separately: if the wait here became the shorter one, an answer the core still sends would
    // come too late and count as failed.
    args["timeout"] = 5000;
    args["test-url"] = testUrl;
    auto reply = co_await _invoke(ActionMethod::asyncTestDelay, jsonText(args), timings().coreDelayTest);
    if (reply && reply->data.json().is_string()) {
        co_return textOf(reply->data.json());
    }
    // A failed test answers a Delay record with value -1, not the empty text of other text
    // operations, so the caller still learns which proxy and address it belongs to.
    const Delay failed{.name = proxyName, .url = testUrl, .value = -1};
    co_return QString::fromStdString(failed.toJson().dump());
}

QCoro::Task<QString> CoreHandlerInterface::getConnections() {
    return textCall(ActionMethod::getConnections);
}
QCoro::Task<std::optional<std::string>> CoreHandlerInterface::getConnectionsText() {
    auto reply = co_await _invoke(ActionMethod::getConnections);
    if (!reply || !reply->data.json().is_string()) {
        co_return std::nullopt;
    }
    // The type was tested before the data is taken, because get_ref throws on anything but a
    // string. The text is then moved twice, out of the reply and out of data, without its
    // characters being copied.
    Json data = std::move(*reply).data.take();
    co_return std::optional<std::string>(std::move(data.get_ref<std::string&>()));
}
QCoro::Task<bool> CoreHandlerInterface::closeConnections() {
    return boolCall(ActionMethod::closeConnections);
}
QCoro::Task<bool> CoreHandlerInterface::resetConnections() {
    return boolCall(ActionMethod::resetConnections);
}
QCoro::Task<bool> CoreHandlerInterface::closeConnection(QString id) {
    return boolCall(ActionMethod::closeConnection, Json(id));
}

QCoro::Task<QString> CoreHandlerInterface::getExternalProviders() {
    return textCall(ActionMethod::getExternalProviders);
}

QCoro::Task<QString> CoreHandlerInterface::getExternalProvider(QString name) {
    return textCall(ActionMethod::getExternalProvider, Json(name));
}

QCoro::Task<QString> CoreHandlerInterface::updateGeoData(UpdateGeoDataParams params) {
    return textCall(ActionMethod::updateGeoData, jsonText(params.toJson()));
}

QCoro::Task<std::optional<QString>> CoreHandlerInterface::updateGeoDataReply(UpdateGeoDataParams params) {
    return answeredTextCall(ActionMethod::updateGeoData, jsonText(params.toJson()));
}

QCoro::Task<QString> CoreHandlerInterface::updateExternalProvider(QString name) {
    return textCall(ActionMethod::updateExternalProvider, Json(name));
}

// Both values have to share one record, as a request carries a single data value. Quotes and line
// breaks in the provider's content are escaped by the dump, so it may hold any valid UTF-8 text.
QCoro::Task<QString> CoreHandlerInterface::sideLoadExternalProvider(QString data, QString providerName) {
    Json args = Json::object();
    args["providerName"] = providerName;
    args["data"] = data;
    return textCall(ActionMethod::sideLoadExternalProvider, jsonText(args));
}

void CoreHandlerInterface::startLog() {
    fireAndForget(ActionMethod::startLog);
}
void CoreHandlerInterface::stopLog() {
    fireAndForget(ActionMethod::stopLog);
}
QCoro::Task<bool> CoreHandlerInterface::startListener() {
    return boolCall(ActionMethod::startListener);
}
QCoro::Task<bool> CoreHandlerInterface::stopListener() {
    return boolCall(ActionMethod::stopListener);
}
QCoro::Task<QString> CoreHandlerInterface::getMemory() {
    return textCall(ActionMethod::getMemory);
}

QCoro::Task<std::optional<CoreVersionInfo>> CoreHandlerInterface::getCoreVersion() {
    auto reply = co_await _invoke(ActionMethod::getCoreVersion, nullptr, timings().coreShortCall);
    // The object test also catches null, which completes the call although the method's shape is
    // object.
    if (!reply || !reply->data.json().is_object()) {
        co_return std::nullopt;
    }
    co_return CoreVersionInfo::fromJson(reply->data.json());
}

QCoro::Task<QString> CoreHandlerInterface::setupConfig(SetupParams params) {
    return textCall(ActionMethod::setupConfig, jsonText(params.toJson()));
}

// The path travels as a bare JSON string, as in validateConfig and getConfig, not as a record's
// text.
QCoro::Task<QString> CoreHandlerInterface::deleteFile(QString path) {
    return textCall(ActionMethod::deleteFile, Json(path));
}

} // namespace varnel
