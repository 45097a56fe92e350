#pragma once
// The current theme as one object the views read: colour roles of the scheme built from the seed colour
// and variant, the type scale with the text-scale factor, shapes and the shared constants, and the
// Measure / CommonTheme helpers. The application feeds it from the theme settings; the component
// library exposes the process-wide instance to QML as the singleton `Theme`.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "models/theme_props.h"
#include "theme/measure.h"
#include "theme/scheme.h"

namespace varnel {

// clang-format off
#define VARNEL_THEME_ROLES(X) \
    X(primary) \
    X(onPrimary) \
    X(primaryContainer) \
    X(onPrimaryContainer) \
    X(inversePrimary) \
    X(secondary) \
    X(onSecondary) \
    X(secondaryContainer) \
    X(onSecondaryContainer) \
    X(tertiary) \
    X(onTertiary) \
    X(tertiaryContainer) \
    X(onTertiaryContainer) \
    X(error) \
    X(onError) \
    X(errorContainer) \
    X(onErrorContainer) \
    X(background) \
    X(onBackground) \
    X(surface) \
    X(onSurface) \
    X(surfaceVariant) \
    X(onSurfaceVariant) \
    X(surfaceDim) \
    X(surfaceBright) \
    X(surfaceContainerLowest) \
    X(surfaceContainerLow) \
    X(surfaceContainer) \
    X(surfaceContainerHigh) \
    X(surfaceContainerHighest) \
    X(inverseSurface) \
    X(onInverseSurface) \
    X(outline) \
    X(outlineVariant) \
    X(shadow) \
    X(scrim) \
    X(surfaceTint)
// clang-format on

// clang-format off
#define VARNEL_THEME_TYPES(X) \
    X(displayLarge) \
    X(displayMedium) \
    X(displaySmall) \
    X(headlineLarge) \
    X(headlineMedium) \
    X(headlineSmall) \
    X(titleLarge) \
    X(titleMedium) \
    X(titleSmall) \
    X(bodyLarge) \
    X(bodyMedium) \
    X(bodySmall) \
    X(labelLarge) \
    X(labelMedium) \
    X(labelSmall)
// clang-format on

class Theme : public QObject {
    Q_OBJECT
    // Inputs
    Q_PROPERTY(QColor seedColor READ seedColor WRITE setSeedColor NOTIFY inputsChanged)
    Q_PROPERTY(QString schemeVariant READ schemeVariant WRITE setSchemeVariant NOTIFY inputsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputsChanged)
    Q_PROPERTY(bool pureBlack READ pureBlack WRITE setPureBlack NOTIFY inputsChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY inputsChanged)

#define X(name) Q_PROPERTY(QColor name READ name NOTIFY colorsChanged)
    VARNEL_THEME_ROLES(X)
#undef X
    // Every role by name, for views that list them (a property, so bindings follow theme changes).
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(QColor darken3PrimaryContainer READ darken3PrimaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor darken2SecondaryContainer READ darken2SecondaryContainer NOTIFY colorsChanged)

#define X(name) Q_PROPERTY(QFont name READ name NOTIFY typeChanged)
    VARNEL_THEME_TYPES(X)
#undef X
    Q_PROPERTY(double labelSmallHeight READ labelSmallHeight NOTIFY typeChanged)
    Q_PROPERTY(double bodySmallHeight READ bodySmallHeight NOTIFY typeChanged)
    Q_PROPERTY(double bodyMediumHeight READ bodyMediumHeight NOTIFY typeChanged)
    Q_PROPERTY(double titleSmallHeight READ titleSmallHeight NOTIFY typeChanged)
    Q_PROPERTY(double titleMediumHeight READ titleMediumHeight NOTIFY typeChanged)

    // Shapes and shared constants
    Q_PROPERTY(double cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(double headerHeight READ headerHeight CONSTANT)
    // The factors ap() and mAp() multiply by, as properties so that bindings follow the text scale.
    Q_PROPERTY(double scaleFactor READ scaleFactor NOTIFY typeChanged)
    Q_PROPERTY(double cappedScaleFactor READ cappedScaleFactor NOTIFY typeChanged)
    Q_PROPERTY(double baseInfoInset READ baseInfoInset NOTIFY typeChanged)
    // The padding of list headers: {left, top, right, bottom}, each capped-scaled (mAp).
    Q_PROPERTY(QVariantMap listHeaderPadding READ listHeaderPadding NOTIFY typeChanged)
    // The blur behind dialogs and sheets: {sigmaX, sigmaY, edges}; BlurredSnapshot applies it.
    Q_PROPERTY(QVariantMap commonFilter READ commonFilter CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(QString emojiFamily READ emojiFamily CONSTANT)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);
    ~Theme() override;

    // The process-wide theme, made on first use and kept until the process ends.
    static Theme* instance();

    QColor seedColor() const {
        return m_seed;
    }
    void setSeedColor(const QColor& c);
    QString schemeVariant() const;
    void setSchemeVariant(const QString& name);
    bool dark() const {
        return m_dark;
    }
    void setDark(bool dark);
    bool pureBlack() const {
        return m_pureBlack;
    }
    void setPureBlack(bool on);
    double textScale() const {
        return m_textScale;
    }
    void setTextScale(double scale);

    // All inputs at once (one rebuild). `seed` none means the system colour given separately.
    void apply(std::optional<QColor> seed, const QColor& systemColor, theme::Variant variant, bool dark,
               bool pureBlack, double textScale);

    // The theme section of the settings with what the system supplies: its colour (used when the section
    // names none), whether it is in dark mode (theme mode "system") and its text scale (scaling off).
    void applyProps(const ThemeProps& props, const QColor& systemColor, bool systemDark,
                    double systemTextScale);

    const theme::ColorScheme& scheme() const {
        return m_scheme;
    }
    theme::Measure& measure() {
        return *m_measure;
    }
    theme::CommonTheme& common() {
        return *m_common;
    }

#define X(name)                                                                                              \
    QColor name() const {                                                                                    \
        return QColor::fromRgba(m_scheme.name);                                                              \
    }
    VARNEL_THEME_ROLES(X)
#undef X
    QColor darken3PrimaryContainer() const {
        return m_common->darken3PrimaryContainer();
    }
    QColor darken2SecondaryContainer() const {
        return m_common->darken2SecondaryContainer();
    }

#define X(name)                                                                                              \
    QFont name() const {                                                                                     \
        return theme::fontFor(theme::typeStyle(theme::TypeRole::name), m_textScale);                         \
    }
    VARNEL_THEME_TYPES(X)
#undef X
    double labelSmallHeight() const {
        return m_measure->labelSmallHeight();
    }
    double bodySmallHeight() const {
        return m_measure->bodySmallHeight();
    }
    double bodyMediumHeight() const {
        return m_measure->bodyMediumHeight();
    }
    double titleSmallHeight() const {
        return m_measure->titleSmallHeight();
    }
    double titleMediumHeight() const {
        return m_measure->titleMediumHeight();
    }

    double scaleFactor() const {
        return m_common->ap(1.0);
    }
    double cappedScaleFactor() const {
        return m_common->mAp(1.0);
    }
    double cardRadius() const {
        return 14;
    }
    double headerHeight() const {
        return 40;
    }
    double baseInfoInset() const {
        return mAp(16);
    }
    QVariantMap listHeaderPadding() const;
    QVariantMap commonFilter() const;
    // The shipped font families (see theme/fonts.h).
    QString monoFamily() const;
    QString emojiFamily() const;
    QString iconFamily() const;

    Q_INVOKABLE double ap(double v) const {
        return m_common->ap(v);
    }
    Q_INVOKABLE double mAp(double v) const {
        return m_common->mAp(v);
    }
    Q_INVOKABLE double widgetHeight(int cells) const {
        return m_common->widgetHeight(cells);
    }
    Q_INVOKABLE QColor alpha(const QColor& c, int alpha) const;
    Q_INVOKABLE QString hex(const QColor& c) const;
    Q_INVOKABLE QColor darken(const QColor& c, int amount = 10) const;
    Q_INVOKABLE QColor blendDarken(const QColor& c, double t) const;
    // The text colour of the light and lighter text-style variants (alpha 204 and 153).
    Q_INVOKABLE QColor toLight(const QColor& c) const;
    Q_INVOKABLE QColor toLighter(const QColor& c) const;
    // Width and height of a text in a named type style at the current scale (unbounded width).
    Q_INVOKABLE QSizeF textSize(const QString& text, const QString& style, int maxLines = 1) const;
    // A role by name, for previews that list every role.
    Q_INVOKABLE QColor role(const QString& name) const;
    QVariantMap colors() const;
    Q_INVOKABLE QStringList roleNames() const;
    // Black or white, whichever reads better on the colour.
    Q_INVOKABLE QColor contrastText(const QColor& background) const;
    Q_INVOKABLE QStringList variantNames() const;
    // Every role of the scheme a seed would give, without changing the current theme (previews).
    Q_INVOKABLE QVariantMap previewScheme(const QColor& seed, const QString& variant, bool dark) const;
    // The seven preset seed colours of the theme settings.
    Q_INVOKABLE QList<QColor> presetColors() const;

signals:
    void inputsChanged();
    void colorsChanged();
    void typeChanged();

private:
    void rebuild();

    QColor m_seed{0xD8, 0xC0, 0xC3};
    theme::Variant m_variant = theme::Variant::content;
    bool m_dark = true;
    bool m_pureBlack = false;
    double m_textScale = 1.0;
    theme::ColorScheme m_scheme{};
    std::unique_ptr<theme::Measure> m_measure;
    std::unique_ptr<theme::CommonTheme> m_common;
};

// Clamps a text-scale factor to the range the interface supports.
double clampTextScale(double scale);

} // namespace varnel
