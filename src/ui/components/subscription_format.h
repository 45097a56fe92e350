#pragma once
// The subscription usage view's texts and bar, for QML.

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

namespace varnel::ui {

class SubscriptionFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit SubscriptionFormat(QObject* parent = nullptr) : QObject(parent) {}
    // `info` holds upload, download, total and expire (Unix seconds, 0 for none); the answer holds
    // visible, hasBar, progress, line and expired. `nowSecs` below 0 means the current time. The
    // texts are the host's, in the interface language.
    Q_INVOKABLE QVariantMap show(const QVariantMap& info, const QString& infiniteText,
                                 const QString& expiresText, const QString& expiredText,
                                 double nowSecs = -1) const;
};

} // namespace varnel::ui
