#pragma once
// `ProxiesListModel`: the list view of the proxies page as one flat list of items (each group's
// header, then, while the group is unfolded, its rows of cards), with every item's offset computed in
// advance (ProxiesListLayout). The view is a Flickable of `contentHeight` that reports its scroll
// position through setViewport(); the model then offers only what reaches into the visible area
// (plus a margin) as two small models of positioned delegates, `headers` and `cards`, updated by
// difference as the view scrolls. Nothing outside the visible area is laid out, jumps land exactly
// where the offsets say, and the pinned header is known from the offsets alone.

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <optional>

#include "models/view_state.h"
#include "ui/app/proxies/proxies_list_layout.h"
#include "ui/app/proxies/proxy_card_source.h"
#include "ui/app/proxies/synced_list_model.h"

namespace varnel::ui {

class ProxiesListModel;

// A header of the visible area.
struct ListHeaderEntry {
    QString key; // the group's name
    int group = 0;
    double y = 0;
    bool operator==(const ListHeaderEntry&) const = default;
};
// A card of the visible area.
struct ListCardEntry {
    QString key; // the group's and the member's name, and the member's place
    int group = 0;
    int member = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    bool operator==(const ListCardEntry&) const = default;
};

class ProxiesListHeaders : public SyncedListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    // groupName is the key as given (what a fold or a test sends); shownGroupName and the subtitle
    // (which names the current selection) are what the header draws.
    enum Role {
        GroupNameRole = Qt::UserRole + 1,
        ShownGroupNameRole,
        GroupTypeRole,
        IconRole,
        TestUrlRole,
        UnfoldedRole,
        SubtitleRole,
        XRole,
        YRole,
        WidthRole,
        HeightRole,
    };
    explicit ProxiesListHeaders(ProxiesListModel* owner);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class ProxiesListModel;
    ProxiesListModel* m_owner;
    QList<ListHeaderEntry> m_rows;
};

class ProxiesListCards : public SyncedListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { XRole = 1000, YRole, WidthRole, HeightRole };
    explicit ProxiesListCards(ProxiesListModel* owner);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class ProxiesListModel;
    ProxiesListModel* m_owner;
    QList<ListCardEntry> m_rows;
};

class ProxiesListModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QAbstractListModel* headers READ headers CONSTANT)
    Q_PROPERTY(QAbstractListModel* cards READ cards CONSTANT)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY layoutChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged)
    Q_PROPERTY(double headerHeight READ headerHeight NOTIFY layoutChanged)
    Q_PROPERTY(double cardHeight READ cardHeight NOTIFY layoutChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(QString cardType READ cardType NOTIFY layoutChanged)
    Q_PROPERTY(int pinnedIndex READ pinnedIndex NOTIFY pinnedChanged)
    Q_PROPERTY(double pinnedOffset READ pinnedOffset NOTIFY pinnedChanged)
    // The pinned group's header: {groupName, shownGroupName, groupType, icon, testUrl, unfolded,
    // subtitle}; empty for none.
    Q_PROPERTY(QVariantMap pinnedHeader READ pinnedHeader NOTIFY pinnedChanged)
    Q_PROPERTY(QString emptyLabel READ emptyLabel NOTIFY emptyLabelChanged)
    // True while the cards coming in are more than two rows' worth (the page opens, a group unfolds,
    // a jump): the view then makes them asynchronously; a scroll brings a row at a time.
    Q_PROPERTY(bool bulk READ bulk NOTIFY bulkChanged)
public:
    // Items reaching this far above and below the visible area are made too, so that a scroll of
    // a few pixels never shows an empty edge before the next frame.
    static constexpr double kOverscan = 160;
    static constexpr double kPadding = 16;

    explicit ProxiesListModel(QObject* parent = nullptr);
    ~ProxiesListModel() override;

    void attach(state::Root& root);

    QAbstractListModel* headers() { return &m_headers; }
    QAbstractListModel* cards() { return &m_cards; }
    int groupCount() const { return m_layout.groupCount(); }
    double contentHeight() const;
    // The width of a header: the view's less the padding on both sides.
    double innerWidth() const { return std::max(0.0, m_viewWidth - 2 * kPadding); }
    double headerHeight() const { return m_layout.headerHeight(); }
    double cardHeight() const { return m_layout.cardHeight(); }
    int columns() const { return m_layout.columns(); }
    QString cardType() const;
    int pinnedIndex() const { return m_pinned.index; }
    double pinnedOffset() const { return m_pinned.push; }
    QVariantMap pinnedHeader() const;
    QString emptyLabel() const;
    bool bulk() const { return m_bulk; }
    const ProxiesListLayout& layout() const { return m_layout; }
    const ProxiesListState& state() const { return m_state; }

    // The Flickable's scroll position (contentY), visible height and width.
    Q_INVOKABLE void setViewport(double contentY, double viewHeight, double viewWidth);
    // Where to jump before folding or unfolding the group; the current position when no jump is needed.
    Q_INVOKABLE double foldTarget(const QString& groupName) const;
    // Where to scroll to show the group's selected member just under the pinned header.
    Q_INVOKABLE double selectedTarget(const QString& groupName) const;
    // The shown members' names of a group, for its test.
    Q_INVOKABLE QStringList memberNames(const QString& groupName) const;
    // The list keeps its scroll position while the process runs (the page may be made anew).
    Q_INVOKABLE double savedScroll() const;
    Q_INVOKABLE void saveScroll(double contentY);
    // The heights of the text styles changed (a new text scale).
    void setTextHeights(const TextHeights& heights);

    void classBegin() override {}
    void componentComplete() override;

    // Row data for the two window models.
    QVariant headerData(int group, int role) const;
    QVariant cardData(const ListCardEntry& entry, int role) const;

signals:
    void layoutChanged();
    void pinnedChanged();
    void emptyLabelChanged();
    void bulkChanged();

private:
    void rebuild();
    void updateWindow();
    void updatePinned();
    void cardsChanged();
    double maxExtent() const;
    int groupIndexOf(const QString& name) const;

    ProxiesListHeaders m_headers{this};
    ProxiesListCards m_cards{this};
    std::shared_ptr<ProxyCardSource> m_source;
    std::optional<state::Subscription> m_subscription;
    ProxiesListState m_state;
    TextHeights m_heights;
    bool m_ownHeights = false;
    ProxiesListLayout m_layout;
    PinnedHeader m_pinned;
    double m_contentY = 0;
    double m_viewHeight = 0;
    double m_viewWidth = 0;
    bool m_bulk = false;
};

// The heights the theme gives now.
TextHeights themeTextHeights();

} // namespace varnel::ui
