#pragma once
// Number formatting and size scaling.

#include <QString>

namespace varnel {

// A byte count as a value text and a unit ("B", "KB", "MB", "GB", "TB").
struct TrafficText {
    QString value;
    QString unit;
    bool operator==(const TrafficText&) const = default;
};
TrafficText traffic(double bytes);

// At most one decimal: rounded to the nearest tenth, trailing zeros and a trailing "." removed.
QString fixed(double value);

// Sizes scaled by half the text scaling (ap) or only shrunk by it (mAp); s is the text scale factor.
double ap(double value, double textScale);
double mAp(double value, double textScale);

} // namespace varnel
