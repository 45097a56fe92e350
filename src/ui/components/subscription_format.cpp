#include "ui/components/subscription_format.h"

#include <cmath>

#include "ui/logic/subscription_info.h"

namespace varnel::ui {

namespace {

// The figures reach QML as numbers (doubles), and a header's 9223372036854775807 comes back rounded
// up to 2^63, past what a qint64 holds: converted as it is, it would wrap round to a negative count.
// A figure is a count: nothing below 0, nothing beyond the largest double a qint64 holds.
qint64 countOf(const QVariant& value) {
    constexpr double kLargest = 9223372036854774784.0; // the largest double below 2^63
    const double d = value.toDouble();
    if (!std::isfinite(d) || d <= 0) {
        return d == HUGE_VAL ? qint64(kLargest) : 0;
    }
    return d >= kLargest ? qint64(kLargest) : qint64(d);
}

} // namespace

QVariantMap SubscriptionFormat::show(const QVariantMap& info, const QString& infiniteText,
                                     const QString& expiresText, const QString& expiredText,
                                     double nowSecs) const {
    const SubscriptionUsage usage{
        countOf(info.value(QStringLiteral("upload"))), countOf(info.value(QStringLiteral("download"))),
        countOf(info.value(QStringLiteral("total"))), countOf(info.value(QStringLiteral("expire")))};
    const QDateTime now =
        nowSecs < 0 ? QDateTime::currentDateTime() : QDateTime::fromSecsSinceEpoch(qint64(nowSecs));
    const SubscriptionShow s = subscriptionShow(usage, now, infiniteText, expiresText, expiredText);
    return {{QStringLiteral("visible"), s.visible},
            {QStringLiteral("hasBar"), s.hasBar},
            {QStringLiteral("progress"), s.progress},
            {QStringLiteral("line"), s.line},
            {QStringLiteral("expired"), s.expired}};
}

} // namespace varnel::ui
