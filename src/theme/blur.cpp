#include "theme/blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace varnel::theme {

BlurFilter commonFilter() {
    return BlurFilter{5, 5};
}

int mirroredIndex(int i, int n) {
    if (n <= 1)
        return 0;
    const int period = 2 * n;
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - 1 - i;
}

namespace {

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
    for (float& w : k)
        w = static_cast<float>(w / sum);
    return k;
}

using Pixel = std::array<float, 4>;

// One pass along rows (step 1) or columns: `length` pixels per line, `lines` lines.
void pass(const std::vector<Pixel>& in, std::vector<Pixel>& out, int width, int height, bool alongRows,
          const std::vector<float>& k) {
    const int radius = static_cast<int>(k.size() / 2);
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    for (int line = 0; line < lines; ++line) {
        for (int pos = 0; pos < length; ++pos) {
            Pixel acc{0, 0, 0, 0};
            for (int t = -radius; t <= radius; ++t) {
                const int p = mirroredIndex(pos + t, length);
                const Pixel& src = alongRows ? in[static_cast<size_t>(line * width + p)]
                                             : in[static_cast<size_t>(p * width + line)];
                const float w = k[static_cast<size_t>(t + radius)];
                for (int c = 0; c < 4; ++c)
                    acc[static_cast<size_t>(c)] += w * src[static_cast<size_t>(c)];
            }
            (alongRows ? out[static_cast<size_t>(line * width + pos)]
                       : out[static_cast<size_t>(pos * width + line)]) = acc;
        }
    }
}

} // namespace

QImage blurImage(const QImage& image, double sigmaX, double sigmaY) {
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width();
    const int h = src.height();
    if (w == 0 || h == 0)
        return src;
    std::vector<Pixel> a(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            a[static_cast<size_t>(y * w + x)] = {float(qRed(p)), float(qGreen(p)), float(qBlue(p)),
                                                 float(qAlpha(p))};
        }
    }
    std::vector<Pixel> b(a.size());
    pass(a, b, w, h, true, kernel(sigmaX));
    pass(b, a, w, h, false, kernel(sigmaY));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const Pixel& p = a[static_cast<size_t>(y * w + x)];
            auto channel = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
            const int alpha = channel(p[3]);
            // Premultiplied: no colour channel may exceed the alpha after rounding.
            row[x] = qRgba(std::min(channel(p[0]), alpha), std::min(channel(p[1]), alpha),
                           std::min(channel(p[2]), alpha), alpha);
        }
    }
    return out;
}

} // namespace varnel::theme
