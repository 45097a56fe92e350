#include "ui/logic/svg_recolor.h"

namespace varnel::ui {

QString hexRgb(const QColor& c) {
    const QRgb rgb = c.rgb();
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

QString recolorSvg(const QString& svg, const IllustrationColors& colors) {
    QString out = svg;
    out.replace(QStringLiteral("#E8DEF8"), hexRgb(colors.secondaryContainer), Qt::CaseSensitive);
    out.replace(QStringLiteral("#6750A4"), hexRgb(colors.primary), Qt::CaseSensitive);
    out.replace(QStringLiteral("#FDF7FF"), hexRgb(colors.surface), Qt::CaseSensitive);
    out.replace(QStringLiteral("#C4C7C5"), hexRgb(colors.outlineVariant), Qt::CaseSensitive);
    return out;
}

} // namespace varnel::ui
