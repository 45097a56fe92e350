/*
 * Turns one group of the page's state into list rows and answers each role from the row's member,
 * the group and the shared card source. Setting the group name or a new page state leads to
 * refresh, which swaps the group, syncs the rows by member name and then sends the signals. A
 * change in the card source goes to cardsChanged instead, which keeps the rows and only asks views
 * to read again. Until attach has supplied a source, a group name is merely stored.
 */
#include "ui/app/proxies/proxy_cards_model.h"

#include <QQmlInfo>

#include "common/text.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/qml/state_value.h"

namespace varnel::ui {

// QML delegates bind to these strings, so renaming one breaks its bindings. CardRoleEnd only marks
// the end and has no name.
QHash<int, QByteArray> proxyCardRoleNames() {
    return {
        {CardNameRole, "name"},
        {CardShownNameRole, "shownName"},
        {CardProxyTypeRole, "proxyType"},
        {CardDescRole, "desc"},
        {CardDelayKindRole, "delayKind"},
        {CardDelayTextRole, "delayText"},
        {CardDelayColorRole, "delayColor"},
        {CardSelectedRole, "selected"},
        {CardPinnedRole, "pinned"},
        {CardGroupNameRole, "groupName"},
        {CardGroupTypeRole, "groupType"},
        {CardTestUrlRole, "testUrl"},
    };
}

QVariant proxyCardData(const ProxyCardSource& source, const Group& group, const Proxy& member, int role) {
    switch (role) {
    case CardNameRole:
        return member.name;
    case CardShownNameRole:
        return shownText(member.name);
    case CardProxyTypeRole:
        return shownText(member.type);
    case CardDescRole:
        // Names the proxy a group member really uses.
        return shownText(source.descOf(member));
    // Kind, text and colour each look up the delay anew. That stays cheap because the source
    // remembers the resolved chain, so only the first lookup walks it.
    case CardDelayKindRole:
        return delayKindName(delayView(source.delayOf(member.name, group.testUrl)).kind);
    case CardDelayTextRole:
        return delayView(source.delayOf(member.name, group.testUrl)).text;
    case CardDelayColorRole:
        return delayView(source.delayOf(member.name, group.testUrl)).color;
    // Comparing optionals makes an unknown group, which has no value, unequal to every member
    // name, so none of its cards is selected.
    case CardSelectedRole:
        return source.selectedNameOf(group.name) == std::optional<QString>(member.name);
    case CardPinnedRole:
        // Only where the core computes the choice does the user's stored choice count as a pin.
        return GroupTypeExtension::isComputedSelected(group.type) &&
               source.storedNameOf(group.name) == std::optional<QString>(member.name);
    case CardGroupNameRole:
        return group.name;
    case CardGroupTypeRole:
        return enumNameQ(group.type);
    case CardTestUrlRole:
        return group.testUrl ? QVariant(*group.testUrl) : QVariant();
    default:
        return {};
    }
}

ProxyCardsModel::ProxyCardsModel(QObject* parent) : SyncedListModel(parent) {
    // A failed test reads "Timeout" in the interface language.
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        // With no rows the last index would be -1, so an empty model sends nothing.
        if (rowCount() > 0) {
            emit dataChanged(index(0), index(rowCount() - 1), {CardDelayTextRole});
        }
    });
}

ProxyCardsModel::~ProxyCardsModel() = default;

void ProxyCardsModel::componentComplete() {
    // A model already attached by hand keeps its root instead of switching to the process root.
    if (m_source) {
        return;
    }
    if (state::Root* root = state::processRoot()) {
        attach(*root);
    } else {
        qmlWarning(this) << "ProxyCardsModel: no state root";
    }
}

void ProxyCardsModel::attach(state::Root& root) {
    m_subscription.reset();
    m_source = ProxyCardSource::of(root);
    // The unique connection keeps a second attach to the same root from running cardsChanged twice
    // per signal.
    connect(m_source.get(), &ProxyCardSource::changed, this, &ProxyCardsModel::cardsChanged,
            Qt::UniqueConnection);
    m_subscription.emplace(
        root.listen<ProxiesTabState>(state::proxiesTabStateProvider,
                                     [this](const ProxiesTabState*, const ProxiesTabState&) { refresh(); }));
    refresh();
}

void ProxyCardsModel::setGroupName(const QString& name) {
    if (name == m_groupName) {
        return;
    }
    m_groupName = name;
    // Sent before refresh, so a handler of this signal still sees the previous group's members.
    emit groupNameChanged();
    if (m_source) {
        refresh();
    }
}

QString ProxyCardsModel::groupType() const {
    return m_group ? enumNameQ(m_group->type) : QString();
}

QVariant ProxyCardsModel::testUrl() const {
    return m_group && m_group->testUrl ? QVariant(*m_group->testUrl) : QVariant();
}

QStringList ProxyCardsModel::memberNames() const {
    QStringList out;
    out.reserve(m_members.size());
    for (const Proxy& p : m_members) {
        out.append(p.name);
    }
    return out;
}

// Needs m_source; setGroupName checks for it and attach sets it first. A name that is not among
// the shown groups gives no group and no members, which empties the list.
void ProxyCardsModel::refresh() {
    const ProxiesTabState state = m_source->root().read(state::proxiesTabStateProvider);
    std::optional<Group> group = getGroup(state.groups, m_groupName);
    QList<Proxy> members;
    if (group) {
        members = std::move(group->all);
        // Without its members the group compares by its other fields alone: going from 3 to 5
        // members with nothing else changed sends countChanged but not groupChanged.
        group->all.clear();
    }
    const bool groupDiffers = group != m_group;
    // Replaced before the sync, so a view that reads a row while rows are being changed gets the
    // new group's type and test URL.
    m_group = std::move(group);
    const int before = count();
    if (members != m_members) {
        sync(m_members, members, [](const Proxy& p) { return p.name; });
    }
    if (groupDiffers) {
        emit groupChanged();
        // Every card reads its group's type and test URL.
        cardsChanged();
    }
    if (count() != before) {
        emit countChanged();
    }
}

void ProxyCardsModel::cardsChanged() {
    if (m_members.isEmpty()) {
        return;
    }
    // Name, shown name and proxy type are not listed, because they come from the member itself and
    // no delay or selection alters them.
    emit dataChanged(index(0), index(int(m_members.size()) - 1),
                     {CardDescRole, CardDelayKindRole, CardDelayTextRole, CardDelayColorRole,
                      CardSelectedRole, CardPinnedRole, CardGroupTypeRole, CardTestUrlRole});
}

int ProxyCardsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant ProxyCardsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_members.size() || !m_source) {
        return {};
    }
    // Stands in when m_group is empty, which happens while refresh removes the rows of a group
    // that is no longer shown.
    static const Group none;
    return proxyCardData(*m_source, m_group ? *m_group : none, m_members.at(index.row()), role);
}

} // namespace varnel::ui
