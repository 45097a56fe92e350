#pragma once
// The rows of the connections and requests pages: one connection record per row, in display order,
// changed only by difference (see list_edit.h). The texts a row shows are made when a view asks for
// them, in the current language; `refreshTimes()` tells views that the ages in the second line moved on.

#include <QAbstractListModel>
#include <QDateTime>
#include <QtQml/qqmlregistration.h>

#include <limits>

#include <functional>

#include "ui/app/connections/list_snapshots.h"

namespace varnel::ui {

class TrackerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        DescRole,       // "tcp://host/address:port"
        SourceTextRole, // age · process · traffic
        LabelsRole,     // [{ text, keyword }]: the rule chip, then the chains
    };

    using Lead = connections::RowStore<connections::TrackerRow>::Lead;

    explicit TrackerListModel(QObject* parent = nullptr);
    // The rows (tens of thousands) are freed on a worker.
    ~TrackerListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // Applies an update, at most maxRuns runs of removed or inserted rows now and none begun after
    // the deadline but the first (a short list grows by `lead`); true when it is complete, else call
    // proceed() (after the view's next layout) until it is.
    bool apply(connections::TrackerUpdate update, int maxRuns = std::numeric_limits<int>::max(),
               QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever), Lead lead = {});
    bool proceed(int maxRuns = std::numeric_limits<int>::max(),
                 QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever), Lead lead = {});
    // The second line of every row again (its age); one signal for all rows.
    void refreshTimes();
    const connections::TrackerRow& rowAt(int row) const { return m_rows.at(row); }

    // The record of a row as it is now, for the detail view (which does not follow later changes):
    // { entries: [{ labelKey, value }], chains: [names] }; an empty map for a row that does not exist.
    Q_INVOKABLE QVariantMap detailsAt(int row) const;

    // The moment ages are measured from; tests fix it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void countChanged();

private:
    connections::RowStore<connections::TrackerRow>::Signals rowSignals();
    bool settle(bool done, int countBefore, connections::RowStore<connections::TrackerRow>::Retired retired);

    connections::RowStore<connections::TrackerRow> m_rows;
    std::function<QDateTime()> m_clock;
};

} // namespace varnel::ui
