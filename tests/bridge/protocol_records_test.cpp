// Wire records, operation records, line framing and the reply decoder.

#include "bridge/json_decode.h"
#include "bridge/line_splitter.h"
#include "models/core/action.h"
#include "models/core/core_params.h"
#include "models/core/core_replies.h"
#include "models/core/update_params.h"
#include "test_support.h"

using namespace varnel;

TEST(WireRecords, ReplyLinesAreReadOrRefusedAsAWhole) {
    struct Case {
        const char* line;
        bool readable;
    };
    const Case cases[] = {
        {R"({"method":"getMemory","data":"12","id":"getMemory#1abc","code":0})", true},
        {R"({"method":"getMemory","data":"12","id":"x"})", true},             // missing code: success
        {R"({"method":"getMemory","data":"12","id":"x","code":null})", true}, // null code: success
        {R"({"method":"getConfig","data":"bad","id":"x","code":-1})", true},
        {R"({"method":"message","data":{"type":"log","data":{}},"id":""})", true},
        {R"({"data":"12","id":"x"})", false},                               // no method
        {R"({"method":"getTime","data":"12","id":"x"})", false},            // not one of the 40
        {R"({"method":"getMemory","data":"12","id":"x","code":1})", false}, // code outside 0, -1
        {R"({"method":"getMemory","data":"12","id":"x","code":"0"})", false},
        {R"({"method":"getMemory","data":"12","id":7})", false},
    };
    for (const auto& c : cases) {
        // Parsing stands outside the expectations, so every line in the table has to be valid
        // JSON. A refusal can then come only from the record's own checks.
        const Json j = Json::parse(c.line);
        if (c.readable) {
            EXPECT_NO_THROW(ActionResult::fromJson(j)) << c.line;
        } else {
            EXPECT_THROW(ActionResult::fromJson(j), JsonReadError) << c.line;
        }
    }
    const auto r =
        ActionResult::fromJson(Json::parse(R"({"method":"getConfig","data":"boom","id":"i","code":-1})"));
    EXPECT_EQ(r.code, ResultType::error);
    // For a reply with code -1, the text in data becomes the message of the result.
    const auto result = ActionResultExt::toResult(r);
    EXPECT_EQ(result.type, ResultType::error);
    EXPECT_EQ(result.message, QStringLiteral("boom"));
    // A missing id is kept apart from an empty one: here the optional stays unset, while the event
    // on the next line has an id that is present but empty. Both lines also lack data and are
    // still read.
    EXPECT_FALSE(ActionResult::fromJson(Json::parse(R"({"method":"getMemory"})")).id.has_value());
    EXPECT_TRUE(ActionResult::fromJson(Json::parse(R"({"method":"message","id":""})")).isEvent());
}

TEST(WireRecords, RequestLineKeysAndTextForms) {
    const Action a{.method = ActionMethod::closeConnection, .data = Json("c1"), .id = "closeConnection#1x"};
    // The whole text is compared, so the order of the keys is fixed here along with their names.
    EXPECT_EQ(a.toLine(), R"({"method":"closeConnection","data":"c1","id":"closeConnection#1x"})");
    EXPECT_EQ(Action::fromJson(a.toJson()), a);
    EXPECT_TRUE(a.toString().startsWith(QStringLiteral("Action(method: ActionMethod.closeConnection")));
    const ActionResult r{.method = ActionMethod::getMemory, .data = Json("1"), .id = "i"};
    EXPECT_TRUE(r.toString().startsWith(QStringLiteral("ActionResult(method: ")));
    EXPECT_TRUE(r.toString().contains(QStringLiteral("code: ResultType.success")));
    // Maps compare by key, whatever their order.
    const CoreEvent e1{.type = CoreEventType::log, .data = Json::parse(R"({"a":1,"b":[1,2]})")};
    const CoreEvent e2{.type = CoreEventType::log, .data = Json::parse(R"({"b":[1,2],"a":1})")};
    EXPECT_EQ(e1, e2);
    // Records that compare equal must hash equal too, or a hash container would treat e1 and e2 as
    // different entries. The hash therefore must not depend on the order of the keys.
    EXPECT_EQ(qHash(e1), qHash(e2));
    // Inside a list the order does count: [2,1] is other data than [1,2].
    EXPECT_NE(e1, (CoreEvent{.type = CoreEventType::log, .data = Json::parse(R"({"b":[2,1],"a":1})")}));
    EXPECT_TRUE(e1.toString().startsWith(QStringLiteral("CoreEvent(type: CoreEventType.log")));
    EXPECT_THROW(CoreEvent::fromJson(Json::parse(R"({"type":"unknown","data":1})")), JsonReadError);
    EXPECT_THROW(CoreEvent::fromJson(Json::parse(R"({"data":1})")), JsonReadError);
    // Read from a line that is not kept, the data is taken over: the same event as from a copy.
    const Json line = Json::parse(R"({"type":"request","data":{"id":"c1","chains":["a","b"]}})");
    // Json(line) is a temporary copy, so whatever is taken out of it leaves line whole for the
    // other call, in whichever order the two arguments are evaluated.
    EXPECT_EQ(CoreEvent::fromJson(Json(line)), CoreEvent::fromJson(line));
    EXPECT_EQ(CoreEvent::fromJson(Json(line)).data.json()["id"], "c1");
    // The type is required, but missing data is accepted and reads as null.
    EXPECT_TRUE(CoreEvent::fromJson(Json::parse(R"({"type":"log"})")).data.json().is_null());
}

TEST(OperationRecords, ArgumentsAreWrittenWithTheCoresKeysInOrder) {
    const InitParams init{.homeDir = "/h", .version = 10};
    EXPECT_EQ(init.toJson().dump(), R"({"home-dir":"/h","version":10})");
    EXPECT_TRUE(InitParams{}.toString().startsWith(QStringLiteral("InitParams(homeDir: ")));
    std::vector<std::string> keys;
    const Json update = UpdateParams{}.toJson();
    // The keys are collected in the order the object yields them, so the check below covers order
    // as well as names. Sorted keys would begin with allow-lan instead of tun.
    for (auto it = update.begin(); it != update.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode",
                                              "log-level", "ipv6", "tcp-concurrent", "external-controller",
                                              "unified-delay", "geo-auto-update", "geo-update-interval"}));
    EXPECT_EQ(update["external-controller"], "");
    // The change for tun is itself a partial one: it sets enable and must leave the other tun
    // fields, such as device, and the other top-level fields as they were.
    const UpdateParams enabled = UpdateParams{}.copyWith({.tun = Tun::Changes{.enable = true}});
    EXPECT_TRUE(enabled.tun.enable);
    EXPECT_EQ(enabled.tun.device, UpdateParams{}.tun.device);
    EXPECT_EQ(enabled.mixedPort, UpdateParams{}.mixedPort);
}

TEST(OperationRecords, RepliesAreReadAsTheCoreWritesThem) {
    // A fraction is cut off, not rounded: 12.7 gives 12, where rounding would give 13.
    EXPECT_EQ(Delay::fromJson(Json::parse(R"({"name":"a","url":"u","value":12.7})")).value, 12);
    // A missing value stays unset, so it can be told from a measured 0.
    EXPECT_EQ(Delay::fromJson(Json::parse(R"({"name":"a","url":"u"})")).value, std::nullopt);
    // Beyond 32 bits the value is kept, not wrapped, and written back the same.
    const Delay large = Delay::fromJson(Json::parse(R"({"name":"a","url":"u","value":4294967396})"));
    // 4294967396 is 2^32 + 100, so a value squeezed into 32 bits would show up here as 100.
    EXPECT_EQ(large.value, 4294967396LL);
    EXPECT_EQ(large.toJson()["value"], 4294967396LL);
    EXPECT_THROW(Delay::fromJson(Json::parse(R"({"url":"u"})")), JsonReadError);
    EXPECT_TRUE(Delay{}.toString().startsWith(QStringLiteral("Delay(name: ")));

    const Json onlyTotal = Json::parse(R"({"Total":100})");
    // The argument is a pointer so that an absent object can be passed as null. An object that is
    // present but lacks some counters gets 0 for them, while null gives no record at all.
    const auto info = subscriptionInfoFormCore(&onlyTotal);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, (SubscriptionInfo{.upload = 0, .download = 0, .total = 100, .expire = 0}));
    EXPECT_EQ(subscriptionInfoFormCore(nullptr), std::nullopt);

    const Json provider = Json::parse(R"({"name":"a","type":"Proxy","count":3.9,"vehicle-type":"HTTP",
        "update-at":"2024-05-01T10:00:00.123456789Z","subscription-info":{"Upload":1}})");
    // The count is truncated from 3.9 to 3, a missing path stays unset, and the nine-digit
    // fraction of a second in the time must not make the date invalid.
    const ExternalProvider p = ExternalProvider::fromJson(provider);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.path, std::nullopt);
    EXPECT_EQ(p.subscriptionInfo->upload, 1);
    EXPECT_TRUE(p.updateAt.isValid());
    EXPECT_EQ(ExternalProviderExt::updatingKey(p), QStringLiteral("provider_a"));
    // The copy differs from the accepted provider in its date alone, so the refusal can only be
    // due to that text.
    Json bad = provider;
    bad["update-at"] = "yesterday";
    EXPECT_THROW(ExternalProvider::fromJson(bad), JsonReadError);

    const auto version = CoreVersionInfo::fromJson(Json::parse(R"({"version":" 1.2.3 "})"));
    // The blanks around the version are trimmed. The missing build time is no error and reads as
    // an empty text.
    EXPECT_EQ(version.version, QStringLiteral("1.2.3"));
    EXPECT_EQ(version.buildTime, QString());

    const Json proxies =
        Json::parse(R"({"proxies":{"a":{"type":"Direct"},"b":{"type":"Reject"}},"all":["a","b"]})");
    const ProxiesData data = ProxiesData::fromJson(proxies);
    // A lookup gives a pointer to the proxy, or null for an unknown name such as "c", so callers
    // have to check it.
    ASSERT_NE(data.proxy("a"), nullptr);
    EXPECT_EQ(data.proxy("c"), nullptr);
    Json reordered = proxies;
    // The proxies stay the same and just the list of names is turned round. That order is part of
    // the record, so the two must differ.
    reordered["all"] = Json::array({"b", "a"});
    EXPECT_NE(ProxiesData::fromJson(reordered), data);
    EXPECT_EQ(ProxiesData::fromJson(data.toJson()), data);
    // The list of names is required even when there are no proxies, and the next line shows that
    // each of its items must be a text.
    EXPECT_THROW(ProxiesData::fromJson(Json::parse(R"({"proxies":{}})")), JsonReadError);
    EXPECT_THROW(ProxiesData::fromJson(Json::parse(R"({"proxies":{},"all":[1]})")), JsonReadError);
}

TEST(Framing, LinesSplitAtEveryTerminatorAcrossChunks) {
    bridge::LineSplitter splitter;
    QList<QByteArray> lines;
    // The chunks cut a CR LF pair in two. The first gives "a" and "b"; the line feed opening the
    // second belongs to b's carriage return, so no empty line appears there. The third ends "d"
    // with CR LF, its next line feed makes the empty line, and "e" stays buffered.
    for (const char* chunk : {"a\nb\r", "\nc\rd", "\r\n\ne"}) {
        lines += splitter.feed(QByteArray(chunk));
    }
    EXPECT_EQ(lines, (QList<QByteArray>{"a", "b", "c", "d", ""}));
    // Finishing hands out the unterminated rest once; a second call finds nothing left.
    EXPECT_EQ(splitter.finish(), QByteArray("e"));
    EXPECT_EQ(splitter.finish(), std::nullopt);

    EXPECT_EQ(bridge::decodeUtf8Strict("gr\xc3\xbc\xc3\x9f"), QStringLiteral(u"grüß"));
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. The whole text is refused,
    // with no replacement character put in.
    EXPECT_EQ(bridge::decodeUtf8Strict("bad \xc3\x28"), std::nullopt);
    EXPECT_EQ(bridge::decodeUtf8Strict("\xed\xa0\x80"), std::nullopt); // an encoded surrogate
}

TEST(Framing, TheDecoderAgreesWithThePlainOneAndScales) {
    for (const char* text :
         {R"({"b":1,"a":[1,2.5,{"x":null,"y":true}],"c":"é"})", R"([1,"two",{}])", "42", R"({"k":1,"k":2})",
          R"(["\"\\\/\b\f\n\r\t", "\u00e9\u6771\ud83d\ude00", "東京 😀"])", " [ -0 , 1e3 , -2.5E-2 , 0.5 ] ",
          "[9223372036854775807, 9223372036854775808, 18446744073709551616, -9223372036854775808]",
          R"({"id":1234567890123456789})", "[]", "{}", "\"\"", "false", "null"}) {
        // Comparing the written text is stricter than comparing values: 1e3 must stay a real
        // (1000.0) and not turn into the integer 1000. 9223372036854775808 must stay an exact
        // integer although it no longer fits a signed one, while 18446744073709551616 is 2^64 and
        // can only be a real.
        EXPECT_EQ(bridge::decodeJson(text).dump(), Json::parse(text).dump()) << text;
    }
    // This id lies above 2^53, so a detour through a double would change its last digits.
    EXPECT_EQ(bridge::decodeJson(R"({"id":1234567890123456789})")["id"].get<std::int64_t>(),
              1234567890123456789);
    for (const char* bad :
         {"{\"a\":", "{} x", "[1,]", "{\"a\" 1}", "01", "1.", "-", "+1", ".5", "tru", "[\"a\nb\"]", "\"\\x\"",
          "\"\\ud800\"", "\"\xc3\x28\"", "\"\xed\xa0\x80\"", "{\"a\":1,}", ""}) {
        EXPECT_THROW(bridge::decodeJson(bad), std::exception) << bad;
    }
    // The brackets balance, so the text is well formed and it is the depth of 2000 levels that has
    // to be refused.
    EXPECT_THROW(bridge::decodeJson(std::string(2000, '[') + std::string(2000, ']')), std::exception);

    // One object of many keys keeps the order and takes the last value of a repeated key.
    std::string big = "{";
    for (int i = 0; i < 2000; ++i) {
        big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    big += "\"k5\":-1}";
    const Json j = bridge::decodeJson(big);
    // The text holds 2001 members, but k5 occurs twice, which leaves 2000 keys. The dump below
    // also fixes where k5 stands: in the same place as with the plain parser.
    EXPECT_EQ(j.size(), 2000u);
    EXPECT_EQ(j.begin().key(), "k0");
    EXPECT_EQ(j["k5"], -1);
    EXPECT_EQ(j.dump(), Json::parse(big).dump());
}

TEST(Framing, LongLinesInPiecesComeOutWholeOneAfterAnother) {
    // Megabyte lines (each long line reserves the length of the one before it), then a short one
    // and one over the limit; the limit holds whatever was reserved.
    const qsizetype limit = 5 * 1024 * 1024;
    bridge::LineSplitter splitter(limit);
    QList<QByteArray> expected, lines;
    for (const qsizetype size : {qsizetype(3) << 20, qsizetype(2) << 20, qsizetype(4) << 20, qsizetype(10)}) {
        QByteArray line(size, 'a');
        for (qsizetype i = 0; i < size; i += 7919) {
            // Marks from 'b' to 'u' stand out from the 'a' filling. Their step of 7919 does not
            // divide the piece size, so they fall at changing offsets, and a lost or swapped piece
            // changes the line.
            line[i] = static_cast<char>('b' + i % 20);
        }
        expected << line;
        for (qsizetype at = 0; at < size; at += 64 * 1024) {
            lines +=
                splitter.feed(QByteArrayView(line).sliced(at, std::min<qsizetype>(64 * 1024, size - at)));
        }
        // The terminator comes in a chunk of its own, so each line must be complete in the buffer
        // before its end is seen.
        lines += splitter.feed("\n");
    }
    // 100 pieces of 64 KiB make 6.25 MiB, which passes the 5 MiB limit before the line has ended.
    for (int i = 0; i < 100; ++i) {
        lines += splitter.feed(QByteArray(64 * 1024, 'x'));
        ASSERT_LE(splitter.buffered(), limit);
    }
    // The first line feed ends the oversized line, which is counted as dropped and not returned.
    // "end" must then be read as usual.
    lines += splitter.feed("\nend\n");
    expected << "end";
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(splitter.takeDropped(), 1);
}

TEST(Framing, ALineOverTheLimitIsDroppedWithoutBeingHeldAndTheNextOneIsRead) {
    bridge::LineSplitter splitter(1000);
    QList<QByteArray> lines = splitter.feed("first\n");
    // An unterminated line arriving in pieces: never more than the limit is held.
    for (int i = 0; i < 50; ++i) {
        // The fourth piece brings the line to 1200 bytes and so over the limit; the remaining
        // pieces belong to the same line and must not be buffered as a new one.
        lines += splitter.feed(QByteArray(300, 'x'));
        EXPECT_LE(splitter.buffered(), 1000);
    }
    EXPECT_EQ(splitter.takeDropped(), 0); // not ended yet
    // One chunk checks both sides of the limit. "xx" still belongs to the oversized line, 1000
    // bytes of 'y' are just allowed, and 1001 of 'z' are one too many. That makes two dropped
    // lines.
    lines += splitter.feed(QByteArray("xx\r\nafter\n") + QByteArray(1000, 'y') + "\n" +
                           QByteArray(1001, 'z') + "\r");
    EXPECT_EQ(lines, (QList<QByteArray>{"first", "after", QByteArray(1000, 'y')}));
    EXPECT_EQ(splitter.takeDropped(), 2);
    // Taking the count resets it, so each dropped line is reported once.
    EXPECT_EQ(splitter.takeDropped(), 0);
    // A line feed right after the dropped line's carriage return ends nothing more.
    EXPECT_EQ(splitter.feed("\nlast\n"), QList<QByteArray>{"last"});
    splitter.feed(QByteArray(2000, 'w'));
    // An oversized line cut off by the end of input gives no rest, but finishing does count it as
    // dropped.
    EXPECT_EQ(splitter.finish(), std::nullopt);
    EXPECT_EQ(splitter.takeDropped(), 1);
}
