/*
 * Checks the records read from JSON, such as groups, connections, log lines, traffic and address
 * replies: which fields may be missing, which values are refused and what text the records
 * produce. A second part filters lists of connections and logs by query and keywords, using small
 * records built in place. Ordering of delays and the success or error wrapper are covered as well.
 * Refused input surfaces as JsonReadError, so a default and a failure are told apart throughout.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

#include "models/reported.h"

using namespace varnel;

namespace {
Json parse(const char* text) {
    return Json::parse(text);
}

// Fills the record directly instead of going through fromJson, so fields that reading insists on,
// such as rule, may stay at their defaults. Host, address and process are set even when empty, and
// the port is fixed at 443.
TrackerInfo connection(const char* network, const char* host, const char* address, const char* process,
                       QStringList chains) {
    TrackerInfo t;
    t.metadata.network = QString::fromUtf8(network);
    t.metadata.host = QString::fromUtf8(host);
    t.metadata.destinationIP = QString::fromUtf8(address);
    t.metadata.destinationPort = QStringLiteral("443");
    t.metadata.process = QString::fromUtf8(process);
    t.chains = std::move(chains);
    return t;
}
} // namespace

TEST(Group, ReadingAndSelection) {
    const Group g = Group::fromJson(parse(R"({"type": "Selector", "name": "G", "now": "B"})"));
    // A missing member list reads as empty and a missing icon as empty text, whereas type and name
    // are required.
    EXPECT_TRUE(g.all.isEmpty());
    EXPECT_EQ(g.icon, QString());
    // The three inputs lack a type, lack a name, or use a type that is valid for a proxy but not
    // for a group.
    for (const char* bad :
         {R"({"name": "G"})", R"({"type": "Selector"})", R"({"type": "Direct", "name": "G"})"}) {
        EXPECT_THROW(Group::fromJson(parse(bad)), JsonReadError) << bad;
    }
    // For a selector the name passed in wins over now, and an empty name falls back to now, here
    // "B".
    EXPECT_EQ(g.getCurrentSelectedName(QStringLiteral("A")), QStringLiteral("A"));
    EXPECT_EQ(g.getCurrentSelectedName(QString()), QStringLiteral("B"));
    Group urlTest = g;
    urlTest.type = GroupType::URLTest;
    // For a URL test group the preference is reversed: now wins, and the name passed in counts
    // once now is gone.
    EXPECT_EQ(urlTest.getCurrentSelectedName(QStringLiteral("A")), QStringLiteral("B"));
    urlTest.now.reset();
    EXPECT_EQ(urlTest.getCurrentSelectedName(QStringLiteral("A")), QStringLiteral("A"));

    const Proxy p = Proxy::fromJson(parse(R"({"name": "n", "type": "Shadowsocks"})"));
    EXPECT_EQ(p.toString(), QStringLiteral("Proxy(name: n, type: Shadowsocks, now: null)"));
    const Group full = Group::fromJson(
        parse(R"({"type": "Fallback", "name": "F", "all": [{"name": "n", "type": "Direct"}]})"));
    // Nested members take part in the comparison, so the round trip covers the member list too.
    EXPECT_EQ(Group::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson()["type"], "Fallback");
    EXPECT_EQ(getGroup({g, full}, QStringLiteral("F")), full);
    EXPECT_FALSE(getGroup({g, full}, QStringLiteral("X")).has_value());
}

TEST(TrackerInfo, ReadingRules) {
    const char* base = R"({"id": "c1", "upload": 12.9, "start": "2024-05-06T07:08:09.000Z",
        "metadata": {"network": "tcp", "host": "a.example", "destinationIP": "1.2.3.4", "destinationPort": "443",
                     "dnsMode": null, "uid": 1000, "process": "app.exe"},
        "chains": ["Proxy", "Auto"], "rule": "DOMAIN", "rulePayload": "a.example"})";
    const TrackerInfo t = TrackerInfo::fromJson(parse(base));
    // Byte counts lose their fraction, 12.9 becoming 12, and a missing count is 0. A null dnsMode
    // reads the same as an absent one.
    EXPECT_EQ(t.upload, 12);
    EXPECT_EQ(t.download, 0);
    EXPECT_FALSE(t.metadata.dnsMode.has_value());
    EXPECT_EQ(t.desc(), QStringLiteral("tcp://a.example/1.2.3.4:443"));
    EXPECT_EQ(t.progressText(), QStringLiteral("app.exe(1000)"));
    EXPECT_EQ(TrackerInfo::fromJson(t.toJson()), t);

    // The three bad inputs start from the valid text and change one field apiece, so a failure
    // points at that field.
    Json noRule = parse(base);
    noRule.erase("rule");
    EXPECT_THROW(TrackerInfo::fromJson(noRule), JsonReadError);
    Json numericPort = parse(base);
    // Ports are text in this format. A number is refused rather than converted, although uid in
    // the same object is a number.
    numericPort["metadata"]["sourcePort"] = 443;
    EXPECT_THROW(TrackerInfo::fromJson(numericPort), JsonReadError);
    Json badStart = parse(base);
    badStart["start"] = "yesterday";
    EXPECT_THROW(TrackerInfo::fromJson(badStart), JsonReadError);

    // Without a host the slash disappears along with it. With neither host nor address, just the
    // colon and the port remain.
    EXPECT_EQ(connection("udp", "", "8.8.8.8", "", {}).desc(), QStringLiteral("udp://8.8.8.8:443"));
    EXPECT_EQ(connection("udp", "", "", "", {}).desc(), QStringLiteral("udp://:443"));
}

TEST(Log, ReadingStampAndExportLine) {
    const Log warning =
        Log::fromJson(parse(R"({"LogLevel": "warning", "Payload": "p", "dateTime": "whenever"})"));
    EXPECT_EQ(warning.logLevel, LogLevel::warning);
    // The time in the input is ignored and the record gets a stamp of its own. The test therefore
    // checks the shape of the text and not its value.
    EXPECT_NE(warning.dateTime, QStringLiteral("whenever"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(warning.dateTime)
                    .hasMatch());
    const Log empty = Log::fromJson(Json::object());
    EXPECT_EQ(empty.logLevel, LogLevel::info);
    EXPECT_EQ(empty.payload, QString());
    // A missing level falls back to info, but a level that is present and unknown is an error.
    EXPECT_THROW(Log::fromJson(parse(R"({"LogLevel": "fatal"})")), JsonReadError);

    const Log line{
        .logLevel = LogLevel::error, .payload = QStringLiteral("a\nb"), .dateTime = "2024-01-02 03:04:05"};
    // The text form keeps the line break as it is, so one record can span two lines. The JSON form
    // below escapes it, and the raw literal there holds a backslash followed by n.
    EXPECT_EQ(line.toString(),
              QStringLiteral("Log(logLevel: LogLevel.error, payload: a\nb, dateTime: 2024-01-02 03:04:05)"));
    EXPECT_EQ(line.toJson().dump(),
              R"({"LogLevel":"error","Payload":"a\nb","dateTime":"2024-01-02 03:04:05"})");
    EXPECT_EQ(Log::app(QStringLiteral("x")).logLevel, LogLevel::info);
}

TEST(DelayState, Ordering) {
    // Measured delays come first in rising order, then zeros, then negatives. -5 lands before -1
    // although it came later in the input, so negatives are compared by value and do not simply
    // tie.
    std::vector<qint64> delays{120, 0, -1, 35, 0, -5};
    std::stable_sort(delays.begin(), delays.end(), [](qint64 a, qint64 b) {
        return DelayState{.delay = a}.compareTo(DelayState{.delay = b}) < 0;
    });
    EXPECT_EQ(delays, (std::vector<qint64>{35, 120, 0, 0, -5, -1}));
    // The group flag has no influence on the order: equal delays compare as 0 even when their
    // flags differ.
    EXPECT_EQ((DelayState{.delay = 5, .group = true}).compareTo(DelayState{.delay = 5}), 0);
    EXPECT_EQ((DelayState{.delay = 0}).compareTo(DelayState{.delay = -1}), -1);
    EXPECT_EQ((DelayState{.delay = -1}).compareTo(DelayState{.delay = 1}), 1);
}

TEST(Traffic, ReadsNumbersAsReceived) {
    const Traffic t = Traffic::fromJson(parse(R"({"up": 10, "down": 2.5})"));
    EXPECT_EQ(t.speed(), 12.5);
    // The whole number is written back as 10 and not 10.0, so an integer stays an integer while a
    // fraction keeps its digits.
    EXPECT_EQ(t.toJson().dump(), R"({"up":10,"down":2.5})");
    EXPECT_EQ(Traffic::fromJson(Json::object()), Traffic());
    EXPECT_EQ((TrafficShow{"1.5", "MB"}).show(), QStringLiteral("1.5MB"));
    // Units step by 1024: 1536 / 1024 gives 1.5KB, and 3 * 1024 * 1024 gives 3MB without a
    // trailing ".0".
    const Traffic speed{.up = 1536, .down = 3 * 1024 * 1024};
    EXPECT_EQ(speed.speedText(), QStringLiteral("↑ 1.5KB/s   ↓ 3MB/s"));
    EXPECT_EQ(speed.desc(), QStringLiteral("1.5KB ↑ 3MB ↓"));
}

TEST(IpInfo, ReplyShapes) {
    // The four readers differ in the key names they expect. Unknown keys such as "x" are ignored.
    EXPECT_EQ(IpInfo::fromIpCountryJson(parse(R"({"ip": "1.2.3.4", "country": "DE", "x": 1})")),
              (IpInfo{"1.2.3.4", "DE"}));
    EXPECT_EQ(IpInfo::fromIpCountryCodeJson(parse(R"({"ip": "1.2.3.4", "country_code": "JP"})")).countryCode,
              "JP");
    EXPECT_EQ(IpInfo::fromQueryCountryCodeJson(parse(R"({"query": "5.6.7.8", "countryCode": "US"})")).ip,
              "5.6.7.8");
    EXPECT_EQ(IpInfo::fromIpCcJson(parse(R"({"ip": "1.1.1.1", "cc": "AU"})")).countryCode, "AU");
    try {
        IpInfo::fromIpCountryJson(parse(R"({"ip": "1.2.3.4", "country": null})"));
        // Reached when nothing was thrown; without it a reader that accepted the null country
        // would pass unnoticed.
        FAIL();
    } catch (const JsonReadError& e) {
        EXPECT_STREQ(e.what(), "invalid json");
    }
    // A numeric address is refused instead of being turned into text.
    EXPECT_THROW(IpInfo::fromIpCcJson(parse(R"({"ip": 1, "cc": "AU"})")), JsonReadError);
}

TEST(TrackerInfosState, Filters) {
    // The two records overlap in nothing the queries below look for: one has a host and two chain
    // names, the other has an empty host and is found by address or process.
    const TrackerInfo byHost = connection("tcp", "cdn123.example", "9.9.9.9", "browser", {"Proxy", "HK"});
    const TrackerInfo byAddress = connection("tcp", "", "10.1.2.3", "game", {"DIRECT"});
    const TrackerInfosState state{.trackerInfos = {byHost, byAddress}};
    EXPECT_EQ(state.list().size(), 2);
    // A leading blank: the trimmed query matches the host, the untrimmed one misses the address.
    EXPECT_EQ(state.copyWith({.query = QStringLiteral(" 123")}).list(), QList<TrackerInfo>{byHost});
    EXPECT_EQ(state.copyWith({.query = QStringLiteral(" 1.2")}).list(), QList<TrackerInfo>{});
    EXPECT_EQ(state.copyWith({.query = QStringLiteral("1.2")}).list(), QList<TrackerInfo>{byAddress});
    // The query ignores case and sees the chain names joined without a separator, so "Proxy" and
    // "HK" match as "proxyhk".
    EXPECT_EQ(state.copyWith({.query = QStringLiteral("PROXYHK")}).list(), QList<TrackerInfo>{byHost});
    // Keywords match chain names or the process exactly.
    EXPECT_EQ(state.copyWith({.keywords = QStringList{"HK"}}).list(), QList<TrackerInfo>{byHost});
    EXPECT_EQ(state.copyWith({.keywords = QStringList{"game"}}).list(), QList<TrackerInfo>{byAddress});
    EXPECT_TRUE(state.copyWith({.keywords = QStringList{"hk"}}).list().isEmpty());
    // Keywords must hold together. One record has "HK" and the other "game", so neither has both.
    EXPECT_TRUE(state.copyWith({.keywords = QStringList{"HK", "game"}}).list().isEmpty());
}

TEST(LogsState, Filters) {
    const Log info{.logLevel = LogLevel::info, .payload = QStringLiteral("Started Listener")};
    const Log error{.logLevel = LogLevel::error, .payload = QStringLiteral("dial failed")};
    const LogsState state{.logs = {info, error}};
    EXPECT_EQ(state.list().size(), 2);
    // A log has a single level, so asking for two levels at once matches nothing.
    EXPECT_TRUE(state.copyWith({.keywords = QStringList{"info", "error"}}).list().isEmpty());
    EXPECT_EQ(state.copyWith({.keywords = QStringList{"error"}}).list(), QList<Log>{error});
    EXPECT_EQ(state.copyWith({.query = QStringLiteral("LISTENER")}).list(), QList<Log>{info});
    // The payload "dial failed" does not contain "err"; the match comes from the level name
    // "error".
    EXPECT_EQ(state.copyWith({.query = QStringLiteral("err")}).list(), QList<Log>{error});
    // The query is not trimmed here: the payload starts with "dial" and has no blank before it.
    EXPECT_TRUE(state.copyWith({.query = QStringLiteral(" dial")}).list().isEmpty());
}

TEST(Result, SuccessAndError) {
    const auto ok = Result<QStringList>::success({"a"});
    EXPECT_TRUE(ok.isSuccess());
    // Success leaves the message empty and error leaves the data empty, so the two sides never
    // need a placeholder value.
    EXPECT_EQ(ok.message, QString());
    const auto bad = Result<QStringList>::error(QStringLiteral("boom"));
    EXPECT_FALSE(bad.data.has_value());
    EXPECT_NE(ok, bad);
    EXPECT_EQ(ok, Result<QStringList>::success({"a"}));

    // The text form names the data type, then the fields as records do.
    const IpInfo info{.ip = "203.0.113.7", .countryCode = "NL"};
    EXPECT_EQ(Result<IpInfo>::success(info).toString(),
              QStringLiteral("Result<IpInfo>(data: ") + info.toString() +
                  QStringLiteral(", type: ResultType.success, message: )"));
    EXPECT_EQ(Result<IpInfo>::error(QStringLiteral("cancelled")).toString(),
              QStringLiteral("Result<IpInfo>(data: null, type: ResultType.error, message: cancelled)"));
    // A string list is named List<String> in the text, not by its C++ type, and its items are
    // printed unquoted in brackets.
    EXPECT_EQ(ok.toString(),
              QStringLiteral("Result<List<String>>(data: [a], type: ResultType.success, message: )"));
    EXPECT_EQ(Result<bool>::success(true).toString(),
              QStringLiteral("Result<bool>(data: true, type: ResultType.success, message: )"));
}
