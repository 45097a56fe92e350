#pragma once
// The theme section of the settings document. Its reader is tolerant: a damaged section becomes
// `defaultThemeProps()` as a whole and never spoils the rest of the document.

#include <QList>

#include <optional>

#include "common/enums.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

VARNEL_ENUM(ThemeMode, system, light, dark)
// How the colour scheme is derived from the seed colour.
VARNEL_ENUM(SchemeVariant, tonalSpot, fidelity, monochrome, neutral, vibrant, expressive, content, rainbow,
            fruitSalad)

// The preset colours offered for choice (ARGB).
QList<quint32> defaultPrimaryColors();

struct TextScale {
    bool enable = false; // use `scale` instead of the system's text scale
    double scale = 1.0;

    struct Changes {
        std::optional<bool> enable;
        std::optional<double> scale;
    };
    TextScale copyWith(const Changes& changes) const;

    static TextScale fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(TextScale, enable, scale)
};

struct ThemeProps {
    std::optional<quint32> primaryColor = 0xFFD8C0C3u; // ARGB; none: the system colour
    QList<quint32> primaryColors = defaultPrimaryColors();
    ThemeMode themeMode = ThemeMode::dark;
    SchemeVariant schemeVariant = SchemeVariant::content;
    bool pureBlack = false;
    TextScale textScale;

    // `primaryColor` can be cleared: `.primaryColor = std::optional<quint32>()`.
    struct Changes {
        std::optional<std::optional<quint32>> primaryColor;
        std::optional<QList<quint32>> primaryColors;
        std::optional<ThemeMode> themeMode;
        std::optional<SchemeVariant> schemeVariant;
        std::optional<bool> pureBlack;
        std::optional<TextScale> textScale;
    };
    ThemeProps copyWith(const Changes& changes) const;
    ThemeProps copyWithTextScale(const TextScale::Changes& changes) const;

    // Throws JsonReadError on a value of the wrong shape. A missing "primaryColor" is no colour.
    static ThemeProps fromJson(const Json& json);
    // Null, or anything the reader refuses, gives defaultThemeProps().
    static ThemeProps safeFromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(ThemeProps, primaryColor, primaryColors, themeMode, schemeVariant, pureBlack, textScale)
};

const ThemeProps& defaultThemeProps();

} // namespace varnel
