/*
 * Formats values for the tools and settings screens: hotkey bindings, colours, scales and
 * catalogue labels. Free functions hold the rules on typed values, and the `ToolsFormat` methods
 * wrap them for QML, converting variants first. `bindingFromVariant` is the common entry for
 * bindings: the recorder uses it too, and a value it refuses is shown as no hotkey. Nothing here
 * keeps state; texts follow the catalogue or locale at the time of the call.
 */
#include "ui/app/tools/tools_format.h"

#include <cmath>

#include "app/app_controller.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "models/theme_props.h"
#include "platform/key_labels.h"
#include "storage/dav/dav_client.h"

namespace varnel::ui {

namespace {

QString catalogueText(const QString& key) {
    return appLocalizations().text(key);
}

// Only the language part before the first underscore counts, so "zh" and "zh_CN" both match.
bool chinese() {
    return appLocalizations().localeName().section(u'_', 0, 0) == QLatin1String("zh");
}

} // namespace

// The first physical key stands for the whole kind, so left and right share one label.
// `physicalKeys` must not be empty for the modifier.
QString modifierLabel(KeyboardModifier modifier) {
    return platform::keyLabel(physicalKeys(modifier).front());
}

// Modifiers are joined by spaces and only the key by a plus: labels A and B with key K give "A
// B+K". Without a key the modifiers are not shown at all.
QString hotKeyBindingText(const HotKeyAction& binding) {
    if (!binding.key) {
        return catalogueText(QStringLiteral("noHotKey"));
    }
    QStringList labels;
    for (KeyboardModifier m : enumValues<KeyboardModifier>()) {
        if (binding.modifiers.contains(m)) {
            labels.append(modifierLabel(m));
        }
    }
    const QString key = platform::keyLabel(static_cast<std::uint32_t>(*binding.key));
    return labels.isEmpty() ? key : labels.join(QLatin1Char(' ')) + QLatin1Char('+') + key;
}

// Rounding matters because 1.15 * 100.0 is slightly below 115 in binary; cutting it off would show
// 114%.
QString textScaleLabel(double scale) {
    // std::lround rounds halves away from zero.
    return QString::number(std::lround(scale * 100.0)) + QLatin1Char('%');
}

// Rounding up keeps a cell from growing past 96: a width of 400 gives 4.17, so 5 columns. Narrow
// widths still get 3.
int colorColumns(double width) {
    return std::max(3, static_cast<int>(std::ceil(width / 96.0)));
}

// What is left after the gaps of 16 between columns is shared evenly: 400 with 5 columns gives
// (400 - 64) / 5 = 67.2. A width below the gaps, such as 20, gives 0 instead of a negative side.
double colorCellSide(double width) {
    const int n = colorColumns(width);
    return std::max(0.0, (width - (n - 1) * 16.0) / n);
}

// Alpha is masked off and leading zeros are kept: 0xFF00AB12 becomes "#00AB12".
QString colorHex(quint32 argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// An empty result means the name is accepted; `davAddressError` follows the same rule, and there
// an empty address is an error.
QString davFileNameError(const QString& name) {
    return DAVClient::isSafeFileName(name) ? QString() : AppController::davFileNameRefusedText();
}

QString davAddressError(const QString& address) {
    return !address.isEmpty() && isUrl(address) ? QString() : catalogueText(QStringLiteral("addressTip"));
}

// Only the colour choices are compared, so a changed theme mode or text scale doesn't count.
bool colorsAtDefaults(const ThemeProps& props) {
    const ThemeProps& d = defaultThemeProps();
    return props.primaryColor == d.primaryColor && props.primaryColors == d.primaryColors &&
           props.schemeVariant == d.schemeVariant;
}

// Only the action is essential: without a known one there is no binding. A null or undefined key
// gives a binding without a key, and unknown modifier names are dropped.
std::optional<HotKeyAction> ToolsFormat::bindingFromVariant(const QVariant& v) {
    const QVariantMap map = v.toMap();
    const auto action = enumFromName<HotAction>(map.value(QStringLiteral("action")).toString());
    if (!action) {
        return std::nullopt;
    }
    HotKeyAction binding{.action = *action, .key = std::nullopt, .modifiers = {}};
    const QVariant key = map.value(QStringLiteral("key"));
    if (key.isValid() && !key.isNull()) {
        binding.key = key.toLongLong();
    }
    for (const QVariant& m : map.value(QStringLiteral("modifiers")).toList()) {
        if (const auto modifier = enumFromName<KeyboardModifier>(m.toString())) {
            binding.modifiers.insert(*modifier);
        }
    }
    return binding;
}

QString ToolsFormat::bindingText(const QVariant& binding) const {
    const auto b = bindingFromVariant(binding);
    return b ? hotKeyBindingText(*b) : catalogueText(QStringLiteral("noHotKey"));
}

QString ToolsFormat::keyLabel(const QVariant& usage) const {
    return platform::keyLabel(static_cast<std::uint32_t>(usage.toLongLong()));
}

QStringList ToolsFormat::keyCaps(const QVariant& binding) const {
    const auto b = bindingFromVariant(binding);
    // Modifiers alone give no caps; otherwise the key's cap comes last.
    if (!b || !b->key) {
        return {};
    }
    QStringList caps;
    for (KeyboardModifier m : enumValues<KeyboardModifier>()) {
        if (b->modifiers.contains(m)) {
            caps.append(modifierLabel(m));
        }
    }
    caps.append(platform::keyLabel(static_cast<std::uint32_t>(*b->key)));
    return caps;
}

QString ToolsFormat::actionText(const QString& action) const {
    return catalogueText(QStringLiteral("action_") + action);
}

// Gives the enum names, the same strings `enumFromName` turns back into actions.
QStringList ToolsFormat::hotActions() const {
    QStringList out;
    for (HotAction a : enumValues<HotAction>()) {
        out.append(enumNameQ(a));
    }
    return out;
}

QColor ToolsFormat::color(const QVariant& argb) const {
    if (!argb.isValid() || argb.isNull()) {
        return QColor();
    }
    // Reads through double since opaque colours don't fit a signed int; the number must lie within
    // 0 to 4294967295. Alpha is kept.
    return QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(argb.toDouble())));
}

// A double holds every 32-bit value exactly, so `color` gets the same colour back.
double ToolsFormat::argb(const QColor& color) const {
    return static_cast<double>(static_cast<quint32>(color.rgba()));
}

QString ToolsFormat::hex(const QColor& color) const {
    return colorHex(static_cast<quint32>(color.rgba()));
}

QColor ToolsFormat::paletteStart(const QVariant& primaryColor, const QColor& systemColor) const {
    QColor start = primaryColor.isValid() && !primaryColor.isNull() ? color(primaryColor) : systemColor;
    if (!start.isValid()) {
        start = systemColor;
    }
    // The palette starts from an opaque colour, whatever alpha the stored one has.
    start.setAlpha(255);
    return start;
}

QStringList ToolsFormat::variants() const {
    QStringList out;
    for (SchemeVariant v : enumValues<SchemeVariant>()) {
        out.append(enumNameQ(v));
    }
    return out;
}

QString ToolsFormat::variantLabel(const QString& variant) const {
    // The name comes first in this catalogue key, while action and strategy keys put it after a
    // prefix; renaming an enum value therefore changes the key that is looked up.
    return catalogueText(variant + QStringLiteral("Scheme"));
}

QString ToolsFormat::strategyLabel(const QString& strategy) const {
    return catalogueText(QStringLiteral("restoreStrategy_") + strategy);
}

QString ToolsFormat::overrideTitle() const {
    // This text and those below are not in the catalogue: any locale that isn't Chinese gets the
    // English one.
    return chinese() ? QStringLiteral("规则覆写") : QStringLiteral("Rule Override");
}

QString ToolsFormat::overrideSubtitle() const {
    return chinese() ? QStringLiteral("快速进入规则覆写设置。")
                     : QStringLiteral("Quickly switch managed rule modes for the current profile.");
}

QString ToolsFormat::aboutTitle() const {
    return chinese() ? QStringLiteral("关于与鸣谢") : QStringLiteral("About & Credits");
}

QString ToolsFormat::creditsText() const {
    return chinese()
               ? QStringLiteral("Varnel 基于 Orvane 项目开发，感谢 Orvane 项目所有贡献者。")
               : QStringLiteral("Varnel is built on top of Orvane. Thanks to every Orvane contributor.");
}

} // namespace varnel::ui
