/*
 * Formats moments in local time and reduces the span between two moments to a catalogue key with a
 * count.
 */
#include "common/datetime.h"

namespace varnel {

QString show(const QDateTime& moment) {
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString showFull(const QDateTime& moment) {
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool isBeforeNow(const QDateTime& moment) {
    return moment < QDateTime::currentDateTime();
}

RelativeTime lastUpdateTimeDesc(const QDateTime& moment, const QDateTime& now) {
    const qint64 ms = moment.msecsTo(now);
    if (ms <= 0) {
        return {QStringLiteral("justNow"), 0};
    }
    const qint64 minutes = ms / 60000;
    const qint64 hours = ms / 3600000;
    const qint64 days = ms / 86400000;
    // Largest unit first, since each total covers the whole span: 36 hours has days 1 and hours 36
    // and must stop here at daysAgo. Division truncates, so 364 days gives monthsAgo 12 and 365
    // gives yearsAgo 1.
    if (days >= 365) {
        return {QStringLiteral("yearsAgo"), days / 365};
    }
    if (days >= 30) {
        return {QStringLiteral("monthsAgo"), days / 30};
    }
    if (days >= 1) {
        return {QStringLiteral("daysAgo"), days};
    }
    if (hours >= 1) {
        return {QStringLiteral("hoursAgo"), hours};
    }
    if (minutes >= 1) {
        return {QStringLiteral("minutesAgo"), minutes};
    }
    return {QStringLiteral("justNow"), 0};
}

} // namespace varnel
