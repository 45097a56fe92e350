/*
 * Turns a handful of inputs (seed colour, variant, dark and pure-black flags, text scale) into the
 * colours, fonts and measures that bindings read. The setters skip values that change nothing,
 * while apply() always goes on; both end in rebuild(), which recomputes the derived state and then
 * signals. Lookups by name are generated from the role and type macros, so those lists decide
 * which names exist. previewScheme() runs the same scheme computation without touching the
 * members.
 */
#include "theme/theme.h"

#include <QFontDatabase>

#include <algorithm>

#include "theme/blur.h"
#include "theme/color_ext.h"
#include "theme/fonts.h"

namespace varnel {

using namespace theme;

// Out-of-range factors move to the nearest bound: 0.5 gives 0.8, 2.0 gives 1.4, and 1.1 stays as
// it is.
double clampTextScale(double scale) {
    return std::clamp(scale, 0.8, 1.4);
}

// Building from the default inputs here makes m_measure and m_common non-null before any getter
// dereferences them.
Theme::Theme(QObject* parent) : QObject(parent) {
    rebuild();
}
Theme::~Theme() = default;

// The object is never deleted, so its destructor does not run during static teardown, when the Qt
// application object may already be gone.
Theme* Theme::instance() {
    static Theme* theme = new Theme();
    return theme;
}

void Theme::setSeedColor(const QColor& c) {
    if (c == m_seed || !c.isValid())
        return;
    m_seed = c;
    rebuild();
}

QString Theme::schemeVariant() const {
    return variantName(m_variant);
}

// An unknown name leaves the current variant in place and emits nothing.
void Theme::setSchemeVariant(const QString& name) {
    const auto v = variantFromName(name);
    if (!v || *v == m_variant)
        return;
    m_variant = *v;
    rebuild();
}

void Theme::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    rebuild();
}

void Theme::setPureBlack(bool on) {
    if (on == m_pureBlack)
        return;
    m_pureBlack = on;
    rebuild();
}

void Theme::setTextScale(double scale) {
    // Clamping comes before the comparison: at 1.4, a request for 2.0 also becomes 1.4 and causes
    // no rebuild. The range excludes zero, where qFuzzyCompare would be unreliable.
    scale = clampTextScale(scale);
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    rebuild();
}

void Theme::apply(std::optional<QColor> seed, const QColor& systemColor, Variant variant, bool dark,
                  bool pureBlack, double textScale) {
    const QColor s = seed.value_or(systemColor);
    // With no usable colour the previous seed stays. A seed that is present but invalid also keeps
    // it, because value_or falls back to systemColor only when the optional is empty.
    if (s.isValid())
        m_seed = s;
    m_variant = variant;
    m_dark = dark;
    m_pureBlack = pureBlack;
    m_textScale = clampTextScale(textScale);
    rebuild();
}

void Theme::applyProps(const ThemeProps& props, const QColor& systemColor, bool systemDark,
                       double systemTextScale) {
    std::optional<QColor> seed;
    if (props.primaryColor)
        seed = QColor::fromRgba(*props.primaryColor);
    // The length is passed along with the data, so the enum name needs no terminating null.
    const auto variant = variantFromName(QString::fromLatin1(
        enumName(props.schemeVariant).data(), qsizetype(enumName(props.schemeVariant).size())));
    const bool dark = props.themeMode == ThemeMode::system ? systemDark : props.themeMode == ThemeMode::dark;
    const double scale = props.textScale.enable ? props.textScale.scale : systemTextScale;
    apply(seed, systemColor, variant.value_or(Variant::content), dark, props.pureBlack, scale);
}

// Every rebuild replaces both helpers, so references obtained from measure() or common() must not
// be kept across an input change. The signals come last because slots may read any getter at once.
void Theme::rebuild() {
    // Alpha is forced to opaque, so 0x80D8C0C3 and 0xFFD8C0C3 give the same scheme.
    const Argb seed = 0xFF000000u | (m_seed.rgba() & 0x00FFFFFFu);
    m_scheme = toPureBlack(schemeFromSeed(seed, m_variant, m_dark), m_dark && m_pureBlack);
    // New helpers on every build: their caches belong to the theme they were made for.
    m_measure = std::make_unique<Measure>(m_textScale);
    // Needs the m_scheme assigned above; built earlier, it would be given the colours of the
    // previous theme.
    m_common = std::make_unique<CommonTheme>(m_scheme, m_textScale);
    emit inputsChanged();
    emit colorsChanged();
    emit typeChanged();
}

QString Theme::monoFamily() const {
    return kMonoFamily;
}
QString Theme::emojiFamily() const {
    return kEmojiFamily;
}
QString Theme::iconFamily() const {
    return kIconFamily;
}

QVariantMap Theme::listHeaderPadding() const {
    return {{QStringLiteral("left"), mAp(16)},
            {QStringLiteral("top"), mAp(24)},
            {QStringLiteral("right"), mAp(8)},
            {QStringLiteral("bottom"), mAp(8)}};
}

QVariantMap Theme::commonFilter() const {
    // The qualifier is needed: inside the class, the bare name finds this member instead of the
    // free function. The same holds for hex, darken and blendDarken.
    const BlurFilter f = theme::commonFilter();
    return {{QStringLiteral("sigmaX"), f.sigmaX},
            {QStringLiteral("sigmaY"), f.sigmaY},
            {QStringLiteral("edges"), QStringLiteral("mirror")}};
}

QColor Theme::toLight(const QColor& c) const {
    return opacity80(c);
}
QColor Theme::toLighter(const QColor& c) const {
    return opacity60(c);
}

QColor Theme::alpha(const QColor& c, int a) const {
    return withAlpha(c, a);
}
QString Theme::hex(const QColor& c) const {
    return theme::hex(c);
}
QColor Theme::darken(const QColor& c, int amount) const {
    return theme::darken(c, amount);
}
QColor Theme::blendDarken(const QColor& c, double t) const {
    return theme::blendDarken(c, m_dark, t);
}

QSizeF Theme::textSize(const QString& text, const QString& style, int maxLines) const {
    static const QStringList names = {
#define X(name) QStringLiteral(#name),
        VARNEL_THEME_TYPES(X)
#undef X
    };
    // The position in the list is cast to TypeRole, so VARNEL_THEME_TYPES must keep the
    // enumerators' order. "titleLarge" is at index 6, for example; an unknown style gives -1 and
    // falls back to bodyMedium.
    const int i = int(names.indexOf(style));
    return m_measure->computeTextSize(text, typeStyle(i < 0 ? TypeRole::bodyMedium : TypeRole(i)), maxLines);
}

// Matching is exact and case-sensitive; an unknown name returns an invalid QColor.
QColor Theme::role(const QString& name) const {
#define X(n)                                                                                                 \
    if (name == QLatin1String(#n))                                                                           \
        return n();
    VARNEL_THEME_ROLES(X)
#undef X
    return {};
}

// QVariantMap sorts by key, so the declared order of the roles is lost here; roleNames() keeps it.
QVariantMap Theme::colors() const {
    QVariantMap out;
#define X(n) out.insert(QStringLiteral(#n), n());
    VARNEL_THEME_ROLES(X)
#undef X
    return out;
}

QColor Theme::contrastText(const QColor& background) const {
    const double tone = lstarFromArgb(background.rgba());
    return tone < 60 ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

QStringList Theme::roleNames() const {
    return {
#define X(n) QStringLiteral(#n),
        VARNEL_THEME_ROLES(X)
#undef X
    };
}

QStringList Theme::variantNames() const {
    QStringList out;
    // Relies on fruitSalad being the last enumerator and on values running from 0 without gaps; a
    // variant added after it would not be listed.
    for (int i = 0; i <= int(Variant::fruitSalad); ++i)
        out << variantName(Variant(i));
    return out;
}

// Pure black is not applied, and an unknown variant falls back to tonalSpot, whereas applyProps()
// falls back to content.
QVariantMap Theme::previewScheme(const QColor& seed, const QString& variant, bool dark) const {
    const ColorScheme cs = schemeFromSeed(0xFF000000u | (seed.rgba() & 0x00FFFFFFu),
                                          variantFromName(variant).value_or(Variant::tonalSpot), dark);
    QVariantMap out;
#define X(n) out.insert(QStringLiteral(#n), QColor::fromRgba(cs.n));
    VARNEL_THEME_ROLES(X)
#undef X
    return out;
}

QList<QColor> Theme::presetColors() const {
    QList<QColor> out;
    // The sixth colour, 0xFFD8C0C3, equals the initial m_seed.
    for (QRgb c : {0xFF795548u, 0xFF03A9F4u, 0xFFFFFF00u, 0xFFBBC9CCu, 0xFFABD397u, 0xFFD8C0C3u, 0xFF665390u})
        out << QColor::fromRgba(c);
    return out;
}

} // namespace varnel
