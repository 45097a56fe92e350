#pragma once
// Date and time texts.

#include <QDateTime>
#include <QString>

namespace varnel {

// Local date "yyyy-MM-dd" (dates in file names).
QString show(const QDateTime& moment);
// Local date and time "yyyy-MM-dd HH:mm:ss" (time stamps of log records).
QString showFull(const QDateTime& moment);

bool isBeforeNow(const QDateTime& moment);

// A relative time as a message-catalogue key and its count: "yearsAgo", "monthsAgo", "daysAgo",
// "hoursAgo", "minutesAgo" with the number, or "justNow" (also for a moment in the future).
struct RelativeTime {
    QString key;
    qint64 count = 0;
    bool operator==(const RelativeTime&) const = default;
};
RelativeTime lastUpdateTimeDesc(const QDateTime& moment, const QDateTime& now = QDateTime::currentDateTime());

} // namespace varnel
