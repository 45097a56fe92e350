#pragma once
// A list of dashboard tiles for a grid: one row per tile with its kind's value name (`widget`), its
// column span (`columns`) and its height in cells (`cells`). A new list is applied by difference
// (moves, insertions, removals), so the grid keeps the tiles that stay.

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include "common/enums.h"

namespace varnel::ui {

class TileListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { WidgetRole = Qt::UserRole + 1, ColumnsRole, CellsRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_widgets.size()); }
    const QList<DashboardWidget>& widgets() const { return m_widgets; }
    void setWidgets(const QList<DashboardWidget>& next);

    // The tiles as plain objects {widget, crossAxisCellCount, cells}, for the editable grid (which
    // reads its list once).
    Q_INVOKABLE QVariantList tiles() const;

signals:
    void countChanged();

private:
    QList<DashboardWidget> m_widgets;
};

} // namespace varnel::ui
