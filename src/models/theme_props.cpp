/*
 * Reads, writes and copies the theme settings, with the preset colours and the shared default
 * theme beside them. Reading starts from a default-constructed theme and overwrites its fields, so
 * what a missing key means is decided field by field. The strict reader does the work, and the
 * tolerant one wraps it with the default theme as its fallback.
 */
#include "models/theme_props.h"

#include "models/copy_with.h"
#include "models/record_impl.h"

namespace varnel {

QList<quint32> defaultPrimaryColors() {
    return {0xFF795548u, 0xFF03A9F4u, 0xFFFFFF00u, 0xFFBBC9CCu, 0xFFABD397u, 0xFFD8C0C3u, 0xFF665390u};
}

namespace {
// A colour is the low 32 bits of the stored integer.
quint32 toColor(const Json& v, std::string_view key) {
    // The cast wraps modulo 2^32, so a colour stored as a negative number still reads: -2572093
    // becomes 0xFFD8C0C3.
    return static_cast<quint32>(json::toInt(v, key));
}
} // namespace

TextScale TextScale::copyWith(const Changes& c) const {
    TextScale r = *this;
    VARNEL_APPLY(r, c, enable, scale);
    return r;
}

TextScale TextScale::fromJson(const Json& json) {
    json::requireObject(json, "textScale");
    return TextScale{.enable = json::getBool(json, "enable", false),
                     .scale = json::getReal(json, "scale", 1.0)};
}

Json TextScale::toJson() const {
    return Json{{"enable", enable}, {"scale", scale}};
}

VARNEL_RECORD_IMPL(TextScale)

ThemeProps ThemeProps::copyWith(const Changes& c) const {
    ThemeProps r = *this;
    VARNEL_APPLY(r, c, primaryColor, primaryColors, themeMode, schemeVariant, pureBlack, textScale);
    return r;
}

ThemeProps ThemeProps::copyWithTextScale(const TextScale::Changes& changes) const {
    ThemeProps r = *this;
    // Merges into the current text scale, so fields absent from the changes keep their values.
    r.textScale = textScale.copyWith(changes);
    return r;
}

ThemeProps ThemeProps::fromJson(const Json& json) {
    json::requireObject(json, "themeProps");
    ThemeProps r;
    const Json* v = json::field(json, "primaryColor");
    // Assigned even when the key is missing, since the new object already carries a default colour
    // that would otherwise remain.
    r.primaryColor = v ? std::optional<quint32>(toColor(*v, "primaryColor")) : std::nullopt;
    if (const Json* list = json::field(json, "primaryColors")) {
        if (!list->is_array()) {
            json::fail("primaryColors", "a list", *list);
        }
        // Drops the presets the new object started with; a stored empty list therefore stays
        // empty, while a missing key keeps the presets.
        r.primaryColors.clear();
        for (const Json& e : *list) {
            r.primaryColors.append(toColor(e, "primaryColors"));
        }
    }
    r.themeMode = json::getEnum(json, "themeMode", ThemeMode::dark);
    r.schemeVariant = json::getEnum(json, "schemeVariant", SchemeVariant::content);
    r.pureBlack = json::getBool(json, "pureBlack", false);
    const Json* scale = json::field(json, "textScale");
    r.textScale = scale ? TextScale::fromJson(*scale) : TextScale();
    return r;
}

ThemeProps ThemeProps::safeFromJson(const Json& json) {
    return json::readOr(json, &ThemeProps::fromJson, defaultThemeProps());
}

Json ThemeProps::toJson() const {
    // Created as an array so that an empty list is written as a list and not as null.
    Json colors = Json::array();
    for (quint32 c : primaryColors) {
        colors.push_back(c);
    }
    return Json{{"primaryColor", json::optional(primaryColor)},
                {"primaryColors", std::move(colors)},
                {"themeMode", json::enumJson(themeMode)},
                {"schemeVariant", json::enumJson(schemeVariant)},
                {"pureBlack", pureBlack},
                {"textScale", textScale.toJson()}};
}

VARNEL_RECORD_IMPL(ThemeProps)

const ThemeProps& defaultThemeProps() {
    // Built on the first call and shared by later ones, so callers can keep the reference.
    static const ThemeProps instance;
    return instance;
}

} // namespace varnel
