// The controller's proxy and group operations: the choice of a proxy per group (remembered in the
// current profile, handed to the core after a quiet period), unfolded groups, the current group tab,
// the core's providers, the sort counter and the export of the log list.

#include "app/app_controller.h"
#include "app/detached.h"
#include "bridge/core_controller.h"
#include "common/app_path.h"
#include "common/file.h"
#include "common/function.h"
#include "common/utils.h"
#include "pipeline/worker_tasks.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"

namespace varnel {

void AppController::updateCurrentSelectedMap(const QString& groupName, const QString& proxyName) {
    const std::optional<Profile> profile = m_store.currentProfile();
    if (!profile || profile->selectedMap.value(groupName) == std::optional<QString>(proxyName)) {
        return;
    }
    m_store.putProfile(
        profile->copyWith({.selectedMap = profile->selectedMap.inserted(groupName, proxyName)}));
}

void AppController::changeProxyDebounce(const QString& groupName, const QString& proxyName) {
    // One pending change for all groups: the last pick within the quiet period is the one sent.
    auto alive = m_alive;
    debouncer().call(FunctionTag::changeProxy, [this, alive, groupName, proxyName] {
        if (!*alive) {
            return;
        }
        runDetached(
            [](AppController& c, QString group, QString proxy) -> QCoro::Task<void> {
                co_await c.changeProxy(group, proxy);
                c.updateGroupsDebounce();
            }(*this, groupName, proxyName),
            QStringLiteral("changeProxy"));
    });
}

QCoro::Task<void> AppController::changeProxy(QString groupName, QString proxyName) {
    ChangeProxyParams params{groupName, proxyName};
    auto alive = m_alive;
    co_await m_core.changeProxy(std::move(params));
    requireAlive(alive);
    // Traffic moves to the new proxy only on new connections.
    if (m_store.config().appSettingProps.closeConnections) {
        m_core.closeConnections();
    } else {
        m_core.resetConnections();
    }
    addCheckIp();
}

void AppController::updateCurrentUnfoldSet(const QSet<QString>& names) {
    const std::optional<Profile> profile = m_store.currentProfile();
    if (!profile) {
        return;
    }
    m_store.putProfile(profile->copyWith({.unfoldSet = names}));
}

QList<Group> AppController::getCurrentGroups() const {
    return m_store.root().read(state::currentGroupsStateProvider).value;
}

void AppController::updateCurrentGroupName(const QString& name) {
    const std::optional<Profile> profile = m_store.currentProfile();
    if (!profile || profile->currentGroupName == std::optional<QString>(name)) {
        return;
    }
    // Also written with no tap of the user's (a mode change, the groups shown changing): a refusal
    // names what it was, not a change to the profiles the user did not make.
    m_store.putProfile(profile->copyWith({.currentGroupName = std::optional<QString>(name)}),
                       state::StoreChange::profileOpenGroup);
}

QCoro::Task<QString> AppController::updateProvider(ExternalProvider provider) {
    const QString key = QStringLiteral("provider_") + provider.name;
    auto alive = m_alive;
    QString answer;
    std::exception_ptr failure;
    try {
        answer = co_await whileAlive(alive, m_core.updateExternalProvider(provider.name));
        if (answer.isEmpty()) {
            const std::optional<ExternalProvider> fresh =
                co_await whileAlive(alive, m_core.getExternalProvider(provider.name));
            setProvider(fresh);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        m_store.root().set(state::isUpdatingProvider(key), false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return answer;
}

void AppController::setProvider(const std::optional<ExternalProvider>& provider) {
    m_store.setProvider(provider);
}

int AppController::addSortNum() {
    const int before = static_cast<int>(m_store.root().read(state::sortNumProvider));
    state::sortNum(m_store.root()).add();
    return before;
}

QCoro::Task<bool> AppController::exportLogs() {
    const QList<Log> logs = m_store.logs().list();
    auto alive = m_alive;
    const QString text = co_await encodeLogsTask(logs);
    requireAlive(alive);
    // A private temporary file (owner-only folder) carries the text to the place the user picks.
    const QString path = createTempFile(QStringLiteral(".log"), text.toUtf8());
    const std::optional<QString> chosen = co_await m_desktop.saveFileWithPath(utils().logFile(), path);
    safeDelete(path);
    co_return chosen.has_value();
}

} // namespace varnel
