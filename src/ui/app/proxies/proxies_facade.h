#pragma once
// `App.proxies`: the proxies page's operations. The page reads its lists through the view models of
// this folder (ProxiesTabsModel, ProxyCardsModel, ProxiesListModel, ProvidersModel, ProxiesStyleModel)
// and the containers; every action goes through the controller from here.

#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include "ui/app/facade.h"

namespace varnel::ui {

class ProxiesFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Facade::Facade;

    // A press on a member's card (groupType by value name, e.g. "URLTest").
    Q_INVOKABLE void pickProxy(const QString& groupName, const QString& groupType, const QString& proxyName);
    // Tests one member (testUrl: its group's, or null).
    Q_INVOKABLE void testProxy(const QString& proxyName, const QVariant& testUrl);
    // Tests the shown members of a group from its list header; groupTestKey(name) is busy meanwhile.
    Q_INVOKABLE void testGroup(const QString& groupName);
    // Tests the shown members of the current group (the floating button); currentTestKey() is busy meanwhile.
    Q_INVOKABLE void testCurrentGroup();
    // The keys of those busy flags in isUpdatingProvider.
    Q_INVOKABLE QString groupTestKey(const QString& groupName) const;
    Q_INVOKABLE QString currentTestKey() const;

    // The page's search text.
    Q_INVOKABLE void setQuery(const QString& text);
    // Folds or unfolds a group of the list view.
    Q_INVOKABLE void toggleGroup(const QString& groupName);
    // One field of the display style (JSON key and value name, e.g. "cardType", "min").
    Q_INVOKABLE void setStyle(const QString& field, const QString& value);

    Q_INVOKABLE void refreshProvider(const QString& name);
    Q_INVOKABLE void refreshAllProviders();
    Q_INVOKABLE void uploadProvider(const QString& name);
};

} // namespace varnel::ui
