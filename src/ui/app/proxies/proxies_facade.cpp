/*
 * Turns the proxies page's QML calls into controller operations. Each action asks for the
 * controller first or after checking its arguments, and does nothing when it is null. Delay tests
 * and provider work are handed to start() under the method's name, while picking, searching,
 * folding and styling are direct calls. The group tests pass a key from the two key methods here,
 * the same one QML can ask for to follow the busy flag.
 */
#include "ui/app/proxies/proxies_facade.h"

#include <QQmlInfo>

#include "app/app_controller.h"
#include "ui/app/proxies/proxies_style_model.h"

namespace varnel::ui {

namespace {
// JavaScript undefined arrives as an invalid variant and null as a null one; both become "no
// value", so the test receives no URL instead of an empty one.
std::optional<QString> optionalText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}
} // namespace

void ProxiesFacade::pickProxy(const QString& groupName, const QString& groupType, const QString& proxyName) {
    // The type name is resolved before the controller is asked for, so an unknown name ends in a
    // warning and nothing is picked.
    const std::optional<GroupType> type = enumFromName<GroupType>(groupType);
    if (!type) {
        qmlWarning(this) << "pickProxy: unknown group type " << groupType;
        return;
    }
    if (AppController* c = controller("pickProxy")) {
        c->pickProxy(groupName, *type, proxyName);
    }
}

void ProxiesFacade::testProxy(const QString& proxyName, const QVariant& testUrl) {
    if (AppController* c = controller("testProxy")) {
        start("testProxy", c->proxyDelayTest(proxyName, optionalText(testUrl)));
    }
}

void ProxiesFacade::testGroup(const QString& groupName) {
    if (AppController* c = controller("testGroup")) {
        start("testGroup", c->delayTestShownGroup(groupName, groupTestKey(groupName)));
    }
}

void ProxiesFacade::testCurrentGroup() {
    if (AppController* c = controller("testCurrentGroup")) {
        // When there is no current group, an empty name is passed on.
        start("testCurrentGroup",
              c->delayTestShownGroup(c->getCurrentGroupName().value_or(QString()), currentTestKey()));
    }
}

// The name is part of the key, so tests of different groups have separate flags: "Auto" gives
// "delayTest_group_Auto". Tests and views must both build the key here, or the view would watch a
// flag that is not set.
QString ProxiesFacade::groupTestKey(const QString& groupName) const {
    return QStringLiteral("delayTest_group_") + groupName;
}

// Holds no group name, so the button can watch one key whichever group is current.
QString ProxiesFacade::currentTestKey() const {
    return QStringLiteral("delayTest_current");
}

void ProxiesFacade::setQuery(const QString& text) {
    if (AppController* c = controller("setQuery")) {
        c->setProxiesQuery(text);
    }
}

void ProxiesFacade::toggleGroup(const QString& groupName) {
    if (AppController* c = controller("toggleGroup")) {
        c->toggleUnfold(groupName);
    }
}

void ProxiesFacade::setStyle(const QString& field, const QString& value) {
    AppController* c = controller("setStyle");
    if (!c) {
        return;
    }
    // Starts from the style in the present configuration and asks for a version with one field
    // replaced. No result means the field or value was not accepted, and then the stored style
    // stays as it is.
    const std::optional<ProxiesStyleProps> next = withStyleField(c->config().proxiesStyleProps, field, value);
    if (!next) {
        qmlWarning(this) << "setStyle: unknown field or value " << field << " " << value;
        return;
    }
    c->setProxiesStyle(*next);
}

void ProxiesFacade::refreshProvider(const QString& name) {
    if (AppController* c = controller("refreshProvider")) {
        start("refreshProvider", c->refreshProvider(name));
    }
}

void ProxiesFacade::refreshAllProviders() {
    if (AppController* c = controller("refreshAllProviders")) {
        start("refreshAllProviders", c->refreshAllProviders());
    }
}

void ProxiesFacade::uploadProvider(const QString& name) {
    if (AppController* c = controller("uploadProvider")) {
        start("uploadProvider", c->sideLoadProvider(name));
    }
}

} // namespace varnel::ui
