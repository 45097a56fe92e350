/*
 * Greys out pictures pixel by pixel and rebuilds a picture's alpha from two opaque renderings. The
 * two steps fit together: pictureFromGrounds returns the premultiplied format that
 * disabledMaskImage works in. Both keep every colour channel at or below its alpha, as that format
 * requires.
 */
#include "ui/logic/disabled_mask.h"

#include <algorithm>
#include <cmath>

namespace varnel::ui {

// The brightening is applied to the straight colour and shrinks with alpha on the way back.
// Premultiplied red 64 at alpha 128 is 127.5 straight, becomes 57.1 and is stored as 29.
QRgb disabledMaskPixel(QRgb premultiplied) {
    const int a = qAlpha(premultiplied);
    if (a == 0)
        return 0;
    // Back to the straight colour, where the matrix is defined.
    const double scale = 255.0 / a;
    const double r = qRed(premultiplied) * scale;
    const double g = qGreen(premultiplied) * scale;
    const double b = qBlue(premultiplied) * scale;
    const double y = std::min(255.0, 0.2126 * r + 0.7152 * g + 0.0722 * b + 30.0);
    const int v = std::clamp(int(std::lround(y * a / 255.0)), 0, a);
    return qRgba(v, v, v, a);
}

// Works on its own copy: writing through scanLine detaches it, so the caller's picture stays
// unchanged.
QImage disabledMaskImage(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = disabledMaskPixel(line[x]);
    }
    return out;
}

QImage pictureFromGrounds(const QImage& overBlack, const QImage& overWhite) {
    if (overBlack.size() != overWhite.size())
        return {};
    const QImage black = overBlack.convertToFormat(QImage::Format_RGB32);
    const QImage white = overWhite.convertToFormat(QImage::Format_RGB32);
    QImage out(black.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        const auto* b = reinterpret_cast<const QRgb*>(black.constScanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(white.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The three channels see the same ground; their mean evens out rounding.
            const int through =
                (qRed(w[x]) - qRed(b[x]) + qGreen(w[x]) - qGreen(b[x]) + qBlue(w[x]) - qBlue(b[x]) + 1) / 3;
            // White minus black is 255 - alpha: channels of 100 over black and 227 over white
            // differ by 127, so alpha is 128.
            const int a = std::clamp(255 - through, 0, 255);
            o[x] = qRgba(std::min(qRed(b[x]), a), std::min(qGreen(b[x]), a), std::min(qBlue(b[x]), a), a);
        }
    }
    return out;
}

} // namespace varnel::ui
