#pragma once
// The type scale and text measurement against it. A Measure and a CommonTheme are made anew whenever the
// theme changes, so the heights and colours they cache never outlive the theme they were computed for.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QString>

#include <optional>

#include "theme/scheme.h"

namespace varnel::theme {

struct TextStyle {
    double size = 14;       // logical pixels before the text scale
    double lineHeight = 20; // logical pixels before the text scale
    int weight = 400;
    double letterSpacing = 0;
    QString family;              // empty: the application font
    std::optional<QColor> color; // none: the colour of the surrounding text
};

enum class TypeRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

TextStyle typeStyle(TypeRole role);
QFont fontFor(const TextStyle& style, double textScale);

// Text-style variants.
TextStyle toSoftBold(TextStyle s);
TextStyle toBold(TextStyle s);
TextStyle toJetBrainsMono(TextStyle s);
// The style's colour at alpha 204 (light) or 153 (lighter); a style without a colour keeps none.
TextStyle toLight(TextStyle s);
TextStyle toLighter(TextStyle s);
TextStyle adjustSize(TextStyle s, int n);

class Measure {
public:
    explicit Measure(double textScale) : m_textScale(textScale) {}
    double textScale() const { return m_textScale; }
    // Size of the text laid out at unbounded width with the style, the line limit and this scale.
    QSizeF computeTextSize(const QString& text, const TextStyle& style, int maxLines = 0) const;

    double labelSmallHeight() { return cached("labelSmallHeight", TypeRole::labelSmall); }
    double bodySmallHeight() { return cached("bodySmallHeight", TypeRole::bodySmall); }
    double bodyMediumHeight() { return cached("bodyMediumHeight", TypeRole::bodyMedium); }
    double titleSmallHeight() { return cached("titleSmallHeight", TypeRole::titleSmall); }
    double titleMediumHeight() { return cached("titleMediumHeight", TypeRole::titleMedium); }
    int cacheSize() const { return int(m_cache.size()); }

private:
    double cached(const char* name, TypeRole role);
    double m_textScale;
    QHash<QString, double> m_cache;
};

class CommonTheme {
public:
    CommonTheme(const ColorScheme& scheme, double textScaleFactor)
        : m_scheme(scheme), m_factor(textScaleFactor) {}
    double textScaleFactor() const { return m_factor; }
    // Lengths that follow the text scale by half its excess; mAp never grows.
    double ap(double v) const { return v * (1.0 + (m_factor - 1.0) / 2.0); }
    double mAp(double v) const { return v * std::min(1.0 + (m_factor - 1.0) / 2.0, 1.0); }
    double widgetHeight(int cells) const;

    QColor darken3PrimaryContainer();
    QColor darken2SecondaryContainer();

private:
    ColorScheme m_scheme;
    double m_factor;
    QHash<QString, QColor> m_cache;
};

} // namespace varnel::theme
