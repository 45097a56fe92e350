#include "common/num.h"

#include <algorithm>

#include "common/enums.h"

namespace varnel {

TrafficText traffic(double bytes) {
    double value = bytes;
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
