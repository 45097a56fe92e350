#pragma once
// `ProxyCardsModel { groupName: "Proxy" }`: the cards of one tab of the proxies page, one row per
// member the page shows of that group (after the search), in the group's order. The rows hold only
// the member; what a card shows beyond its name comes from the shared card source when a view asks,
// so a group of ten thousand members costs a list copy, and a delay that changes tells the views
// once per turn of the event loop.

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "models/reported.h"
#include "ui/app/proxies/proxy_card_source.h"
#include "ui/app/proxies/synced_list_model.h"

namespace varnel::ui {

// The roles of a proxy card, shared by the tab grid and the list view. Names come from the profile
// and the core: "name" and "groupName" are the keys as given (what a pick or a test sends), while
// "shownName" and the description are what a view draws (shownText: no control characters, no
// direction overrides).
enum ProxyCardRole {
    CardNameRole = Qt::UserRole + 1,
    CardShownNameRole,
    CardProxyTypeRole,
    CardDescRole,
    CardDelayKindRole, // "untested", "testing", "failed", "fast", "slow"
    CardDelayTextRole,
    CardDelayColorRole,
    CardSelectedRole,
    CardPinnedRole,
    CardGroupNameRole,
    CardGroupTypeRole,
    CardTestUrlRole,
    CardRoleEnd,
};
QHash<int, QByteArray> proxyCardRoleNames();
// One card's value of a role.
QVariant proxyCardData(const ProxyCardSource& source, const Group& group, const Proxy& member, int role);

class ProxyCardsModel : public SyncedListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY groupNameChanged)
    Q_PROPERTY(QString groupType READ groupType NOTIFY groupChanged)
    Q_PROPERTY(QVariant testUrl READ testUrl NOTIFY groupChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit ProxyCardsModel(QObject* parent = nullptr);
    ~ProxyCardsModel() override;

    // Follows the containers of this root (QML uses the process root once the component is complete).
    void attach(state::Root& root);

    QString groupName() const { return m_groupName; }
    void setGroupName(const QString& name);
    QString groupType() const;
    QVariant testUrl() const;
    int count() const { return int(m_members.size()); }
    const QList<Proxy>& members() const { return m_members; }

    // The names of the shown members, in order (what a test of this tab covers).
    Q_INVOKABLE QStringList memberNames() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return proxyCardRoleNames(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void groupNameChanged();
    void groupChanged();
    void countChanged();

private:
    void refresh();
    void cardsChanged();

    QString m_groupName;
    std::optional<Group> m_group; // the shown group without its members
    QList<Proxy> m_members;
    std::shared_ptr<ProxyCardSource> m_source;
    std::optional<state::Subscription> m_subscription;
};

} // namespace varnel::ui
