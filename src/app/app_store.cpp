#include "app/app_store.h"

namespace varnel {

AppStore::AppStore(QObject* parent) : QObject(parent) {}

void AppStore::setCoreStatus(CoreStatus status) {
    if (m_coreStatus == status) {
        return;
    }
    m_coreStatus = status;
    emit coreStatusChanged(status);
}

void AppStore::addTraffic(const Traffic& traffic) {
    m_traffics.add(traffic);
    m_traffics = m_traffics.copyWith();
}

void AppStore::clearTraffics() {
    m_traffics.clear();
    m_traffics = m_traffics.copyWith();
}

void AppStore::addLog(const Log& log) {
    m_logs.add(log);
    m_logs = m_logs.copyWith();
}

void AppStore::addRequest(const TrackerInfo& info) {
    m_requests.add(info);
    m_requests = m_requests.copyWith();
}

void AppStore::resetLogsAndRequests(int maxLength) {
    m_logs = FixedList<Log>(maxLength);
    m_requests = FixedList<TrackerInfo>(maxLength);
}

void AppStore::setDelay(const Delay& delay) {
    const auto outer = m_delays.constFind(delay.url);
    if (outer != m_delays.constEnd()) {
        const auto inner = outer->constFind(delay.name);
        const std::optional<qint64> current = inner == outer->constEnd() ? std::nullopt : *inner;
        const std::optional<qint64> next =
            delay.value ? std::optional<qint64>(*delay.value) : std::optional<qint64>();
        if (inner != outer->constEnd() && current == next) {
            return;
        }
    } else if (!delay.value) {
        // Absent and none are the same value.
        return;
    }
    m_delays[delay.url][delay.name] = delay.value ? std::optional<qint64>(*delay.value) : std::nullopt;
}

void AppStore::setProvider(const std::optional<ExternalProvider>& provider) {
    if (!provider) {
        return;
    }
    for (auto& entry : m_providers) {
        if (entry.name == provider->name) {
            entry = *provider;
            return;
        }
    }
}

int AppStore::addCheckIp() {
    return m_checkIpNum++;
}

void AppStore::putProfile(const Profile& profile) {
    for (auto& entry : m_profiles) {
        if (entry.id == profile.id) {
            entry = profile;
            return;
        }
    }
    m_profiles.append(profile);
}

std::optional<Profile> AppStore::profile(qint64 id) const {
    for (const auto& entry : m_profiles) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<Profile> AppStore::currentProfile() const {
    const auto id = currentProfileId();
    return id ? profile(*id) : std::nullopt;
}

QCoro::Task<SetupState> AppStore::setupState(std::optional<qint64> profileId) const {
    SetupState state;
    state.overrideDns = m_config.overrideDns;
    state.dns = m_config.patchKestrixConfig.dns;
    if (!profileId) {
        co_return state;
    }
    state.profileId = profileId;
    if (const auto p = profile(*profileId)) {
        if (p->lastUpdateDate) {
            state.profileLastUpdateDate = p->lastUpdateDate->toMSecsSinceEpoch();
        }
        state.overwriteType = p->overwriteType;
        if (p->scriptId) {
            for (const auto& script : m_scripts) {
                if (script.id == *p->scriptId) {
                    state.script = script;
                }
            }
        }
    }
    state.addedRules = addedRules(*profileId);
    co_return state;
}

TextMap AppStore::selectedMap() const {
    const auto p = currentProfile();
    return p ? p->selectedMap : TextMap();
}

} // namespace varnel
