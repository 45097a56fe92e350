// What a connection row and its detail view show, the colours of log levels, and the searches of
// the three pages (keywords from the row chips, the query).

#include <gtest/gtest.h>

#include "connections_test_support.h"
#include "l10n/app_localizations.h"
#include "ui/app/connections/list_rows.h"
#include "ui/app/connections/tracker_texts.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui::connections;

namespace {

TrackerInfo full() {
    TrackerInfo t = tracker(QStringLiteral("id-1"), QStringLiteral("example.test"), {"node-1", "Proxy"},
                            QStringLiteral("curl"), QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("test"));
    t.start = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5));
    // 1536 is 1.5 * 1024 and shows as "1.5KB"; the whole 3 * 1024 * 1024 below shows as "3MB",
    // without a decimal part.
    t.upload = 1536;
    t.download = 3 * 1024 * 1024;
    t.metadata.uid = 1000;
    t.metadata.sourceIP = QStringLiteral("127.0.0.1");
    t.metadata.sourcePort = QStringLiteral("50000");
    t.metadata.destinationGeoIP = {"US", "CA"};
    t.metadata.destinationIPASN = QStringLiteral("AS13335");
    t.metadata.dnsMode = DnsMode::fakeIp;
    t.metadata.specialProxy = QStringLiteral("sp");
    t.metadata.specialRules = QStringLiteral("sr");
    t.metadata.remoteDestination = QStringLiteral("203.0.113.9");
    return t;
}

// Flattens the chips to "text => keyword" pairs joined by " | ", so one string comparison covers
// their number, order, texts and keywords. A row without chips gives an empty string.
QString labelsOf(const TrackerInfo& t) {
    QStringList out;
    for (const RowLabel& l : rowLabels(t)) {
        out << l.text + QStringLiteral(" => ") + l.keyword;
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace

// The expected texts are English, so that locale is loaded before any label is built.
TEST(TrackerRow, RuleChipsAndTheirKeywords) {
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    // The "Rule: " prefix belongs to the text only; the keyword is what follows it. Spaces around
    // the rule are dropped from both: "  MATCH " gives the text "Rule: MATCH" and the keyword
    // "MATCH". Without a rule the payload is ignored too, so "x" appears nowhere.
    const struct {
        const char* rule;
        const char* payload;
        QStringList chains;
        const char* labels;
    } cases[] = {
        {"DOMAIN-SUFFIX",
         "test",
         {"node", "Proxy"},
         "Rule: DOMAIN-SUFFIX(test) => DOMAIN-SUFFIX(test) | node => node | Proxy => Proxy"},
        // A payload of spaces only: the rule alone on the row.
        {"MATCH", "   ", {"DIRECT"}, "Rule: MATCH => MATCH | DIRECT => DIRECT"},
        {"  MATCH ", "", {}, "Rule: MATCH => MATCH"},
        // No rule: the first chip is the first chain.
        {"", "x", {"Proxy"}, "Proxy => Proxy"},
        {"", "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels);
        TrackerInfo t = tracker(QStringLiteral("1"), QString(), c.chains, QString(),
                                QString::fromLatin1(c.rule), QString::fromLatin1(c.payload));
        EXPECT_EQ(labelsOf(t), QString::fromUtf8(c.labels));
    }
}

// The description falls back step by step as fields empty: host and address, then the address
// alone, then just ":443", as the port is still set. The fields are cleared one after the other on
// the same record, so the order of these steps matters.
TEST(TrackerRow, DescriptionAndSourceLine) {
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    TrackerInfo t = full();
    EXPECT_EQ(t.desc(), QStringLiteral("tcp://example.test/10.0.0.1:443"));
    t.metadata.host.clear();
    EXPECT_EQ(t.desc(), QStringLiteral("tcp://10.0.0.1:443"));
    t.metadata.destinationIP.clear();
    EXPECT_EQ(t.desc(), QStringLiteral("tcp://:443"));

    // The current time is passed in as this start plus an offset, so the ages don't depend on the
    // real clock: 7200 seconds give "2 hours ago" and 400 days "1 year ago". A uid of 0 leaves out
    // the brackets, and an empty or blank process goes together with its separator.
    const QDateTime start = full().start;
    const struct {
        qint64 secondsLater;
        qint64 uid;
        const char* process;
        const char* text;
    } cases[] = {
        {10, 1000, "curl", "Just now · curl(1000) · 1.5KB ↑ 3MB ↓"},
        {60, 0, "curl", "1 minute ago · curl · 1.5KB ↑ 3MB ↓"},
        {7200, 0, "", "2 hours ago · 1.5KB ↑ 3MB ↓"},
        {86400 * 400, 0, " ", "1 year ago · 1.5KB ↑ 3MB ↓"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TrackerInfo row = full();
        row.metadata.uid = c.uid;
        row.metadata.process = QString::fromLatin1(c.process);
        EXPECT_EQ(sourceText(row, start.addSecs(c.secondsLater)), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(trafficAmount(0), QStringLiteral("0B"));
}

// Entries are compared by label key, not by translated text, so no locale is loaded here. The list
// comparison also checks their order.
TEST(TrackerDetail, EntriesInOrderEachOnlyWithSomethingToShow) {
    auto entries = [](const TrackerInfo& t) {
        QStringList out;
        for (const DetailEntry& e : detailEntries(t)) {
            out << e.labelKey + u'=' + e.value;
        }
        return out;
    };
    EXPECT_EQ(entries(full()),
              (QStringList{"creationTime=2026-12-14 09:30:05", "process=curl(1000)", "networkType=tcp",
                           "rule=DOMAIN-SUFFIX(test)", "host=example.test", "source=127.0.0.1:50000",
                           "destination=10.0.0.1:443", "upload=1.5KB", "download=3MB",
                           "destinationGeoIP=US CA", "destinationIPASN=AS13335", "dnsMode=fakeIp",
                           "specialProxy=sp", "specialRules=sr", "remoteDestination=203.0.113.9"}));

    // The bare minimum: what is always there; the payload of spaces is kept as it came.
    TrackerInfo bare =
        tracker(QStringLiteral("2"), QString(), {}, QString(), QStringLiteral("MATCH"), QStringLiteral("  "));
    bare.start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    // Without an address the whole destination entry goes, although the port is still set; the
    // row's description would still show ":443". The zero traffic amounts, by contrast, stay as
    // "0B".
    bare.metadata.destinationIP.clear();
    EXPECT_EQ(entries(bare), (QStringList{"creationTime=2026-01-02 03:04:05", "networkType=tcp",
                                          "rule=MATCH(  )", "upload=0B", "download=0B"}));
    // A source without its port.
    TrackerInfo noPort = bare;
    // The source port is still empty here, so the value must end without a colon.
    noPort.metadata.sourceIP = QStringLiteral("127.0.0.1");
    EXPECT_TRUE(entries(noPort).contains(QStringLiteral("source=127.0.0.1")));
}

// One row serves all cases. Each keyword must equal a whole chain name, the process or the rule
// chip's keyword, and all keywords must match. The query is a trimmed part of a text in any case:
// "EXAMPLE" finds "Example.test", and "node-1proxy" finds the chains "node-1" and "Proxy" run
// together.
TEST(ConnectionSearch, KeywordsAndQuery) {
    const TrackerRowPtr row =
        makeTrackerRow(QStringLiteral("1"), tracker(QStringLiteral("1"), QStringLiteral("Example.test"),
                                                    {"node-1", "Proxy"}, QStringLiteral("curl"),
                                                    QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("test")));
    const struct {
        QStringList keywords;
        const char* query;
        bool shown;
    } cases[] = {
        {{}, "", true},
        {{"Proxy"}, "", true},
        {{"proxy"}, "", false}, // keywords are exact
        {{"curl"}, "", true},
        {{"Proxy", "curl"}, "", true},
        {{"Proxy", "DIRECT"}, "", false},
        // The rule chip's keyword narrows the list instead of emptying it.
        {{"DOMAIN-SUFFIX(test)"}, "", true},
        {{"DOMAIN-SUFFIX"}, "", false},
        {{}, "EXAMPLE", true},
        {{}, "  example  ", true},
        {{}, " 10.0.0", true},     // the trimmed query reaches the destination address as well
        {{}, "node-1proxy", true}, // the chains joined without a separator
        {{}, "tcp", true},
        {{}, "udp", false},
        {{}, "10.0.0.2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keywords.join(',').toStdString() + " / '" + c.query + "'");
        EXPECT_EQ(TrackerFilter(c.keywords, QString::fromLatin1(c.query)).matches(*row), c.shown);
    }
}

TEST(LogSearch, LevelKeywordsAndAnUntrimmedQuery) {
    // Each entry isolates one rule. This one has the warning level but not the word in its
    // payload; the next has the word but the info level, so the keyword "warning" finds only this
    // one while the query "warn" finds both. In the third, "trailing " matches because of the
    // inner space, while "end " fails only because the query isn't trimmed. An entry has one
    // level, so two different level keywords match nothing, but a repeated one counts once.
    const LogRowPtr warning = makeLogRow(logEntry(LogLevel::warning, QStringLiteral("Dial failed")), 1);
    const LogRowPtr info = makeLogRow(logEntry(LogLevel::info, QStringLiteral("a Warning sign")), 2);
    const LogRowPtr spaced = makeLogRow(logEntry(LogLevel::info, QStringLiteral("trailing end")), 3);
    const struct {
        QStringList keywords;
        const char* query;
        const char* shown; // of w, i, s
    } cases[] = {
        {{}, "", "wis"},
        {{"warning"}, "", "w"},
        {{"warning", "error"}, "", ""},
        {{"warning", "warning"}, "", "w"},
        {{}, "warn", "wi"}, // payloads in any case, and warning entries by their level
        {{}, "trailing ", "s"},
        {{}, "end ", ""},
        {{"info"}, "sign", "i"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keywords.join(',').toStdString() + " / '" + c.query + "'");
        const LogFilter filter(c.keywords, QString::fromLatin1(c.query));
        // Letters are added in the fixed order w, i, s, so the expected strings must keep that
        // order.
        QString shown;
        if (filter.matches(*warning)) {
            shown += u'w';
        }
        if (filter.matches(*info)) {
            shown += u'i';
        }
        if (filter.matches(*spaced)) {
            shown += u's';
        }
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
    }
}

TEST(LogRow, LevelColours) {
    // An invalid colour stands for "no colour of its own".
    EXPECT_FALSE(logLevelColor(LogLevel::info).isValid()) << "info keeps the default text colour";
    EXPECT_EQ(logLevelColor(LogLevel::debug), QColor(0xBD, 0xBD, 0xBD));
    EXPECT_EQ(logLevelColor(LogLevel::error), QColor(0xFF, 0x52, 0x52));
    EXPECT_EQ(logLevelColor(LogLevel::silent), QColor(0x61, 0x61, 0x61));
    // The exact shade isn't fixed: it must be strictly darker than the base orange and keep its
    // hue, so the plain orange would fail the first check.
    const QColor warning = logLevelColor(LogLevel::warning);
    EXPECT_LT(warning.lightness(), QColor(0xFF, 0xAB, 0x40).lightness()) << "a darkened orange";
    EXPECT_EQ(warning.hue(), QColor(0xFF, 0xAB, 0x40).hue());
}
