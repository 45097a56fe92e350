#pragma once
// The values the controller reads and writes, in one place: a thin face over the state containers of
// one root, so the controller keeps its own small vocabulary while screens watch the same containers.
// Reads answer the container's value, writes go through the root or the containers' operations
// (the lists the database keeps are stored by their containers). Every write happens on the UI thread.

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/enums.h"
#include "common/fixed.h"
#include "models/config.h"
#include "models/core/core_replies.h"
#include "models/profile.h"
#include "models/reported.h"
#include "models/rule.h"
#include "models/task_state.h"
#include "state/containers/database.h"
#include "state/framework/container.h"

namespace varnel {

class AppStore : public QObject {
    Q_OBJECT
public:
    // The root holding the containers; it must outlive the store.
    explicit AppStore(state::Root& root, QObject* parent = nullptr);
    ~AppStore() override;

    state::Root& root() const { return m_root; }

    // ---- runtime values ----
    CoreStatus coreStatus() const;
    void setCoreStatus(CoreStatus status);
    bool initialized() const;
    void setInitialized(bool value);
    bool realTunEnable() const;
    void setRealTunEnable(bool value);
    int version() const;
    void setVersion(int value);
    bool backBlock() const;
    void setBackBlock(bool value);
    std::optional<qint64> runTime() const;
    void setRunTime(std::optional<qint64> value);
    // The started flag follows the run time.
    bool isStart() const { return runTime().has_value(); }
    PageLabel currentPageLabel() const;
    void setCurrentPageLabel(PageLabel label);

    FixedList<Traffic> traffics() const;
    void addTraffic(const Traffic& traffic);
    void clearTraffics();
    Traffic totalTraffic() const;
    void setTotalTraffic(const Traffic& traffic);

    FixedList<Log> logs() const;
    void addLog(const Log& log);
    FixedList<TrackerInfo> requests() const;
    void addRequest(const TrackerInfo& info);
    // Several records in order, the list changed once.
    void addRequests(std::span<const TrackerInfo> infos);
    // The same, moving the records in (the caller's are left moved-from).
    void takeRequests(std::span<TrackerInfo> infos);
    // New empty lists of the given bound (a full setup keeps 500).
    void resetLogsAndRequests(int maxLength);

    DelayMap delayTable() const;
    // Stores one delay at once (after any queued ones, so the order of arrival holds).
    void setDelay(const Delay& delay);
    // Answers that arrive in a burst (a group test) are stored together: one new delay map per turn
    // of the event loop instead of a copy of the whole map per answer. Every answer ends the test: a
    // measured 0 ms is stored as 1 ms, because 0 is the mark of a test under way.
    void queueDelay(const Delay& delay);
    void flushDelays();
    void clearDelays();

    QList<ExternalProvider> providers() const;
    void setProviders(QList<ExternalProvider> providers);
    void setProvider(const std::optional<ExternalProvider>& provider);
    QList<Group> groups() const;
    void setGroups(QList<Group> groups);

    int checkIpNum() const;
    // Returns the value before the change.
    int addCheckIp();

    // ---- settings ----
    Config config() const;
    // Spread over the eleven settings containers.
    void setConfig(const Config& config);
    std::optional<qint64> currentProfileId() const;

    // ---- lists kept in the database ----
    // Waits until the stored profiles have been read once (at start-up they arrive a moment later).
    QCoro::Task<void> profilesLoaded() const;
    QList<Profile> profiles() const;
    // Shown at once and stored without waiting; a store that fails is told as `change`.
    void putProfile(const Profile& profile, state::StoreChange change = state::StoreChange::profiles);
    std::optional<Profile> profile(qint64 id) const;
    std::optional<Profile> currentProfile() const;

    // What a setup of that profile would be made from (none: no profile), once the profiles, its
    // script and its added rules have been read.
    QCoro::Task<SetupState> setupState(std::optional<qint64> profileId) const;
    // The current profile's choice per group.
    TextMap selectedMap() const;

signals:
    void coreStatusChanged(CoreStatus status);

private:
    template <typename V> void keep(const state::Provider<V>& p);

    state::Root& m_root;
    QList<Delay> m_queuedDelays;
    bool m_delayFlushScheduled = false;
    // Keep the containers the store writes alive (most drop themselves when nothing listens) and
    // turn the ones the controller's signals follow into signals.
    std::vector<state::Subscription> m_subscriptions;
    // False once the store is gone: a setup state still being read then ends at its next resume.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel
