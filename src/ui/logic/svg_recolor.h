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

#include <QPainterPath>
#include <QSizeF>

namespace varnel::ui {

// A star with rounded points and valleys filling a box: `points` tips, valleys at `innerRatio` of the
// tip radius, roundings from 0 (sharp) to 1 (round), `rotation` in radians (0: a tip straight up) and
// `squash` from 0 (regular, on the box's shorter side) to 1 (stretched to the box).
struct StarShape {
    int points = 5;
    double innerRatio = 0.5;
    double pointRounding = 0;
    double valleyRounding = 0;
    double rotation = 0;
    double squash = 0;
};
QPainterPath roundedStarPath(const QSizeF& box, const StarShape& shape);

} // namespace varnel::ui
