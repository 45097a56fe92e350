#pragma once
// A list model whose rows carry an `id`: applyRows brings the shown rows to a new list by removing,
// moving, inserting and changing single rows, so views keep their delegates across updates.

#include <QAbstractListModel>
#include <QList>
#include <QSet>

namespace varnel::ui {

template <typename Row> class KeyedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    const QList<Row>& rows() const { return m_rows; }

protected:
    int indexOfId(qint64 id) const {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].id == id) {
                return i;
            }
        }
        return -1;
    }

    // True when the number of rows changed.
    bool applyRows(const QList<Row>& next) {
        const auto before = m_rows.size();
        QSet<qint64> nextIds;
        for (const Row& r : next) {
            nextIds.insert(r.id);
        }
        for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
            if (!nextIds.contains(m_rows[i].id)) {
                beginRemoveRows(QModelIndex(), i, i);
                m_rows.removeAt(i);
                endRemoveRows();
            }
        }
        for (int i = 0; i < next.size(); ++i) {
            if (i < m_rows.size() && m_rows[i].id == next[i].id) {
                if (!(m_rows[i] == next[i])) {
                    m_rows[i] = next[i];
                    emit dataChanged(index(i), index(i));
                }
                continue;
            }
            const int from = indexOfId(next[i].id);
            if (from > i) {
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
                m_rows.move(from, i);
                endMoveRows();
                if (!(m_rows[i] == next[i])) {
                    m_rows[i] = next[i];
                    emit dataChanged(index(i), index(i));
                }
            } else {
                beginInsertRows(QModelIndex(), i, i);
                m_rows.insert(i, next[i]);
                endInsertRows();
            }
        }
        return before != m_rows.size();
    }

    QList<Row> m_rows;
};

} // namespace varnel::ui
