/*
 * Checks that profiles, subscription headers, rule links, scripts and file descriptions read,
 * write and compare as expected. JSON cases go from text to record, back to JSON and into a record
 * again, so a field lost in either direction shows up as an inequality. The script case works with
 * files under a temporary home and depends on its order: nothing exists until the first save, and
 * later reads see the latest save. The subscription header case is a table in which a row pairs a
 * raw header with its four expected numbers.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "models/profile.h"
#include "test_support.h"

using namespace varnel;

TEST(Profile, NormalAndRealLabel) {
    const Profile p = Profile::normal();
    EXPECT_TRUE(p.label.isEmpty());
    EXPECT_TRUE(p.autoUpdate);
    EXPECT_EQ(p.autoUpdateDuration, std::chrono::hours(24));
    EXPECT_EQ(p.overwriteType, OverwriteType::standard);
    // The shown label is the trimmed one, with the id as fallback when nothing is left: two blanks
    // give "123" and " Home " gives "Home". The stored label is not trimmed, so normal(" x ")
    // keeps its blanks.
    EXPECT_EQ(p.realLabel(), QString::number(p.id));
    EXPECT_EQ((Profile{.id = 123, .label = QStringLiteral("  ")}).realLabel(), QStringLiteral("123"));
    EXPECT_EQ((Profile{.id = 123, .label = QStringLiteral(" Home ")}).realLabel(), QStringLiteral("Home"));
    EXPECT_EQ(Profile::normal(QStringLiteral(" x ")).label, QStringLiteral(" x "));
}

TEST(Profile, JsonRoundTripWithLargeIdsAndDates) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an id that passed through
    // floating point would come back changed. The duration counts microseconds: 86400000000 /
    // 1000000 / 3600 is 24 hours.
    const Json in = Json::parse(R"({
        "id": 9007199254740993, "label": "Home", "url": "https://sub.example/x",
        "lastUpdateDate": "2024-05-06T07:08:09.123", "autoUpdateDuration": 86400000000,
        "subscriptionInfo": {"upload": 1.9, "total": 5}, "selectedMap": {"b": "2", "a": "1"},
        "unfoldSet": ["g", "g", "h"], "overwriteType": "script", "scriptId": 9007199254740995, "order": 3})");
    const Profile p = Profile::fromJson(in);
    EXPECT_EQ(p.id, 9007199254740993LL);
    EXPECT_EQ(p.scriptId, 9007199254740995LL);
    EXPECT_EQ(p.autoUpdateDuration, std::chrono::hours(24));
    // Fractions are cut, not rounded, so 1.9 becomes 1. Keys absent from the object leave the
    // record's defaults.
    EXPECT_EQ(p.subscriptionInfo, (SubscriptionInfo{.upload = 1, .total = 5}));
    // The repeated "g" collapses, leaving two entries out of three.
    EXPECT_EQ(p.unfoldSet.size(), 2);
    EXPECT_EQ(p.lastUpdateDate->time().msec(), 123);

    const Json out = p.toJson();
    // Eleven keys were read and thirteen are written, so fields missing from the input still get a
    // key.
    EXPECT_EQ(out.size(), 13u);
    EXPECT_EQ(out["id"].dump(), "9007199254740993");
    EXPECT_EQ(out["lastUpdateDate"], "2024-05-06T07:08:09.123");
    EXPECT_EQ(out["autoUpdateDuration"].dump(), "86400000000");
    // The map keeps its order from the input; sorted keys would put "a" first.
    EXPECT_EQ(out["selectedMap"].begin().key(), "b");
    EXPECT_EQ(Profile::fromJson(out), p);
    EXPECT_EQ(qHash(Profile::fromJson(out)), qHash(p));

    // This record lacks autoUpdateDuration. The next two supply it, so their failures come from
    // the unreadable date and the unknown overwrite type.
    EXPECT_THROW(Profile::fromJson(Json::parse(R"({"id": 1})")), JsonReadError);
    EXPECT_THROW(
        Profile::fromJson(Json::parse(R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "soon"})")),
        JsonReadError);
    EXPECT_THROW(
        Profile::fromJson(Json::parse(R"({"id": 1, "autoUpdateDuration": 1, "overwriteType": "x"})")),
        JsonReadError);
}

TEST(Profile, CopyWithKeepsIdAndOrderAndClearsOptionals) {
    const Profile p{.id = 5, .currentGroupName = QStringLiteral("G"), .scriptId = 7, .order = 2};
    // A field left out of the patch keeps its value, while an explicitly passed empty optional
    // clears it. Without that difference scriptId could not be reset to nothing.
    const Profile q = p.copyWith({.label = QStringLiteral("L"), .scriptId = std::optional<qint64>()});
    EXPECT_EQ(q.id, 5);
    EXPECT_EQ(q.order, 2);
    EXPECT_FALSE(q.scriptId.has_value());
    EXPECT_EQ(q.currentGroupName, QStringLiteral("G"));
    EXPECT_EQ(p.copyWith({}), p);
    EXPECT_FALSE(p.copyWith({.currentGroupName = std::optional<QString>()}).currentGroupName.has_value());
}

TEST(SubscriptionInfo, HeaderTable) {
    struct Case {
        std::optional<QString> header;
        SubscriptionInfo expected;
    };
    // Expected values stand in the order upload, download, total, expire. Keys must match exactly,
    // so "Upload" and "total " are ignored, and a repeated key takes its last value. Values may
    // carry blanks and a sign, and text after a second equals sign is dropped. Unreadable or
    // overflowing numbers give 0.
    const Case cases[] = {
        {std::nullopt, {0, 0, 0, 0}},
        {QStringLiteral("upload=1; download=2; total=3; expire=4"), {1, 2, 3, 4}},
        {QStringLiteral("upload=1; download=2;"), {1, 2, 0, 0}},
        {QStringLiteral("upload=1;;download=x; note"), {1, 0, 0, 0}},
        {QStringLiteral("upload=1; upload=5"), {5, 0, 0, 0}},
        {QStringLiteral("Upload=1; total =3"), {0, 0, 0, 0}},
        {QStringLiteral("upload= 7 ; total=+9"), {7, 0, 9, 0}},
        {QStringLiteral("upload=1=2; download=-3; expire=99999999999999999999"), {1, -3, 0, 0}},
        {QStringLiteral("total=9007199254740993"), {0, 0, 9007199254740993LL, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.expected)
            << c.header.value_or("none").toStdString();
    }
}

TEST(ProfileRuleLink, Key) {
    // Parts that are not set are left out together with their underscore, so a link with just a
    // rule id has that id as its key.
    EXPECT_EQ((ProfileRuleLink{.profileId = 7, .ruleId = 5, .scene = RuleScene::added}).key(),
              QStringLiteral("7_5_added"));
    EXPECT_EQ((ProfileRuleLink{.ruleId = 5}).key(), QStringLiteral("5"));
    EXPECT_EQ((ProfileRuleLink{.ruleId = 5, .scene = RuleScene::disabled}).key(),
              QStringLiteral("5_disabled"));
}

TEST(Script, FileReadAndSave) {
    test::TempHome home;
    const QString dir = home.file(QStringLiteral("data/scripts"));
    const Script s = Script::create(QStringLiteral("mine"));
    EXPECT_EQ(s.fileName(), QString::number(s.id) + QStringLiteral(".js"));
    // Reading a script that was never saved gives no value and must not create the directory as a
    // side effect.
    EXPECT_FALSE(s.content(dir).has_value());
    EXPECT_FALSE(QDir(dir).exists());

    // The tick lies outside ASCII, so the text also proves that writing and reading agree on the
    // encoding.
    const Script saved = s.save(dir, QStringLiteral("function main(c) { return c; } // ✓"));
    EXPECT_EQ(saved.id, s.id);
    EXPECT_EQ(saved.label, s.label);
    EXPECT_GE(saved.lastUpdateTime, s.lastUpdateTime);
    // The older record reads the new text because the file is found through the id, which save
    // keeps.
    EXPECT_EQ(s.content(dir), QStringLiteral("function main(c) { return c; } // ✓"));
    saved.save(dir, QStringLiteral("x"));
    EXPECT_EQ(s.content(dir), QStringLiteral("x"));

    // The time is taken from the record read back, so this comparison covers the other fields and
    // does not depend on how precisely JSON stores the time.
    EXPECT_EQ(Script::fromJson(saved.toJson()),
              saved.copyWith({.lastUpdateTime = Script::fromJson(saved.toJson()).lastUpdateTime}));
    EXPECT_EQ(saved.toJson().begin().key(), "id");
    EXPECT_FALSE(findScript({saved}, std::nullopt).has_value());
    EXPECT_EQ(findScript({saved}, saved.id), saved);
    EXPECT_FALSE(findScript({saved}, saved.id + 1).has_value());
}

TEST(FileInfo, Description) {
    // The time that passes before desc runs can only lengthen the age, so three hours still count
    // as 3 unless the test stalls for an hour.
    const FileInfo info{.size = 2048, .lastModified = QDateTime::currentDateTime().addSecs(-3 * 3600)};
    const QString desc =
        info.desc([](const RelativeTime& t) { return t.key + u':' + QString::number(t.count); });
    EXPECT_EQ(desc, QStringLiteral("2KB  ·  hoursAgo:3"));
}
