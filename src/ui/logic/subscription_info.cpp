/*
 * Turns raw usage counters and an expiry time into the text and bar state the view shows. A
 * non-zero total gives the bar and the full line, an expiry alone gives only the expiry line, and
 * with neither the result stays invisible.
 */
#include "ui/logic/subscription_info.h"

#include <algorithm>

#include "common/datetime.h"
#include "common/num.h"

namespace varnel::ui {

namespace {
QString trafficShow(double bytes) {
    const TrafficText t = traffic(bytes);
    return t.value + t.unit;
}
} // namespace

SubscriptionShow subscriptionShow(const SubscriptionUsage& info, const QDateTime& now,
                                  const QString& infiniteText, const QString& expiresText,
                                  const QString& expiredText) {
    SubscriptionShow out;
    // An expiry too far off for a date (year 10000 and later) reads as no expiry.
    const QDateTime expiry = info.expire != 0 ? QDateTime::fromSecsSinceEpoch(info.expire) : QDateTime();
    const bool hasExpiry = expiry.isValid() && expiry.date().year() < 10000;
    // An expiry equal to now counts as expired.
    out.expired = hasExpiry && !(expiry > now);
    const QString date = hasExpiry ? show(expiry) : infiniteText;
    const QString label = out.expired ? expiredText : expiresText;
    if (info.total != 0) {
        // Each counter is converted before adding, so two large values cannot overflow qint64.
        const double used = double(info.upload) + double(info.download);
        out.visible = true;
        out.hasBar = true;
        // Usage beyond the quota fills the bar but stays readable in the line: 150 used of 100
        // gives progress 1.0, while the text still shows 150.
        out.progress = std::clamp(used / double(info.total), 0.0, 1.0);
        out.line = trafficShow(used) + QStringLiteral(" / ") + trafficShow(double(info.total)) +
                   QStringLiteral(" · ") + label + QLatin1Char(' ') + date;
        return out;
    }
    if (!hasExpiry)
        return out;
    out.visible = true;
    out.line = label + QLatin1Char(' ') + date;
    return out;
}

} // namespace varnel::ui
