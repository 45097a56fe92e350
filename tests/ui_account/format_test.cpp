// The pure rules of the account screens: the sign-in stage's classes and metrics at the window sizes
// that sit on its boundaries, the card's widths, money and time formats, the notice description, the
// quick access entries, display addresses, the support page and the live-chat address.

#include <gtest/gtest.h>

#include <limits>

#include <QUrlQuery>

#include "app/app_controller_account_text.h"
#include "common/text.h"
#include "ui/app/account/account_format.h"

using namespace varnel;
using namespace varnel::account;

namespace {

// One window and what it must give. The rows are filled by position, so a field added or moved
// here has to move in every row.
struct StageCase {
    double w, h;
    const char* lang;
    bool compact, small, tiny, stacked, shortWindow;
    // The numbers hang together: the stage is terminal, gap and card side by side (410 + 26 + 384
    // = 820), and the available size is the window less its padding on both sides (1000 - 2 * 18 =
    // 964).
    double gap, terminal, card, stageW, stageH, padH, padV, availW, availH, scale;
};

// The rows come in pairs that differ in one input where possible. Language alone changes the card,
// and the stage width with it: 6 narrower in Chinese at 1000x700, but 10 narrower (336 to 326) in
// the short window.
TEST(StageMetricsTest, ClassesAndWideMetricsAtTheBoundaries) {
    const StageCase cases[] = {
        // compact only
        {1000, 700, "en", true, false, false, false, false, 26, 410, 384, 820, 576, 18, 16, 964, 668, 1},
        {1000, 700, "zh", true, false, false, false, false, 26, 410, 378, 814, 576, 18, 16, 964, 668, 1},
        // small, not stacked (700 > 650): shrunk to the available width
        {700, 650, "en", true, true, false, false, false, 16, 320, 344, 680, 498, 18, 16, 664, 618,
         664.0 / 680},
        // short: wide but low
        {900, 450, "en", true, true, true, false, true, 12, 286, 336, 634, 396, 16, 14, 868, 422, 1},
        {900, 450, "zh", true, true, true, false, true, 12, 286, 326, 624, 396, 16, 14, 868, 422, 1},
        // 720 is not below 720: the wide stage of the small class
        {720, 900, "en", true, true, false, false, false, 16, 320, 344, 680, 498, 18, 16, 684, 868, 1},
        // regular, and Chinese narrows even the regular card by 6
        {1280, 800, "en", false, false, false, false, false, 34, 520, 426, 980, 612, 24, 24, 1232, 752, 1},
        {1280, 800, "zh", false, false, false, false, false, 34, 520, 420, 974, 612, 24, 24, 1232, 752, 1},
    };
    for (const StageCase& c : cases) {
        // Names the window and language in a failure, since the checks below are the same lines
        // for each row.
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(c.w).arg(c.h).arg(QLatin1String(c.lang)).toStdString());
        const StageMetrics m = stageMetrics(c.w, c.h, QString::fromLatin1(c.lang));
        EXPECT_EQ(m.classes.compact, c.compact);
        EXPECT_EQ(m.classes.small, c.small);
        EXPECT_EQ(m.classes.tiny, c.tiny);
        EXPECT_EQ(m.classes.stacked, c.stacked);
        EXPECT_EQ(m.classes.shortWindow, c.shortWindow);
        // Exact comparison works for these because they are whole numbers, which a double holds
        // exactly.
        EXPECT_EQ(m.gap, c.gap);
        EXPECT_EQ(m.terminalWidth, c.terminal);
        EXPECT_EQ(m.cardWidth, c.card);
        EXPECT_EQ(m.stageWidth, c.stageW);
        EXPECT_EQ(m.stageHeight, c.stageH);
        EXPECT_EQ(m.paddingH, c.padH);
        EXPECT_EQ(m.paddingV, c.padV);
        EXPECT_EQ(m.availableWidth, c.availW);
        EXPECT_EQ(m.availableHeight, c.availH);
        // The scale can be a quotient, so it is compared with a rounding tolerance. At 700x650 the
        // stage wants 680 and has 664, giving 664 / 680; where both sides fit, the scale stays at
        // 1 and does not enlarge the stage.
        EXPECT_DOUBLE_EQ(m.scale, c.scale);
    }
}

// Height decides the layout here: 700x800 is stacked, while 700x650 in the table above is not.
TEST(StageMetricsTest, OverlayStageOfUprightWindows) {
    // Stacked and tiny: the card 320 wide, 96 below the block's top, the block 248 high.
    const StageMetrics tiny = stageMetrics(600, 900, QStringLiteral("en"));
    EXPECT_TRUE(tiny.classes.stacked);
    EXPECT_TRUE(tiny.classes.tiny);
    EXPECT_EQ(tiny.paddingH, 12);
    EXPECT_EQ(tiny.contentPaddingV, 24);
    // 600 less 12 on each side.
    EXPECT_EQ(tiny.availableWidth, 576);
    // The height is reduced by the content padding of 24 at top and bottom: 900 - 48 = 852.
    EXPECT_EQ(tiny.availableHeight, 852);
    EXPECT_EQ(tiny.overlayCardWidth, 320);
    EXPECT_EQ(tiny.overlayCardTop, 96);
    EXPECT_EQ(tiny.terminalBlockHeight, 248);

    // Stacked and small, not tiny.
    const StageMetrics small = stageMetrics(700, 800, QStringLiteral("en"));
    EXPECT_TRUE(small.classes.stacked);
    EXPECT_FALSE(small.classes.tiny);
    EXPECT_EQ(small.overlayCardWidth, 368);
    EXPECT_EQ(small.overlayCardTop, 108);
    EXPECT_EQ(small.terminalBlockHeight, 264);

    // A window narrower than the card's margins: no negative width.
    const StageMetrics narrow = stageMetrics(20, 400, QStringLiteral("en"));
    // Even the 12 a side of the tiny window takes 24 from 20, so the result has to be clamped at
    // zero.
    EXPECT_EQ(narrow.availableWidth, 0);
    EXPECT_EQ(narrow.overlayCardWidth, 0);
    // A width of zero may scale the stage down to nothing, but not below it; a NaN would fail this
    // check too.
    EXPECT_GE(narrow.scale, 0);
}

TEST(StageMetricsTest, ShortWindowsUseTheWholeStageHeightForTheTerminal) {
    // 440 is the compact terminal, but never above the stage height (396 when short).
    EXPECT_EQ(stageMetrics(900, 450, QString()).terminalHeight, 396);
    // The stage is 576 high here, so the limit of 440 is what counts.
    EXPECT_EQ(stageMetrics(1000, 700, QString()).terminalHeight, 440);
    // A regular window has no such limit: the terminal is as high as its stage, 612.
    EXPECT_EQ(stageMetrics(1280, 800, QString()).terminalHeight, 612);
}

// Pins the decorative lines by their count and one end of each list, so adding or dropping a line
// means changing this test.
TEST(StageTextsTest, LinesZoneLabelsAndActionColumns) {
    EXPECT_EQ(wideStageLines().size(), 5);
    EXPECT_EQ(wideStageLines().last(), QStringLiteral("status :: ready for secure sign in"));
    EXPECT_EQ(overlayStageLines().size(), 6);
    EXPECT_EQ(overlayStageLines().first(), QStringLiteral("hydrate shell :: auth.session.restore"));
    EXPECT_EQ(zoneLabel(AuthSite::zone1), QStringLiteral("Varnel | 一区"));
    EXPECT_EQ(zoneLabel(AuthSite::zone2), QStringLiteral("Varnel | 二区"));
    // The flag narrows the column in both languages, from 180 to 166 in English and from 160 to
    // 148 in Chinese.
    EXPECT_EQ(actionColumnWidth(true, QStringLiteral("en")), 166);
    EXPECT_EQ(actionColumnWidth(false, QStringLiteral("en")), 180);
    EXPECT_EQ(actionColumnWidth(true, QStringLiteral("zh")), 148);
    EXPECT_EQ(actionColumnWidth(false, QStringLiteral("zh")), 160);
}

TEST(AccountFormatTest, MoneyAndTime) {
    // Whole amounts lose their decimals; others get exactly two, so 12.5 becomes 12.50.
    EXPECT_EQ(formatMoney(12.0), QStringLiteral("12"));
    EXPECT_EQ(formatMoney(12.5), QStringLiteral("12.50"));
    EXPECT_EQ(formatMoney(0.0), QStringLiteral("0"));
    // Rounded to the nearest cent, not cut off: cutting -3.456 would give -3.45.
    EXPECT_EQ(formatMoney(-3.456), QStringLiteral("-3.46"));
    EXPECT_EQ(formatMoney(std::nullopt), QStringLiteral("--"));
    // Not a number reads like a missing amount, so the card does not print "nan".
    EXPECT_EQ(formatMoney(std::nan("")), QStringLiteral("--"));
    // Figures past what the card can show.
    const std::pair<double, const char*> huge[] = {
        {1e308, "999999999999+"},
        {-1e308, "-999999999999+"},
        {999999999999.0, "999999999999"},
        {1e12, "999999999999+"},
        {9223372036854775807.0, "999999999999+"},
        {std::numeric_limits<double>::infinity(), "--"},
    };
    // The limit itself, 999999999999, still shows plain, and one more gets the plus sign. The
    // value 9223372036854775807.0 rounds to 2^63 as a double, one past the largest 64-bit integer,
    // so the limit has to apply before any conversion to one. Infinity is no amount and shows as
    // missing instead of as the limit.
    for (const auto& [value, shown] : huge) {
        EXPECT_EQ(formatMoney(value), QString::fromLatin1(shown)) << value;
    }

    // Built in local time so that the expected text holds in any time zone of the test machine.
    // The 59 seconds show that they are dropped and do not round 09:05 up to 09:06.
    const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 59), Qt::LocalTime);
    EXPECT_EQ(formatDateTime(t, QStringLiteral("never")), QStringLiteral("2026-03-07 09:05"));
    // The second argument is used only when there is no time, and it is shown as given.
    EXPECT_EQ(formatDateTime(std::nullopt, QStringLiteral("Not synced yet")),
              QStringLiteral("Not synced yet"));
}

TEST(AccountFormatTest, PageCopyFollowsTheLanguage) {
    EXPECT_EQ(accountText(QStringLiteral("en"), "lastSync"), QStringLiteral("Last Sync"));
    EXPECT_EQ(accountText(QStringLiteral("zh"), "lastSync"), QStringLiteral("最近同步"));
    // A language without its own copy falls back to English.
    EXPECT_EQ(accountText(QStringLiteral("ja"), "logoutButton"), QStringLiteral("Logout"));
    EXPECT_EQ(accountCopy(QStringLiteral("zh")).value(QStringLiteral("noSession")).toString(),
              QStringLiteral("当前没有可用的账户会话，请先登录。"));
    // The total of the copy's entries; it has to follow when a text is added or removed.
    EXPECT_EQ(accountCopy(QStringLiteral("en")).size(), 36);
}

// The description is chosen in steps, and the announcement is filled up from the weakest to the
// strongest: nothing, an id only, a message, then a title, which wins over the message.
TEST(QuickAccessTest, NoticeDescription) {
    const QuickAccessTexts texts{QStringLiteral("No announcement yet."), QStringLiteral("Open the latest.")};
    AuthAnnouncement a;
    EXPECT_EQ(announcementDescription(a, texts), texts.noNotice);
    // An id alone is enough to count as a notice, so the general invitation to open it replaces
    // the text for none.
    a.id = QStringLiteral("7");
    EXPECT_EQ(announcementDescription(a, texts), texts.noticeDescription);
    a.message = QStringLiteral("  short\n\tnotice  ");
    EXPECT_EQ(announcementDescription(a, texts), QStringLiteral("short notice"));
    // Up to 48 code units after collapsing the message shows whole; beyond, its first 48 and "...".
    const QString fifty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    struct Case {
        QString message;
        QString shown;
    };
    // The limit is tested from both sides: 47 and 48 pass whole, 49 is cut. The last row is 62
    // long once collapsed; four words with their spaces make 44, so 4 letters of the fifth word
    // remain. Cutting before collapsing would keep fewer.
    const Case cases[] = {
        {fifty.left(47), fifty.left(47)},
        {fifty.left(48), fifty.left(48)},
        {fifty.left(49), fifty.left(48) + QStringLiteral("...")},
        // 48 once its runs of white space are one space each (54 as sent).
        {QStringLiteral("  ") + fifty.left(20) + QStringLiteral("\n\t ") + fifty.mid(20, 27) +
             QStringLiteral("  "),
         fifty.left(20) + QStringLiteral(" ") + fifty.mid(20, 27)},
        {QStringLiteral("abcdefghij  abcdefghij\nabcdefghij abcdefghij abcdefghij abcdefg"),
         QStringLiteral("abcdefghij abcdefghij abcdefghij abcdefghij abcd...")},
    };
    for (const Case& c : cases) {
        a.message = c.message;
        EXPECT_EQ(announcementDescription(a, texts), c.shown) << c.message.size();
    }
    // The message of the last row is still set, so this also shows that the title takes
    // precedence.
    a.title = QStringLiteral("  Maintenance  ");
    EXPECT_EQ(announcementDescription(a, texts), QStringLiteral("Maintenance"));
    // A panel's title is read as any text from outside: one plain line that turns nothing around.
    a.title = QStringLiteral("<b>Plan</b> \u202Eexe.gnp\n") + QString(500, QLatin1Char('x'));
    // "Plan exe.gnp " is 13 long once the tags and the direction override are gone and the line
    // break is a space. The x's fill the rest of the limit, and the ellipsis comes on top of it.
    // Titles end in the single character U+2026, whereas a cut message ends in three dots.
    EXPECT_EQ(announcementDescription(a, texts), QStringLiteral("Plan exe.gnp ") +
                                                     QString(kOutsideLineLength - 13, QLatin1Char('x')) +
                                                     QChar(0x2026));
}

TEST(QuickAccessTest, EntriesInTheirFixedOrder) {
    AuthLinks links;
    // Notice and support are offered even when the panel gives no links.
    EXPECT_EQ(quickAccessKinds(links),
              (QList<QuickAccessKind>{QuickAccessKind::notice, QuickAccessKind::support}));
    links.telegram = QStringLiteral("https://t.example/g");
    links.store = QStringLiteral("  ");
    links.invite = QStringLiteral("https://panel.example/#/register");
    links.store = QStringLiteral("https://panel.example/#/plan");
    // Telegram is set first and comes last, so the order does not follow the order of assignment;
    // support stays between store and Telegram.
    EXPECT_EQ(
        quickAccessKinds(links),
        (QList<QuickAccessKind>{QuickAccessKind::notice, QuickAccessKind::invite, QuickAccessKind::store,
                                QuickAccessKind::support, QuickAccessKind::telegram}));
}

TEST(QuickAccessTest, DisplayUrls) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"  https://panel.example/  ", "panel.example"},
        {"https://panel.example", "panel.example"},
        {"https://panel.example/store/plan?token=secret#frag", "panel.example/store/plan"},
        {"panel.example/path", "panel.example/path"},
        {"not a url at all", "not a url at all"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
    };
    // Only the host and path of a web address are shown: the scheme, a lone trailing slash, the
    // query and the fragment go, so a token in the query does not reach the screen. Text without a
    // scheme and the mailto address come back unchanged.
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(externalLinkDisplayUrl(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
    }
}

// Two functions answer the same question for different callers, so each address goes through both;
// a change to one that the other does not follow fails here.
TEST(QuickAccessTest, OnlyWebPagesOpen) {
    // The scheme may be in capitals, and white space around the address does not count against it.
    for (const char* url : {"https://panel.example/x", "HTTP://panel.example", " http://127.0.0.1:8080/a "}) {
        EXPECT_TRUE(isWebUrl(QString::fromUtf8(url))) << url;
        EXPECT_TRUE(accountLinkIsWebPage(QString::fromUtf8(url))) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share",
                            "ms-settings:", "https://", "", "panel.example"}) {
        EXPECT_FALSE(isWebUrl(QString::fromUtf8(url))) << url;
        EXPECT_FALSE(accountLinkIsWebPage(QString::fromUtf8(url))) << url;
    }
}

TEST(QuickAccessTest, SupportPageOnTheZonesOwnSiteOpensTheChat) {
    // The marking is passed in, so this test covers only the decision whether to apply it.
    const auto mark = [](const QString& url) { return url + QStringLiteral("?open_chat=1"); };
    // Capitals on purpose: the host is compared without regard to case, so the lower-case support
    // address below still counts as the zone's own.
    const QString site = QStringLiteral("https://Panel.Example");
    EXPECT_EQ(supportQuickAccessUrl(QStringLiteral(" https://panel.example/support "), site, mark),
              QStringLiteral("https://panel.example/support?open_chat=1"));
    // Another host gets its address back without the mark.
    EXPECT_EQ(supportQuickAccessUrl(QStringLiteral("https://help.other.example/chat"), site, mark),
              QStringLiteral("https://help.other.example/chat"));
    // A blank address stays empty; marking it would leave a bare "?open_chat=1".
    EXPECT_EQ(supportQuickAccessUrl(QStringLiteral("   "), site, mark), QString());
}

TEST(QuickAccessTest, LiveChatAddress) {
    // The address comes with a query and a fragment of its own to show that neither survives: the
    // result has only the parameters built here.
    const QString url =
        supportChatUrl(QStringLiteral("https://chat.example/chat?old=1#x"), QStringLiteral("site-id"),
                       QStringLiteral(" Jane Doe@mail.example "), QStringLiteral("zh-CN"));
    // The e-mail is trimmed, and its part before the at sign becomes the nickname. Values are
    // form-encoded, a space as a plus and the at sign as %40.
    EXPECT_EQ(url,
              QStringLiteral("https://chat.example/chat?website_id=site-id&user_email=Jane+Doe%40mail.example"
                             "&user_nickname=Jane+Doe&locale=zh-CN"));
    // A part before the at sign that is empty: the whole address is the nickname.
    const QUrlQuery q(QUrl(supportChatUrl(QStringLiteral("https://chat.example/c"), QStringLiteral("id"),
                                          QStringLiteral("@mail.example"), QString()))
                          .query());
    // Decoded fully, since the query holds the at sign in its encoded form.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("user_nickname"), QUrl::FullyDecoded),
              QStringLiteral("@mail.example"));
    // An empty locale leaves the parameter out instead of sending it without a value.
    EXPECT_FALSE(q.hasQueryItem(QStringLiteral("locale")));
    // No e-mail: only the site id and the locale.
    EXPECT_EQ(supportChatUrl(QStringLiteral("https://chat.example/c"), QStringLiteral("id"), QString(),
                             QStringLiteral("en")),
              QStringLiteral("https://chat.example/c?website_id=id&locale=en"));
    EXPECT_TRUE(supportChatConfigured());
}

TEST(AnnouncementDialogTest, ContentAndActions) {
    const AnnouncementDialogTexts en = announcementDialogTexts(QStringLiteral("en"));
    AuthAnnouncement a;
    a.message = QStringLiteral("  Hello  ");
    // Without a title the dialog uses its own, and without a link the message stands alone,
    // trimmed, with nothing to open.
    AnnouncementDialogContent c = announcementDialogContent(a, en);
    EXPECT_EQ(c.title, QStringLiteral("Latest Notice"));
    EXPECT_EQ(c.message, QStringLiteral("Hello"));
    EXPECT_FALSE(c.openable);

    AuthAnnouncement onlyUrl;
    onlyUrl.url = QStringLiteral(" https://panel.example/notice/1 ");
    // With only a link, a standard sentence takes the place of the message, and the trimmed
    // address follows after an empty line so the user can read where it leads.
    c = announcementDialogContent(onlyUrl, en);
    EXPECT_EQ(c.message,
              QStringLiteral("No announcement content is available yet.\n\nhttps://panel.example/notice/1"));
    EXPECT_TRUE(c.openable);

    AuthAnnouncement local;
    local.title = QStringLiteral("T");
    local.url = QStringLiteral("file:///home/user/.ssh/id_rsa");
    // The locale is written with an underscore and a region here, and still selects the Chinese
    // texts.
    c = announcementDialogContent(local, announcementDialogTexts(QStringLiteral("zh_CN")));
    EXPECT_EQ(c.title, QStringLiteral("T"));
    // The message is missing, so this is the start of the standard sentence; five characters are
    // enough to tell the language.
    EXPECT_EQ(c.message.left(5), QStringLiteral("当前没有可"));
    // A local file has an address but is not a web page, so the dialog must not offer to open it.
    EXPECT_FALSE(c.openable);
}

} // namespace
