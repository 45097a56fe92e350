#include "common/datetime.h"
#include "common/errors.h"
#include "common/iterable.h"
#include "common/num.h"
#include "common/text.h"
#include "common/utils.h"
#include "test_support.h"

#include <QRegularExpression>

#include <map>
#include <set>

using namespace varnel;
using varnel::test::runTask;

TEST(Utils, IdsAndUuids) {
    static const QRegularExpression idPattern(QStringLiteral("^(\\d+)([a-z]{8})$"));
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    const auto match = idPattern.match(utils().id());
    ASSERT_TRUE(match.hasMatch());
    const qint64 micros = match.captured(1).toLongLong();
    EXPECT_GE(micros, before);
    EXPECT_LE(micros, (QDateTime::currentMSecsSinceEpoch() + 1) * 1000);

    static const QRegularExpression uuidPattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    std::set<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uuid = utils().uuidV4();
        EXPECT_TRUE(uuidPattern.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Utils, TimeTexts) {
    EXPECT_EQ(utils().getTimeText(3723000), QStringLiteral("01:02:03"));
    EXPECT_EQ(utils().getTimeText(360000000), QStringLiteral("99:59:59"));
    EXPECT_EQ(utils().getTimeText(359999999), QStringLiteral("99:59:59"));
    EXPECT_EQ(utils().getTimeText(std::nullopt), QStringLiteral("00:00:00"));
    EXPECT_EQ(utils().getTimeText(999), QStringLiteral("00:00:00"));
    EXPECT_EQ(utils().getTimeDifference(QDateTime::currentDateTime()), QStringLiteral("00:00:00"));
    EXPECT_EQ(utils().getDateStringLast2(5), QStringLiteral("05"));
    EXPECT_EQ(utils().getDateStringLast2(12), QStringLiteral("12"));
    EXPECT_EQ(utils().getDateStringLast2(123), QStringLiteral("23"));
}

TEST(Utils, DatesAndFileNames) {
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::LocalTime);
    EXPECT_EQ(show(moment), QStringLiteral("2024-03-05"));
    EXPECT_EQ(showFull(moment), QStringLiteral("2024-03-05 07:08:09"));
    const QString today = show(QDateTime::currentDateTime());
    EXPECT_EQ(utils().logFile(), QStringLiteral("Varnel_") + today + QStringLiteral(".log"));
    EXPECT_EQ(utils().getBackupFileName(), QStringLiteral("Varnel_backup_") + today + QStringLiteral(".zip"));
    EXPECT_TRUE(isBeforeNow(QDateTime::currentDateTime().addSecs(-1)));
    EXPECT_FALSE(isBeforeNow(QDateTime::currentDateTime().addSecs(60)));
}

TEST(Utils, LastUpdateTimeDescriptions) {
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        qint64 secondsAgo;
        RelativeTime expected;
    };
    const qint64 day = 86400;
    for (const Case& c :
         {Case{59, {"justNow", 0}}, Case{-3600, {"justNow", 0}}, Case{60, {"minutesAgo", 1}},
          Case{3599, {"minutesAgo", 59}}, Case{7200, {"hoursAgo", 2}}, Case{29 * day, {"daysAgo", 29}},
          Case{30 * day, {"monthsAgo", 1}}, Case{364 * day, {"monthsAgo", 12}},
          Case{365 * day, {"yearsAgo", 1}}, Case{800 * day, {"yearsAgo", 2}}}) {
        SCOPED_TRACE(c.secondsAgo);
        EXPECT_EQ(lastUpdateTimeDesc(now.addSecs(-c.secondsAgo), now), c.expected);
    }
}

TEST(Utils, CompareVersions) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    for (const Case& c :
         {Case{"1.2.10", "1.2.9", 1}, Case{"1.2", "1.2.0", 0}, Case{"1.2.3+5", "1.2.3+12", -1},
          Case{"1.2.3", "1.2.3+1", -1}, Case{"2", "1.9.9", 1}, Case{"1.0.0+3", "1.0.0+3", 0}}) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(utils().compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected);
        EXPECT_EQ(utils().compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.expected);
    }
    EXPECT_THROW(utils().compareVersions(QStringLiteral("1.x"), QStringLiteral("1.0")), FormatError);
    EXPECT_THROW(utils().compareVersions(QStringLiteral("v1.0"), QStringLiteral("1.0")), FormatError);
    EXPECT_THROW(utils().compareVersions(QStringLiteral("1.0+beta"), QStringLiteral("1.0")), FormatError);
}

TEST(Utils, LocalesReleaseNotesAndLocalAddress) {
    const auto zh = utils().getLocaleForString(QStringLiteral("zh_Hans_CN"));
    ASSERT_TRUE(zh.has_value());
    EXPECT_EQ(zh->language(), QLocale::Chinese);
    EXPECT_EQ(zh->script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(zh->territory(), QLocale::China);
    EXPECT_EQ(utils().getLocaleForString(QStringLiteral("ja"))->language(), QLocale::Japanese);
    EXPECT_EQ(utils().getLocaleForString(QStringLiteral("en_GB"))->territory(), QLocale::UnitedKingdom);
    EXPECT_FALSE(utils().getLocaleForString(QStringLiteral("a_b_c_d")).has_value());
    EXPECT_FALSE(utils().getLocaleForString(std::nullopt).has_value());

    EXPECT_EQ(utils().parseReleaseBody(QStringLiteral("## 1.2\n- fixed a\n-   added b\n- \ntext\n* no")),
              (QStringList{QStringLiteral("fixed a"), QStringLiteral("added b"), QStringLiteral("text")}));
    // (blanks after the marker include line ends, so "- " followed by a line end takes the next line)

    using I = NetworkInterfaceInfo;
    EXPECT_EQ(utils().getLocalIpAddress({}), QString());
    EXPECT_EQ(utils().getLocalIpAddress({I{"eth0", false, {}}}), QString());
    EXPECT_EQ(utils().getLocalIpAddress(
                  {I{"eth0", false, {"fe80::1x", "192.168.1.2"}}, I{"wlan0", true, {"10.0.0.2"}}}),
              QStringLiteral("10.0.0.2"));
    EXPECT_EQ(utils().getLocalIpAddress(
                  {I{"tun", false, {"2001:db8::1"}}, I{"eth0", false, {"2001:db8::2", "192.168.1.2"}}}),
              QStringLiteral("192.168.1.2"));
    EXPECT_EQ(utils().getLocalIpAddress({I{"wlan0", true, {}}, I{"eth0", false, {"2001:db8::2"}}}),
              QStringLiteral("2001:db8::2"));
}

TEST(Numbers, TrafficAndFixed) {
    const double tb = 1024.0 * 1024 * 1024 * 1024;
    struct Case {
        double bytes;
        const char* value;
        const char* unit;
    };
    for (const Case& c :
         {Case{0, "0", "B"}, Case{1023, "1023", "B"}, Case{1536, "1.5", "KB"}, Case{1024 * 1024, "1", "MB"},
          Case{tb * 1024, "1024", "TB"}, Case{tb * 4096, "4096", "TB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(traffic(c.bytes), (TrafficText{QString::fromLatin1(c.value), QString::fromLatin1(c.unit)}));
    }
    EXPECT_EQ(fixed(1.0), QStringLiteral("1"));
    EXPECT_EQ(fixed(1.24), QStringLiteral("1.2"));
    EXPECT_EQ(fixed(10.0), QStringLiteral("10"));
    EXPECT_EQ(fixed(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(fixed(9.96), QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(ap(10, 1.2), 11);
    EXPECT_DOUBLE_EQ(ap(10, 0.8), 9);
    EXPECT_DOUBLE_EQ(mAp(10, 1.2), 10);
    EXPECT_DOUBLE_EQ(mAp(10, 0.8), 9);
}

TEST(Texts, SmallTextHelpers) {
    EXPECT_EQ(takeFirstValid(QStringLiteral("  ua "), QStringList{QStringLiteral("x")}),
              QStringLiteral("ua"));
    EXPECT_EQ(takeFirstValid(QStringLiteral("  "), QStringList{QString(), QStringLiteral(" y ")}),
              QStringLiteral("y"));
    EXPECT_EQ(takeFirstValid(std::nullopt, std::nullopt), QString());
    EXPECT_EQ(toMd5(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_TRUE(isUrl(QStringLiteral("https://a.b")));
    EXPECT_TRUE(isUrl(QStringLiteral("ftp://a")));
    EXPECT_FALSE(isUrl(QStringLiteral("HTTP://a")));
    EXPECT_FALSE(isUrl(QStringLiteral(" http://a")));
    EXPECT_TRUE(isSvg(QStringLiteral("icon.svg")));
    EXPECT_FALSE(isSvg(QStringLiteral("icon.SVG")));
    EXPECT_EQ(getBase64(QStringLiteral("data:image/png;base64,aGVsbG8=")), QByteArray("hello"));
    EXPECT_EQ(getBase64(QStringLiteral("base64,aGk=\nnext line")), QByteArray("hi"));
    EXPECT_FALSE(getBase64(QStringLiteral("data:image/png;base64,")).has_value());
    EXPECT_FALSE(getBase64(QStringLiteral("base64,not*valid")).has_value());
    EXPECT_FALSE(getBase64(QStringLiteral("no data")).has_value());
}

// A label and its value joined as the label's own script writes it: Chinese and Japanese take the
// full-width colon, other scripts a colon and a space.
TEST(Texts, LabelsTakeTheColonOfTheirScript) {
    const struct {
        const char* label;
        const char* joined;
    } cases[] = {
        {"Path", "Path: /opt/core"},
        {"Путь", "Путь: /opt/core"},
        {"路径", "路径：/opt/core"},
        {"パス", "パス：/opt/core"},
        {"构建时间 (UTC)", "构建时间 (UTC): /opt/core"},
        {"", ": /opt/core"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(labelled(QString::fromUtf8(c.label), QStringLiteral("/opt/core")),
                  QString::fromUtf8(c.joined));
    }
}

TEST(Texts, JsonDecodingKeepsOrderAndUsesAWorkerForLongTexts) {
    const auto small = runTask(commonToJSON(QStringLiteral(R"({"b":1,"a":9007199254740993})")));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->dump(), R"({"b":1,"a":9007199254740993})");

    QString big = QStringLiteral("[");
    for (int i = 0; big.size() < kJsonWorkerThreshold + 10; ++i) {
        big += QStringLiteral("{\"n\":%1},").arg(i);
    }
    big += QStringLiteral("0]");
    const auto large = runTask(commonToJSON(big));
    ASSERT_TRUE(large.has_value());
    EXPECT_GT(large->size(), 1000u);

    EXPECT_THROW(runTask(commonToJSON(QStringLiteral("{bad"))), nlohmann::ordered_json::parse_error);
    EXPECT_THROW(runTask(commonToJSON(big + QStringLiteral("]"))), nlohmann::ordered_json::parse_error);
}

TEST(Iterables, SequenceAndCollectionHelpers) {
    using V = std::vector<int>;
    EXPECT_EQ(separated(V{1, 2, 3}, 0), (V{1, 0, 2, 0, 3}));
    EXPECT_TRUE(separated(V{}, 0).empty());
    EXPECT_EQ(chunks(V{1, 2, 3, 4, 5}, 2), (std::vector<V>{{1, 2}, {3, 4}, {5}}));
    EXPECT_EQ(chunks(V{1, 2}, 0), (std::vector<V>{{1}, {2}}));
    EXPECT_TRUE(chunks(V{}, 3).empty());
    const std::function<int(int)> filler = [](int i) { return 100 + i; };
    EXPECT_EQ(fill(V{7}, 3, filler), (V{7, 101, 102}));
    EXPECT_EQ(fill(V{1, 2, 3, 4, 5}, 2, filler), (V{1, 2}));
    V many(250);
    const auto batches = batch(many);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[2].size(), 50u);
    EXPECT_TRUE(batch(V{}).empty());

    const std::vector<double> bounds{0, 10, 20};
    EXPECT_EQ(findInterval({}, 1), -1);
    EXPECT_EQ(findInterval(bounds, -1), -1);
    EXPECT_EQ(findInterval(bounds, 0), 0);
    EXPECT_EQ(findInterval(bounds, 9.9), 0);
    EXPECT_EQ(findInterval(bounds, 10), 1);
    EXPECT_EQ(findInterval(bounds, 20), 2);
    EXPECT_EQ(findInterval(bounds, 99), 2);

    EXPECT_EQ(safeLast(V{}, 5), 5);
    EXPECT_EQ(safeLast(V{1, 2}, 5), 2);

    std::set<int> set{1};
    addOrRemove(set, 1);
    addOrRemove(set, 2);
    EXPECT_EQ(set, (std::set<int>{2}));

    std::map<QString, std::optional<int>> cache{{QStringLiteral("none"), std::nullopt}};
    int computed = 0;
    auto compute = [&] { return std::optional<int>(++computed); };
    EXPECT_EQ(updateCacheValue(cache, QStringLiteral("k"), compute), 1);
    EXPECT_EQ(updateCacheValue(cache, QStringLiteral("k"), compute), 1);
    EXPECT_EQ(updateCacheValue(cache, QStringLiteral("none"), compute), 2);

    V list{1, 2, 3, 4, 5};
    truncate(list, 3);
    EXPECT_EQ(list, (V{3, 4, 5}));
    truncate(list, 0);
    EXPECT_EQ(list.size(), 3u);
}
