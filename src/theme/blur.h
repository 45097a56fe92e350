#pragma once
// The blur behind dialogs and sheets: a Gaussian blur whose edges are mirrored (the picture reflected
// beyond each edge), so a blurred backdrop keeps its colour up to the border instead of fading out.

#include <QImage>

namespace varnel::theme {

struct BlurFilter {
    double sigmaX = 5;
    double sigmaY = 5;
};

// The one blur of the client: sigma 5 in both directions.
BlurFilter commonFilter();

// The image blurred by a Gaussian of the given deviations (0: no blur that way), edges mirrored.
// Answers a premultiplied ARGB image of the same size.
QImage blurImage(const QImage& image, double sigmaX, double sigmaY);
inline QImage blurImage(const QImage& image, const BlurFilter& filter) {
    return blurImage(image, filter.sigmaX, filter.sigmaY);
}

// The index a position outside [0, n) reads under mirrored edges: ... 2 1 0 | 0 1 2 ... n-1 | n-1 n-2 ...
int mirroredIndex(int i, int n);

} // namespace varnel::theme
