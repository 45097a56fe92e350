/*
 * Lays the groups of the proxies state out as one column of headers and card rows, and gives QML
 * only the part near the viewport. A new state or new text heights go through rebuild(), which
 * computes the layout; a scroll or resize goes through setViewport(). Both lead to updateWindow(),
 * which lists the wanted headers and cards and syncs them by key into the two window models. Those
 * rows hold positions and indexes into m_state and ask the owner for the rest, so state, layout
 * and rows have to change together. A change in the card source moves nothing and only announces
 * roles.
 */
#include "ui/app/proxies/proxies_list_model.h"

#include <QQmlInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/qml/state_value.h"
#include "theme/theme.h"
#include "ui/app/proxies/proxies_tabs_model.h"
#include "ui/app/proxies/proxy_cards_model.h"

namespace varnel::ui {

// A snapshot, not a binding: the heights are read once, so a caller has to ask again when the
// theme's type changes, as attach() does.
TextHeights themeTextHeights() {
    Theme* theme = Theme::instance();
    return TextHeights{.bodyMedium = theme->bodyMediumHeight(),
                       .bodySmall = theme->bodySmallHeight(),
                       .labelSmall = theme->labelSmallHeight(),
                       .titleMedium = theme->titleMediumHeight()};
}

// ---- window models ------------------------------------------------------------------------------

ProxiesListHeaders::ProxiesListHeaders(ProxiesListModel* owner) : SyncedListModel(owner), m_owner(owner) {}

int ProxiesListHeaders::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProxiesListHeaders::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const ListHeaderEntry& e = m_rows.at(index.row());
    switch (role) {
    case XRole:
        return ProxiesListModel::kPadding;
    case YRole:
        return e.y;
    // Width and height are the same for all headers and come from the owner; only the vertical
    // place is kept in the row.
    case WidthRole:
        return m_owner->innerWidth();
    case HeightRole:
        return m_owner->headerHeight();
    // Group data is looked up by index at the time of the call, so it follows the owner's current
    // state without a new row.
    default:
        return m_owner->headerData(e.group, role);
    }
}

QHash<int, QByteArray> ProxiesListHeaders::roleNames() const {
    return {{GroupNameRole, "groupName"},
            {ShownGroupNameRole, "shownGroupName"},
            {GroupTypeRole, "groupType"},
            {IconRole, "icon"},
            {TestUrlRole, "testUrl"},
            {UnfoldedRole, "unfolded"},
            {SubtitleRole, "subtitle"},
            {XRole, "itemX"},
            {YRole, "itemY"},
            {WidthRole, "itemWidth"},
            {HeightRole, "itemHeight"}};
}

ProxiesListCards::ProxiesListCards(ProxiesListModel* owner) : SyncedListModel(owner), m_owner(owner) {}

int ProxiesListCards::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProxiesListCards::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const ListCardEntry& e = m_rows.at(index.row());
    switch (role) {
    case XRole:
        return e.x;
    case YRole:
        return e.y;
    // Unlike a header, a card carries its width, so a resize that changes the column width gives
    // entries that differ from the shown ones.
    case WidthRole:
        return e.width;
    case HeightRole:
        return m_owner->cardHeight();
    default:
        return m_owner->cardData(e, role);
    }
}

QHash<int, QByteArray> ProxiesListCards::roleNames() const {
    QHash<int, QByteArray> names = proxyCardRoleNames();
    // The position roles are numbered from 1000 up and share one hash with the card roles. The
    // numbers must not overlap, because an insert with a used key replaces the name already there.
    names.insert(XRole, "itemX");
    names.insert(YRole, "itemY");
    names.insert(WidthRole, "itemWidth");
    names.insert(HeightRole, "itemHeight");
    return names;
}

// ---- the list -----------------------------------------------------------------------------------

ProxiesListModel::ProxiesListModel(QObject* parent) : QObject(parent) {}

ProxiesListModel::~ProxiesListModel() = default;

void ProxiesListModel::componentComplete() {
    // A source means attach() has already run with a root of the caller's choice, which the
    // process root must not replace.
    if (m_source) {
        return;
    }
    if (state::Root* root = state::processRoot()) {
        attach(*root);
    } else {
        qmlWarning(this) << "ProxiesListModel: no state root";
    }
}

void ProxiesListModel::attach(state::Root& root) {
    // The earlier subscription goes first, so that its callback cannot run while the source and
    // state are being replaced.
    m_subscription.reset();
    m_source = ProxyCardSource::of(root);
    // The unique connection keeps a second attach() to the same source from running cardsChanged()
    // twice for each change.
    connect(m_source.get(), &ProxyCardSource::changed, this, &ProxiesListModel::cardsChanged,
            Qt::UniqueConnection);
    // Heights given through setTextHeights() win over the theme. The callback tests the flag again
    // because they may be given after the connection is made.
    if (!m_ownHeights) {
        m_heights = themeTextHeights();
        connect(Theme::instance(), &Theme::typeChanged, this, [this] {
            if (!m_ownHeights) {
                m_heights = themeTextHeights();
                rebuild();
            }
        });
    }
    connect(&appLocalizations(), &AppLocalizations::languageChanged, this,
            &ProxiesListModel::emptyLabelChanged, Qt::UniqueConnection);
    // Reading the state here lets the rebuild() below fill the list at once, without waiting for
    // the first change.
    m_state = root.read(state::proxiesListStateProvider);
    m_subscription.emplace(root.listen<ProxiesListState>(
        state::proxiesListStateProvider, [this](const ProxiesListState*, const ProxiesListState& next) {
            m_state = next;
            rebuild();
        }));
    rebuild();
}

// Replaces the theme's heights for good, as nothing clears the flag again. Every offset depends on
// the header and card heights, hence the full rebuild.
void ProxiesListModel::setTextHeights(const TextHeights& heights) {
    m_ownHeights = true;
    m_heights = heights;
    rebuild();
}

QString ProxiesListModel::cardType() const {
    return enumNameQ(m_state.proxyCardType);
}

// The layout measures from the first item to the last, so the padding above and below is added
// here: items 1000 high give 1032.
double ProxiesListModel::contentHeight() const {
    return m_layout.totalHeight() + 2 * kPadding;
}

// The largest valid contentY. Items 1000 high in a view of 600 give 1032 - 600 = 432; a list
// shorter than the view gives 0, not a negative position.
double ProxiesListModel::maxExtent() const {
    return std::max(0.0, contentHeight() - m_viewHeight);
}

// Gives -1 for an unknown name, which callers test or hand on to the layout. If a name occurs
// twice, the first group wins.
int ProxiesListModel::groupIndexOf(const QString& name) const {
    for (int i = 0; i < m_state.groups.size(); ++i) {
        if (m_state.groups.at(i).name == name) {
            return i;
        }
    }
    return -1;
}

// Computes all offsets anew from m_state and m_heights, so both have to be set before the call.
void ProxiesListModel::rebuild() {
    std::vector<ListGroupShape> shapes;
    shapes.reserve(std::size_t(m_state.groups.size()));
    // One shape for each group, in state order and including empty groups: the group number of a
    // layout item is later used directly as an index into m_state.groups.
    for (const Group& g : m_state.groups) {
        shapes.push_back(ListGroupShape{.members = int(g.all.size()),
                                        .unfolded = m_state.currentUnfoldSet.contains(g.name)});
    }
    m_layout = ProxiesListLayout(shapes, int(m_state.columns), listHeaderHeight(m_heights),
                                 proxyCardHeight(m_state.proxyCardType, m_heights));
    emit layoutChanged();
    updateWindow();
    // Rows that stay may show changed data of their group (its type, test URL, fold state).
    if (!m_headers.m_rows.isEmpty()) {
        emit m_headers.dataChanged(m_headers.index(0), m_headers.index(int(m_headers.m_rows.size()) - 1));
    }
    if (!m_cards.m_rows.isEmpty()) {
        emit m_cards.dataChanged(m_cards.index(0), m_cards.index(int(m_cards.m_rows.size()) - 1));
    }
    // Needed even when updatePinned() found the same position, because the group at that index may
    // now have another name, icon or fold state.
    emit pinnedChanged();
}

void ProxiesListModel::setViewport(double contentY, double viewHeight, double viewWidth) {
    // An exact comparison of the doubles is enough, since it only saves work: a tiny difference
    // costs one more window update.
    if (contentY == m_contentY && viewHeight == m_viewHeight && viewWidth == m_viewWidth) {
        return;
    }
    const bool widthChanged = viewWidth != m_viewWidth;
    m_contentY = contentY;
    m_viewHeight = viewHeight;
    m_viewWidth = viewWidth;
    updateWindow();
    // Header entries do not contain their width, so after a resize they can compare equal to the
    // old ones. The role has to be announced by hand.
    if (widthChanged && !m_headers.m_rows.isEmpty()) {
        emit m_headers.dataChanged(m_headers.index(0), m_headers.index(int(m_headers.m_rows.size()) - 1),
                                   {ProxiesListHeaders::WidthRole});
    }
}

void ProxiesListModel::updateWindow() {
    // Item offsets count from the first item; the list's top padding lies above it.
    const double top = m_contentY - kPadding - kOverscan;
    // At contentY 1000 in a view 600 high, the window runs from 1000 - 16 - 160 = 824 to 1000 - 16
    // + 600 + 160 = 1744.
    const double bottom = m_contentY - kPadding + m_viewHeight + kOverscan;
    const auto [first, end] = m_layout.itemsIn(top, bottom);
    const int columns = m_layout.columns();
    const double inner = std::max(0.0, m_viewWidth - 2 * kPadding);
    // Columns are 8 apart. A view 432 wide leaves 400 inside the padding, so two cards are (400 -
    // 8) / 2 = 196 wide and the second starts at 16 + 204 = 220. The lower bound of 0 covers a
    // view that has no width yet.
    const double cardWidth = std::max(0.0, (inner - 8.0 * (columns - 1)) / columns);

    QList<ListHeaderEntry> headers;
    QList<QString> headerKeys;
    QList<ListCardEntry> cards;
    for (int i = first; i < end; ++i) {
        const ListItem& item = m_layout.items()[std::size_t(i)];
        if (item.kind == ListItemKind::header) {
            headers.append(ListHeaderEntry{
                .key = m_state.groups.at(item.group).name, .group = item.group, .y = kPadding + item.offset});
        } else if (item.kind == ListItemKind::row) {
            const Group& group = m_state.groups.at(item.group);
            const int count = int(group.all.size());
            for (int c = 0; c < columns; ++c) {
                // Members fill the rows from left to right. With 3 columns, row 2 starts at member
                // 6; in a group of 8 it shows members 6 and 7, and the place for 8 ends the loop.
                const int member = item.row * columns + c;
                if (member >= count) {
                    break; // the last row keeps empty places
                }
                // The control character keeps the parts of the key apart; without it "ab" with "c"
                // and "a" with "bc" would look the same. The member's number keeps the key unique
                // when a group holds the same name twice.
                cards.append(ListCardEntry{.key = group.name + QChar(0x1F) + group.all.at(member).name +
                                                  QChar(0x1F) + QString::number(member),
                                           .group = item.group,
                                           .member = member,
                                           .x = kPadding + c * (cardWidth + 8),
                                           .y = kPadding + item.offset,
                                           .width = cardWidth});
            }
        }
    }
    // New cards are counted against the rows still on show, so this has to happen before sync()
    // replaces them.
    int arriving = 0;
    {
        QSet<QString> present;
        present.reserve(m_cards.m_rows.size());
        for (const ListCardEntry& e : std::as_const(m_cards.m_rows)) {
            present.insert(e.key);
        }
        for (const ListCardEntry& e : std::as_const(cards)) {
            arriving += present.contains(e.key) ? 0 : 1;
        }
    }
    // With 3 columns the limit is 6: six new cards still count as scrolling, seven as bulk.
    const bool bulk = arriving > 2 * columns;
    // The flag is announced before the cards are synced, so the view knows how to make the
    // delegates by the time they arrive.
    if (bulk != m_bulk) {
        m_bulk = bulk;
        emit bulkChanged();
    }
    m_headers.sync(m_headers.m_rows, headers, [](const ListHeaderEntry& e) { return e.key; });
    // A card is the same delegate while it shows the same member of the same group.
    m_cards.sync(m_cards.m_rows, cards, [](const ListCardEntry& e) { return e.key; });
    updatePinned();
}

// Signals only when the layout gives a different answer than last time, so scrolling does not make
// the bindings build the pinnedHeader map again for every step. The scroll position is passed as
// it is, not less the padding as for itemsIn().
void ProxiesListModel::updatePinned() {
    const PinnedHeader pinned = m_layout.pinnedAt(m_contentY);
    if (pinned == m_pinned) {
        return;
    }
    m_pinned = pinned;
    emit pinnedChanged();
}

// Selection, delay and description do not affect the geometry, so the rows stay and only their
// roles are announced. A role that comes to depend on the source has to be added here, or shown
// cards keep the old value.
void ProxiesListModel::cardsChanged() {
    if (!m_cards.m_rows.isEmpty()) {
        emit m_cards.dataChanged(m_cards.index(0), m_cards.index(int(m_cards.m_rows.size()) - 1),
                                 {CardDescRole, CardDelayKindRole, CardDelayTextRole, CardDelayColorRole,
                                  CardSelectedRole, CardPinnedRole});
    }
    // The subtitle names the selected member, so it changes with the source as well.
    if (!m_headers.m_rows.isEmpty()) {
        emit m_headers.dataChanged(m_headers.index(0), m_headers.index(int(m_headers.m_rows.size()) - 1),
                                   {ProxiesListHeaders::SubtitleRole});
    }
    // The pinned header has a subtitle of its own, which must be read again although its position
    // is the same.
    emit pinnedChanged();
}

namespace {
// One position shared by all instances of the model, so a page made anew finds the value its
// predecessor saved. It starts at 0 in each process.
double& savedListScroll() {
    static double position = 0;
    return position;
}
} // namespace

double ProxiesListModel::savedScroll() const {
    return savedListScroll();
}

void ProxiesListModel::saveScroll(double contentY) {
    savedListScroll() = contentY;
}

QString ProxiesListModel::emptyLabel() const {
    return proxyEmptyLabel(appLocalizations().localeName());
}

QVariantMap ProxiesListModel::pinnedHeader() const {
    int index = m_pinned.index;
    if (index < 0 || m_state.groups.isEmpty()) {
        return {};
    }
    // m_pinned is refreshed only at the end of updateWindow(), so a reader of this property during
    // layoutChanged may meet an index from a longer, earlier group list. The first group stands in
    // until then.
    if (index >= m_state.groups.size()) {
        index = 0;
    }
    QVariantMap out;
    // The keys are the role names of the header rows, so a pinned header reads its data under the
    // same names as one in the list. The geometry roles are left out.
    for (int role : {int(ProxiesListHeaders::GroupNameRole), int(ProxiesListHeaders::ShownGroupNameRole),
                     int(ProxiesListHeaders::GroupTypeRole), int(ProxiesListHeaders::IconRole),
                     int(ProxiesListHeaders::TestUrlRole), int(ProxiesListHeaders::UnfoldedRole),
                     int(ProxiesListHeaders::SubtitleRole)}) {
        out.insert(QString::fromUtf8(m_headers.roleNames().value(role)), headerData(index, role));
    }
    return out;
}

QVariant ProxiesListModel::headerData(int group, int role) const {
    if (group < 0 || group >= m_state.groups.size()) {
        return {};
    }
    const Group& g = m_state.groups.at(group);
    switch (role) {
    case ProxiesListHeaders::GroupNameRole:
        return g.name;
    case ProxiesListHeaders::ShownGroupNameRole:
        return shownText(g.name);
    case ProxiesListHeaders::GroupTypeRole:
        return enumNameQ(g.type);
    case ProxiesListHeaders::IconRole:
        return g.icon;
    // A missing URL becomes an invalid QVariant, which QML sees as undefined and can tell from an
    // empty string.
    case ProxiesListHeaders::TestUrlRole:
        return g.testUrl ? QVariant(*g.testUrl) : QVariant();
    case ProxiesListHeaders::UnfoldedRole:
        return m_state.currentUnfoldSet.contains(g.name);
    case ProxiesListHeaders::SubtitleRole: {
        QString text = enumNameQ(g.type);
        // No source, no selection and a name of nothing but spaces all end as an empty string,
        // which leaves the group type alone in the subtitle.
        const QString selected =
            m_source ? m_source->selectedNameOf(g.name).value_or(QString()).trimmed() : QString();
        if (!selected.isEmpty()) {
            text += QStringLiteral(" · ") + shownText(selected);
        }
        return text;
    }
    default:
        return {};
    }
}

// The entry may be older than m_state, which is replaced before the rows are synced. Both indexes
// are therefore checked against the current lists, and a stale one gives an empty value.
QVariant ProxiesListModel::cardData(const ListCardEntry& entry, int role) const {
    if (!m_source || entry.group >= m_state.groups.size()) {
        return {};
    }
    const Group& g = m_state.groups.at(entry.group);
    if (entry.member >= g.all.size()) {
        return {};
    }
    return proxyCardData(*m_source, g, g.all.at(entry.member), role);
}

double ProxiesListModel::foldTarget(const QString& groupName) const {
    const std::optional<double> target =
        m_layout.foldTarget(groupIndexOf(groupName), m_contentY, m_viewHeight, maxExtent());
    // Without a target the current position is returned, so the caller can scroll to the result
    // without a test.
    return target.value_or(m_contentY);
}

double ProxiesListModel::selectedTarget(const QString& groupName) const {
    const int group = groupIndexOf(groupName);
    // Stays -1 when the group is unknown, nothing is selected, or the selected name is not among
    // the members; the layout then decides on the target.
    int member = -1;
    if (group >= 0 && m_source) {
        const std::optional<QString> selected = m_source->selectedNameOf(groupName);
        const QList<Proxy>& all = m_state.groups.at(group).all;
        for (int i = 0; selected && i < all.size(); ++i) {
            if (all.at(i).name == *selected) {
                member = i;
                break;
            }
        }
    }
    return m_layout.selectedTarget(group, member, maxExtent());
}

// Gives the names as stored, not their display form, because they serve as keys. An unknown group
// gives an empty list, just like a group without members.
QStringList ProxiesListModel::memberNames(const QString& groupName) const {
    QStringList out;
    const int group = groupIndexOf(groupName);
    if (group >= 0) {
        for (const Proxy& p : m_state.groups.at(group).all) {
            out.append(p.name);
        }
    }
    return out;
}

} // namespace varnel::ui
