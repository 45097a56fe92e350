#pragma once
// The values the controller reads and writes, in one place. The named state containers of the state
// layer will sit behind this object; until they land it keeps the values itself, with the same
// operations the containers offer (bounded lists that drop their oldest items, the delay table, the
// provider list, the check counter). Every write happens on the UI thread.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "common/enums.h"
#include "common/fixed.h"
#include "models/config.h"
#include "models/core/core_replies.h"
#include "models/profile.h"
#include "models/reported.h"
#include "models/rule.h"
#include "models/task_state.h"

namespace varnel {

class AppStore : public QObject {
    Q_OBJECT
public:
    explicit AppStore(QObject* parent = nullptr);

    // ---- runtime values ----
    CoreStatus coreStatus() const { return m_coreStatus; }
    void setCoreStatus(CoreStatus status);
    bool initialized() const { return m_init; }
    void setInitialized(bool value) { m_init = value; }
    bool realTunEnable() const { return m_realTunEnable; }
    void setRealTunEnable(bool value) { m_realTunEnable = value; }
    int version() const { return m_version; }
    void setVersion(int value) { m_version = value; }
    bool backBlock() const { return m_backBlock; }
    void setBackBlock(bool value) { m_backBlock = value; }
    std::optional<qint64> runTime() const { return m_runTime; }
    void setRunTime(std::optional<qint64> value) { m_runTime = value; }
    // The started flag follows the run time.
    bool isStart() const { return m_runTime.has_value(); }
    PageLabel currentPageLabel() const { return m_page; }
    void setCurrentPageLabel(PageLabel label) { m_page = label; }

    const FixedList<Traffic>& traffics() const { return m_traffics; }
    void addTraffic(const Traffic& traffic);
    void clearTraffics();
    Traffic totalTraffic() const { return m_totalTraffic; }
    void setTotalTraffic(const Traffic& traffic) { m_totalTraffic = traffic; }

    const FixedList<Log>& logs() const { return m_logs; }
    void addLog(const Log& log);
    // The controller's own lines: appended in place, watchers see them with the next replacement.
    void appendLogInPlace(const Log& log) { m_logs.add(log); }
    const FixedList<TrackerInfo>& requests() const { return m_requests; }
    void addRequest(const TrackerInfo& info);
    // New empty lists of the given bound (a full setup keeps 500).
    void resetLogsAndRequests(int maxLength);

    const DelayMap& delayTable() const { return m_delays; }
    void setDelay(const Delay& delay);
    void clearDelays() { m_delays.clear(); }

    const QList<ExternalProvider>& providers() const { return m_providers; }
    void setProviders(QList<ExternalProvider> providers) { m_providers = std::move(providers); }
    void setProvider(const std::optional<ExternalProvider>& provider);
    const QList<Group>& groups() const { return m_groups; }
    void setGroups(QList<Group> groups) { m_groups = std::move(groups); }

    int checkIpNum() const { return m_checkIpNum; }
    // Returns the value before the change.
    int addCheckIp();

    // ---- settings ----
    const Config& config() const { return m_config; }
    void setConfig(Config config) { m_config = std::move(config); }
    std::optional<qint64> currentProfileId() const { return m_config.currentProfileId; }

    // ---- lists kept in the database ----
    const QList<Profile>& profiles() const { return m_profiles; }
    void setProfiles(QList<Profile> profiles) { m_profiles = std::move(profiles); }
    void putProfile(const Profile& profile);
    std::optional<Profile> profile(qint64 id) const;
    std::optional<Profile> currentProfile() const;
    const QList<Script>& scripts() const { return m_scripts; }
    void setScripts(QList<Script> scripts) { m_scripts = std::move(scripts); }
    // The rules added to a profile (global rules first), as the setup uses them.
    QList<Rule> addedRules(qint64 profileId) const { return m_addedRules.value(profileId); }
    void setAddedRules(qint64 profileId, QList<Rule> rules) {
        m_addedRules.insert(profileId, std::move(rules));
    }

    // What a setup of that profile would be made from (none: no profile).
    QCoro::Task<SetupState> setupState(std::optional<qint64> profileId) const;
    // The current profile's choice per group.
    TextMap selectedMap() const;

signals:
    void coreStatusChanged(CoreStatus status);

private:
    CoreStatus m_coreStatus = CoreStatus::connecting;
    bool m_init = false;
    bool m_realTunEnable = false;
    int m_version = 0;
    bool m_backBlock = false;
    std::optional<qint64> m_runTime;
    PageLabel m_page = PageLabel::dashboard;
    FixedList<Traffic> m_traffics{30};
    Traffic m_totalTraffic;
    FixedList<Log> m_logs{1000};
    FixedList<TrackerInfo> m_requests{1000};
    DelayMap m_delays;
    QList<ExternalProvider> m_providers;
    QList<Group> m_groups;
    int m_checkIpNum = 0;
    Config m_config;
    QList<Profile> m_profiles;
    QList<Script> m_scripts;
    QMap<qint64, QList<Rule>> m_addedRules;
};

} // namespace varnel
