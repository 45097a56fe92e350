#include "ui/components/subscription_format.h"

#include "ui/logic/subscription_info.h"

namespace varnel::ui {

QVariantMap SubscriptionFormat::show(const QVariantMap& info, const QString& infiniteText,
                                     const QString& expiresText, const QString& expiredText,
                                     double nowSecs) const {
    const SubscriptionUsage usage{info.value(QStringLiteral("upload")).toLongLong(),
                                  info.value(QStringLiteral("download")).toLongLong(),
                                  info.value(QStringLiteral("total")).toLongLong(),
                                  info.value(QStringLiteral("expire")).toLongLong()};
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
