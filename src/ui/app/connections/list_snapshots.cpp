/*
 * Builds, for each update, a snapshot of the whole list, its filtered rows and the edit that leads
 * the model to them. Live connections are looked up by key in the previous snapshot, while
 * requests and logs are lined up with it as streams and shown in reverse. Each update needs the
 * snapshot the one before it returned, because the edit is computed against that snapshot's shown
 * rows.
 */
#include "ui/app/connections/list_snapshots.h"

namespace varnel::ui::connections {

namespace {

const TrackerInfo& entryOf(const TrackerRowPtr& row) {
    return row->info;
}
const Log& entryOf(const LogRowPtr& row) {
    return row->log;
}

// Pairs a hash with a pointer to its entry, so lining up two lists copies no entries; both lists
// must outlive the probes.
template <typename Entry> struct Probe {
    std::size_t hash = 0;
    const Entry* entry = nullptr;
};

// Carries the stream over to the new list: the entries still there keep their rows (and seq), the
// new ones at the end get rows of their own.
template <typename Snapshot, typename Entry, typename Make>
void followStream(const Snapshot& previous, const QList<Entry>& next, Snapshot& out, Make make) {
    std::vector<Probe<Entry>> before;
    before.reserve(previous.all.size());
    for (const auto& row : previous.all) {
        before.push_back({row->hash, &entryOf(row)});
    }
    std::vector<Probe<Entry>> after;
    after.reserve(static_cast<std::size_t>(next.size()));
    for (const Entry& e : next) {
        after.push_back({qHash(e), &e});
    }
    // Counts how many entries at the end of the old list open the new one. The cheap hash
    // comparison comes first, and the full one keeps different entries with equal hashes apart.
    const int kept = overlapLength(before, after, [](const Probe<Entry>& a, const Probe<Entry>& b) {
        return a.hash == b.hash && *a.entry == *b.entry;
    });
    // With five old rows from base 10 and four new entries, the first three matching the last
    // three rows, kept is 3, dropped 2 and base 12; the fourth entry gets seq 12 + 3 = 15. Without
    // any overlap base moves past all the old rows, so their numbers are not given out again.
    const auto dropped = static_cast<qint64>(previous.all.size()) - kept;
    out.base = previous.base + dropped;
    out.all.reserve(static_cast<std::size_t>(next.size()));
    for (int i = 0; i < kept; ++i) {
        out.all.push_back(previous.all[static_cast<std::size_t>(dropped + i)]);
    }
    for (qsizetype i = kept; i < next.size(); ++i) {
        out.all.push_back(make(next[i], out.base + i));
    }
}

// Newest first: the stream read backwards through the filter.
template <typename Snapshot, typename Filter> void showNewestFirst(Snapshot& s, const Filter& filter) {
    s.shown.reserve(s.all.size());
    for (auto it = s.all.rbegin(); it != s.all.rend(); ++it) {
        if (filter.matches(**it)) {
            s.shown.push_back(*it);
        }
    }
}

} // namespace

// Differences in other fields still count as the same look, so anything newly drawn in the
// description or chips must be compared here too.
bool sameRowLook(const TrackerRow& a, const TrackerRow& b) {
    const Metadata& x = a.info.metadata;
    const Metadata& y = b.info.metadata;
    return x.network == y.network && x.host == y.host && x.destinationIP == y.destinationIP &&
           x.destinationPort == y.destinationPort && a.info.chains == b.info.chains &&
           a.info.rule == b.info.rule && a.info.rulePayload == b.info.rulePayload;
}

TrackerUpdate updateConnections(const std::shared_ptr<const TrackerSnapshot>& previous,
                                std::optional<QList<TrackerInfo>> next, const TrackerFilter& filter) {
    static const TrackerSnapshot none;
    const TrackerSnapshot& before = previous ? *previous : none;
    auto snapshot = std::make_shared<TrackerSnapshot>();
    if (next) {
        snapshot->all.reserve(static_cast<std::size_t>(next->size()));
        snapshot->byKey.reserve(next->size());
        QHash<QString, int> repeats;
        for (TrackerInfo& info : *next) {
            QString key = info.id;
            // The first record of an id keeps it bare: ids a, a, a give the keys a, a#1 and a#2.
            if (snapshot->byKey.contains(key)) {
                // A core that repeats an id still gets one row per record.
                const int n = ++repeats[info.id];
                key = info.id + u'#' + QString::number(n);
            }
            // An equal record keeps the old row itself and one with moved counters gets a row
            // sharing its texts. A new or otherwise changed one leaves row null here and is built
            // from scratch.
            TrackerRowPtr row = before.byKey.value(key);
            if (row && row->info != info) {
                row = rowWithCounters(*row, info);
            }
            if (!row) {
                row = makeTrackerRow(key, std::move(info));
            }
            // Indexed before the move below, which leaves row null.
            snapshot->byKey.insert(row->key, row);
            snapshot->all.push_back(std::move(row));
        }
    } else {
        snapshot->all = before.all;
        snapshot->byKey = before.byKey;
    }
    for (const TrackerRowPtr& row : snapshot->all) {
        if (filter.matches(*row)) {
            snapshot->shown.push_back(row);
        }
    }
    TrackerUpdate update;
    // Moving counters show only in the second line, which the page refreshes for every row anyway.
    update.rows = diffKeyed(before.shown, snapshot->shown, update.edit, sameRowLook);
    update.snapshot = std::move(snapshot);
    return update;
}

TrackerUpdate updateRequests(const std::shared_ptr<const TrackerSnapshot>& previous,
                             std::optional<QList<TrackerInfo>> next, const TrackerFilter& filter) {
    static const TrackerSnapshot none;
    const TrackerSnapshot& before = previous ? *previous : none;
    auto snapshot = std::make_shared<TrackerSnapshot>();
    // An empty list differs from none: it drops every row, while none filters the old rows again.
    if (next) {
        followStream(before, *next, *snapshot,
                     [](const TrackerInfo& info, qint64 seq) { return makeTrackerRow(info.id, info, seq); });
    } else {
        snapshot->all = before.all;
        snapshot->base = before.base;
    }
    showNewestFirst(*snapshot, filter);
    TrackerUpdate update;
    diffBySeq(before.shown, snapshot->shown, update.edit);
    update.rows = snapshot->shown;
    update.snapshot = std::move(snapshot);
    return update;
}

LogUpdate updateLogs(const std::shared_ptr<const LogSnapshot>& previous, std::optional<QList<Log>> next,
                     const LogFilter& filter) {
    static const LogSnapshot none;
    const LogSnapshot& before = previous ? *previous : none;
    auto snapshot = std::make_shared<LogSnapshot>();
    if (next) {
        followStream(before, *next, *snapshot,
                     [](const Log& log, qint64 seq) { return makeLogRow(log, seq); });
    } else {
        snapshot->all = before.all;
        // The base must travel with the rows. Were it left at 0 for rows 12 to 15, the next new
        // entry would get seq 4 and break the order.
        snapshot->base = before.base;
    }
    showNewestFirst(*snapshot, filter);
    LogUpdate update;
    diffBySeq(before.shown, snapshot->shown, update.edit);
    update.rows = snapshot->shown;
    update.snapshot = std::move(snapshot);
    return update;
}

} // namespace varnel::ui::connections
