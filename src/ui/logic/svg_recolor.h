#pragma once
// The empty-state drawings are stored with four placeholder colours written in upper case; they are
// replaced by theme colours when drawn, so one asset serves every theme.

#include <QByteArray>
#include <QColor>
#include <QString>

namespace varnel::ui {

struct IllustrationColors {
    QColor secondaryContainer; // for #E8DEF8
    QColor primary;            // for #6750A4
    QColor surface;            // for #FDF7FF
    QColor outlineVariant;     // for #C4C7C5
};

// "#" and six lower-case hex digits, alpha left out.
QString hexRgb(const QColor& c);
// Case-sensitive replacement, in that order, everywhere in the text.
QString recolorSvg(const QString& svg, const IllustrationColors& colors);

} // namespace varnel::ui
