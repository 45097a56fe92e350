#pragma once
// General utilities: ids, UUIDs, run-time texts, export file names, version comparison, locale
// parsing and the choice of the preferred local address.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace varnel {

// One network interface as the operating system lists it (loopback and link-local addresses left out).
struct NetworkInterfaceInfo {
    QString name;
    bool isWifi = false;
    QStringList addresses; // address texts; IPv6 ones contain ":"
};

class Utils {
public:
    // The current time in microseconds since the epoch, then 8 random letters a-z.
    QString id() const;
    // A random version-4 UUID, lower-case, 8-4-4-4-12.
    QString uuidV4() const;

    // "hh:mm:ss" of a duration; none gives "00:00:00", 100 hours or more "99:59:59".
    QString getTimeText(std::optional<qint64> milliseconds) const;
    QString getTimeDifference(const QDateTime& moment) const;
    // The last two characters of "0" followed by n (5 -> "05", 123 -> "23").
    QString getDateStringLast2(int n) const;

    // "zh", "zh_CN" or "zh_Hans_CN"; none for none or any other number of parts.
    std::optional<QLocale> getLocaleForString(const std::optional<QString>& text) const;

    // The first address of the preferred interface: Wi-Fi first, then interfaces with an IPv4
    // address; within it IPv4 before IPv6. "" when no interface has an address.
    QString getLocalIpAddress(const std::vector<NetworkInterfaceInfo>& interfaces) const;

    template <typename F> auto handleWatch(F function) const -> decltype(function()) { return function(); }

    // Closes the window.
    QString controlSingleActivator() const { return QStringLiteral("Ctrl+W"); }

    // "Varnel_<yyyy-MM-dd>.log" and "Varnel_backup_<yyyy-MM-dd>.zip" of today's local date.
    QString logFile() const;
    QString getBackupFileName() const;

    // The text after each "- " list marker of release notes, empty ones dropped.
    QStringList parseReleaseBody(const QString& text) const;

    // -1, 0 or 1 by major, minor, patch (missing ones count 0) and then the build number after "+".
    // Raises FormatError for a part that is not a decimal integer.
    int compareVersions(const QString& a, const QString& b) const;
};

Utils& utils();

} // namespace varnel
