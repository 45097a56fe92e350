#pragma once
// The rows of the connection, request and log lists and their filters. A row is built once on a
// worker (with the lower-case texts the search needs) and then shared, unchanged, between the list
// snapshots and the model: an unchanged connection keeps the very same row from one refresh to the
// next, so "changed" is a pointer comparison.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "models/reported.h"

namespace varnel::ui::connections {

struct TrackerRow {
    // The connection's id; a repeated id gets "#n" appended so that every row has its own key.
    QString key;
    // The position in the stream of records (requests page); 0 for live connections.
    qint64 seq = 0;
    TrackerInfo info;
    QString ruleText; // as the rule chip's keyword
    QString lowerNetwork, lowerHost, lowerDestination, lowerProcess, lowerChains;
    std::size_t hash = 0;
};
using TrackerRowPtr = std::shared_ptr<const TrackerRow>;
TrackerRowPtr makeTrackerRow(QString key, TrackerInfo info, qint64 seq = 0);
// The row again for a newer record of its connection that differs from it only in its counters
// (bytes and speeds), sharing every text of the row; none when anything else differs. Under load a
// tenth of the connections move their counters each second: their rows then hold no new copies of
// the same texts, and what the worker decoded is freed as a whole.
TrackerRowPtr rowWithCounters(const TrackerRow& row, const TrackerInfo& next);

// The search of the connections and requests pages.
class TrackerFilter {
public:
    TrackerFilter() = default;
    TrackerFilter(QStringList keywords, const QString& query);
    // Every keyword must be one of the row's proxy chain names, its process name or its rule text (as
    // the rule chip hands it over); the query, lower-cased and trimmed, must be part of the network,
    // host, destination address, process name or the chain names joined.
    bool matches(const TrackerRow& row) const;
    bool isEmpty() const { return m_keywords.isEmpty() && m_query.isEmpty(); }
    bool operator==(const TrackerFilter&) const = default;

private:
    QStringList m_keywords;
    QString m_query; // lower-cased and trimmed
};

struct LogRow {
    qint64 seq = 0;
    Log log;
    QString levelName;
    QString lowerPayload;
    std::size_t hash = 0;
};
using LogRowPtr = std::shared_ptr<const LogRow>;
LogRowPtr makeLogRow(Log log, qint64 seq);

// The search of the logs page.
class LogFilter {
public:
    LogFilter() = default;
    LogFilter(QStringList keywords, const QString& query);
    // Every keyword must equal the level name (so two different ones leave nothing); the query,
    // lower-cased but not trimmed, must be part of the payload or of the level name.
    bool matches(const LogRow& row) const;
    bool operator==(const LogFilter&) const = default;

private:
    QStringList m_keywords;
    QString m_query; // lower-cased
};

} // namespace varnel::ui::connections
