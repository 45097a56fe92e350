#pragma once
// The runtime containers: what the running client knows and does not store, seeded at start-up from
// the initial runtime record, and the families of search texts, busy flags and selections.

#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <span>
#include <vector>

#include "common/fixed.h"
#include "models/app_state.h"
#include "models/core/core_replies.h"
#include "models/reported.h"
#include "models/task_state.h"
#include "models/view_state.h"
#include "state/framework/container.h"

namespace varnel::state {

extern const Provider<bool> initProvider;
extern const Provider<bool> backBlockProvider;
extern const Provider<PageLabel> currentPageLabelProvider;
extern const Provider<QList<Package>> packagesProvider;
extern const Provider<qint64> sortNumProvider;
extern const Provider<QSizeF> viewSizeProvider;
extern const Provider<double> sideWidthProvider;
extern const Provider<DelayMap> delayDataSourceProvider;
extern const Provider<QList<Group>> groupsProvider;
extern const Provider<qint64> checkIpNumProvider;
extern const Provider<Brightness> systemBrightnessProvider;
extern const Provider<std::optional<qint64>> runTimeProvider;
extern const Provider<QList<ExternalProvider>> providersProvider;
extern const Provider<std::optional<QString>> localIpProvider;
extern const Provider<FixedList<TrackerInfo>> requestsProvider;
extern const Provider<qint64> versionProvider;
extern const Provider<FixedList<Log>> logsProvider;
extern const Provider<FixedList<Traffic>> trafficsProvider;
extern const Provider<Traffic> totalTrafficProvider;
extern const Provider<bool> realTunEnableProvider;
extern const Provider<SystemUiOverlayStyle> systemUiOverlayStyleStateProvider;
extern const Provider<CoreStatus> coreStatusProvider;
extern const Provider<NetworkDetectionState> networkDetectionProvider;

extern const Family<QueryTag, QString> queryProvider;
extern const Family<LoadingTag, bool> loadingProvider;
// The keys a list page has selected (rule ids, texts), held as a list without repeats.
extern const Family<QString, QVariantList> selectedItemsProvider;
// One selected item of a page, or an invalid QVariant for none.
extern const Family<QString, QVariant> selectedItemProvider;
extern const Family<QString, bool> isUpdatingProvider;

// The first values of the 22 seeded runtime containers, from the initial runtime record.
std::vector<Override> buildAppStateOverrides(const AppState& state);

// The writing operations of the runtime containers.
struct Logs {
    Root& root;
    void addLog(const Log& log);
};
struct Requests {
    Root& root;
    void addRequest(const TrackerInfo& info);
    // One new list for the lot (one change): of a run longer than the list holds only the newest are
    // copied.
    void addRequests(std::span<const TrackerInfo> infos);
    // The same, moving the records in.
    void takeRequests(std::span<TrackerInfo> infos);
};
struct Traffics {
    Root& root;
    void addTraffic(const Traffic& traffic);
    // A new empty list of the same capacity.
    void clear();
};
struct Counter {
    Root& root;
    const Provider<qint64>& provider;
    void add();
};
inline Counter checkIpNum(Root& root) {
    return Counter{root, checkIpNumProvider};
}
inline Counter sortNum(Root& root) {
    return Counter{root, sortNumProvider};
}
struct DelayDataSource {
    Root& root;
    // Stores one delay in a new map; an equal value changes nothing.
    void setDelay(const QString& testUrl, const QString& proxyName, std::optional<qint64> delay);
};
struct Providers {
    Root& root;
    // Replaces the provider of the same name in a new list; an unknown name changes nothing.
    void setProvider(const ExternalProvider& provider);
};
// A page's busy flag, held true for at least `loadingMinimum` once started.
struct Loading {
    Root& root;
    LoadingTag tag;
    void start();
    void stop();
};
struct SelectedItems {
    Root& root;
    QString key;
    void toggle(const QVariant& item);
    void set(QVariantList items);
    void clear();
};

} // namespace varnel::state
