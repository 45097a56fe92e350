#include "bridge/core_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <stdexcept>

#include "bridge/json_decode.h"
#include "bridge/process_exit.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/json_depth.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "common/worker.h"

namespace varnel {

namespace {

CoreController::GroupsTask& groupsTask() {
    static CoreController::GroupsTask task;
    return task;
}

const char* const kGeoFiles[] = {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"};

Json decodeObjectText(const QString& text) {
    Json value = parseJsonWithinDepth(text.toStdString(), "The core's answer");
    return value;
}

} // namespace

void CoreController::setGroupsTask(GroupsTask task) {
    groupsTask() = std::move(task);
}

QString CoreController::geoAssetDir() {
    return QStringLiteral(":/assets/data");
}

QCoro::Task<bool> CoreController::init(int version) {
    initGeo();
    // The parameters and the task are named: g++ 12 destroys braced temporaries of a co_await twice.
    InitParams params{.homeDir = appPath().homeDirPath(), .version = version};
    auto task = m_interface.init(std::move(params));
    const bool done = co_await task;
    co_return done;
}

QCoro::Task<Json> CoreController::getConfig(qint64 profileId) {
    return getConfigWithPath(appPath().getProfilePath(profileId));
}

QCoro::Task<Json> CoreController::getConfigWithPath(QString path) {
    ConfigReply reply = co_await m_interface.getConfig(std::move(path));
    if (!reply.failureKey.isEmpty()) {
        throw UserError::byKey(reply.failureKey);
    }
    Result<Json>& result = reply.result;
    if (result.type == ResultType::error) {
        // The core's own words, as it wrote them.
        throw std::runtime_error(result.message.toStdString());
    }
    Json config = std::move(*result.data);
    // The core reports the rule list under "rule"; every caller works with "rules".
    Json rules = nullptr;
    if (auto it = config.find("rule"); it != config.end()) {
        rules = std::move(*it);
        config.erase("rule");
    }
    config["rules"] = std::move(rules);
    co_return config;
}

QCoro::Task<Json> CoreController::getConfigWithData(QString text) {
    // Subscription bodies carry credentials: only ever in the private owner-only folder.
    const QString path = createTempFile(QStringLiteral(".yaml"), text.toUtf8());
    std::exception_ptr error;
    Json config;
    try {
        config = co_await getConfigWithPath(path);
    } catch (...) {
        error = std::current_exception();
    }
    safeDelete(path);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return config;
}

QCoro::Task<std::optional<QString>> CoreController::validateConfigWithData(QString text) {
    const QString path = createTempFile(QStringLiteral(".yaml"), text.toUtf8());
    std::exception_ptr error;
    std::optional<QString> answer;
    try {
        answer = co_await m_interface.validateConfigReply(path);
    } catch (...) {
        error = std::current_exception();
    }
    safeDelete(path);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return answer;
}

QCoro::Task<QString> CoreController::setupConfig(SetupParams params,
                                                 std::function<QCoro::Task<void>()> preloadInvoke) {
    // Started first: its request is written before anything preloadInvoke sends.
    QCoro::Task<QString> setup = m_interface.setupConfig(std::move(params));
    if (preloadInvoke) {
        preloadInvoke(); // not awaited: it runs alongside the setup call
    }
    QString answer = co_await std::move(setup);
    co_return answer;
}

QCoro::Task<QList<Group>> CoreController::getProxiesGroups(QString defaultTestUrl, DelayMap delayMap,
                                                           TextMap selectedMap, ProxiesSortType sortType) {
    ProxiesData proxies = co_await m_interface.getProxies();
    GroupsTask task = groupsTask();
    if (!task) {
        throw std::logic_error("no group task installed");
    }
    ComputeGroupsState state{.proxiesData = std::move(proxies),
                             .sortType = sortType,
                             .delayMap = std::move(delayMap),
                             .selectedMap = std::move(selectedMap),
                             .defaultTestUrl = std::move(defaultTestUrl)};
    QCoro::Task<QList<Group>> computing = task(std::move(state));
    QList<Group> groups = co_await std::move(computing);
    co_return groups;
}

QCoro::Task<Traffic> CoreController::getTraffic(bool onlyStatisticsProxy) {
    const QString text = co_await m_interface.getTraffic(onlyStatisticsProxy);
    if (text.isEmpty()) {
        co_return Traffic{};
    }
    co_return Traffic::fromJson(decodeObjectText(text));
}

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyStatisticsProxy) {
    const QString text = co_await m_interface.getTotalTraffic(onlyStatisticsProxy);
    if (text.isEmpty()) {
        co_return Traffic{};
    }
    co_return Traffic::fromJson(decodeObjectText(text));
}

QCoro::Task<Delay> CoreController::getDelay(QString testUrl, QString proxyName) {
    const QString text = co_await m_interface.asyncTestDelay(std::move(testUrl), std::move(proxyName));
    co_return Delay::fromJson(decodeObjectText(text));
}

QCoro::Task<QList<TrackerInfo>> CoreController::getConnections() {
    std::optional<QList<TrackerInfo>> list = co_await readConnections();
    co_return list.value_or(QList<TrackerInfo>());
}

QCoro::Task<std::optional<QList<TrackerInfo>>> CoreController::readConnections() {
    std::optional<std::string> text = co_await m_interface.getConnectionsText();
    if (!text || text->empty()) {
        co_return std::nullopt;
    }
    // The text goes along, so that its memory is freed on the worker too.
    auto decode = [text = std::move(*text)] { return bridge::decodeConnectionsText(text); };
    QList<TrackerInfo> list = co_await runOnWorker(std::move(decode));
    co_return std::optional<QList<TrackerInfo>>(std::move(list));
}

void CoreController::closeConnections() {
    [](CoreService* s) -> QCoro::Task<void> { co_await s->closeConnections(); }(&m_interface);
}

void CoreController::resetConnections() {
    [](CoreService* s) -> QCoro::Task<void> { co_await s->resetConnections(); }(&m_interface);
}

void CoreController::closeConnection(QString id) {
    [](CoreService* s, QString i) -> QCoro::Task<void> {
        co_await s->closeConnection(std::move(i));
    }(&m_interface, std::move(id));
}

QCoro::Task<QList<ExternalProvider>> CoreController::getExternalProviders() {
    const QString text = co_await m_interface.getExternalProviders();
    QList<ExternalProvider> list;
    if (text.isEmpty()) {
        co_return list;
    }
    // Large provider lists are decoded on a background worker.
    const Json data = co_await commonToJSON(text);
    if (!data.is_array()) {
        json::fail("providers", "a list", data);
    }
    for (const auto& item : data) {
        list.append(ExternalProvider::fromJson(item));
    }
    co_return list;
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(QString name) {
    const QString text = co_await m_interface.getExternalProvider(std::move(name));
    if (text.isEmpty()) {
        co_return std::nullopt;
    }
    co_return ExternalProvider::fromJson(decodeObjectText(text));
}

QCoro::Task<qint64> CoreController::getMemory() {
    const QString text = co_await m_interface.getMemory();
    if (text.isEmpty()) {
        co_return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) {
        throw std::invalid_argument("not a decimal number: " + text.toStdString());
    }
    co_return value;
}

QCoro::Task<void> CoreController::requestGc() {
    co_await m_interface.forceGc();
}

void CoreController::initGeo() {
    const QString home = appPath().homeDirPath();
    // The home holds the settings, the database and the profiles: a new one is the owner's alone.
    if (!makeOwnerOnlyPath(home)) {
        exitProcess(1, QStringLiteral("Cannot create the home directory %1; exiting").arg(home));
        return;
    }
    for (const char* name : kGeoFiles) {
        const QString fileName = QString::fromLatin1(name);
        QFile asset(geoAssetDir() + u'/' + fileName);
        if (!asset.open(QIODevice::ReadOnly)) {
            exitProcess(1, QStringLiteral("Cannot read the shipped geo file %1; exiting").arg(fileName));
            return;
        }
        const QByteArray bytes = asset.readAll();
        const QString target = home + QDir::separator() + fileName;
        // A named pipe there would hold the open for writing below, and the UI thread with it, for
        // ever (the window frozen right after its first frame); a folder failed the copy and ended
        // the client. Either is kept aside for the user, and the shipped file copied in its place.
        if (!setAsideUnlessRegular(target, QStringLiteral("geo file"))) {
            exitProcess(
                1, QStringLiteral("The geo file %1 in %2 is not a regular file and cannot be moved aside; "
                                  "exiting")
                       .arg(fileName, home));
            return;
        }
        const QFileInfo info(target);
        // A file the core downloaded later stays while it is at least as long as the shipped one.
        if (info.exists() && info.size() > 0 && info.size() >= bytes.size()) {
            continue;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
            !out.flush()) {
            exitProcess(1, QStringLiteral("Cannot copy the geo file %1 into %2: %3; exiting")
                               .arg(fileName, home, out.errorString()));
            return;
        }
    }
}

CoreController& coreController() {
    static CoreController instance(coreService());
    return instance;
}

} // namespace varnel
