/*
 * Defines the containers for the application's changing state and the small handles that write to
 * them. Values live in the Root; a handle reads the current one, changes a copy and sets it back,
 * which is how watchers get told. Containers made with runtimeAlways() tell of each write, so
 * their writers have to skip needless ones themselves. buildAppStateOverrides() fills a root from
 * a stored AppState, and Loading adds a minimum display time to its busy flags.
 */
#include "state/containers/runtime.h"

#include <QDateTime>
#include <QHash>
#include <QTimer>

#include <type_traits>

#include "common/timings.h"
#include "common/worker.h"

namespace varnel::state {

namespace {
// The initial value is captured by copy, so each root that builds the container starts from the
// same value.
template <typename V> Provider<V> runtime(const char* name, V initial, bool autoDispose = false) {
    return provider<V>(
        QString::fromLatin1(name), [initial](Ref&) { return initial; }, autoDispose);
}
// Lists and maps whose writers always set a new object: every write is told.
template <typename V> Provider<V> runtimeAlways(const char* name, V initial) {
    return provider<V>(
        QString::fromLatin1(name), [initial](Ref&) { return initial; }, false, notifyAlways<V>());
}
} // namespace

const Provider<bool> initProvider = runtime("initProvider", false);
const Provider<bool> backBlockProvider = runtime("backBlockProvider", false);
const Provider<PageLabel> currentPageLabelProvider =
    runtime("currentPageLabelProvider", PageLabel::dashboard);
const Provider<QList<Package>> packagesProvider = runtimeAlways("packagesProvider", QList<Package>());
const Provider<qint64> sortNumProvider = runtime("sortNumProvider", qint64(0));
const Provider<QSizeF> viewSizeProvider = runtime("viewSizeProvider", QSizeF(0, 0));
const Provider<double> sideWidthProvider = runtime("sideWidthProvider", 0.0);
const Provider<DelayMap> delayDataSourceProvider = runtimeAlways("delayDataSourceProvider", DelayMap());
const Provider<QList<Group>> groupsProvider = runtimeAlways("groupsProvider", QList<Group>());
const Provider<qint64> checkIpNumProvider = runtime("checkIpNumProvider", qint64(0));
const Provider<Brightness> systemBrightnessProvider = runtime("systemBrightnessProvider", Brightness::dark);
const Provider<std::optional<qint64>> runTimeProvider = runtime("runTimeProvider", std::optional<qint64>());
const Provider<QList<ExternalProvider>> providersProvider =
    runtimeAlways("providersProvider", QList<ExternalProvider>());
const Provider<std::optional<QString>> localIpProvider = runtime("localIpProvider", std::optional<QString>());
// The limit of 0 is a placeholder held until an override or a set brings a list with its own
// limit; the same goes for logs and traffics.
const Provider<FixedList<TrackerInfo>> requestsProvider =
    runtime("requestsProvider", FixedList<TrackerInfo>(0));
const Provider<qint64> versionProvider = runtime("versionProvider", qint64(0));
const Provider<FixedList<Log>> logsProvider = runtime("logsProvider", FixedList<Log>(0));
const Provider<FixedList<Traffic>> trafficsProvider = runtime("trafficsProvider", FixedList<Traffic>(0));
const Provider<Traffic> totalTrafficProvider = runtime("totalTrafficProvider", Traffic{});
// The one container in this group made with autoDispose, so its value is not kept for the life of
// the root as the others are.
const Provider<bool> realTunEnableProvider = runtime("realTunEnableProvider", false, true);
const Provider<SystemUiOverlayStyle> systemUiOverlayStyleStateProvider =
    runtime("systemUiOverlayStyleStateProvider", SystemUiOverlayStyle{});
const Provider<CoreStatus> coreStatusProvider = runtime("coreStatusProvider", CoreStatus::connecting);
const Provider<NetworkDetectionState> networkDetectionProvider =
    runtime("networkDetectionProvider", NetworkDetectionState{.isLoading = true, .ipInfo = std::nullopt});

const Family<QueryTag, QString> queryProvider(QStringLiteral("queryProvider"),
                                              [](Ref&, const QueryTag&) { return QString(); });
const Family<LoadingTag, bool> loadingProvider(
    QStringLiteral("loadingProvider"), [](Ref&, const LoadingTag&) { return false; }, false);
// One selection per key string; SelectedItems reads and writes the entry of its own key.
const Family<QString, QVariantList> selectedItemsProvider(
    QStringLiteral("selectedItemsProvider"), [](Ref&, const QString&) { return QVariantList(); }, true,
    notifyAlways<QVariantList>());
const Family<QString, QVariant> selectedItemProvider(QStringLiteral("selectedItemProvider"),
                                                     [](Ref&, const QString&) { return QVariant(); });
const Family<QString, bool> isUpdatingProvider(QStringLiteral("isUpdatingProvider"),
                                               [](Ref&, const QString&) { return false; });

// A new field of AppState needs a line here, or its container starts from the default above.
// networkDetectionProvider and the keyed families are not covered and begin at their own initial
// values.
std::vector<Override> buildAppStateOverrides(const AppState& s) {
    return {
        initProvider.overrideWithValue(s.isInit),
        backBlockProvider.overrideWithValue(s.backBlock),
        currentPageLabelProvider.overrideWithValue(s.pageLabel),
        packagesProvider.overrideWithValue(s.packages),
        sortNumProvider.overrideWithValue(s.sortNum),
        viewSizeProvider.overrideWithValue(s.viewSize),
        sideWidthProvider.overrideWithValue(s.sideWidth),
        delayDataSourceProvider.overrideWithValue(s.delayMap),
        groupsProvider.overrideWithValue(s.groups),
        checkIpNumProvider.overrideWithValue(s.checkIpNum),
        systemBrightnessProvider.overrideWithValue(s.brightness),
        runTimeProvider.overrideWithValue(s.runTime),
        providersProvider.overrideWithValue(s.providers),
        localIpProvider.overrideWithValue(s.localIp),
        requestsProvider.overrideWithValue(s.requests),
        versionProvider.overrideWithValue(s.version),
        logsProvider.overrideWithValue(s.logs),
        trafficsProvider.overrideWithValue(s.traffics),
        totalTrafficProvider.overrideWithValue(s.totalTraffic),
        realTunEnableProvider.overrideWithValue(s.realTunEnable),
        systemUiOverlayStyleStateProvider.overrideWithValue(s.systemUiOverlayStyle),
        coreStatusProvider.overrideWithValue(s.coreStatus),
    };
}

namespace {
// Adds to a copy and then sets it, so the list that watchers already hold is not changed under
// them.
template <typename T> void appendTo(Root& root, const Provider<FixedList<T>>& p, const T& item) {
    FixedList<T> next = root.read(p).copyWith();
    next.add(item);
    root.set(p, std::move(next));
}
} // namespace

void Logs::addLog(const Log& log) {
    appendTo(root, logsProvider, log);
}
void Requests::addRequest(const TrackerInfo& info) {
    appendTo(root, requestsProvider, info);
}
namespace {
// The constness of Item picks the branch at compile time: a const span is copied from, a mutable
// one lets the list take the records.
template <typename Item> void addRequestRun(Root& root, std::span<Item> infos) {
    // An empty batch sets nothing, so no watcher is woken for it.
    if (infos.empty()) {
        return;
    }
    // This extra reference keeps the old list alive through the set below; without it, the set
    // could free the records on this thread.
    FixedList<TrackerInfo> previous = root.read(requestsProvider);
    FixedList<TrackerInfo> next = previous.copyWith();
    if constexpr (std::is_const_v<Item>) {
        next.addAll(infos);
    } else {
        next.takeAll(infos);
    }
    root.set(requestsProvider, std::move(next));
    // When the new list took storage of its own, the one it left may hold the last reference to a
    // thousand records: freeing them here cost this thread milliseconds a second under load.
    releaseOnWorker(std::move(previous));
}
} // namespace

void Requests::addRequests(std::span<const TrackerInfo> infos) {
    addRequestRun(root, infos);
}
// The records may be moved out of the span, so the caller should not rely on their contents
// afterwards.
void Requests::takeRequests(std::span<TrackerInfo> infos) {
    addRequestRun(root, infos);
}
void Traffics::addTraffic(const Traffic& traffic) {
    appendTo(root, trafficsProvider, traffic);
}
// The new empty list is given the old one's maximum length; a plain default would lose the
// configured limit.
void Traffics::clear() {
    root.set(trafficsProvider, FixedList<Traffic>(root.read(trafficsProvider).maxLength()));
}

// Watchers react to the change and not to the number itself: going from 4 to 5 is the signal to
// run again.
void Counter::add() {
    root.set(provider, root.read(provider) + 1);
}

// Stores one delay under its test URL and proxy name. The container tells of each write, so the
// early return is what keeps a repeated result quiet: 120 over a stored 120 sets nothing. An empty
// delay is a value of its own, and storing it for a name not yet in the map does count as a
// change.
void DelayDataSource::setDelay(const QString& testUrl, const QString& proxyName,
                               std::optional<qint64> delay) {
    DelayMap map = root.read(delayDataSourceProvider);
    // This may create an empty inner map, but only in the local copy, which the early return
    // discards.
    auto& inner = map[testUrl];
    auto it = inner.constFind(proxyName);
    if (it != inner.constEnd() && it.value() == delay) {
        return;
    }
    inner.insert(proxyName, delay);
    root.set(delayDataSourceProvider, std::move(map));
}

// Replaces the first entry with the same name and keeps its position. An unknown name is ignored:
// nothing is added and no watcher is told.
void Providers::setProvider(const ExternalProvider& provider) {
    QList<ExternalProvider> list = root.read(providersProvider);
    for (auto& p : list) {
        if (p.name == provider.name) {
            p = provider;
            root.set(providersProvider, std::move(list));
            // The loop must end here, because the list it walks has just been moved away.
            return;
        }
    }
}

namespace {
// When each busy flag was last started, kept by the root.
using LoadingStarts = std::shared_ptr<QHash<int, qint64>>;
// Holds the map through a pointer, so that a delayed stop sees starts made after it was scheduled.
const Provider<LoadingStarts> loadingStartsProvider = provider<LoadingStarts>(
    QStringLiteral("loadingStartsProvider"), [](Ref&) { return std::make_shared<QHash<int, qint64>>(); },
    false);
} // namespace

void Loading::start() {
    // The new time also disarms a stop still waiting on its timer, since that stop compares it
    // with the time it saw.
    root.read(loadingStartsProvider)->insert(static_cast<int>(tag), QDateTime::currentMSecsSinceEpoch());
    root.set(loadingProvider(tag), true);
}

// Clears the flag, but not before it has been up for the minimum time. With a minimum of 500 ms, a
// start 200 ms ago leaves 300 and the clearing waits that long; a start 800 ms ago leaves -300 and
// it clears at once. A tag that was never started counts from 0, so it also clears at once.
void Loading::stop() {
    auto starts = root.read(loadingStartsProvider);
    const qint64 started = starts->value(static_cast<int>(tag), 0);
    const qint64 left = timings().loadingMinimum.count() - (QDateTime::currentMSecsSinceEpoch() - started);
    if (left <= 0) {
        root.set(loadingProvider(tag), false);
        return;
    }
    QPointer<Root> weak(&root);
    // The timer can outlive this handle, so the lambda takes a copy of the tag and not the handle
    // itself.
    const LoadingTag t = tag;
    QTimer::singleShot(left, &root, [weak, t, starts, started]() {
        // A start in between owns the flag now.
        if (weak && starts->value(static_cast<int>(t), 0) == started) {
            weak->set(loadingProvider(t), false);
        }
    });
}

// Removes the item if it is selected and appends it otherwise: with 1 and 2 selected, toggling 2
// leaves 1, and toggling 3 gives 1, 2, 3.
void SelectedItems::toggle(const QVariant& item) {
    QVariantList list = root.read(selectedItemsProvider(key));
    if (list.contains(item)) {
        list.removeAll(item);
    } else {
        list.append(item);
    }
    root.set(selectedItemsProvider(key), std::move(list));
}

// Keeps the first of equal items in their given order, so 3, 1, 3 becomes 3, 1. The search is
// linear for each item, which suits selections of modest size.
void SelectedItems::set(QVariantList items) {
    QVariantList unique;
    for (const auto& v : items) {
        if (!unique.contains(v)) {
            unique.append(v);
        }
    }
    root.set(selectedItemsProvider(key), std::move(unique));
}

void SelectedItems::clear() {
    root.set(selectedItemsProvider(key), QVariantList());
}

} // namespace varnel::state
