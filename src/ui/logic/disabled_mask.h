#pragma once
// The colour matrix of the disabled look, for pictures drawn on the CPU (the scene graph's software
// backend runs no shaders): each of red, green and blue becomes 0.2126 R + 0.7152 G + 0.0722 B + 30 on
// the 0..255 scale of the straight (not premultiplied) colour, capped at 255; alpha is kept.

#include <QImage>
#include <QRgb>

namespace varnel::ui {

// One premultiplied ARGB pixel through the matrix, premultiplied again (rounded to the nearest step).
QRgb disabledMaskPixel(QRgb premultiplied);

// The whole picture through the matrix; the result is premultiplied ARGB32.
QImage disabledMaskImage(const QImage& image);

// A picture with its alpha, from two pictures of the same content drawn over an opaque black and an
// opaque white ground (pictures that carry no alpha of their own, as the software scene graph takes
// them): over black each channel is the premultiplied colour, and white shows through by 255 - alpha.
// Null when the two differ in size. The result is premultiplied ARGB32.
QImage pictureFromGrounds(const QImage& overBlack, const QImage& overWhite);

} // namespace varnel::ui
