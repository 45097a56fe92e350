#pragma once
// What the worker computes for each update of the three lists: the rows of the new list, the rows
// to show (filtered, in display order) and the difference from what the model shows now. Snapshots
// are immutable once made; the next update starts from the previous one.
//
// Live connections are matched by id. Requests and log entries are a stream that only grows at its
// end and drops its oldest entries: each entry gets its place in the stream (`seq`) when it first
// arrives, so entries that look alike stay apart and the shown list is newest first.

#include <QHash>
#include <QList>

#include <memory>
#include <optional>
#include <vector>

#include "ui/app/connections/list_edit.h"
#include "ui/app/connections/list_rows.h"

namespace varnel::ui::connections {

struct TrackerSnapshot {
    std::vector<TrackerRowPtr> all; // the source's order (oldest first for requests)
    std::vector<TrackerRowPtr> shown;
    QHash<QString, TrackerRowPtr> byKey; // live connections only
    qint64 base = 0;                     // requests: the seq of all[0]
};

struct LogSnapshot {
    std::vector<LogRowPtr> all; // oldest first
    std::vector<LogRowPtr> shown;
    qint64 base = 0;
};

template <typename Snapshot, typename RowPtr> struct ListUpdate {
    std::shared_ptr<const Snapshot> snapshot;
    ListEdit edit;
    std::vector<RowPtr> rows; // the rows to show, a copy made on the worker for the model
};
using TrackerUpdate = ListUpdate<TrackerSnapshot, TrackerRowPtr>;
using LogUpdate = ListUpdate<LogSnapshot, LogRowPtr>;

// Whether two versions of a connection show the same description and chips (the second line, with
// the age, process and traffic, is refreshed for every row at each update).
bool sameRowLook(const TrackerRow& a, const TrackerRow& b);

// Live connections in the core's order (none: the same connections, e.g. for a new search). Rows of
// unchanged connections are carried over; see diffKeyed for the order.
TrackerUpdate updateConnections(const std::shared_ptr<const TrackerSnapshot>& previous,
                                std::optional<QList<TrackerInfo>> next, const TrackerFilter& filter);

// The request list as the container holds it, oldest first (none: the same list); shown newest first.
TrackerUpdate updateRequests(const std::shared_ptr<const TrackerSnapshot>& previous,
                             std::optional<QList<TrackerInfo>> next, const TrackerFilter& filter);

// The log list as the container holds it, oldest first (none: the same list); shown newest first.
LogUpdate updateLogs(const std::shared_ptr<const LogSnapshot>& previous, std::optional<QList<Log>> next,
                     const LogFilter& filter);

} // namespace varnel::ui::connections
