#pragma once
// `ProxiesStyleModel`: what the display-settings sheet of the proxies page shows: its sections in
// order (title key, the style field, the kind of card, and each card's value, label key and icon),
// and the current value of every field. The icon-style section is there only while the page shows the
// list view. Choosing a card goes through `App.proxies.setStyle(field, value)`.

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "models/config.h"
#include "state/framework/container.h"

namespace varnel::ui {

// The sections for a style: [{titleKey, field, cardKind ("info" | "text"), cards: [{value, labelKey,
// icon}]}].
QVariantList proxiesStyleSections(ProxiesType type);
// The style with one field (by its JSON key) set to a value (by its value name); none when either
// is unknown.
std::optional<ProxiesStyleProps> withStyleField(const ProxiesStyleProps& style, const QString& field,
                                                const QString& value);

class ProxiesStyleModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    // {type, sortType, layout, iconStyle, cardType} by value name.
    Q_PROPERTY(QVariantMap current READ current NOTIFY currentChanged)
public:
    explicit ProxiesStyleModel(QObject* parent = nullptr);
    ~ProxiesStyleModel() override;

    void attach(state::Root& root);

    QVariantList sections() const { return m_sections; }
    QVariantMap current() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void sectionsChanged();
    void currentChanged();

private:
    void apply(const ProxiesStyleProps& style);

    bool m_attached = false;
    std::optional<ProxiesStyleProps> m_style;
    QVariantList m_sections;
    std::optional<state::Subscription> m_subscription;
};

} // namespace varnel::ui
