#pragma once
// `ToolsFormat` (QML singleton): what the tools page and its settings screens compute for display,
// kept here so it is tested without a scene. Texts that depend on the language are calls: a binding
// that uses one also reads `AppLocalizations.localeName`.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

#include <optional>

#include "models/config.h"

namespace varnel::ui {

// A binding's text: "No HotKey" without a key, else the modifiers' labels in their fixed order
// (ALT, CAPSLOCK, CTRL, FN, WIN, SHIFT) joined by spaces, "+", and the key's label.
QString hotKeyBindingText(const HotKeyAction& binding);
// The label of a modifier: that of its first physical key.
QString modifierLabel(KeyboardModifier modifier);
// 100 × scale rounded half away from zero, and "%".
QString textScaleLabel(double scale);
// The colour grid at a width: at least three columns, one more for every 96 started; cells 16 apart.
int colorColumns(double width);
double colorCellSide(double width);
// "#RRGGBB" of an ARGB colour (alpha left out).
QString colorHex(quint32 argb);
// Empty when the name may be the remote file name, else why not.
QString davFileNameError(const QString& name);
// Empty for an address the WebDAV form accepts, else the form's message.
QString davAddressError(const QString& address);
// Whether the three colour settings are their defaults (the other theme fields do not count).
bool colorsAtDefaults(const ThemeProps& props);

class ToolsFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ToolsFormat(QObject* parent = nullptr) : QObject(parent) {}

    // binding: {action, key, modifiers: [names]} (a hotkey record as StateValue gives it).
    Q_INVOKABLE QString bindingText(const QVariant& binding) const;
    Q_INVOKABLE QString keyLabel(const QVariant& usage) const;
    // The key caps of a binding: the modifiers' labels in order, then the key's; empty without a key.
    Q_INVOKABLE QStringList keyCaps(const QVariant& binding) const;
    // The catalogue text of "action_" + the action's name.
    Q_INVOKABLE QString actionText(const QString& action) const;
    Q_INVOKABLE QStringList hotActions() const;

    Q_INVOKABLE QString scaleLabel(double scale) const { return textScaleLabel(scale); }
    Q_INVOKABLE int columns(double width) const { return colorColumns(width); }
    Q_INVOKABLE double cellSide(double width) const { return colorCellSide(width); }
    // An ARGB number as a colour, and back (QML numbers are doubles: every 32-bit value fits).
    Q_INVOKABLE QColor color(const QVariant& argb) const;
    Q_INVOKABLE double argb(const QColor& color) const;
    Q_INVOKABLE QString hex(const QColor& color) const;
    // The colour the palette starts from: the selected primary colour, else the system's, always
    // fully opaque, so confirming untouched never yields a transparent seed.
    Q_INVOKABLE QColor paletteStart(const QVariant& primaryColor, const QColor& systemColor) const;

    // The nine variants in their offered order, and the label of one ("TonalSpot", ...).
    Q_INVOKABLE QStringList variants() const;
    Q_INVOKABLE QString variantLabel(const QString& variant) const;
    // "Compatible" / "Override" for "compatible" / "override".
    Q_INVOKABLE QString strategyLabel(const QString& strategy) const;

    Q_INVOKABLE QString fileNameError(const QString& name) const { return davFileNameError(name); }
    Q_INVOKABLE QString addressError(const QString& address) const { return davAddressError(address); }

    // The rows of the tools page that carry their own Chinese and English texts.
    Q_INVOKABLE QString overrideTitle() const;
    Q_INVOKABLE QString overrideSubtitle() const;
    Q_INVOKABLE QString aboutTitle() const;
    Q_INVOKABLE QString creditsText() const;

    static std::optional<HotKeyAction> bindingFromVariant(const QVariant& binding);
};

} // namespace varnel::ui
