/*
 * Shows the log rows to QML and changes them in stages. An update enters through apply, and
 * proceed continues it until one of them returns true; both hand the row store callbacks that
 * announce each change to the views, then settle what the stage left behind. Rows the store gives
 * up are released on a worker, not on the calling thread.
 */
#include "ui/app/connections/log_list_model.h"

#include <QColor>

#include "common/text.h"
#include "ui/app/connections/tracker_texts.h"

namespace varnel::ui {

using namespace connections;

LogListModel::LogListModel(QObject* parent) : QAbstractListModel(parent) {}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    // Also rejects rows outside the current count and indexes of another model, so the access
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const LogRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case PayloadRole:
        // Line breaks of a multi-line entry stay; other controls (a core's colour codes) go.
        return shownText(row.log.payload, true);
    case LevelNameRole:
        return row.levelName;
    case DateTimeRole:
        return row.log.dateTime;
    case LevelColorRole:
        return logLevelColor(row.log.logLevel);
    default:
        return QVariant();
    }
}

// Replaces the default names, so QML sees just these four roles; DisplayRole still answers callers
// that ask by number.
QHash<int, QByteArray> LogListModel::roleNames() const {
    return {{PayloadRole, "payload"},
            {LevelNameRole, "levelName"},
            {DateTimeRole, "dateTime"},
            {LevelColorRole, "levelColor"}};
}

RowStore<LogRow>::Signals LogListModel::rowSignals() {
    RowStore<LogRow>::Signals s;
    s.beginRemove = [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); };
    s.endRemove = [this] { endRemoveRows(); };
    s.beginInsert = [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); };
    s.endInsert = [this] { endInsertRows(); };
    // No roles are named, which tells views that any of them may have changed.
    s.changed = [this](int first, int last) { emit dataChanged(index(first), index(last)); };
    return s;
}

LogListModel::~LogListModel() {
    releaseOnWorker(m_rows.takeAll());
}

bool LogListModel::apply(LogUpdate update, int maxRuns, QDeadlineTimer deadline, Lead lead) {
    const int before = rowCount();
    RowStore<LogRow>::Retired retired;
    const bool done = m_rows.apply(std::move(update.edit), std::move(update.rows), rowSignals(), maxRuns,
                                   retired, deadline, lead);
    return settle(done, before, std::move(retired));
}

bool LogListModel::proceed(int maxRuns, QDeadlineTimer deadline, Lead lead) {
    const int before = rowCount();
    RowStore<LogRow>::Retired retired;
    const bool done = m_rows.proceed(rowSignals(), maxRuns, retired, deadline, lead);
    return settle(done, before, std::move(retired));
}

// Ends a stage for both apply and proceed. The count is compared once for the whole stage, so
// removing three rows and inserting three emits no countChanged, however many runs that took.
bool LogListModel::settle(bool done, int countBefore, RowStore<LogRow>::Retired retired) {
    if (!retired.empty()) {
        releaseOnWorker(std::move(retired));
    }
    if (rowCount() != countBefore) {
        emit countChanged();
    }
    return done;
}

} // namespace varnel::ui
