#pragma once
// What the connection and request rows, their detail view and the log rows show, as plain texts:
// the row's lines and chips, the detail entries, a log level's colour. Texts that come from the
// catalogue are looked up in the current language, so these run on the UI thread.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include "models/reported.h"

namespace varnel::ui::connections {

// The rule as a row shows it and as its chip's keyword: the trimmed rule, with the trimmed payload in
// parentheses when there is one; empty for an empty rule.
QString rowRuleText(const TrackerInfo& info);

// The second line of a row: the age of the connection, the process (with its uid) when there is one,
// then the traffic ("1.2KB ↑ 3MB ↓"), joined by " · ".
QString sourceText(const TrackerInfo& info, const QDateTime& now);

// A byte count as value and unit without a space: "0B", "1.5KB".
QString trafficAmount(qint64 bytes);

// One chip of a row: what it reads and what pressing it adds as a keyword.
struct RowLabel {
    QString text;
    QString keyword;
    bool operator==(const RowLabel&) const = default;
};
// The rule chip ("Rule: " + rule text, keyword the rule text alone) when there is a rule, then one chip
// per proxy chain name.
QList<RowLabel> rowLabels(const TrackerInfo& info);

// One entry of the detail view: the catalogue key of its label and the value.
struct DetailEntry {
    QString labelKey;
    QString value;
    bool operator==(const DetailEntry&) const = default;
};
// Every detail of the record in display order, each only when it has something to show; the proxy
// chains are not among them (the view shows them as chips after the entries).
QList<DetailEntry> detailEntries(const TrackerInfo& info);

// The colour of a log entry's text; invalid for info (the default text colour).
QColor logLevelColor(LogLevel level);

} // namespace varnel::ui::connections
