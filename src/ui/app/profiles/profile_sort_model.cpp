/*
 * Holds a reorderable copy of a profile list for a QML view and hands the finished order to the
 * controller. loadFrom() collects profiles and managed flags from the page's model and passes them
 * to load(), which replaces the copy under a model reset. The profiles and flags are two parallel
 * lists that share one row index, so every change must treat both alike. drop() works on the copy
 * alone, and apply() is the step that sends it to the controller.
 */
#include "ui/app/profiles/profile_sort_model.h"

#include <QQmlInfo>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "common/text.h"
#include "ui/app/profiles/profile_list_model.h"

namespace varnel::ui {

ProfileSortModel::ProfileSortModel(QObject* parent) : QAbstractListModel(parent) {}

void ProfileSortModel::load(const QList<Profile>& profiles, const QList<bool>& managed) {
    beginResetModel();
    m_profiles = profiles;
    m_managed = managed;
    // Missing flags count as not managed: 3 profiles with 1 flag get two false entries. drop()
    // moves both lists by the same indexes, so a shorter flag list would break it.
    while (m_managed.size() < m_profiles.size()) {
        m_managed.append(false);
    }
    endResetModel();
    emit countChanged();
}

void ProfileSortModel::loadFrom(QObject* listModel) {
    auto* list = qobject_cast<ProfileListModel*>(listModel);
    // A null object or one of another type leaves the present copy untouched.
    if (!list) {
        return;
    }
    QList<bool> managed;
    for (const ProfileListModel::Row& row : list->rows()) {
        managed.append(row.managed);
    }
    load(list->profiles(), managed);
}

int ProfileSortModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_profiles.size());
}

QVariant ProfileSortModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_profiles.size()) {
        return QVariant();
    }
    const Profile& p = m_profiles[index.row()];
    switch (role) {
    case ProfileIdRole:
        return QString::number(p.id);
    case Qt::DisplayRole:
    case LabelRole:
        return shownText(p.realLabel());
    case IsManagedRole:
        return m_managed.value(index.row());
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ProfileSortModel::roleNames() const {
    return {{ProfileIdRole, "profileId"}, {LabelRole, "label"}, {IsManagedRole, "isManaged"}};
}

QString ProfileSortModel::labelAt(int row) const {
    return row >= 0 && row < m_profiles.size() ? shownText(m_profiles[row].realLabel()) : QString();
}

bool ProfileSortModel::canDrag(int row) const {
    return row >= 0 && row < m_profiles.size() && !m_managed.value(row);
}

void ProfileSortModel::drop(int from, int to) {
    if (!canDrag(from) || to < 0 || to > m_profiles.size()) {
        return;
    }
    // Taking the row out shifts later rows up. With from 1 and to 3, the row ends at index 2,
    // while beginMoveRows below still gets 3.
    if (from < to) {
        --to;
    }
    // Dropping a row before itself or just after itself changes nothing, and beginMoveRows does
    // not accept such a move.
    if (from == to) {
        return;
    }
    // QAbstractItemModel counts the destination before the move takes the row out.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    m_profiles.move(from, to);
    m_managed.move(from, to);
    endMoveRows();
}

void ProfileSortModel::apply() {
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        qmlWarning(this) << "apply: the controller layer is not built";
        return;
    }
    root->controller().reorder(m_profiles);
}

} // namespace varnel::ui
