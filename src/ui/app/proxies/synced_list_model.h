#pragma once
// A list model that follows a new list by difference: rows whose key is gone are removed, rows that
// came in are inserted, kept rows are moved into the new order and told of changed data, so views
// keep the delegates of rows that stay (and their animations) instead of rebuilding everything.

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <vector>

namespace varnel::ui {

class SyncedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Above this many kept rows in a new order, the rows are replaced instead of moved one by one
    // (each move costs a walk of the rows).
    static constexpr qsizetype kMaxMovedRows = 512;

    // Makes `rows` equal to `next`, telling the views every step. `keyOf` names a row (equal keys
    // are matched in order); rows of equal key whose value differs are reported as changed.
    template <typename T, typename KeyFn> void sync(QList<T>& rows, const QList<T>& next, KeyFn keyOf) {
        using Key = std::decay_t<decltype(keyOf(next.front()))>;
        if (rows.isEmpty() && next.isEmpty()) {
            return;
        }
        // 1. Rows whose key the new list has fewer times (or not at all) go.
        QHash<Key, int> wanted;
        wanted.reserve(next.size());
        for (const T& row : next) {
            ++wanted[keyOf(row)];
        }
        std::vector<bool> keep(static_cast<std::size_t>(rows.size()));
        {
            QHash<Key, int> used;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const Key k = keyOf(rows.at(i));
                int& n = used[k];
                keep[static_cast<std::size_t>(i)] = n < wanted.value(k);
                if (keep[static_cast<std::size_t>(i)]) {
                    ++n;
                }
            }
        }
        for (qsizetype i = rows.size() - 1; i >= 0;) {
            if (keep[static_cast<std::size_t>(i)]) {
                --i;
                continue;
            }
            qsizetype j = i;
            while (j > 0 && !keep[static_cast<std::size_t>(j - 1)]) {
                --j;
            }
            beginRemoveRows({}, int(j), int(i));
            rows.remove(j, i - j + 1);
            endRemoveRows();
            i = j - 1;
        }
        // 2. The kept rows in the new order.
        if (!isSubsequence(rows, next, keyOf)) {
            if (rows.size() > kMaxMovedRows) {
                beginRemoveRows({}, 0, int(rows.size() - 1));
                rows.clear();
                endRemoveRows();
            } else {
                QList<Key> order;
                {
                    QHash<Key, int> present;
                    for (const T& row : rows) {
                        ++present[keyOf(row)];
                    }
                    for (const T& row : next) {
                        const Key k = keyOf(row);
                        auto it = present.find(k);
                        if (it != present.end() && *it > 0) {
                            --*it;
                            order.append(k);
                        }
                    }
                }
                for (qsizetype i = 0; i < order.size(); ++i) {
                    qsizetype j = i;
                    while (j < rows.size() && keyOf(rows.at(j)) != order.at(i)) {
                        ++j;
                    }
                    if (j != i && j < rows.size()) {
                        beginMoveRows({}, int(j), int(j), {}, int(i));
                        rows.move(j, i);
                        endMoveRows();
                    }
                }
            }
        }
        // 3. New rows go in where they belong; kept rows take their new value.
        qsizetype i = 0;
        qsizetype changedFrom = -1;
        auto flushChanged = [&](qsizetype end) {
            if (changedFrom >= 0) {
                emit dataChanged(index(int(changedFrom)), index(int(end - 1)));
                changedFrom = -1;
            }
        };
        while (i < next.size()) {
            if (i < rows.size() && keyOf(rows.at(i)) == keyOf(next.at(i))) {
                if (!(rows.at(i) == next.at(i))) {
                    rows[i] = next.at(i);
                    if (changedFrom < 0) {
                        changedFrom = i;
                    }
                } else {
                    flushChanged(i);
                }
                ++i;
                continue;
            }
            flushChanged(i);
            qsizetype end = i;
            const bool hasNextKept = i < rows.size();
            while (end < next.size() && !(hasNextKept && keyOf(next.at(end)) == keyOf(rows.at(i)))) {
                ++end;
            }
            beginInsertRows({}, int(i), int(end - 1));
            for (qsizetype k = i; k < end; ++k) {
                rows.insert(k, next.at(k));
            }
            endInsertRows();
            i = end;
        }
        flushChanged(i);
    }

private:
    template <typename T, typename KeyFn>
    static bool isSubsequence(const QList<T>& rows, const QList<T>& next, KeyFn keyOf) {
        qsizetype at = 0;
        for (const T& row : rows) {
            const auto k = keyOf(row);
            while (at < next.size() && keyOf(next.at(at)) != k) {
                ++at;
            }
            if (at == next.size()) {
                return false;
            }
            ++at;
        }
        return true;
    }
};

} // namespace varnel::ui
