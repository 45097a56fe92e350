/*
 * Gives the controller plain getters and setters over values that live in the containers of one
 * state root. A getter answers what its container holds at the time of the call; a setter writes
 * through the root or a container's own operation. Delays take a longer path: they gather in a
 * queue that flushDelays() merges into one new map. Subscriptions taken in the constructor last as
 * long as the store, and one of them turns core status changes into a signal.
 */
#include "app/app_store.h"

#include <QTimer>

#include "common/owner_guard.h"
#include "common/print.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"

namespace varnel {

using namespace state;

// The callback is empty because only the subscription counts: it gives the container a listener
// until the store goes.
template <typename V> void AppStore::keep(const Provider<V>& p) {
    m_subscriptions.push_back(m_root.listen<V>(p, [](const V*, const V&) {}));
}

AppStore::AppStore(Root& root, QObject* parent) : QObject(parent), m_root(root) {
    m_subscriptions.push_back(
        m_root.listen<CoreStatus>(coreStatusProvider, [this](const CoreStatus*, const CoreStatus& next) {
            emit coreStatusChanged(next);
        }));
    keep(initProvider);
    keep(realTunEnableProvider);
    keep(versionProvider);
    keep(backBlockProvider);
    keep(runTimeProvider);
    keep(currentPageLabelProvider);
    keep(trafficsProvider);
    keep(totalTrafficProvider);
    keep(logsProvider);
    keep(requestsProvider);
    keep(delayDataSourceProvider);
    keep(providersProvider);
    keep(groupsProvider);
    keep(checkIpNumProvider);
    keep(configProvider);
}

AppStore::~AppStore() {
    *m_alive = false;
}

CoreStatus AppStore::coreStatus() const {
    return m_root.read(coreStatusProvider);
}

void AppStore::setCoreStatus(CoreStatus status) {
    // The listener turns a change into coreStatusChanged; an equal value is not a change.
    m_root.set(coreStatusProvider, status);
}

bool AppStore::initialized() const {
    return m_root.read(initProvider);
}
void AppStore::setInitialized(bool value) {
    m_root.set(initProvider, value);
}
bool AppStore::realTunEnable() const {
    return m_root.read(realTunEnableProvider);
}
void AppStore::setRealTunEnable(bool value) {
    m_root.set(realTunEnableProvider, value);
}
int AppStore::version() const {
    return static_cast<int>(m_root.read(versionProvider));
}
void AppStore::setVersion(int value) {
    m_root.set(versionProvider, qint64(value));
}
bool AppStore::backBlock() const {
    return m_root.read(backBlockProvider);
}
void AppStore::setBackBlock(bool value) {
    m_root.set(backBlockProvider, value);
}
std::optional<qint64> AppStore::runTime() const {
    return m_root.read(runTimeProvider);
}
// isStart() asks only whether a value is present, so 0 counts as started and none as stopped.
void AppStore::setRunTime(std::optional<qint64> value) {
    m_root.set(runTimeProvider, value);
}
PageLabel AppStore::currentPageLabel() const {
    return m_root.read(currentPageLabelProvider);
}
void AppStore::setCurrentPageLabel(PageLabel label) {
    m_root.set(currentPageLabelProvider, label);
}

FixedList<Traffic> AppStore::traffics() const {
    return m_root.read(trafficsProvider);
}
void AppStore::addTraffic(const Traffic& traffic) {
    Traffics{m_root}.addTraffic(traffic);
}
void AppStore::clearTraffics() {
    Traffics{m_root}.clear();
}
Traffic AppStore::totalTraffic() const {
    return m_root.read(totalTrafficProvider);
}
void AppStore::setTotalTraffic(const Traffic& traffic) {
    m_root.set(totalTrafficProvider, traffic);
}

FixedList<Log> AppStore::logs() const {
    return m_root.read(logsProvider);
}
void AppStore::addLog(const Log& log) {
    Logs{m_root}.addLog(log);
}
FixedList<TrackerInfo> AppStore::requests() const {
    return m_root.read(requestsProvider);
}
void AppStore::addRequest(const TrackerInfo& info) {
    Requests{m_root}.addRequest(info);
}
void AppStore::addRequests(std::span<const TrackerInfo> infos) {
    Requests{m_root}.addRequests(infos);
}
void AppStore::takeRequests(std::span<TrackerInfo> infos) {
    Requests{m_root}.takeRequests(infos);
}
// The bound belongs to the list object, so a new bound means new lists, and the records held so
// far are dropped.
void AppStore::resetLogsAndRequests(int maxLength) {
    m_root.set(logsProvider, FixedList<Log>(maxLength));
    m_root.set(requestsProvider, FixedList<TrackerInfo>(maxLength));
}

DelayMap AppStore::delayTable() const {
    return m_root.read(delayDataSourceProvider);
}

// Unlike queueDelay(), this keeps a 0 as 0. With 120 queued for a proxy and 0 set here, the flush
// applies 120 first and 0 last, so the proxy ends at 0.
void AppStore::setDelay(const Delay& delay) {
    m_queuedDelays.append(delay);
    flushDelays();
}

void AppStore::queueDelay(const Delay& delay) {
    Delay answer = delay;
    // None does not equal 0, so a missing value passes through unchanged.
    if (answer.value == std::optional<qint64>(0)) {
        answer.value = 1;
    }
    m_queuedDelays.append(answer);
    // Later answers of a burst find the flag set and just join the queue. The store is the timer's
    // context, so nothing fires after its destruction.
    if (!m_delayFlushScheduled) {
        m_delayFlushScheduled = true;
        QTimer::singleShot(0, this, [this] { flushDelays(); });
    }
}

void AppStore::flushDelays() {
    // Reset before the empty check, because clearDelays() empties the queue but leaves the flag
    // set; otherwise queueDelay() would never start another timer.
    m_delayFlushScheduled = false;
    if (m_queuedDelays.isEmpty()) {
        return;
    }
    // The queue is taken over whole, so a delay queued while this batch is being stored lands in a
    // fresh list, not the one being walked.
    const QList<Delay> queued = std::exchange(m_queuedDelays, {});
    const DelayMap current = m_root.read(delayDataSourceProvider);
    std::optional<DelayMap> next;
    for (const Delay& delay : queued) {
        const std::optional<qint64> value = delay.value ? std::optional<qint64>(*delay.value) : std::nullopt;
        // Each entry is compared with the result so far, not the stored map. With 120 stored and
        // 90 then 120 queued, the second entry meets 90 and is written; compared with the stored
        // 120 it would be skipped, leaving 90.
        const DelayMap& base = next ? *next : current;
        const auto outer = base.constFind(delay.url);
        const bool known = outer != base.constEnd() && outer->contains(delay.name);
        // Absent and none are the same value; an equal value changes nothing.
        if ((!known && !value) || (known && outer->value(delay.name) == value)) {
            continue;
        }
        // The map is copied at the first real change only, so a batch that changes nothing causes
        // no write.
        if (!next) {
            next = current;
        }
        (*next)[delay.url].insert(delay.name, value);
    }
    if (next) {
        m_root.set(delayDataSourceProvider, std::move(*next));
    }
}

void AppStore::clearDelays() {
    // Queued answers must go too, or the pending flush would put them into the emptied map.
    m_queuedDelays.clear();
    m_root.set(delayDataSourceProvider, DelayMap());
}

QList<ExternalProvider> AppStore::providers() const {
    return m_root.read(providersProvider);
}
void AppStore::setProviders(QList<ExternalProvider> providers) {
    m_root.set(providersProvider, std::move(providers));
}
void AppStore::setProvider(const std::optional<ExternalProvider>& provider) {
    if (provider) {
        Providers{m_root}.setProvider(*provider);
    }
}
QList<Group> AppStore::groups() const {
    return m_root.read(groupsProvider);
}
void AppStore::setGroups(QList<Group> groups) {
    m_root.set(groupsProvider, std::move(groups));
}

int AppStore::checkIpNum() const {
    return static_cast<int>(m_root.read(checkIpNumProvider));
}

int AppStore::addCheckIp() {
    const int before = checkIpNum();
    // The namespace is spelled out because the member checkIpNum() hides the free function of that
    // name.
    state::checkIpNum(m_root).add();
    return before;
}

Config AppStore::config() const {
    return m_root.read(configProvider);
}

// These are separate writes, not one step, and configProvider itself is not written. A new Config
// field needs its own line here, or its value is dropped.
void AppStore::setConfig(const Config& config) {
    m_root.set(appSettingProvider, config.appSettingProps);
    m_root.set(windowSettingProvider, config.windowProps);
    m_root.set(vpnSettingProvider, config.vpnProps);
    m_root.set(networkSettingProvider, config.networkProps);
    m_root.set(themeSettingProvider, config.themeProps);
    m_root.set(currentProfileIdProvider, config.currentProfileId);
    m_root.set(davSettingProvider, config.davProps);
    m_root.set(overrideDnsProvider, config.overrideDns);
    m_root.set(hotKeyActionsProvider, config.hotKeyActions);
    m_root.set(proxiesStyleSettingProvider, config.proxiesStyleProps);
    m_root.set(patchKestrixConfigProvider, config.patchKestrixConfig);
}

std::optional<qint64> AppStore::currentProfileId() const {
    return m_root.read(currentProfileIdProvider);
}

// Because the error ends here as a warning, a caller cannot tell a failed read from a finished
// one.
QCoro::Task<void> AppStore::profilesLoaded() const {
    // A failed read leaves the list as it is (empty at start-up); the setup goes on with it.
    try {
        co_await m_root.settled(profilesStreamProvider);
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("profiles could not be read: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
}

QList<Profile> AppStore::profiles() const {
    return m_root.read(profilesProvider);
}

void AppStore::putProfile(const Profile& profile, state::StoreChange change) {
    Profiles{m_root}.put(profile, change);
}

std::optional<Profile> AppStore::profile(qint64 id) const {
    return m_root.read(profileProvider(id));
}

std::optional<Profile> AppStore::currentProfile() const {
    return m_root.read(currentProfileProvider);
}

QCoro::Task<SetupState> AppStore::setupState(std::optional<qint64> profileId) const {
    // The profiles first: a state computed from a list not read yet would name no script and no type.
    auto alive = m_alive;
    // The wait runs under the alive flag because m_root is used again after it, and the store may
    // be destroyed meanwhile.
    co_await whileAlive(alive, profilesLoaded());
    const Provider<AsyncValue<SetupState>> container = setupStateProvider(profileId);
    co_return co_await m_root.settled(container);
}

TextMap AppStore::selectedMap() const {
    return m_root.read(selectedMapProvider);
}

} // namespace varnel
