/*
 * Holds an editable list of keys with optional values for a view, together with the entries it was
 * opened with and a selection. Opening fills both the working entries and the origin; edits touch
 * the working entries, changed compares the two, and reset copies the origin back. Mutating
 * methods note the old state first, alter the rows inside Qt's begin and end calls, and let
 * afterChange emit the signals that apply. The selection is kept by string key instead of row, so
 * moving rows does not disturb it.
 */
#include "ui/logic/list_edit_model.h"

#include <algorithm>

namespace varnel::ui {

ListEditModel::ListEditModel(QObject* parent) : QAbstractListModel(parent) {}

int ListEditModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ListEditModel::data(const QModelIndex& index, int role) const {
    // Refuses an index that is invalid, out of range, from another model or below a parent, so the
    // row access that follows stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& e = m_entries[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case KeyRole:
        return e.key;
    case EntryIdRole:
        return e.id;
    case ValueRole:
        return e.value;
    case SelectedRole:
        return m_selection.contains(selectionKey(e));
    case IsFirstRole:
        return index.row() == 0;
    case IsLastRole:
        return index.row() == int(m_entries.size()) - 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> ListEditModel::roleNames() const {
    return {{EntryIdRole, "entryId"},   {KeyRole, "key"},         {ValueRole, "value"},
            {SelectedRole, "selected"}, {IsFirstRole, "isFirst"}, {IsLastRole, "isLast"}};
}

void ListEditModel::setMapMode(bool on) {
    if (on == m_mapMode)
        return;
    m_mapMode = on;
    emit mapModeChanged();
    // The mode decides how entries are compared with the origin, so the answer of changed may
    // differ now.
    emit changedChanged();
}

// Order counts, as entries are compared row by row. Map mode compares ids, so an edited entry
// differs even if its text is the same; otherwise keys are compared, and typing the old text again
// makes the list unchanged.
bool ListEditModel::changed() const {
    if (m_entries.size() != m_origin.size())
        return true;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const bool same = m_mapMode ? m_entries[i].id == m_origin[i].id : m_entries[i].key == m_origin[i].key;
        if (!same)
            return true;
    }
    return false;
}

// Each call uses up an id, and edit relies on that to make its entry differ from the opening one.
ListEditModel::Entry ListEditModel::make(const QString& key, const QString& value) {
    return Entry{m_nextId++, key, value};
}

void ListEditModel::replaceAll(std::vector<Entry> entries) {
    const bool wasChanged = changed();
    const int oldCount = count();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    afterChange(wasChanged, oldCount);
}

// Callers take both arguments before they touch the entries; afterwards the old values could no
// longer be found.
void ListEditModel::afterChange(bool wasChanged, int oldCount) {
    if (oldCount != count())
        emit countChanged();
    if (wasChanged != changed())
        emit changedChanged();
}

// Announces the whole range, since a move or a deletion can give the first or last place to
// another row.
void ListEditModel::edgesChanged() {
    if (m_entries.empty())
        return;
    emit dataChanged(index(0), index(count() - 1), {IsFirstRole, IsLastRole});
}

void ListEditModel::selectionRolesChanged() {
    if (!m_entries.empty())
        emit dataChanged(index(0), index(count() - 1), {SelectedRole});
    emit selectionChanged();
}

void ListEditModel::openList(const QStringList& items) {
    std::vector<Entry> entries;
    entries.reserve(size_t(items.size()));
    for (const QString& t : items)
        entries.push_back(make(t, {}));
    // The copy keeps the ids, which is what lets map mode see the freshly opened entries as
    // unchanged.
    m_origin = entries;
    m_selection.clear();
    replaceAll(std::move(entries));
    emit selectionChanged();
}

// Accepts a map, whose entries come out sorted by key, or a list, whose order is kept. A list
// element may be a [key, value] pair or a map with "key" and "value"; a missing part becomes an
// empty string.
void ListEditModel::openMap(const QVariant& map) {
    std::vector<Entry> entries;
    if (map.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = map.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            entries.push_back(make(it.key(), it.value().toString()));
    } else {
        for (const QVariant& v : map.toList()) {
            if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList) {
                const QVariantList pair = v.toList();
                entries.push_back(make(pair.value(0).toString(), pair.value(1).toString()));
            } else {
                const QVariantMap e = v.toMap();
                entries.push_back(make(e.value(QStringLiteral("key")).toString(),
                                       e.value(QStringLiteral("value")).toString()));
            }
        }
    }
    m_origin = entries;
    m_selection.clear();
    replaceAll(std::move(entries));
    emit selectionChanged();
}

// An entry being edited may keep its own key. With keys a and b, "a" is refused for a new entry
// (editingId 0) and for b, but accepted for a. Neither add nor edit checks this, so the caller has
// to ask beforehand.
bool ListEditModel::isUnique(const QString& text, qint64 editingId) const {
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == text; });
    if (found == m_entries.end())
        return true;
    if (editingId == 0)
        return false;
    const auto editing =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == editingId; });
    return editing != m_entries.end() && editing->key == text;
}

void ListEditModel::add(const QString& key, const QString& value) {
    const bool wasChanged = changed();
    const int row = count();
    beginInsertRows({}, row, row);
    m_entries.push_back(make(key, value));
    endInsertRows();
    // The row before was the last one until now, so its isLast role has to be read again.
    if (row > 0)
        emit dataChanged(index(row - 1), index(row - 1), {IsLastRole});
    afterChange(wasChanged, row);
}

// The entry gets a new id, so an id the caller held for it finds nothing afterwards and has to be
// fetched again with idAt. Outside map mode the value is dropped.
bool ListEditModel::edit(qint64 entryId, const QString& key, const QString& value) {
    const int row = rowOf(entryId);
    if (row < 0)
        return false;
    const bool wasChanged = changed();
    Entry& e = m_entries[size_t(row)];
    // A new entry object in the same place: on a map page it no longer equals the opening entry.
    e = make(key, m_mapMode ? value : QString());
    emit dataChanged(index(row), index(row));
    afterChange(wasChanged, count());
    return true;
}

// Here `to` is a gap counted before the row is taken out. Moving row 1 to gap 4 ends at row 3,
// because the removal shifts the later rows up; the gap right after the row itself means no move.
void ListEditModel::reorder(int from, int to) {
    if (from < to)
        --to;
    move(from, to);
}

void ListEditModel::move(int from, int to) {
    const int n = count();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    const bool wasChanged = changed();
    // Qt counts the destination before the removal, while `to` is the final row, so a move down
    // adds one: from 1 to 3 is announced as 4.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    Entry e = m_entries[size_t(from)];
    m_entries.erase(m_entries.begin() + from);
    m_entries.insert(m_entries.begin() + to, e);
    endMoveRows();
    edgesChanged();
    afterChange(wasChanged, n);
}

void ListEditModel::toggleSelected(qint64 entryId) {
    const int row = rowOf(entryId);
    if (row < 0)
        return;
    const QString k = selectionKey(m_entries[size_t(row)]);
    if (m_selection.contains(k))
        m_selection.remove(k);
    else
        m_selection.insert(k);
    selectionRolesChanged();
}

// Works as a toggle: if every entry is selected already, the selection is emptied instead.
// Assigning the new set also drops keys that no longer belong to an entry.
void ListEditModel::selectAll() {
    QSet<QString> all;
    for (const Entry& e : m_entries)
        all.insert(selectionKey(e));
    bool containsAll = true;
    for (const QString& k : all)
        containsAll = containsAll && m_selection.contains(k);
    m_selection = containsAll ? QSet<QString>() : all;
    selectionRolesChanged();
}

void ListEditModel::clearSelection() {
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    selectionRolesChanged();
}

bool ListEditModel::isSelected(qint64 entryId) const {
    const int row = rowOf(entryId);
    return row >= 0 && m_selection.contains(selectionKey(m_entries[size_t(row)]));
}

void ListEditModel::deleteSelected() {
    if (m_selection.isEmpty())
        return;
    const bool wasChanged = changed();
    const int oldCount = count();
    // Runs from the bottom up so that a removal does not shift the rows still to be visited.
    for (int row = count() - 1; row >= 0; --row) {
        if (!m_selection.contains(selectionKey(m_entries[size_t(row)])))
            continue;
        beginRemoveRows({}, row, row);
        m_entries.erase(m_entries.begin() + row);
        endRemoveRows();
    }
    // Cleared after the loop, which reads it. The rows that remain were not selected, so their
    // selected role needs no update.
    m_selection.clear();
    edgesChanged();
    afterChange(wasChanged, oldCount);
    emit selectionChanged();
}

void ListEditModel::reset() {
    // Passes a copy, so the origin survives for a later reset. The restored entries carry their
    // opening ids and count as unchanged in both modes; the selection is left as it is.
    replaceAll(m_origin);
}

qint64 ListEditModel::idAt(int row) const {
    return row >= 0 && row < count() ? m_entries[size_t(row)].id : 0;
}

// Returns -1 for an unknown id, which the callers test before they index the entries.
int ListEditModel::rowOf(qint64 entryId) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == entryId)
            return int(i);
    }
    return -1;
}

QString ListEditModel::keyAt(int row) const {
    return row >= 0 && row < count() ? m_entries[size_t(row)].key : QString();
}

QString ListEditModel::valueAt(int row) const {
    return row >= 0 && row < count() ? m_entries[size_t(row)].value : QString();
}

QStringList ListEditModel::resultList() const {
    QStringList out;
    out.reserve(count());
    for (const Entry& e : m_entries)
        out.append(e.key);
    return out;
}

// A list of maps keeps the order of the rows and repeated keys, which a single map would lose;
// openMap accepts this form again.
QVariantList ListEditModel::resultEntries() const {
    QVariantList out;
    out.reserve(count());
    for (const Entry& e : m_entries)
        out.append(QVariantMap{{QStringLiteral("key"), e.key}, {QStringLiteral("value"), e.value}});
    return out;
}

} // namespace varnel::ui
