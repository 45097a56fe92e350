/*
 * Lets QML objects follow state containers by name. Two tables map names to type-erased binders,
 * one for plain containers and one for families, and are filled when first needed. A StateValue
 * stores its name and key, and rebind() looks the name up, drops the former subscription and
 * subscribes through the process root. New values come back through a sink into accept(), which
 * stores them and signals QML. The root has to be set before the objects bind, since setting it
 * later does not rebind those that found none.
 */
#include "state/qml/state_value.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QQmlEngine>
#include <QQmlInfo>

#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"

namespace varnel::state {

namespace variant_detail {
// The order of the names is kept because fieldsToMap() pairs them with fields by position. "id,
// label" gives "id" and "label"; an empty text gives one empty name, not an empty list.
QVariantList splitFieldNames(std::string_view names) {
    QVariantList out;
    for (const QString& part :
         QString::fromLatin1(names.data(), static_cast<qsizetype>(names.size())).split(u',')) {
        out.append(part.trimmed());
    }
    return out;
}

// The match is case-sensitive: "profileId" and "ruleIds" count, while "valid" and "ids" do not.
bool isIdFieldName(const QString& name) {
    return name == QLatin1String("id") || name.endsWith(QLatin1String("Id")) ||
           name.endsWith(QLatin1String("Ids"));
}
} // namespace variant_detail

// Keys that are neither plain values nor JSON records, as QML objects of their fields.
template <> struct VariantKeyReader<DelayKey> {
    static std::optional<DelayKey> read(const QVariantMap& m) {
        auto name = fromVariant<QString>(m.value(QStringLiteral("proxyName")));
        // Two levels of optional: the outer one is empty when the value does not fit, the inner
        // one when the key has no test URL. Only the outer one rejects the key.
        auto url = fromVariant<std::optional<QString>>(m.value(QStringLiteral("testUrl")));
        if (!name || !url) {
            return std::nullopt;
        }
        return DelayKey{*name, *url};
    }
};
template <> struct VariantKeyReader<ColorSchemeKey> {
    static std::optional<ColorSchemeKey> read(const QVariantMap& m) {
        auto brightness = fromVariant<Brightness>(m.value(QStringLiteral("brightness")));
        auto color = fromVariant<std::optional<quint32>>(m.value(QStringLiteral("color")));
        // The default stands in only for an absent field; one that is present still has to convert
        // to bool, or the whole key is refused.
        const QVariant ignore = m.value(QStringLiteral("ignoreConfig"), false);
        auto ignoreConfig = fromVariant<bool>(ignore);
        if (!brightness || !color || !ignoreConfig) {
            return std::nullopt;
        }
        return ColorSchemeKey{*brightness, *color, *ignoreConfig};
    }
};

namespace {
// The slot does not own the root. QPointer turns null when the root is destroyed, so processRoot()
// then returns null instead of a dangling pointer.
QPointer<Root>& rootSlot() {
    static QPointer<Root> root;
    return root;
}

// The key as QML wrote it, for warnings.
QString keyText(const QVariant& key) {
    // A JSON document holds an array or an object at its top, so a bare key is wrapped in a
    // one-element array and the brackets are cut off again: the text key a becomes ["a"], then "a"
    // with its quotes.
    const QByteArray json =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(key)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

struct Binders {
    QHash<QString, StateValue::Binder> plain;
    QHash<QString, StateValue::FamilyBinder> families;
};

void addBuiltIns(Binders& b) {
    // Providers of different value types fit one table because binderOf() hides the type behind a
    // common signature. insert() replaces an entry of the same name, so names have to be unique
    // within a table.
    auto reg = [&b](const auto& p) { b.plain.insert(p.name(), StateValue::binderOf(p)); };
    auto fam = [&b](const auto& f) { b.families.insert(f.name(), StateValue::familyBinderOf(f)); };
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

    fam(getHotKeyActionProvider);
    fam(filterGroupsStateProvider);
    fam(getProxyNameProvider);
    fam(getSelectedProxyNameProvider);
    fam(realSelectedProxyStateProvider);
    fam(realTestUrlProvider);
    fam(getDelayProvider);
    fam(getProxyDescProvider);
    fam(profileProvider);
    fam(overwriteTypeProvider);
    fam(scriptProvider);
    fam(setupStateProvider);
    fam(queryProvider);
    fam(loadingProvider);
    fam(selectedItemsProvider);
    fam(selectedItemProvider);
    fam(isUpdatingProvider);
    fam(addedRuleStreamProvider);
    fam(profileAddedRulesProvider);
    fam(profileDisabledRuleIdsProvider);
}

// Every container of the client by name, filled on first use.
Binders& binders() {
    // The built-ins go straight into the local table: registerBinder() calls binders() and would
    // re-enter this initialization before it has finished.
    static Binders table = [] {
        Binders b;
        addBuiltIns(b);
        return b;
    }();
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

// Replaces an existing entry of that name, built-ins included. The table is read when an object
// binds, so objects already bound keep their subscription and one that failed on this name is not
// retried.
void StateValue::registerBinder(const QString& name, Binder binder) {
    binders().plain.insert(name, std::move(binder));
}

void StateValue::registerFamilyBinder(const QString& name, FamilyBinder binder) {
    binders().families.insert(name, std::move(binder));
}

bool StateValue::isKnownName(const QString& name) {
    return binders().plain.contains(name) || binders().families.contains(name);
}

void StateValue::setName(const QString& name) {
    if (name == m_name) {
        return;
    }
    m_name = name;
    // Handlers of this signal see the new name while the value is still the former container's;
    // rebind() updates it afterwards.
    emit nameChanged();
    rebind();
}

void StateValue::setKey(const QVariant& key) {
    const QVariant plainKey = variant_detail::plain(key);
    // The types are compared as well because QVariant treats numbers of different types as equal:
    // an int 1 and a double 1.0 would otherwise count as the same key.
    if (plainKey == m_key && plainKey.metaType() == m_key.metaType()) {
        return;
    }
    m_key = plainKey;
    emit keyChanged();
    // A plain container ignores the key, so a new key does not resubscribe it or repeat the
    // warning.
    if (binders().families.contains(m_name)) {
        rebind();
    }
}

void StateValue::componentComplete() {
    // Name and key arrive in any order while QML builds the object: bind once both are there.
    m_constructing = false;
    rebind();
}

void StateValue::unbind() {
    // Closed before the value is cleared, so the old container cannot write a value over the
    // reset.
    m_subscription.close();
    accept(QVariant());
}

void StateValue::rebind() {
    // Only the QML engine calls classBegin(); an object created in C++ never enters this state,
    // and its setters bind at once.
    if (m_constructing) {
        return;
    }
    if (m_name.isEmpty()) {
        unbind();
        return;
    }
    Root* root = processRoot();
    Binders& table = binders();
    const auto plain = table.plain.constFind(m_name);
    const auto family = table.families.constFind(m_name);
    // Checked before the root, so a misspelled name is reported as such even when no root is set.
    if (plain == table.plain.constEnd() && family == table.families.constEnd()) {
        unbind();
        qmlWarning(this).noquote() << "no container is named \"" << m_name << "\"";
        return;
    }
    if (!root) {
        unbind();
        qmlWarning(this).noquote() << "no state root to bind \"" << m_name << "\" to";
        return;
    }
    // A name found in both tables binds as a plain container.
    if (plain != table.plain.constEnd()) {
        if (m_key.isValid()) {
            qmlWarning(this).noquote() << "\"" << m_name << "\" takes no key; the key is ignored";
        }
        bind(*root, plain.value());
        return;
    }
    // The sink may be called after this object is gone; the guarded pointer turns such a call into
    // nothing.
    QPointer<StateValue> self(this);
    m_subscription.close();
    std::optional<Subscription> sub = family.value()(*root, m_key, [self](QVariant v) {
        if (self) {
            self->accept(std::move(v));
        }
    });
    if (!sub) {
        // A family binder from familyBinderOf() refuses a key before it calls the sink, so the
        // value of the former member is still here and has to be cleared.
        accept(QVariant());
        if (!m_key.isValid()) {
            qmlWarning(this).noquote() << "\"" << m_name << "\" is a family and needs a key";
        } else {
            qmlWarning(this).noquote()
                << "the key " << keyText(m_key) << " does not fit the family \"" << m_name << "\"";
        }
        return;
    }
    // The first value has already passed through accept() by now, since binderOf() reads the
    // container before it returns the subscription.
    m_subscription = std::move(*sub);
}

void StateValue::bind(Root& root, const Binder& binder) {
    QPointer<StateValue> self(this);
    // Closed explicitly, because the assignment below replaces the old subscription only after the
    // binder has returned. Until then the old container could overwrite the value just read from
    // the new one.
    m_subscription.close();
    m_subscription = binder(root, [self](QVariant v) {
        if (self) {
            self->accept(std::move(v));
        }
    });
}

void StateValue::accept(QVariant v) {
    // The container already filters unchanged values; the comparison here only spares a signal when
    // the first read and the binding agree.
    if (v == m_value && v.isValid() == m_value.isValid()) {
        return;
    }
    // Stored before the signal, so that handlers reading the property get the new value.
    m_value = std::move(v);
    emit valueChanged();
}

} // namespace varnel::state
