// What the tools screens show, computed without a scene: binding texts, the scale label, the colour
// grid's figures, colour texts, the WebDAV form's checks and whether the colours are the defaults.

#include "test_support.h"

#include "l10n/app_localizations.h"
#include "models/theme_props.h"
#include "platform/key_labels.h"
#include "ui/app/tools/tools_format.h"

using namespace varnel;
using namespace varnel::ui;
using platform::PhysicalKey;

namespace {

HotKeyAction binding(std::optional<PhysicalKey> key, QSet<KeyboardModifier> modifiers) {
    return HotKeyAction{.action = HotAction::start,
                        .key = key ? std::optional<qint64>(static_cast<qint64>(*key)) : std::nullopt,
                        .modifiers = std::move(modifiers)};
}

} // namespace

TEST(ToolsFormat, BindingTexts) {
    using M = KeyboardModifier;
    const struct {
        HotKeyAction binding;
        const char* text;
    } cases[] = {
        {binding(std::nullopt, {}), "No HotKey"},
        // Modifiers without a key still read as no hotkey.
        {binding(std::nullopt, {M::control}), "No HotKey"},
        {binding(PhysicalKey::keyA, {M::control}), "CTRL+A"},
        // The modifiers keep their fixed order whatever order they were held in.
        {binding(PhysicalKey::keyA, {M::control, M::alt}), "ALT CTRL+A"},
        {binding(PhysicalKey::shiftLeft, {M::control}), "CTRL+SHIFT"},
        {binding(PhysicalKey::controlLeft, {}), "CTRL"},
        {binding(PhysicalKey::f12, {M::meta, M::shift, M::capsLock}), "CAPSLOCK WIN SHIFT+F12"},
        {binding(PhysicalKey::mediaPlayPause, {M::alt}), "ALT+Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hotKeyBindingText(c.binding), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(ToolsFormat, ScaleLabelRoundsHalvesAwayFromZero) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "100%"}, {0.8, "80%"}, {1.4, "140%"}, {1.125, "113%"}, {0.875, "88%"}, {1.1249, "112%"},
    };
    for (const auto& [scale, text] : cases) {
        EXPECT_EQ(textScaleLabel(scale), QString::fromLatin1(text)) << scale;
    }
}

TEST(ToolsFormat, ColourGridFigures) {
    const struct {
        double width;
        int columns;
        double side;
    } cases[] = {
        {400, 5, 67.2},     // the worked example: five columns of 67.2
        {100, 3, 68.0 / 3}, // narrow widths keep three columns
        {0, 3, 0},          // nothing to lay out yet
        {960, 10, 81.6},    // exactly ten widths of 96
        {961, 11, (961.0 - 160) / 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorColumns(c.width), c.columns) << c.width;
        EXPECT_NEAR(colorCellSide(c.width), c.side, 1e-9) << c.width;
    }
}

TEST(ToolsFormat, ColourHexLeavesAlphaOut) {
    EXPECT_EQ(colorHex(0x00000000u), QStringLiteral("#000000"));
    EXPECT_EQ(colorHex(0xFFD8C0C3u), QStringLiteral("#D8C0C3"));
    EXPECT_EQ(colorHex(0x80010203u), QStringLiteral("#010203"));
}

TEST(ToolsFormat, PaletteStartsOpaqueAtTheSelectedColour) {
    ToolsFormat format;
    const QColor system = QColor::fromRgba(0xFF6750A4);
    EXPECT_EQ(format.paletteStart(QVariant(double(0xFF795548u)), system).rgba(), 0xFF795548u);
    // A colour stored with transparency (an older client added 0x00000000 on an untouched Confirm)
    // starts opaque.
    EXPECT_EQ(format.paletteStart(QVariant(0.0), system).rgba(), 0xFF000000u);
    EXPECT_EQ(format.paletteStart(QVariant(double(0x40123456u)), system).rgba(), 0xFF123456u);
    // The system cell: the system's colour.
    EXPECT_EQ(format.paletteStart(QVariant(), system).rgba(), 0xFF6750A4u);
    EXPECT_EQ(format.paletteStart(QVariant(), QColor::fromRgba(0x206750A4)).alpha(), 255);
}

TEST(ToolsFormat, WebDavFieldChecks) {
    const std::pair<const char*, bool> names[] = {
        {"", true},          {"backup.zip", true},   {"my backup 2024.zip", true},
        {"a/b.zip", false},  {"/backup.zip", false}, {"..", false},
        {"../x.zip", false}, {"x..zip", false},      {"a\\b.zip", false},
    };
    for (const auto& [name, ok] : names) {
        EXPECT_EQ(davFileNameError(QString::fromLatin1(name)).isEmpty(), ok) << name;
    }
    const QString tip = appLocalizations().text(QStringLiteral("addressTip"));
    const std::pair<const char*, bool> addresses[] = {
        {"", false},           {"https://dav.example.org/remote.php", true}, {"http://127.0.0.1:8080", true},
        {"ftp://files", true}, {"HTTPS://dav.example.org", false},           {"dav.example.org", false},
    };
    for (const auto& [address, ok] : addresses) {
        const QString error = davAddressError(QString::fromLatin1(address));
        EXPECT_EQ(error.isEmpty(), ok) << address;
        if (!ok) {
            EXPECT_EQ(error, tip);
        }
    }
}

TEST(ToolsFormat, ColoursAtDefaultsCountOnlyTheThreeColourFields) {
    const ThemeProps d = defaultThemeProps();
    EXPECT_TRUE(colorsAtDefaults(d));
    EXPECT_TRUE(colorsAtDefaults(d.copyWith({.themeMode = ThemeMode::light, .pureBlack = true})));
    EXPECT_TRUE(colorsAtDefaults(d.copyWithTextScale({.enable = true, .scale = 1.3})));
    EXPECT_FALSE(colorsAtDefaults(d.copyWith({.primaryColor = std::optional<quint32>()})));
    EXPECT_FALSE(colorsAtDefaults(d.copyWith({.schemeVariant = SchemeVariant::vibrant})));
    QList<quint32> reordered = d.primaryColors;
    std::swap(reordered[0], reordered[1]);
    EXPECT_FALSE(colorsAtDefaults(d.copyWith({.primaryColors = reordered})));
    // Back by hand to the same values: at the defaults again.
    QList<quint32> extended = d.primaryColors;
    extended.append(0xFF112233);
    ThemeProps edited = d.copyWith({.primaryColors = extended});
    extended.removeLast();
    EXPECT_TRUE(colorsAtDefaults(edited.copyWith({.primaryColors = extended})));
}
