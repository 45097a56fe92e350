#pragma once
// What the subscription usage view shows: the usage bar and line, or only the expiry line. The two
// expiry labels come from the host in the interface language.

#include <QDateTime>
#include <QString>

namespace varnel::ui {

struct SubscriptionUsage {
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;
    qint64 expire = 0; // Unix seconds, 0 for none
};

struct SubscriptionShow {
    bool visible = false;
    bool hasBar = false;
    double progress = 0; // used / total, at most 1
    QString line;
    bool expired = false;
};

// `infiniteText` stands for the date when there is no expiry; `expiresText` and `expiredText` lead the
// date before and after it has passed.
SubscriptionShow subscriptionShow(const SubscriptionUsage& info, const QDateTime& now,
                                  const QString& infiniteText, const QString& expiresText,
                                  const QString& expiredText);

} // namespace varnel::ui
