#pragma once
// Colour variants the screens share: fixed alphas, hex text, darkening and blending, pure-black
// surfaces.

#include <QColor>
#include <QString>

#include "theme/scheme.h"

namespace varnel::theme {

QColor toQColor(Argb argb);
Argb toArgb(const QColor& c);

// The colour with its alpha replaced; red, green and blue unchanged.
inline QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}
inline QColor opacity0(const QColor& c) {
    return withAlpha(c, 0);
}
inline QColor opacity10(const QColor& c) {
    return withAlpha(c, 15);
}
inline QColor opacity15(const QColor& c) {
    return withAlpha(c, 38);
}
inline QColor opacity30(const QColor& c) {
    return withAlpha(c, 77);
}
inline QColor opacity38(const QColor& c) {
    return withAlpha(c, 97);
}
inline QColor opacity50(const QColor& c) {
    return withAlpha(c, 128);
}
inline QColor opacity60(const QColor& c) {
    return withAlpha(c, 153);
}
inline QColor opacity80(const QColor& c) {
    return withAlpha(c, 204);
}

// "#RRGGBB" in upper case; alpha is left out.
QString hex(const QColor& c);
// Lightness lowered by amount percent (HSL); below 1 unchanged, above 100 opaque black.
QColor darken(const QColor& c, int amount = 10);
// Towards white on a dark theme, towards black on a light one, by the fraction t.
QColor blendDarken(const QColor& c, bool darkTheme, double t);
// Pure black surface; the surface container darkened by 5.
ColorScheme toPureBlack(const ColorScheme& s, bool on);

} // namespace varnel::theme
