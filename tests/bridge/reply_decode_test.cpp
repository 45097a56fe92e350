// Reply lines read straight into their records (the fast way for large proxies replies) against the
// generic reading, and the trimming and measuring of raw lines against Qt's own decoding.

#include <QStringDecoder>

#include "bridge/json_decode.h"
#include "bridge/line_splitter.h"
#include "models/core/action.h"
#include "models/core/core_replies.h"
#include "test_support.h"

using namespace varnel;

namespace {

const QString kWanted = QStringLiteral("getProxies#1");

bool wanted(const QString& id) {
    return id == kWanted;
}

// What the bridge made of a line before it had a direct way: the generic reader, the reply record,
// then (for a wanted proxies reply) the proxies record read from its data.
struct Expected {
    ActionResult result;
    std::optional<ProxiesData> proxies;
};

Expected expectedOf(const std::string& line) {
    const Json json = Json::parse(line);
    Expected e{ActionResult::fromJson(json), std::nullopt};
    const Json& data = e.result.data.json();
    if (e.result.method == ActionMethod::getProxies && e.result.id == kWanted && data.is_object()) {
        try {
            e.proxies = ProxiesData::fromJson(data);
            e.result.data = JsonValue(Json::object());
        } catch (const JsonReadError&) {
        }
    }
    return e;
}

// Deep equality does not tell 1 from 1.0 or key orders apart; the compact text does.
void expectSameProxies(const ProxiesData& got, const ProxiesData& want, const std::string& line) {
    EXPECT_EQ(got, want) << line;
    EXPECT_EQ(got.toJson().dump(), want.toJson().dump()) << line;
}

} // namespace

TEST(ReplyDecoding, TheDirectWayGivesTheRecordsOfTheGenericOne) {
    const std::string P = R"("method":"getProxies")";
    const std::string ID = R"("id":"getProxies#1")";
    const std::vector<std::string> lines = {
        // The usual shape, with escapes, surrogate pairs and raw UTF-8 in names and keys.
        "{" + P + R"(,"data":{"proxies":{"a\"b":{"name":"a\"b","type":"Shadowsocks","udp":true},)" +
            R"("\u6771\u4eac \ud83d\ude00":{"name":"東京 😀","history":[{"delay":12}]}},)" +
            R"("all":["a\"b","\u6771\u4eac \ud83d\ude00","t\t\\\/"]},)" + ID + R"(,"code":0})",
        // Exact integers, reals, nulls and nesting inside a proxy object; names that are not keys.
        "{" + P + R"(,"data":{"proxies":{"n":{"big":18446744073709551615,"min":-9223372036854775808,)" +
            R"("huge":18446744073709551616,"r":2.5e-3,"z":null,"deep":[[[{"k":[]}]]]}},"all":["n","gone"]},)" +
            ID + "}",
        // A repeated proxy and a repeated "proxies": the last value wins; extra keys are ignored.
        "{" + P + R"(,"data":{"proxies":{"x":1},"x-padding":"xxxx","proxies":{"a":1,"b":2,"a":3},)" +
            R"("all":[],"more":{"k":[1,2]}}, )" + ID + R"( , "code" : null , "extra":[true]})",
        // Empty map and list; white space everywhere.
        "{ " + P + " , \"data\" : { \"proxies\" : { } , \"all\" : [ ] } , " + ID + " }",
        // A later "method" that is not getProxies: an ordinary reply.
        "{" + P + R"(,"data":{"proxies":{},"all":[]},"method":"getMemory",)" + ID + "}",
        // "data" before "method": the generic way, same records.
        R"({"data":{"proxies":{"p":{"type":"Direct"}},"all":["p"]},)" + P + "," + ID + "}",
        // An id nobody waits for, no id, an event: ordinary replies.
        "{" + P + R"(,"data":{"proxies":{"p":{}},"all":["p"]},"id":"getProxies#2"})",
        "{" + P + R"(,"data":{"proxies":{"p":{}},"all":["p"]}})",
        "{" + P + R"(,"data":{"type":"crash","data":"x","proxies":{},"all":[]},"id":""})",
        // Data the proxies record refuses: left in the reply for the caller's read to refuse.
        "{" + P + R"(,"data":{"proxies":{"p":{}},"all":["p",1]},)" + ID + "}",
        "{" + P + R"(,"data":{"proxies":{"p":{}}},)" + ID + "}",
        "{" + P + R"(,"data":{"proxies":[],"all":[]},)" + ID + "}",
        "{" + P + R"(,"data":{"proxies":null,"all":[]},)" + ID + "}",
        "{" + P + R"(,"data":{"proxies":{},"all":null},)" + ID + "}",
        "{" + P + R"(,"data":{},)" + ID + "}",
        // Data that is no object, or none.
        "{" + P + R"(,"data":null,)" + ID + "}",
        "{" + P + R"(,"data":"text",)" + ID + "}",
        "{" + P + "," + ID + "}",
        // An error code still carries the data.
        "{" + P + R"(,"data":{"proxies":{},"all":["a"]},)" + ID + R"(,"code":-1})",
        // Other replies.
        R"({"method":"getMemory","data":"12","id":"getMemory#1","code":0})",
        R"({"method":"getConfig","data":{"proxies":[{"name":"a"}],"all":1},"id":"getConfig#1"})",
    };
    for (const std::string& line : lines) {
        const Expected want = expectedOf(line);
        for (const bool readAhead : {true, false}) {
            const bridge::DecodedReply got =
                readAhead ? bridge::decodeReply(line, wanted) : bridge::decodeReply(line);
            EXPECT_EQ(got.result, readAhead ? want.result : ActionResult::fromJson(Json::parse(line)))
                << line;
            EXPECT_EQ(
                got.result.data.json().dump(),
                (readAhead ? want.result : ActionResult::fromJson(Json::parse(line))).data.json().dump())
                << line;
            ASSERT_EQ(got.proxies.has_value(), readAhead && want.proxies.has_value()) << line;
            if (got.proxies) {
                expectSameProxies(*got.proxies, *want.proxies, line);
            }
        }
    }
}

TEST(ReplyDecoding, LinesTheGenericWayRefusesAreRefusedTheDirectWayToo) {
    const std::string P = R"({"method":"getProxies","data":{"proxies":)";
    const std::vector<std::string> bad = {
        P + R"({"a":{"name":"bad \xc3\x28"}},"all":[]},"id":"getProxies#1"})", // malformed UTF-8 in a text
        P + R"({"a":1},"all":["\xed\xa0\x80"]},"id":"getProxies#1"})",         // an encoded surrogate
        P + R"({"a":1},"all":["\ud800"]},"id":"getProxies#1"})",               // a lone escaped surrogate
        P + R"({"a":1},"all":[]} )"
            "\xc2\xa0"
            R"(,"id":"getProxies#1"})",                           // a space that JSON lacks
        P + R"({"a":1},"all":[]},"id":"getProxies#1"} x)",        // trailing characters
        P + R"({"a":1,},"all":[]},"id":"getProxies#1"})",         // a trailing comma
        P + R"({"a":01},"all":[]},"id":"getProxies#1"})",         // a leading zero
        P + R"({"a":1},"all":[]},"id":"getProxies#1","code":1})", // a code outside 0, -1
        P + R"({"a":1},"all":[]},"id":7})",                       // an id that is no text
        P + R"({"a":)" + std::string(600, '[') + std::string(600, ']') +
            R"(},"all":[]},"id":"getProxies#1"})",
        R"({"method":"getProxies","data":{"proxies":{},"all":[]},"id":"getProxies#1")", // unterminated
        R"(["method","getProxies"])",                                                   // not an object
    };
    for (const std::string& line : bad) {
        EXPECT_THROW(bridge::decodeReply(line, wanted), std::exception) << line;
        EXPECT_THROW(bridge::decodeReply(line), std::exception) << line;
    }
}

TEST(ReplyDecoding, LinesAreTrimmedAndMeasuredAsTheirText) {
    // Qt's strict decoding (which drops one leading byte order mark) and trimming are the reference.
    const std::vector<QByteArray> lines = {
        "{}",
        "  \t{\"a\":1}\t ",
        "\xEF\xBB\xBF{}",                         // a byte order mark
        "\xEF\xBB\xBF\xEF\xBB\xBF{}",             // only the first one goes
        " \xEF\xBB\xBF{}",                        // not at the start: kept
        "\xC2\xA0{}\xC2\x85",                     // no-break space, next line
        "\xE3\x80\x80{}\xE2\x80\xA8\xE2\x80\xA9", // ideographic space, line and paragraph separators
        "\x0B\x0C{}\x1C\x1D",                   // vertical tab and form feed go, information separators stay
        "\xF0\x9F\x98\x80 {} \xF0\x9F\x98\x80", // four-byte sequences (two UTF-16 units each)
        "   ",
        "",
    };
    for (const QByteArray& raw : lines) {
        const auto text = bridge::decodeUtf8Strict(raw);
        ASSERT_TRUE(text.has_value());
        const QString trimmed = text->trimmed();
        const std::string_view got = bridge::trimLine(std::string_view(raw.constData(), raw.size()));
        EXPECT_EQ(QByteArray(got.data(), static_cast<qsizetype>(got.size())), trimmed.toUtf8())
            << raw.toHex().data();
        EXPECT_EQ(bridge::utf16Length(got), static_cast<std::size_t>(trimmed.size())) << raw.toHex().data();
    }
    // Malformed bytes at either end stay for the reader to refuse.
    EXPECT_EQ(bridge::trimLine("\xFF {} \xC3"), "\xFF {} \xC3");
    EXPECT_THROW(bridge::decodeJson(bridge::trimLine("{} \xC3")), std::exception);

    // Counting in eight-byte steps agrees with Qt at every alignment and mix of sequence lengths.
    const QString mix = QStringLiteral(u"aé東😀 \u00a0x");
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += mix.left(i % mix.size() + 1);
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(bridge::utf16Length(std::string_view(utf8.constData(), utf8.size())),
                  static_cast<std::size_t>(text.size()));
    }
}

TEST(ReplyDecoding, TheWorkerTakesLinesFromTheLimitInCharactersNotBytes) {
    const auto onWorker = [](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        return bridge::decodesOnWorker(std::string_view(utf8.constData(), utf8.size()));
    };
    const qsizetype limit = static_cast<qsizetype>(bridge::kWorkerDecodeFrom);
    EXPECT_TRUE(onWorker(QString(limit, u'a')));
    EXPECT_FALSE(onWorker(QString(limit - 1, u'a')));
    EXPECT_FALSE(onWorker(QString(limit - 1, u'é')));  // twice as many bytes as the limit, still one short
    EXPECT_FALSE(onWorker(QString(limit - 1, u'東'))); // just under three times the limit in bytes
    EXPECT_TRUE(onWorker(QString(limit, u'東')));
    EXPECT_TRUE(onWorker(QString(limit / 2, u'é') + QString(limit / 2, u'a')));
    QString emoji;
    for (qsizetype i = 0; i < limit / 2; ++i) {
        emoji += QStringLiteral(u"😀"); // two units each
    }
    EXPECT_TRUE(onWorker(emoji));
    EXPECT_FALSE(onWorker(emoji.chopped(2) + u'x'));
}

namespace {

// What the bridge made of a connections text before it had a direct way: the generic reader, then
// TrackerInfo::fromJson for every item of the list.
QList<TrackerInfo> connectionsTheGenericWay(const std::string& text) {
    const Json data = Json::parse(text);
    QList<TrackerInfo> list;
    if (const Json* items = json::field(json::requireObject(data, "reply"), "connections")) {
        if (!items->is_array()) {
            json::fail("connections", "a list", *items);
        }
        for (const Json& item : *items) {
            list.append(TrackerInfo::fromJson(item));
        }
    }
    return list;
}

const std::string kRecord =
    R"({"id":"c1","metadata":{"network":"tcp","type":"HTTP","sourceIP":"127.0.0.1","sourcePort":"5000",)"
    R"("destinationIP":"10.0.0.1","destinationPort":"443","host":"a.example","dnsMode":"fake-ip","uid":7,)"
    R"("process":"br\u00f6wser \"x\"","processPath":"/usr/bin/b","specialProxy":"","specialRules":"",)"
    R"("remoteDestination":"","sourceGeoIP":["CN","中国"],"destinationGeoIP":null,"sourceIPASN":"",)"
    R"("destinationIPASN":"AS1"},"upload":12,"download":-3,"start":"2026-12-14T10:00:00.123Z",)"
    R"("chains":["node-1","Proxy"],"rule":"MATCH","rulePayload":"","uploadSpeed":5,"downloadSpeed":null,)"
    R"("extra":{"nested":[1,2.5,{"k":true}]}})";

// A list long enough to be read on several workers: `count` records with ids of their own, the one
// at `odd` (if any) replaced by `oddRecord`.
std::string longList(int count, int odd = -1, const std::string& oddRecord = {}) {
    std::string text = R"({"downloadTotal":1,"connections":[)";
    for (int i = 0; i < count; ++i) {
        std::string record = kRecord;
        record.replace(record.find(R"("c1")"), 4, "\"c" + std::to_string(i) + "\"");
        text += (i ? "," : "") + (i == odd ? oddRecord : record);
    }
    return text + R"(],"memory":3})";
}

} // namespace

TEST(ReplyDecoding, ConnectionsReadDirectlyAreTheRecordsOfTheGenericWay) {
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The direct way's own cases, and shapes it hands to the generic way (which must give the same).
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"usual records", R"({"connections":[)" + kRecord + "," + replace(kRecord, R"("c1")", R"("c2")") +
                              R"(],"downloadTotal":1,"uploadTotal":2,"memory":3})"},
        {"no list", R"({"downloadTotal":1})"},
        {"a null list", R"({"connections":null})"},
        {"an empty list", R"({"connections":[]})"},
        {"a repeated key takes the last value",
         R"({"connections":[)" + replace(kRecord, R"("rule":"MATCH")", R"("rule":"A","rule":"MATCH")") +
             "]}"},
        {"the list repeated", R"({"connections":[)" + kRecord + R"(],"connections":[]})"},
        {"a counter in a fraction",
         "{\"connections\":[" + replace(kRecord, R"("upload":12)", R"("upload":12.9)") + "]}"},
        {"a null counter",
         "{\"connections\":[" + replace(kRecord, R"("upload":12)", R"("upload":null)") + "]}"},
        {"texts left null",
         "{\"connections\":[" + replace(kRecord, R"("host":"a.example")", R"("host":null)") + "]}"},
        {"no metadata keys",
         "{\"connections\":[" +
             replace(kRecord,
                     kRecord.substr(kRecord.find("{\"network"),
                                    kRecord.find("},\"upload") + 1 - kRecord.find("{\"network")),
                     "{}") +
             "]}"},
        {"a start without milliseconds",
         "{\"connections\":[" + replace(kRecord, "10:00:00.123Z", "10:00:00+08:00") + "]}"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(bridge::decodeConnectionsText(text), connectionsTheGenericWay(text));
    }
    EXPECT_EQ(bridge::decodeConnectionsText(cases[0].second).size(), 2);

    // Long lists (read apart on several workers): texts with brackets, braces and escaped quotes in
    // them; a record of another shape deep inside, with white space around the records.
    const std::string brackets =
        replace(replace(kRecord, R"("a.example")", R"("a]}{[\"\\.example")"), R"("c1")", R"("odd")");
    const std::vector<std::pair<const char*, std::string>> longCases = {
        {"plain", longList(4000)},
        {"texts with brackets", longList(4000, 2500, brackets)},
        {"a counter in a fraction deep inside",
         longList(4000, 3999, replace(kRecord, R"("upload":12)", R"("upload":12.9)"))},
        {"white space around records", longList(4000, 10, "\n\t " + kRecord + " \r\n")},
    };
    for (const auto& [what, text] : longCases) {
        SCOPED_TRACE(what);
        ASSERT_GT(text.size(), std::size_t(2) << 20);
        const QList<TrackerInfo> direct = bridge::decodeConnectionsText(text);
        EXPECT_EQ(direct.size(), 4000);
        EXPECT_EQ(direct, connectionsTheGenericWay(text));
    }
}

TEST(ReplyDecoding, ConnectionsTheGenericWayRefusesAreRefusedToo) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not an object", "[]"},
        {"the list not a list", R"({"connections":{}})"},
        {"a record not an object", R"({"connections":[1]})"},
        {"no id",
         R"({"connections":[)" + std::string(kRecord).replace(kRecord.find(R"("id":"c1",)"), 10, "") + "]}"},
        {"a text id",
         R"({"connections":[)" + std::string(kRecord).replace(kRecord.find(R"("c1")"), 4, "1") + "]}"},
        {"a start that is no date",
         R"({"connections":[)" + std::string(kRecord).replace(kRecord.find("2026-12-14"), 10, "yesterday!") +
             "]}"},
        {"an unknown DNS mode",
         R"({"connections":[)" + std::string(kRecord).replace(kRecord.find("fake-ip"), 7, "unknown") + "]}"},
        {"a counter past 64 bits", R"({"connections":[)" +
                                       std::string(kRecord).replace(kRecord.find(R"("upload":12)"), 11,
                                                                    R"("upload":18446744073709551615)") +
                                       "]}"},
        {"cut short", R"({"connections":[)" + kRecord},
        {"trailing bytes", R"({"connections":[]} x)"},
        {"a long list with a text id deep inside",
         longList(4000, 3000, std::string(kRecord).replace(kRecord.find(R"("c1")"), 4, "1"))},
        {"a long list cut short", longList(4000).substr(0, (std::size_t(3) << 20) / 2)},
        {"a long list with a bad record", longList(4000, 2000, R"({"id":"x",})")},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_ANY_THROW(connectionsTheGenericWay(text));
        EXPECT_ANY_THROW(bridge::decodeConnectionsText(text));
    }
}
