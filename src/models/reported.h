#pragma once
// Records read from what the core reports (groups, connections, log entries, traffic), with the small
// operations the screens use on them: delay ordering, connection and log filters, the log export
// line (the text form of `Log`), IP-information readers and the generic `Result`.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

#include "common/enums.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

struct Proxy {
    QString name;
    QString type; // the core's type name, as sent
    std::optional<QString> now;

    static Proxy fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(Proxy, name, type, now)
};

struct Group {
    GroupType type = GroupType::Selector;
    QList<Proxy> all;
    std::optional<QString> now;
    std::optional<bool> hidden;
    std::optional<QString> testUrl;
    QString icon;
    QString name;

    static Group fromJson(const Json& json);
    Json toJson() const;

    // The member to show as selected, given the profile's stored choice ("" when none): the core's
    // choice for URLTest and Fallback groups, the stored one for the others.
    QString getCurrentSelectedName(const QString& proposedName) const;

    VARNEL_RECORD(Group, type, all, now, hidden, testUrl, icon, name)
};

std::optional<Group> getGroup(const QList<Group>& groups, const QString& name);

struct Metadata {
    qint64 uid = 0;
    QString network;
    QString sourceIP;
    QString sourcePort;
    QString destinationIP;
    QString destinationPort;
    QString host;
    std::optional<DnsMode> dnsMode;
    QString process;
    QString processPath;
    QString remoteDestination;
    QStringList sourceGeoIP;
    QStringList destinationGeoIP;
    QString destinationIPASN;
    QString sourceIPASN;
    QString specialRules;
    QString specialProxy;

    static Metadata fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(Metadata, uid, network, sourceIP, sourcePort, destinationIP, destinationPort, host, dnsMode,
                  process, processPath, remoteDestination, sourceGeoIP, destinationGeoIP, destinationIPASN,
                  sourceIPASN, specialRules, specialProxy)
};

// One connection or request.
struct TrackerInfo {
    QString id;
    qint64 upload = 0;
    qint64 download = 0;
    QDateTime start;
    Metadata metadata;
    QStringList chains;
    QString rule;
    QString rulePayload;
    std::optional<qint64> downloadSpeed;
    std::optional<qint64> uploadSpeed;

    static TrackerInfo fromJson(const Json& json);
    Json toJson() const;

    // "network://host/address:port", empty parts left out.
    QString desc() const;
    // The process name with "(uid)" when the uid is not 0.
    QString progressText() const;

    VARNEL_RECORD(TrackerInfo, id, upload, download, start, metadata, chains, rule, rulePayload,
                  downloadSpeed, uploadSpeed)
};

// One log entry. Its text form is the line of the log export.
struct Log {
    LogLevel logLevel = LogLevel::info;
    QString payload;
    QString dateTime; // local "yyyy-MM-dd HH:mm:ss"

    // The time stamp is always the local time of reading; a "dateTime" in the JSON is ignored.
    static Log fromJson(const Json& json);
    Json toJson() const;
    // A client log entry of level info, stamped now.
    static Log app(const QString& payload);

    VARNEL_RECORD(Log, logLevel, payload, dateTime)
};

// The current local time as a log time stamp, to the second.
QString logTimeStamp();

// Byte counts per second or in total; numbers kept as received.
struct Traffic {
    double up = 0;
    double down = 0;

    static Traffic fromJson(const Json& json);
    Json toJson() const;

    double speed() const { return up + down; }
    // "↑ 1.2KB/s   ↓ 3MB/s"
    QString speedText() const;
    // "1.2KB ↑ 3MB ↓"
    QString desc() const;

    VARNEL_RECORD(Traffic, up, down)
};

struct TrafficShow {
    QString value;
    QString unit;

    QString show() const { return value + unit; }

    VARNEL_RECORD(TrafficShow, value, unit)
};

// A delay prepared for sorting: positive delays ascending, then 0 (no result), then negative (failed).
struct DelayState {
    qint64 delay = 0;
    bool group = false;

    // -1, 0 or 1; the group flag takes no part.
    int compareTo(const DelayState& other) const;

    VARNEL_RECORD(DelayState, delay, group)
};

// The public address and its country, from one of the IP-information services' reply shapes.
struct IpInfo {
    QString ip;
    QString countryCode;

    // Each throws JsonReadError("invalid json") unless both keys hold texts; the texts are kept as the
    // reader of texts from outside keeps them (outsideLine, common/text.h).
    static IpInfo fromIpCountryJson(const Json& json);
    static IpInfo fromIpCountryCodeJson(const Json& json);
    static IpInfo fromQueryCountryCodeJson(const Json& json);
    static IpInfo fromIpCcJson(const Json& json);

    VARNEL_RECORD(IpInfo, ip, countryCode)
};

// The list state of the connection and request screens, with their filter.
struct TrackerInfosState {
    QList<TrackerInfo> trackerInfos;
    QStringList keywords;
    QString query;
    bool autoScrollToEnd = true;

    struct Changes {
        std::optional<QList<TrackerInfo>> trackerInfos;
        std::optional<QStringList> keywords;
        std::optional<QString> query;
        std::optional<bool> autoScrollToEnd;
    };
    TrackerInfosState copyWith(const Changes& changes) const;

    // The entries that carry every keyword (a chain name or the process) and match the query.
    QList<TrackerInfo> list() const;

    VARNEL_RECORD(TrackerInfosState, trackerInfos, keywords, query, autoScrollToEnd)
};

struct LogsState {
    QList<Log> logs;
    QStringList keywords;
    QString query;
    bool autoScrollToEnd = true;

    struct Changes {
        std::optional<QList<Log>> logs;
        std::optional<QStringList> keywords;
        std::optional<QString> query;
        std::optional<bool> autoScrollToEnd;
    };
    LogsState copyWith(const Changes& changes) const;

    // The entries whose level equals every keyword and that match the query.
    QList<Log> list() const;

    VARNEL_RECORD(LogsState, logs, keywords, query, autoScrollToEnd)
};

namespace result_detail {
// The data type's name in the text form, as the record's own name for records.
template <typename T> QString typeName() {
    if constexpr (requires { T::recordName; }) {
        return QString::fromLatin1(T::recordName.data(), qsizetype(T::recordName.size()));
    } else if constexpr (std::is_same_v<T, bool>) {
        return QStringLiteral("bool");
    } else if constexpr (std::is_integral_v<T>) {
        return QStringLiteral("int");
    } else if constexpr (std::is_floating_point_v<T>) {
        return QStringLiteral("double");
    } else if constexpr (std::is_same_v<T, QString>) {
        return QStringLiteral("String");
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return QStringLiteral("List<String>");
    } else {
        return QStringLiteral("dynamic");
    }
}

template <typename T> QString dataText(const T& v) {
    if constexpr (requires { v.toString(); }) {
        return v.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(v);
    } else if constexpr (std::is_same_v<T, QString>) {
        return v;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return u'[' + v.join(QStringLiteral(", ")) + u']';
    } else if constexpr (std::is_same_v<T, Json>) {
        return QString::fromStdString(v.dump());
    } else {
        return QStringLiteral("Instance");
    }
}
} // namespace result_detail

// A generic outcome: data, success or error, and a message (empty on success).
template <typename T> struct Result {
    std::optional<T> data;
    ResultType type = ResultType::success;
    QString message;

    static Result success(T value) { return Result{std::move(value), ResultType::success, QString()}; }
    static Result error(const QString& message) { return Result{std::nullopt, ResultType::error, message}; }
    bool isSuccess() const { return type == ResultType::success; }

    bool operator==(const Result&) const = default;

    // "Result<IpInfo>(data: IpInfo(...), type: ResultType.success, message: )": the text form of
    // records, with the data type named as well.
    QString toString() const {
        return QStringLiteral("Result<") + result_detail::typeName<T>() + QStringLiteral(">(data: ") +
               (data ? result_detail::dataText(*data) : QStringLiteral("null")) + QStringLiteral(", type: ") +
               toQString(type) + QStringLiteral(", message: ") + message + u')';
    }
};

} // namespace varnel
