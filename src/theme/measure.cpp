/*
 * Turns type roles into text styles, styles into fonts, and fonts into measured sizes, and derives
 * the lengths and colours that follow the theme. Styles hold unscaled numbers; the text scale
 * enters only in fontFor and computeTextSize, so a style must not be scaled beforehand. Measure
 * and CommonTheme fill their caches on first use and never clear them, which holds because scale
 * and scheme are set only at construction.
 */
#include "theme/measure.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "theme/color_ext.h"
#include "theme/fonts.h"

namespace varnel::theme {

namespace {
TextStyle ts(double size, double lineHeight, int weight, double letterSpacing) {
    TextStyle s;
    s.size = size;
    s.lineHeight = lineHeight;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    return s;
}
} // namespace

// The 2021 Material type scale: size, line height, weight, tracking.
TextStyle typeStyle(TypeRole role) {
    switch (role) {
    case TypeRole::displayLarge:
        return ts(57, 64, 400, -0.25);
    case TypeRole::displayMedium:
        return ts(45, 52, 400, 0);
    case TypeRole::displaySmall:
        return ts(36, 44, 400, 0);
    case TypeRole::headlineLarge:
        return ts(32, 40, 400, 0);
    case TypeRole::headlineMedium:
        return ts(28, 36, 400, 0);
    case TypeRole::headlineSmall:
        return ts(24, 32, 400, 0);
    case TypeRole::titleLarge:
        return ts(22, 28, 400, 0);
    case TypeRole::titleMedium:
        return ts(16, 24, 500, 0.15);
    case TypeRole::titleSmall:
        return ts(14, 20, 500, 0.1);
    case TypeRole::bodyLarge:
        return ts(16, 24, 400, 0.5);
    case TypeRole::bodyMedium:
        return ts(14, 20, 400, 0.25);
    case TypeRole::bodySmall:
        return ts(12, 16, 400, 0.4);
    case TypeRole::labelLarge:
        return ts(14, 20, 500, 0.1);
    case TypeRole::labelMedium:
        return ts(12, 16, 500, 0.5);
    case TypeRole::labelSmall:
        return ts(11, 16, 500, 0.5);
    }
    // Reached only by a value outside the enum, which then gets the defaults of TextStyle.
    return {};
}

QFont fontFor(const TextStyle& s, double textScale) {
    QFont f;
    if (!s.family.isEmpty())
        f.setFamilies({s.family});
    // Qt takes whole pixels greater than 0 here: size 11 at scale 1.25 is 13.75 and becomes 14,
    // and a tiny scale still gives 1.
    f.setPixelSize(std::max(1, int(std::lround(s.size * textScale))));
    f.setWeight(QFont::Weight(s.weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, s.letterSpacing);
    return f;
}

TextStyle toSoftBold(TextStyle s) {
    s.weight = 500;
    return s;
}
TextStyle toBold(TextStyle s) {
    s.weight = 700;
    return s;
}
TextStyle toJetBrainsMono(TextStyle s) {
    s.family = kMonoFamily;
    return s;
}
TextStyle toLight(TextStyle s) {
    if (s.color)
        s.color = opacity80(*s.color);
    return s;
}
TextStyle toLighter(TextStyle s) {
    if (s.color)
        s.color = opacity60(*s.color);
    return s;
}
TextStyle adjustSize(TextStyle s, int n) {
    // The ratio has to be taken before the size changes: 14/20 raised by 2 becomes 16 with a line
    // height of about 22.86. The size must not be 0.
    const double ratio = s.lineHeight / s.size;
    s.size += n;
    s.lineHeight = s.size * ratio;
    return s;
}

QSizeF Measure::computeTextSize(const QString& text, const TextStyle& style, int maxLines) const {
    const QFont font = fontFor(style, m_textScale);
    const double lineHeight = style.lineHeight * m_textScale;
    QTextLayout layout(text, font);
    QTextOption opt;
    // With this mode a line never wraps because of its width.
    opt.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    double width = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width is far beyond any real text, so the result has to come from naturalTextWidth,
        // which reports the used part.
        line.setLineWidth(std::numeric_limits<qreal>::max() / 4);
        width = std::max(width, line.naturalTextWidth());
        ++lines;
        // A limit of 0 or less means no limit; text past the limit adds to neither width nor
        // height.
        if (maxLines > 0 && lines >= maxLines)
            break;
    }
    layout.endLayout();
    // Height comes from the style's line height, not from the font's metrics: two lines of 24 at
    // scale 1.5 give 72. Text without any line still counts as one.
    return QSizeF(width, std::max(1, lines) * lineHeight);
}

// The name alone is the key, so each name must go with one role; a second role under the same name
// would get the first one's height.
double Measure::cached(const char* name, TypeRole role) {
    const QString key = QString::fromLatin1(name);
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return *it;
    const double h = computeTextSize(QStringLiteral("X"), typeStyle(role), 1).height();
    m_cache.insert(key, h);
    return h;
}

double CommonTheme::widgetHeight(int cells) const {
    // Cells of 80 have gaps of 14 between them but none after the last: two cells at factor 1 give
    // 2 * 94 - 14 = 174. The max turns the -14 of zero cells into 0.
    return std::max(0.0, cells * (ap(80) + mAp(14)) - mAp(14));
}

QColor CommonTheme::darken3PrimaryContainer() {
    const QString key = QStringLiteral("darken3PrimaryContainer");
    // The cache is shared with darken2SecondaryContainer, so the keys must differ. On a dark
    // scheme blendDarken moves towards white, so the result is lighter there.
    if (!m_cache.contains(key))
        m_cache.insert(key, blendDarken(toQColor(m_scheme.primaryContainer), m_scheme.dark, 0.3));
    return m_cache.value(key);
}

QColor CommonTheme::darken2SecondaryContainer() {
    const QString key = QStringLiteral("darken2SecondaryContainer");
    if (!m_cache.contains(key))
        m_cache.insert(key, blendDarken(toQColor(m_scheme.secondaryContainer), m_scheme.dark, 0.2));
    return m_cache.value(key);
}

} // namespace varnel::theme
