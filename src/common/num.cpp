#include "common/num.h"

#include <algorithm>
#include <cmath>

#include "common/enums.h"

namespace varnel {

TrafficText traffic(double bytes) {
    // A count of bytes: a negative or not-a-number figure (a wrapped or garbled counter) shows as 0.
    // Beyond 2^63 (no counter holds more) it shows as 2^63: "8388608TB".
    double value = std::isnan(bytes) || bytes < 0 ? 0 : std::min(bytes, 9223372036854775808.0);
    int index = 0;
    while (value >= 1024 && index < 4) {
        value /= 1024;
        ++index;
    }
    return {fixed(value), enumNameQ(static_cast<TrafficUnit>(index))};
}

QString fixed(double value) {
    QString text = QString::number(value, 'f', 1);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

double ap(double value, double textScale) {
    return value * (1 + (textScale - 1) / 2);
}

double mAp(double value, double textScale) {
    return value * std::min(1 + (textScale - 1) / 2, 1.0);
}

} // namespace varnel
