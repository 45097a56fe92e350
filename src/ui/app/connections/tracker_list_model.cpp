/*
 * Adapts a list of connection records to a Qt list model. An update enters through apply(), which
 * may do only part of it; proceed() continues the rest, and both finish in settle(), which
 * disposes of retired rows and announces a changed count. The row store reports each change
 * through the callbacks of rowSignals(). Row texts are built on request in data(), so a change of
 * language or the passing of time needs only a dataChanged, not new rows.
 */
#include "ui/app/connections/tracker_list_model.h"

#include "common/text.h"
#include "l10n/app_localizations.h"
#include "ui/app/connections/tracker_texts.h"

namespace varnel::ui {

using namespace connections;

TrackerListModel::TrackerListModel(QObject* parent)
    : QAbstractListModel(parent), m_clock([] { return QDateTime::currentDateTime(); }) {
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        if (rowCount() > 0) {
            // The description and the key do not depend on the language, so only the age line and
            // the chips are announced.
            emit dataChanged(index(0), index(rowCount() - 1), {SourceTextRole, LabelsRole});
        }
    });
}

int TrackerListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant TrackerListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const TrackerRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DescRole:
        return shownText(row.info.desc());
    case KeyRole:
        return row.key;
    case SourceTextRole:
        // The age is measured at the moment of the request, so refreshTimes() only has to make
        // views ask again.
        return shownText(sourceText(row.info, m_clock()));
    case LabelsRole: {
        QVariantList labels;
        for (const RowLabel& l : rowLabels(row.info)) {
            labels.append(QVariantMap{{QStringLiteral("text"), shownText(l.text)},
                                      {QStringLiteral("keyword"), l.keyword}});
        }
        return labels;
    }
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> TrackerListModel::roleNames() const {
    return {{KeyRole, "key"}, {DescRole, "desc"}, {SourceTextRole, "sourceText"}, {LabelsRole, "labels"}};
}

RowStore<TrackerRow>::Signals TrackerListModel::rowSignals() {
    RowStore<TrackerRow>::Signals s;
    // Qt wants the begin call before the rows change and the end call after it, hence a pair of
    // callbacks for each kind of change.
    s.beginRemove = [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); };
    s.endRemove = [this] { endRemoveRows(); };
    s.beginInsert = [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); };
    s.endInsert = [this] { endInsertRows(); };
    // Without a list of roles, dataChanged means that every role of these rows may differ.
    s.changed = [this](int first, int last) { emit dataChanged(index(first), index(last)); };
    return s;
}

TrackerListModel::~TrackerListModel() {
    releaseOnWorker(m_rows.takeAll());
}

bool TrackerListModel::apply(TrackerUpdate update, int maxRuns, QDeadlineTimer deadline, Lead lead) {
    const int before = rowCount();
    RowStore<TrackerRow>::Retired retired;
    const bool done = m_rows.apply(std::move(update.edit), std::move(update.rows), rowSignals(), maxRuns,
                                   retired, deadline, lead);
    return settle(done, before, std::move(retired));
}

bool TrackerListModel::proceed(int maxRuns, QDeadlineTimer deadline, Lead lead) {
    // Counted afresh for each part, so countChanged follows every step that alters the count, not
    // just the last one.
    const int before = rowCount();
    RowStore<TrackerRow>::Retired retired;
    const bool done = m_rows.proceed(rowSignals(), maxRuns, retired, deadline, lead);
    return settle(done, before, std::move(retired));
}

bool TrackerListModel::settle(bool done, int countBefore, RowStore<TrackerRow>::Retired retired) {
    if (!retired.empty()) {
        releaseOnWorker(std::move(retired));
    }
    // An update that removes three rows and inserts three leaves the count as it was and emits
    // nothing here.
    if (rowCount() != countBefore) {
        emit countChanged();
    }
    return done;
}

void TrackerListModel::refreshTimes() {
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {SourceTextRole});
    }
}

QVariantMap TrackerListModel::detailsAt(int row) const {
    // The row comes from QML and may be out of range by now, so it is checked before the store is
    // read.
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const TrackerInfo& info = m_rows.at(row).info;
    QVariantList entries;
    for (const DetailEntry& e : detailEntries(info)) {
        entries.append(QVariantMap{{QStringLiteral("labelKey"), e.labelKey},
                                   {QStringLiteral("value"), shownText(e.value)}});
    }
    QStringList chains;
    for (const QString& chain : info.chains) {
        chains.append(shownText(chain));
    }
    return {{QStringLiteral("entries"), entries}, {QStringLiteral("chains"), chains}};
}

} // namespace varnel::ui
