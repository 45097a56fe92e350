/*
 * Blurs a picture with two one-dimensional Gaussian passes, first along the rows and then along
 * the columns, which costs far less than one square kernel. blurImage converts the input to
 * premultiplied ARGB first, because pass reads and writes its pixels as such 32-bit values. Each
 * direction has its own weights, and samples beyond an edge are found through mirroredIndex.
 */
#include "theme/blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace varnel::theme {

BlurFilter commonFilter() {
    return BlurFilter{5, 5};
}

// Folds any position, however far outside, back into the line. With n = 4 the period is 8:
// position 4 reads 3, and -1 becomes 7 and then 8 - 1 - 7 = 0. Lines shorter than the kernel
// therefore work too.
int mirroredIndex(int i, int n) {
    if (n <= 1)
        return 0;
    const int period = 2 * n;
    i %= period;
    // The remainder of a negative number is zero or negative in C++.
    if (i < 0)
        i += period;
    return i < n ? i : period - 1 - i;
}

namespace {

// Weights out to three deviations on each side: sigma 5 gives radius 15 and 31 weights. A sigma of
// 0 or less gives the single weight 1, with which a pass changes nothing.
std::vector<float> kernel(double sigma) {
    if (sigma <= 0)
        return {1.0f};
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> k(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        k[static_cast<size_t>(i + radius)] = static_cast<float>(w);
        sum += w;
    }
    // Dividing by the sum makes the weights add up to 1, so an evenly coloured area keeps its
    // colour although the tails are cut off.
    for (float& w : k)
        w = static_cast<float>(w / sum);
    return k;
}

// One pass along rows or along columns of a premultiplied picture. The sums are kept per line in
// floats; between the passes the picture stays 8-bit, so a full-screen backdrop costs two pictures, not
// sixteen bytes a pixel.
QImage pass(const QImage& in, bool alongRows, const std::vector<float>& k) {
    const int width = in.width();
    const int height = in.height();
    const int radius = static_cast<int>(k.size() / 2);
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<QRgb> line(static_cast<size_t>(length));
    auto channel = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
    for (int l = 0; l < lines; ++l) {
        // The line is copied out once, so the inner loop reads neighbouring memory for columns as
        // well as for rows.
        for (int p = 0; p < length; ++p)
            line[static_cast<size_t>(p)] = alongRows ? reinterpret_cast<const QRgb*>(in.constScanLine(l))[p]
                                                     : reinterpret_cast<const QRgb*>(in.constScanLine(p))[l];
        for (int pos = 0; pos < length; ++pos) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int t = -radius; t <= radius; ++t) {
                const QRgb src = line[static_cast<size_t>(mirroredIndex(pos + t, length))];
                const float w = k[static_cast<size_t>(t + radius)];
                r += w * qRed(src);
                g += w * qGreen(src);
                b += w * qBlue(src);
                a += w * qAlpha(src);
            }
            const int alpha = channel(a);
            // Premultiplied: no colour channel may exceed the alpha after rounding.
            const QRgb value = qRgba(std::min(channel(r), alpha), std::min(channel(g), alpha),
                                     std::min(channel(b), alpha), alpha);
            if (alongRows)
                reinterpret_cast<QRgb*>(out.scanLine(l))[pos] = value;
            else
                reinterpret_cast<QRgb*>(out.scanLine(pos))[l] = value;
        }
    }
    return out;
}

} // namespace

QImage blurImage(const QImage& image, double sigmaX, double sigmaY) {
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null picture has no pixels to read and is handed back before any pass.
    if (src.isNull())
        return src;
    return pass(pass(src, true, kernel(sigmaX)), false, kernel(sigmaY));
}

} // namespace varnel::theme
