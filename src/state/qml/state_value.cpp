#include "state/qml/state_value.h"

#include <QHash>
#include <QQmlEngine>

#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"

namespace varnel::state {

namespace variant_detail {
QVariantList splitFieldNames(std::string_view names) {
    QVariantList out;
    for (const QString& part :
         QString::fromLatin1(names.data(), static_cast<qsizetype>(names.size())).split(u',')) {
        out.append(part.trimmed());
    }
    return out;
}
} // namespace variant_detail

namespace {
QPointer<Root>& rootSlot() {
    static QPointer<Root> root;
    return root;
}
QHash<QString, StateValue::Binder>& binders() {
    static QHash<QString, StateValue::Binder> table;
    return table;
}
} // namespace

void setProcessRoot(Root* root) {
    rootSlot() = root;
}
Root* processRoot() {
    return rootSlot().data();
}

StateValue::StateValue(QObject* parent) : QObject(parent) {}

void StateValue::registerBinder(const QString& name, Binder binder) {
    binders().insert(name, std::move(binder));
}

void StateValue::setName(const QString& name) {
    if (name == m_name) {
        return;
    }
    m_name = name;
    emit nameChanged();
    Root* root = processRoot();
    auto it = binders().constFind(name);
    if (root && it != binders().constEnd()) {
        bind(*root, it.value());
    } else {
        m_subscription.close();
    }
}

void StateValue::bind(Root& root, const Binder& binder) {
    QPointer<StateValue> self(this);
    m_subscription = binder(root, [self](QVariant v) {
        if (self) {
            self->accept(std::move(v));
        }
    });
}

void StateValue::accept(QVariant v) {
    // The container already filters unchanged values; the comparison here only spares a signal when
    // the first read and the binding agree.
    if (v == m_value && m_value.isValid()) {
        return;
    }
    m_value = std::move(v);
    emit valueChanged();
}

void registerStateTypes() {
    qmlRegisterType<StateValue>("Varnel.State", 1, 0, "StateValue");
    auto reg = [](const auto& p) { StateValue::registerProvider(p); };
    reg(appSettingProvider);
    reg(windowSettingProvider);
    reg(vpnSettingProvider);
    reg(networkSettingProvider);
    reg(themeSettingProvider);
    reg(currentProfileIdProvider);
    reg(davSettingProvider);
    reg(overrideDnsProvider);
    reg(hotKeyActionsProvider);
    reg(proxiesStyleSettingProvider);
    reg(patchKestrixConfigProvider);
    reg(initProvider);
    reg(backBlockProvider);
    reg(currentPageLabelProvider);
    reg(sortNumProvider);
    reg(viewSizeProvider);
    reg(sideWidthProvider);
    reg(groupsProvider);
    reg(checkIpNumProvider);
    reg(systemBrightnessProvider);
    reg(runTimeProvider);
    reg(providersProvider);
    reg(localIpProvider);
    reg(requestsProvider);
    reg(versionProvider);
    reg(logsProvider);
    reg(trafficsProvider);
    reg(totalTrafficProvider);
    reg(realTunEnableProvider);
    reg(coreStatusProvider);
    reg(networkDetectionProvider);
    reg(profilesProvider);
    reg(scriptsProvider);
    reg(globalRulesProvider);
    reg(viewWidthProvider);
    reg(viewModeProvider);
    reg(isMobileViewProvider);
    reg(contentWidthProvider);
    reg(overlayTopOffsetProvider);
    reg(currentNavigationItemsStateProvider);
    reg(navigationStateProvider);
    reg(moreToolsSelectorStateProvider);
    reg(dashboardStateProvider);
    reg(currentGroupsStateProvider);
    reg(proxiesListStateProvider);
    reg(proxiesTabStateProvider);
    reg(proxiesTabControllerStateProvider);
    reg(selectedMapProvider);
    reg(unfoldSetProvider);
    reg(getProxiesColumnsProvider);
    reg(currentProfileProvider);
    reg(currentSetupStateProvider);
    reg(isStartProvider);
    reg(proxyStateProvider);
    reg(trayStateProvider);
    reg(checkIpProvider);
    reg(profilesStateProvider);
}

} // namespace varnel::state
