/*
 * Serves a grid one row per tile and turns a replacement list into single-row moves and insertions
 * plus one removal at the tail. setWidgets edits the list between the matching begin and end
 * calls, so attached views follow each step. Names, spans and heights are not stored; data and
 * tiles work them out from the tile's kind on each read.
 */
#include "ui/app/dashboard/tile_list_model.h"

#include <QVariantMap>

#include "ui/app/dashboard/dashboard_format.h"

namespace varnel::ui {

int TileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_widgets.size());
}

QVariant TileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DashboardWidget w = m_widgets[index.row()];
    switch (role) {
    case WidgetRole:
        return enumNameQ(w);
    case ColumnsRole:
        return dashboardGridItem(w).columns;
    case CellsRole:
        return dashboardWidgetCells(w);
    default:
        return {};
    }
}

QHash<int, QByteArray> TileListModel::roleNames() const {
    return {{WidgetRole, "widget"}, {ColumnsRole, "columns"}, {CellsRole, "cells"}};
}

// Going from [A, B, C] to [C, A, D] moves C to row 0, keeps A, inserts D at row 2, then removes B,
// which was pushed to row 3.
void TileListModel::setWidgets(const QList<DashboardWidget>& next) {
    const int before = count();
    // Position by position: a tile already there stays; one found further on moves up; any other is
    // inserted. What is left past the new length is removed.
    for (int i = 0; i < next.size(); ++i) {
        if (i < m_widgets.size() && m_widgets[i] == next[i]) {
            continue;
        }
        int found = -1;
        // Rows up to i - 1 already match next, so the search starts past i. A hit therefore lies
        // below its target, and i is valid both as the destination row of beginMoveRows and as the
        // final index.
        for (int j = i + 1; j < m_widgets.size(); ++j) {
            if (m_widgets[j] == next[i]) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            beginMoveRows({}, found, found, {}, i);
            m_widgets.move(found, i);
            endMoveRows();
        } else {
            beginInsertRows({}, i, i);
            m_widgets.insert(i, next[i]);
            endInsertRows();
        }
    }
    if (m_widgets.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(m_widgets.size()) - 1);
        m_widgets.resize(next.size());
        endRemoveRows();
    }
    if (count() != before) {
        emit countChanged();
    }
}

QVariantList TileListModel::tiles() const {
    QVariantList out;
    out.reserve(m_widgets.size());
    for (DashboardWidget w : m_widgets) {
        out.append(QVariantMap{{QStringLiteral("widget"), enumNameQ(w)},
                               {QStringLiteral("crossAxisCellCount"), dashboardGridItem(w).columns},
                               {QStringLiteral("cells"), dashboardWidgetCells(w)}});
    }
    return out;
}

} // namespace varnel::ui
