#pragma once
// `ProxiesTabsModel`: the tabs of the proxies page's tab view, one row per group the page shows (after
// the search), and which tab is current. The current tab and the profile's current group follow each
// other: when the list of shown groups changes, the tab of the profile's current group becomes current
// (the first tab when that group is not shown) and its name is stored as the current group; a tab the
// user chooses is stored the same way. A change of the current group alone moves no tab.
//
// It also remembers each tab grid's scroll position per profile and group for the life of the
// process, and works out where the adjust action scrolls a grid.

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "models/view_state.h"
#include "ui/app/proxies/proxies_list_layout.h"
#include "ui/app/proxies/proxy_card_source.h"
#include "ui/app/proxies/synced_list_model.h"

namespace varnel::ui {

// The empty-state text of the proxies page's views, by the interface language ("zh..." or another).
QString proxyEmptyLabel(const QString& localeName);

// The group sheet's cards wrapped into centred lines: for each line, the indices of its groups. A card
// is its label's width plus 24, cards and lines are 8 apart.
QList<QList<int>> wrapLines(const QList<double>& labelWidths, double width);

struct TabRow {
    QString name;
    GroupType type = GroupType::Selector;
    QString icon;
    std::optional<QString> testUrl;
    int members = 0;
    bool operator==(const TabRow&) const = default;
};

class ProxiesTabsModel : public SyncedListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY currentIndexChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(QString cardType READ cardType NOTIFY layoutChanged)
    Q_PROPERTY(double cardHeight READ cardHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString emptyLabel READ emptyLabel NOTIFY emptyLabelChanged)
public:
    // name is the group's key as given (what a choice stores); shownName is what a tab draws.
    enum Role {
        NameRole = Qt::UserRole + 1,
        ShownNameRole,
        GroupTypeRole,
        IconRole,
        TestUrlRole,
        MembersRole
    };

    explicit ProxiesTabsModel(QObject* parent = nullptr);
    ~ProxiesTabsModel() override;

    // Stores the profile's current group name; by default through the controller. Tests replace it.
    using StoreCurrent = std::function<void(const QString&)>;
    void attach(state::Root& root, StoreCurrent store = {});
    void setTextHeights(const TextHeights& heights);

    int count() const { return int(m_rows.size()); }
    int currentIndex() const { return m_currentIndex; }
    QString currentName() const;
    int columns() const { return int(m_state.columns); }
    QString cardType() const;
    double cardHeight() const;
    QString emptyLabel() const;

    // The user chose a tab (by a press, a swipe or the group sheet).
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE int indexOf(const QString& name) const;
    Q_INVOKABLE QString nameAt(int index) const;
    // The grid of a group keeps its scroll position per profile and group.
    Q_INVOKABLE double savedScroll(const QString& groupName) const;
    Q_INVOKABLE void saveScroll(const QString& groupName, double contentY);
    // Where the adjust action scrolls the group's grid (maxExtent: the grid's largest scroll
    // position); -1 when the grid does not scroll.
    Q_INVOKABLE double selectedTarget(const QString& groupName, double maxExtent) const;
    // The group sheet's lines for a width: [[{index, name, label}, ...], ...], where label is the name
    // as shown and is what is measured, in the theme's body font.
    Q_INVOKABLE QVariantList sheetLines(double width) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void countChanged();
    void currentIndexChanged();
    void layoutChanged();
    void emptyLabelChanged();

private:
    void apply(const ProxiesTabState& state);
    void storeLater(const QString& name);
    QString scrollKey(const QString& groupName) const;

    std::shared_ptr<ProxyCardSource> m_source;
    std::optional<state::Subscription> m_subscription;
    StoreCurrent m_store;
    ProxiesTabState m_state;
    QList<TabRow> m_rows;
    QStringList m_names;
    int m_currentIndex = -1;
    TextHeights m_heights;
    bool m_ownHeights = false;
    bool m_attached = false;
};

} // namespace varnel::ui
