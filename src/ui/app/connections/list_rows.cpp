/*
 * Builds the rows of the tracker and log lists and decides which of them a search keeps. The texts
 * a query is compared with are lowercased once, when the row is made, so a filter lowers only its
 * query and then does plain substring checks on each row. Keywords are compared exactly, case
 * included.
 */
#include "ui/app/connections/list_rows.h"

#include "ui/app/connections/tracker_texts.h"

namespace varnel::ui::connections {

TrackerRowPtr makeTrackerRow(QString key, TrackerInfo info, qint64 seq) {
    auto row = std::make_shared<TrackerRow>();
    row->key = std::move(key);
    row->seq = seq;
    row->ruleText = rowRuleText(info);
    const Metadata& m = info.metadata;
    row->lowerNetwork = m.network.toLower();
    row->lowerHost = m.host.toLower();
    row->lowerDestination = m.destinationIP.toLower();
    row->lowerProcess = m.process.toLower();
    row->lowerChains = info.chains.join(QString()).toLower();
    row->hash = qHash(info);
    // Moved last: `m` refers into `info`, and the texts and the hash above are read from it.
    row->info = std::move(info);
    return row;
}

TrackerRowPtr rowWithCounters(const TrackerRow& row, const TrackerInfo& next) {
    TrackerInfo counters = row.info; // shares the texts
    counters.upload = next.upload;
    counters.download = next.download;
    counters.uploadSpeed = next.uploadSpeed;
    counters.downloadSpeed = next.downloadSpeed;
    // With the four counters taken over, any difference left means more than traffic changed, so
    // the prepared texts may be stale and null is returned.
    if (counters != next) {
        return nullptr;
    }
    auto copy = std::make_shared<TrackerRow>(row);
    copy->info = std::move(counters);
    copy->hash = qHash(copy->info);
    return copy;
}

TrackerFilter::TrackerFilter(QStringList keywords, const QString& query)
    : m_keywords(std::move(keywords)), m_query(query.toLower().trimmed()) {}

bool TrackerFilter::matches(const TrackerRow& row) const {
    // Every keyword must match, each by a chain entry, the process or the rule text.
    for (const QString& k : m_keywords) {
        // The rule chip hands over the rule text: without it here, pressing that chip would empty the list.
        if (!row.info.chains.contains(k) && row.info.metadata.process != k && row.ruleText != k) {
            return false;
        }
    }
    // A query of blanks is trimmed to empty and keeps every row the keywords let through.
    if (m_query.isEmpty()) {
        return true;
    }
    return row.lowerNetwork.contains(m_query) || row.lowerHost.contains(m_query) ||
           row.lowerDestination.contains(m_query) || row.lowerProcess.contains(m_query) ||
           row.lowerChains.contains(m_query);
}

LogRowPtr makeLogRow(Log log, qint64 seq) {
    auto row = std::make_shared<LogRow>();
    row->seq = seq;
    row->levelName = enumNameQ(log.logLevel);
    row->lowerPayload = log.payload.toLower();
    row->hash = qHash(log);
    row->log = std::move(log);
    return row;
}

// Unlike the tracker query, this one keeps its outer spaces: "err " does not find "err".
LogFilter::LogFilter(QStringList keywords, const QString& query)
    : m_keywords(std::move(keywords)), m_query(query.toLower()) {}

bool LogFilter::matches(const LogRow& row) const {
    for (const QString& k : m_keywords) {
        if (k != row.levelName) {
            return false;
        }
    }
    return m_query.isEmpty() || row.lowerPayload.contains(m_query) || row.levelName.contains(m_query);
}

} // namespace varnel::ui::connections
