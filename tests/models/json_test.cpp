/*
 * Exercises the typed readers that sit between raw JSON and the settings records, then the value
 * types TextMap and JsonValue. A reader gets an object and a key; the get forms fall back on a
 * missing or null value, the require forms throw JsonReadError. A present value of the wrong type
 * throws instead of quietly becoming the default.
 */
#include <gtest/gtest.h>

#include "models/json.h"
#include "models/record.h"

using namespace varnel;

TEST(JsonReaders, MissingAndNullTakeTheDefault) {
    const Json obj = Json::parse(R"({"a": null})");
    EXPECT_EQ(json::getInt(obj, "a", 7), 7);
    EXPECT_EQ(json::getInt(obj, "b", 8), 8);
    EXPECT_EQ(json::getText(obj, "a", QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_FALSE(json::getOptBool(obj, "a").has_value());
    EXPECT_THROW(json::requireInt(obj, "a"), JsonReadError);
    EXPECT_THROW(json::requireText(obj, "b"), JsonReadError);
}

TEST(JsonReaders, IntegersTakeAnyNumberButNoDigitText) {
    const Json obj = Json::parse(R"({"f": 12.9, "n": -12.9, "z": 12.0, "t": "12", "b": true})");
    // The fraction is cut toward zero: -12.9 gives -12, where rounding down would give -13.
    EXPECT_EQ(json::getInt(obj, "f", 0), 12);
    EXPECT_EQ(json::getInt(obj, "n", 0), -12);
    EXPECT_EQ(json::getInt(obj, "z", 0), 12);
    EXPECT_THROW(json::getInt(obj, "t", 0), JsonReadError);
    EXPECT_THROW(json::getInt(obj, "b", 0), JsonReadError);
}

TEST(JsonReaders, SixtyFourBitIdsStayExact) {
    // 2^53 + 1 cannot be held by a double.
    const Json obj = Json::parse(R"({"id": 9007199254740993, "max": 9223372036854775807})");
    EXPECT_EQ(json::requireInt(obj, "id"), 9007199254740993LL);
    EXPECT_EQ(json::requireInt(obj, "max"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(Json(json::requireInt(obj, "id")).dump(), "9007199254740993");
    // This is 2^63, one above the largest qint64. It fits an unsigned 64-bit number, so without a
    // range check it could wrap to a negative id.
    EXPECT_THROW(json::requireInt(Json::parse(R"({"id": 9223372036854775808})"), "id"), JsonReadError);
    EXPECT_THROW(json::requireInt(Json::parse(R"({"id": 1e300})"), "id"), JsonReadError);
}

TEST(JsonReaders, WrongShapesFail) {
    const Json obj = Json::parse(R"({"b": "true", "l": ["a", 1], "m": {"k": 2}, "s": 3})");
    EXPECT_THROW(json::getBool(obj, "b", false), JsonReadError);
    EXPECT_THROW(json::getTextList(obj, "l"), JsonReadError);
    EXPECT_THROW(json::getTextEntries(obj, "m"), JsonReadError);
    EXPECT_THROW(json::getText(obj, "s"), JsonReadError);
    EXPECT_THROW(json::requireObject(Json::array(), "x"), JsonReadError);
}

TEST(JsonReaders, EnumerationsByStoredTextExactly) {
    const Json obj = Json::parse(R"({"m": "fake-ip", "bad": "fakeIp", "f": "whatever", "n": 1})");
    EXPECT_EQ(json::getEnum(obj, "m", DnsMode::normal), DnsMode::fakeIp);
    // The message itself is inspected, which EXPECT_THROW does not allow; FAIL is reached only if
    // nothing was thrown.
    try {
        json::getEnum(obj, "bad", DnsMode::normal);
        FAIL() << "expected an error";
    } catch (const JsonReadError& e) {
        // The message names the text and lists the supported texts.
        EXPECT_NE(std::string(e.what()).find("fakeIp"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("normal, fake-ip, redir-host, hosts"), std::string::npos);
    }
    // FindProcessMode is the exception: unknown text reads as always, not as an error and not as
    // the off passed in.
    EXPECT_EQ(json::getEnum(obj, "f", FindProcessMode::off), FindProcessMode::always);
    EXPECT_THROW(json::getEnum(obj, "n", Mode::rule), JsonReadError);
    EXPECT_EQ(json::enumJson(DnsMode::redirHost), Json("redir-host"));
}

TEST(JsonReaders, QStringTravelsAsUtf8) {
    // Mixing ASCII, Chinese characters and a symbol exposes a conversion through Latin-1, which
    // plain ASCII would survive.
    const QString text = QStringLiteral("Varnel | 一区 ✓");
    const Json j = text;
    EXPECT_EQ(j.get<std::string>(), text.toStdString());
    EXPECT_EQ(j.get<QString>(), text);
    EXPECT_THROW(Json(3).get<QString>(), JsonReadError);
}

TEST(TextMapAndJsonValue, EqualityIgnoresOrderButOrderIsKept) {
    const TextMap a{{"x", "1"}, {"y", "2"}};
    const TextMap b{{"y", "2"}, {"x", "1"}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(a.entries().front().first, QStringLiteral("x"));
    EXPECT_NE(a, (TextMap{{"x", "1"}, {"y", "3"}}));
    // inserted returns a changed copy and leaves the map itself alone. A new key goes to the end,
    // an existing key gets the new value.
    EXPECT_EQ(a.inserted("z", "3").entries().back().first, QStringLiteral("z"));
    EXPECT_EQ(a.inserted("x", "9").value("x"), QStringLiteral("9"));

    const JsonValue j1(Json::parse(R"({"a": 1, "b": [1, 2]})"));
    // Numbers compare by value, so 1 equals 1.0, and the hash has to agree. Key order is ignored,
    // but list order counts: [1, 2] is not [2, 1].
    const JsonValue j2(Json::parse(R"({"b": [1, 2.0], "a": 1.0})"));
    EXPECT_EQ(j1, j2);
    EXPECT_EQ(qHash(j1), qHash(j2));
    EXPECT_NE(j1, JsonValue(Json::parse(R"({"a": 1, "b": [2, 1]})")));
}
