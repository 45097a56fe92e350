/*
 * Describes the choices of the style sheet as plain maps for QML and follows the style setting
 * they reflect. attach() subscribes to the setting and passes each value to apply(), which keeps
 * it and builds the sections again only when the page type changes, as nothing else decides which
 * there are. withStyleField() works apart from the model and only returns a changed copy. Field
 * and value names are matched as text, so the sections, withStyleField() and current() have to use
 * the same spelling.
 */
#include "ui/app/proxies/proxies_style_model.h"

#include <QQmlInfo>

#include "state/containers/settings.h"
#include "state/qml/state_value.h"

namespace varnel::ui {

namespace {
// The texts are read as Latin-1, so the literals have to stay within it. Cards without an icon
// carry an empty string, so the key is present in each map.
QVariantMap card(const char* value, const char* labelKey, const char* icon = "") {
    return {{QStringLiteral("value"), QString::fromLatin1(value)},
            {QStringLiteral("labelKey"), QString::fromLatin1(labelKey)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)}};
}
QVariantMap section(const char* titleKey, const char* field, const char* kind, QVariantList cards) {
    return {{QStringLiteral("titleKey"), QString::fromLatin1(titleKey)},
            {QStringLiteral("field"), QString::fromLatin1(field)},
            {QStringLiteral("cardKind"), QString::fromLatin1(kind)},
            {QStringLiteral("cards"), cards}};
}
template <typename E> std::optional<E> valueOf(const QString& text) {
    return enumFromName<E>(text);
}
} // namespace

// A card's value is the enum name that withStyleField() parses back, while its label key is only
// for display. The two may differ, as with "none" and "defaultText".
QVariantList proxiesStyleSections(ProxiesType type) {
    QVariantList out{
        section("style", "type", "info",
                {card("tab", "tab", "view_carousel"), card("list", "list", "view_list")}),
        section("sort", "sortType", "info",
                {card("none", "defaultText", "sort"), card("delay", "delay", "network_ping"),
                 card("name", "name", "sort_by_alpha")}),
        section("layout", "layout", "text",
                {card("loose", "loose"), card("standard", "standard"), card("tight", "tight")}),
        section("size", "cardType", "text",
                {card("expand", "expand"), card("shrink", "shrink"), card("min", "min")}),
    };
    // Appended last, so the other four sections keep their places when the type changes.
    if (type == ProxiesType::list) {
        out.append(section("iconStyle", "iconStyle", "text",
                           {card("none", "none"), card("standard", "standard"), card("icon", "onlyIcon")}));
    }
    return out;
}

// Sets a single field in changes and lets copyWith() carry over the rest. Each parsed value is
// tested because an empty optional in changes means "leave as it is": an unknown name would
// otherwise pass as a successful change.
std::optional<ProxiesStyleProps> withStyleField(const ProxiesStyleProps& style, const QString& field,
                                                const QString& value) {
    ProxiesStyleProps::Changes changes;
    if (field == QLatin1String("type")) {
        changes.type = valueOf<ProxiesType>(value);
        if (!changes.type) {
            return std::nullopt;
        }
    } else if (field == QLatin1String("sortType")) {
        changes.sortType = valueOf<ProxiesSortType>(value);
        if (!changes.sortType) {
            return std::nullopt;
        }
    } else if (field == QLatin1String("layout")) {
        changes.layout = valueOf<ProxiesLayout>(value);
        if (!changes.layout) {
            return std::nullopt;
        }
    } else if (field == QLatin1String("iconStyle")) {
        changes.iconStyle = valueOf<ProxiesIconStyle>(value);
        if (!changes.iconStyle) {
            return std::nullopt;
        }
    } else if (field == QLatin1String("cardType")) {
        changes.cardType = valueOf<ProxyCardType>(value);
        if (!changes.cardType) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return style.copyWith(changes);
}

ProxiesStyleModel::ProxiesStyleModel(QObject* parent) : QObject(parent) {}

ProxiesStyleModel::~ProxiesStyleModel() = default;

void ProxiesStyleModel::componentComplete() {
    if (m_attached) {
        return;
    }
    if (state::Root* root = state::processRoot()) {
        attach(*root);
    } else {
        qmlWarning(this) << "ProxiesStyleModel: no state root";
    }
}

// Subscribing before reading leaves no gap in which a change could be missed; both ways end in
// apply().
void ProxiesStyleModel::attach(state::Root& root) {
    m_attached = true;
    m_subscription.emplace(root.listen<ProxiesStyleProps>(
        state::proxiesStyleSettingProvider,
        [this](const ProxiesStyleProps*, const ProxiesStyleProps& next) { apply(next); }));
    apply(root.read(state::proxiesStyleSettingProvider));
}

void ProxiesStyleModel::apply(const ProxiesStyleProps& style) {
    // Before the first call m_style is empty, so the first style counts as a type change and fills
    // the sections whatever its type. The comparison has to come before m_style is overwritten.
    const bool typeChanged = !m_style || m_style->type != style.type;
    m_style = style;
    if (typeChanged) {
        m_sections = proxiesStyleSections(style.type);
        emit sectionsChanged();
    }
    emit currentChanged();
}

QVariantMap ProxiesStyleModel::current() const {
    // Until a style has arrived, the default style's values are shown, so the map has all its keys
    // from the start.
    const ProxiesStyleProps style = m_style.value_or(ProxiesStyleProps{});
    return {{QStringLiteral("type"), enumNameQ(style.type)},
            {QStringLiteral("sortType"), enumNameQ(style.sortType)},
            {QStringLiteral("layout"), enumNameQ(style.layout)},
            {QStringLiteral("iconStyle"), enumNameQ(style.iconStyle)},
            {QStringLiteral("cardType"), enumNameQ(style.cardType)}};
}

} // namespace varnel::ui
