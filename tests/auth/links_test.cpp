// Announcements (plain text, read tokens and marks, extraction from panel replies, the live notice)
// and the links document (its shapes, the composition with the remote configuration and the
// defaults) against the stand-in panel.

#include "auth/announcements.h"
#include "auth/auth_service.h"
#include "auth/links_service.h"
#include "sign_in_support.h"
#include "task_result.h"

using namespace varnel;
using namespace varnel::test;

namespace {

AuthAnnouncement announcement(const char* id, const char* version, const char* title = "",
                              bool popupOnce = true) {
    return AuthAnnouncement{.id = QString::fromUtf8(id),
                            .version = QString::fromUtf8(version),
                            .title = QString::fromUtf8(title),
                            .message = QString(),
                            .url = QString(),
                            .popupOnce = popupOnce};
}

// Signs in with the tests' account, so that later operations have a session and a draft.
AuthDraft signIn(AuthService& service, AuthSite site) {
    resultOf(service.loginAndImport(kSignInEmail, kSignInPassword, true, site));
    return service.loadDraftForSite(site);
}

} // namespace

TEST(AuthAnnouncements, MessagesBecomePlainText) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"one<br/>two</p><b>bold</b>", "one\ntwo\n\nbold"},
        {"  <P>A<BR >B<br>C</P>  ", "A\nB\nC"},
        // Decoded once: an entity written as text stays that text.
        {"&amp;lt;script&amp;gt; &nbsp;x", "&lt;script&gt;  x"},
        {"a &lt;b&gt; c", "a <b> c"},
        {"Costs: x &lt; 5 and y &gt; 3 end", "Costs: x < 5 and y > 3 end"},
        {"&quot;quoted&quot; &#39;single&#39; &amp;amp;", "\"quoted\" 'single' &amp;"},
        {"<a href=\"javascript:alert(1)\">link</a><img src=\"https://tracker.example/p.gif\">", "link"},
        // A bare "<" opens a tag: panels write it as an entity.
        {"5 < 6 and 7 > 3", "5  3"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(auth::_normalizeAnnouncementMessage(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
    }
    // What screens show of any announcement, whatever its source.
    const AuthAnnouncement raw{.title = QStringLiteral("<b>New</b>\n plans"),
                               .message = QStringLiteral("<p>Hi</p><img src=x onerror=y>")};
    EXPECT_EQ(raw.displayTitle(), QStringLiteral("New plans"));
    EXPECT_EQ(raw.displayMessage(), QStringLiteral("Hi"));
    // A panel's notice is decoded once on its way to the screen, not on arrival and again there.
    for (const Case& c : {Case{"Costs: x &lt; 5 and y &gt; 3 end", "Costs: x < 5 and y > 3 end"},
                          Case{"&amp;lt;b&amp;gt; stays", "&lt;b&gt; stays"}}) {
        SCOPED_TRACE(c.html);
        const AuthAnnouncement notice = auth::_extractAnnouncementFromPayload(
            Json{{"data", Json{{"title", "Notice"}, {"content", c.html}}}});
        EXPECT_EQ(notice.displayMessage(), QString::fromUtf8(c.text));
    }
}

TEST(AuthAnnouncements, ReadTokensContentAndMerge) {
    EXPECT_EQ(announcement(" 42 ", "v1").readToken(), QStringLiteral("id:42"));
    EXPECT_EQ(announcement("  ", " 2024-01-01 ").readToken(), QStringLiteral("version:2024-01-01"));
    const AuthAnnouncement bare = announcement("", "", " Title ");
    EXPECT_EQ(bare.readToken(), bare.signature());
    EXPECT_EQ(
        bare.signature(),
        QStringLiteral(R"({"id":"","version":"","title":" Title ","message":"","url":"","popupOnce":true})"));
    // Without id and version every change makes another announcement.
    EXPECT_NE(announcement("", "", "Title", false).readToken(), bare.readToken());

    EXPECT_FALSE(announcement(" ", "  ", "\t", false).hasContent());
    const AuthAnnouncement zone{.title = QStringLiteral("Zone"),
                                .message = QStringLiteral(" zone text "),
                                .url = QStringLiteral("https://zone.example"),
                                .popupOnce = false};
    const AuthAnnouncement live{.id = QStringLiteral(" 9 "), .title = QStringLiteral(" Live ")};
    const AuthAnnouncement merged = live.merge(zone);
    EXPECT_EQ(merged.id, QStringLiteral("9"));
    EXPECT_EQ(merged.title, QStringLiteral("Live"));
    EXPECT_EQ(merged.message, QStringLiteral("zone text"));
    EXPECT_EQ(merged.url, QStringLiteral("https://zone.example"));
    EXPECT_TRUE(merged.popupOnce);
    EXPECT_FALSE(AuthAnnouncement{}.merge(zone).popupOnce);
}

TEST(AuthAnnouncements, ReadMarksArePerZoneAndOneAtATime) {
    TestStore store;
    AuthRemoteConfigService service(AuthRemoteConfigServiceOptions{.store = store.access()});
    const AuthAnnouncement first = announcement("1", "");
    const AuthAnnouncement second = announcement("2", "");
    EXPECT_TRUE(service.hasReadAnnouncement(AuthSite::zone1, announcement(" ", " ")));
    EXPECT_FALSE(service.hasReadAnnouncement(AuthSite::zone1, first));
    service.markAnnouncementRead(AuthSite::zone1, first);
    EXPECT_EQ(store.store->getString(QStringLiteral("auth.announcement.read.zone1")), QStringLiteral("id:1"));
    EXPECT_TRUE(service.hasReadAnnouncement(AuthSite::zone1, first));
    EXPECT_FALSE(service.hasReadAnnouncement(AuthSite::zone2, first));
    service.markAnnouncementRead(AuthSite::zone1, second);
    EXPECT_FALSE(service.hasReadAnnouncement(AuthSite::zone1, first));
    EXPECT_TRUE(service.hasReadAnnouncement(AuthSite::zone1, second));
}

TEST(AuthAnnouncements, ExtractedFromAnyReplyShape) {
    struct Case {
        const char* name;
        const char* reply;
        AuthAnnouncement expected;
    };
    const Case cases[] = {
        {"numeric id and times give an announcement known by its signature",
         R"({"data":[{"id":1,"title":"Welcome","content":"<p>Hi<br/>there</p>","updated_at":1700000000}],"total":1})",
         // Kept as the panel wrote it; the screens decode it once (displayMessage gives "Hi\nthere").
         AuthAnnouncement{.title = QStringLiteral("Welcome"),
                          .message = QStringLiteral("<p>Hi<br/>there</p>")}},
        {"the first notice of the list with content",
         R"({"data":{"list":[{"id":"a","title":"  "},{"notice_id":"b","subject":"S","href":"https://n.example"}]}})",
         AuthAnnouncement{.id = QStringLiteral("b"),
                          .title = QStringLiteral("S"),
                          .url = QStringLiteral("https://n.example")}},
        {"a data text holding an object",
         R"({"status":"success","data":"{\"notice\":{\"name\":\"N\",\"body\":\"B\",\"createdAt\":\"2024\"}}"})",
         AuthAnnouncement{.version = QStringLiteral("2024"),
                          .title = QStringLiteral("N"),
                          .message = QStringLiteral("B")}},
        {"an object that is itself the notice", R"({"key":"k","text":"T"})",
         AuthAnnouncement{.id = QStringLiteral("k"), .message = QStringLiteral("T")}},
        {"nothing that looks like one", R"({"data":[],"status":"success","total":0})", AuthAnnouncement{}},
        {"a reply envelope's message is not an announcement",
         R"({"status":"success","message":"操作成功","data":[{"title":"T","content":"C"}],"error":null})",
         AuthAnnouncement{.title = QStringLiteral("T"), .message = QStringLiteral("C")}},
        {"an envelope without a notice has none", R"({"status":"success","message":"操作成功","data":[]})",
         AuthAnnouncement{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthAnnouncement got = auth::_extractAnnouncementFromPayload(Json::parse(c.reply));
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(auth::_extractAnnouncementFromPayload(Json::parse(cases[0].reply)).displayMessage(),
              QStringLiteral("Hi\nthere"));
    EXPECT_EQ(auth::_extractAnnouncementFromPayload(std::nullopt), AuthAnnouncement{});
}

TEST(AuthAnnouncements, TitleMessageAndAddressAreBounded) {
    const QString pair = QStringLiteral("\U0001F600"); // two UTF-16 units
    struct Case {
        const char* name;
        AuthAnnouncement given;
        qsizetype titleSize, messageSize;
        bool urlKept;
    };
    const Case cases[] = {
        {"within the limits nothing changes",
         AuthAnnouncement{.title = QString(200, u't'),
                          .message = QString(64 * 1024, u'm'),
                          .url = QStringLiteral("https://n.example/") + QString(4000, u'p')},
         200, 64 * 1024, true},
        {"a 2 MB title and a 20 MB message are cut",
         AuthAnnouncement{.title = QString(2 * 1024 * 1024, u't'),
                          .message = QString(20 * 1024 * 1024, u'm')},
         200, 64 * 1024, true},
        {"a cut never splits a surrogate pair", AuthAnnouncement{.title = QString(198, u't') + pair + pair},
         199, 0, true},
        {"an overlong address is dropped", AuthAnnouncement{.url = QString(5000, u'u')}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthAnnouncement got = c.given.bounded();
        EXPECT_EQ(got.title.size(), c.titleSize);
        EXPECT_EQ(got.message.size(), c.messageSize);
        EXPECT_EQ(got.url, c.urlKept ? c.given.url : QString());
        if (got.title != c.given.title) {
            EXPECT_TRUE(got.title.endsWith(QChar(0x2026)));
            EXPECT_FALSE(got.title.chopped(1).back().isHighSurrogate());
        }
    }
    // A panel's notice is bounded as it is read.
    const Json reply = Json{{"data", Json{{"title", std::string(2 * 1024 * 1024, 'T')},
                                          {"content", std::string(20 * 1024 * 1024, 'C')}}}};
    const AuthAnnouncement live = auth::_extractAnnouncementFromPayload(reply);
    EXPECT_EQ(live.title.size(), kAnnouncementTitleLimit);
    EXPECT_LE(live.message.size(), kAnnouncementMessageLimit);
}

TEST(AuthLinksDocument, ShapesOfTheDocument) {
    struct Case {
        const char* name;
        const char* body;
        AuthSite site;
        const char* home;
        const char* store;
        const char* support;
    };
    const Case cases[] = {
        {"a zone section under data", R"({"data":{"zone2":{"store":"  https://s.example/shop  "}}})",
         AuthSite::zone2, "<web>", "https://s.example/shop", ""},
        {"the platform section when the zone section names nothing",
         R"({"zone1":{"other":1,"windows":{"supportUrl":"https://w.example/help"}}})", AuthSite::zone1,
         "<web>", "", "https://w.example/help"},
        {"android before windows",
         R"({"1":{"windows":{"store":"https://w.example"},"android":{"store":"https://a.example"}}})",
         AuthSite::zone1, "<web>", "https://a.example", ""},
        {"the top level without a zone member",
         R"({"data":{"homeUrl":"https://h.example","shop":"https://x.example"}})", AuthSite::zone2,
         "https://h.example", "https://x.example", ""},
        {"numbers and blanks are passed over for the next key",
         R"({"xboard":{"storeUrl":5,"store_url":"  ","store":"https://third.example","supportUrl":"https://s"}})",
         AuthSite::zone2, "<web>", "https://third.example", "https://s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto links = AuthLinksService::_parseLinks(Json::parse(c.body), c.site);
        ASSERT_TRUE(links.has_value());
        const QString web = authBuiltinValues().zone(c.site).webBaseUrl;
        const QString home = QString::fromUtf8(c.home).replace(QStringLiteral("<web>"), web);
        EXPECT_EQ(links->home, home);
        EXPECT_EQ(links->login, home);
        EXPECT_EQ(links->store, QString::fromUtf8(c.store));
        EXPECT_EQ(links->support, QString::fromUtf8(c.support));
        EXPECT_EQ(links->register_, AuthSiteExtension::registerUrl(c.site));
        EXPECT_EQ(links->forgotPassword, AuthSiteExtension::forgotPasswordUrl(c.site));
    }
    EXPECT_FALSE(
        AuthLinksService::_parseLinks(Json::parse(R"({"data":{"zone1":{"x":1}}})"), AuthSite::zone1));

    const auto popup = [](const char* value) {
        const Json body{{"announcement", Json{{"title", "T"}, {"popupOnce", Json::parse(value)}}}};
        return AuthLinksService::_parseLinks(body, AuthSite::zone1)->announcement.popupOnce;
    };
    EXPECT_FALSE(popup(R"("0")"));
    EXPECT_FALSE(popup("false"));
    EXPECT_TRUE(popup(R"("no")"));
    EXPECT_TRUE(popup("0"));
    const Json flat{{"noticeText", "Flat notice"}, {"notice_url", "https://n.example"}};
    const auto links = AuthLinksService::_parseLinks(flat, AuthSite::zone1);
    ASSERT_TRUE(links.has_value());
    EXPECT_EQ(links->announcement.message, QStringLiteral("Flat notice"));
    EXPECT_EQ(links->announcement.url, QStringLiteral("https://n.example"));
}

TEST(AuthLinksDocument, ComposedFromConfigurationDocumentDefaultsAndLiveNotice) {
    PanelSignInRig panel;
    TestStore store;
    // The cached remote configuration of zone 2 names every link: the panel is not asked.
    const Json document{
        {"zones", Json{{"zone2", Json{{"links", Json{{"home", "https://home.example"},
                                                     {"login", "https://home.example/#/login"},
                                                     {"register", "https://home.example/#/register"},
                                                     {"forgotPassword", "https://home.example/#/forgot"},
                                                     {"store", "https://home.example/#/plan"}}}}}}}};
    store.store->setString(QString::fromLatin1(auth::kRemoteConfigCacheKey),
                           QString::fromStdString(document.dump()));
    AuthService service(optionsFor(store));
    panel.clearRequests();
    const AuthLinks zone2 = resultOf(service.loadLinks(AuthSite::zone2));
    EXPECT_EQ(panel.count(QStringLiteral("GET /xboard/api/v1/client/app-links")), 0);
    EXPECT_EQ(zone2.home, QStringLiteral("https://home.example"));
    EXPECT_EQ(zone2.store, QStringLiteral("https://home.example/#/plan"));
    EXPECT_TRUE(zone2.support.isEmpty());

    // A zone whose configuration names no link at all (no web site, no chat group) takes the panel's
    // document, once per service.
    AuthBuiltinValues bare = authBuiltinValues();
    bare.zone1.webBaseUrl.clear();
    bare.telegramGroupUrl.clear();
    ScopedBuiltinValues noLinks(bare);
    const AuthLinks zone1 = resultOf(service.loadLinks(AuthSite::zone1));
    EXPECT_EQ(zone1.store, panel.panel.url(QStringLiteral("/web/zone1/#/plan")));
    EXPECT_EQ(zone1.support, panel.panel.url(QStringLiteral("/web/zone1/#/ticket")));
    EXPECT_EQ(zone1.announcement.title, QStringLiteral("Stand-in panel"));
    resultOf(service.loadLinks(AuthSite::zone1));
    EXPECT_EQ(panel.count(QStringLiteral("GET /api/v1/client/app-links")), 1);
    EXPECT_TRUE(resultOf(service.loadLinks(AuthSite::zone1, std::nullopt)).announcement.id ==
                QStringLiteral("panel-links-1"));

    // Signed in: the live notice replaces the zone's announcement, in plain text.
    const AuthDraft draft = signIn(service, AuthSite::zone1);
    const AuthLinks live = resultOf(service.loadLinks(AuthSite::zone1, draft));
    EXPECT_EQ(live.announcement.title, QStringLiteral("Welcome"));
    EXPECT_EQ(live.announcement.displayMessage(),
              QStringLiteral("Welcome to the stand-in panel.\nEnjoy the demo."));
    // The notice's numeric id is no text: the blank is filled from the zone's announcement.
    EXPECT_EQ(live.announcement.id, QStringLiteral("panel-links-1"));
    EXPECT_TRUE(live.announcement.popupOnce);
    // No live notice: the zone's stays.
    panel.setSwitches(Json{{"notice", "none"}});
    EXPECT_EQ(resultOf(service.loadLinks(AuthSite::zone1, draft)).announcement, zone1.announcement);
    panel.setSwitches(Json{{"notice", nullptr}});
}

TEST(AuthLinksDocument, AFailedDocumentGivesTheDefaultsOnce) {
    PanelSignInRig panel;
    panel.setSwitches(Json{{"app-links", "none"}});
    AuthLinksService links;
    panel.clearRequests();
    const AuthLinks first = resultOf(links.loadLinks(AuthSite::zone2));
    EXPECT_EQ(first, AuthService::_defaultLinksForSite(AuthSite::zone2));
    EXPECT_TRUE(first.invite.isEmpty());
    resultOf(links.loadLinks(AuthSite::zone2));
    EXPECT_EQ(panel.count(QStringLiteral("GET /xboard/api/v1/client/app-links")), 1);

    // A panel that is down: the defaults, and nothing raised.
    panel.setSwitches(Json{{"app-links", nullptr}, {"status", "502"}});
    AuthLinksService down;
    EXPECT_EQ(resultOf(down.loadLinks(AuthSite::zone1)), AuthService::_defaultLinksForSite(AuthSite::zone1));
}

TEST(AuthAnnouncements, LiveNoticeInBothFlavoursAndNeverAFailure) {
    PanelSignInRig panel;
    TestStore store;
    AuthService service(optionsFor(store));
    for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        SCOPED_TRACE(enumName(site).data());
        const AuthDraft draft = signIn(service, site);
        const AuthAnnouncement notice = resultOf(service._loadLiveAnnouncement(draft));
        EXPECT_EQ(notice.title, QStringLiteral("Welcome"));
        EXPECT_EQ(notice.readToken(), notice.signature());
    }
    // A rejected session and no password to sign in again: the empty announcement.
    panel.setSwitches(Json{{"session", "reject"}});
    AuthDraft noPassword = service.loadDraftForSite(AuthSite::zone1);
    noPassword.password.clear();
    EXPECT_EQ(resultOf(service._loadLiveAnnouncement(noPassword)), AuthAnnouncement{});
    panel.setSwitches(Json{{"session", nullptr}, {"status", "500"}});
    EXPECT_EQ(resultOf(service._loadLiveAnnouncement(noPassword)), AuthAnnouncement{});
}
