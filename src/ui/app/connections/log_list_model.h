#pragma once
// The rows of the logs page, newest first, changed only by difference (see list_edit.h).

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <limits>

#include "ui/app/connections/list_snapshots.h"

namespace varnel::ui {

class LogListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        PayloadRole = Qt::UserRole + 1,
        LevelNameRole,  // "debug", "info", ...
        DateTimeRole,   // "yyyy-MM-dd HH:mm:ss"
        LevelColorRole, // the payload's colour; invalid for the default text colour
    };

    using Lead = connections::RowStore<connections::LogRow>::Lead;

    explicit LogListModel(QObject* parent = nullptr);
    // The rows (tens of thousands) are freed on a worker.
    ~LogListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // Applies an update, at most maxRuns runs of removed or inserted rows now and none begun after
    // the deadline but the first (a short list grows by `lead`); true when it is complete, else call
    // proceed() (after the view's next layout) until it is.
    bool apply(connections::LogUpdate update, int maxRuns = std::numeric_limits<int>::max(),
               QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever), Lead lead = {});
    bool proceed(int maxRuns = std::numeric_limits<int>::max(),
                 QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever), Lead lead = {});
    const connections::LogRow& rowAt(int row) const { return m_rows.at(row); }

signals:
    void countChanged();

private:
    connections::RowStore<connections::LogRow>::Signals rowSignals();
    bool settle(bool done, int countBefore, connections::RowStore<connections::LogRow>::Retired retired);

    connections::RowStore<connections::LogRow> m_rows;
};

} // namespace varnel::ui
