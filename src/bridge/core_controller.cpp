#include "bridge/core_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <stdexcept>
#include <utility>
#include <vector>

#include "bridge/json_decode.h"
#include "bridge/process_exit.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/json_depth.h"
#include "common/print.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "common/user_notices.h"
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
    co_await initGeo();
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

namespace {

// Puts each shipped geo file into the home where none is or a shorter one is; answers the names of
// those that could not be written. A file the core downloaded later stays while it is at least as
// long as the shipped one. Each file is replaced by a rename (never written in place: a link planted
// at its path would have the copy write a file elsewhere) after its bytes are synced to disk.
QStringList copyGeoFiles(const QString& home, const std::vector<std::pair<QString, QByteArray>>& shipped) {
    QStringList notWritten;
    for (const auto& [fileName, bytes] : shipped) {
        const QString target = home + QDir::separator() + fileName;
        // A named pipe there would hold the open for writing, and the thread with it, for ever; a
        // folder failed the copy. Either, and a link, is kept aside for the user, and the shipped file
        // copied in its place.
        if (!setAsideUnlessRegular(target, QStringLiteral("geo file"))) {
            notWritten << fileName;
            continue;
        }
        const QFileInfo info(target);
        if (info.exists() && info.size() > 0 && info.size() >= bytes.size()) {
            continue;
        }
        try {
            replaceFileContent(target, bytes, kOwnerOnlyFile);
        } catch (const std::exception& e) {
            commonPrint().log(QStringLiteral("the geo file %1 could not be copied into %2: %3")
                                  .arg(fileName, home, QString::fromUtf8(e.what())),
                              LogLevel::warning);
            notWritten << fileName;
        }
    }
    return notWritten;
}

} // namespace

QCoro::Task<void> CoreController::initGeo() {
    const QString home = appPath().homeDirPath();
    // The home holds the settings, the database and the profiles: a new one is the owner's alone.
    if (!makeOwnerOnlyPath(home)) {
        exitProcess(1, QStringLiteral("Cannot create the home directory %1; exiting").arg(home));
        co_return;
    }
    std::vector<std::pair<QString, QByteArray>> shipped;
    for (const char* name : kGeoFiles) {
        const QString fileName = QString::fromLatin1(name);
        QFile asset(geoAssetDir() + u'/' + fileName);
        if (!asset.open(QIODevice::ReadOnly)) {
            exitProcess(1, QStringLiteral("Cannot read the shipped geo file %1; exiting").arg(fileName));
            co_return;
        }
        shipped.emplace_back(fileName, asset.readAll());
    }
    // Each copy syncs to disk, which takes seconds on a slow one: on a worker, never on the UI thread.
    // A file that cannot be written (a full disk) is told, and the core starts without it: it reads
    // the geo data it finds, and the user can update the geo files from the settings once there is
    // room.
    auto copy = [home, shipped = std::move(shipped)] { return copyGeoFiles(home, shipped); };
    const QStringList notWritten = co_await runOnDiskWorker(std::move(copy));
    for (const QString& fileName : notWritten) {
        tellUser({QStringLiteral("homeGeoFileNotWritten"), fileName});
    }
}

CoreController& coreController() {
    static CoreController instance(coreService());
    return instance;
}

} // namespace varnel
