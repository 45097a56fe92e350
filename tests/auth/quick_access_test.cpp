// Quick-login, invite and support links: the pure steps as tables, and the panel requests against the
// stand-in panel in both flavours.

#include "auth/auth_service.h"
#include "auth/quick_access.h"
#include "sign_in_support.h"
#include "task_result.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// This base has a path but no trailing slash, so the expected URLs below show "#" joined straight
// onto "/app".
const QString kWeb = QStringLiteral("https://web.example/app");

// A null pointer in a table stands for "no result", which the checks must tell apart from an empty
// string.
std::optional<QString> opt(const char* text) {
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace

// A link becomes an in-app route only if it is relative or on the host of kWeb; another host or a
// blank link gives no value.
TEST(AuthQuickAccess, RedirectsOfFrontEndLinks) {
    struct Case {
        const char* link;
        const char* redirect;
    };
    // The fragment wins over the path, and an empty route becomes "/dashboard". Without a fragment
    // the path and query are the route, with repeated slashes collapsed: "//knowledge//faq?id=3"
    // gives "/knowledge/faq?id=3". The host matches in any letter case, and a missing leading
    // slash is added.
    const Case cases[] = {
        {"#/plan", "/plan"},
        {"/#/", "/dashboard"},
        {"#/", "/dashboard"},
        {"plan", "/plan"},
        {"/#/order/5", "/order/5"},
        {"https://web.example", "/dashboard"},
        {"https://WEB.example/app/#/plan?x=1", "/plan?x=1"},
        {"https://web.example/app/#plan", "/plan"},
        {"https://web.example//knowledge//faq?id=3", "/knowledge/faq?id=3"},
        {"https://other.example/#/plan", nullptr},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(auth::_resolveFrontendRedirect(QString::fromUtf8(c.link), kWeb), opt(c.redirect));
    }
    // A garbled link of a great many "#" is walked, not recursed into.
    EXPECT_EQ(
        auth::_resolveFrontendRedirect(QString(500000, QLatin1Char('#')) + QStringLiteral("/plan"), kWeb),
        opt("/plan"));
}

TEST(AuthQuickAccess, QuickLoginUrlsLandOnTheZonesFrontEnd) {
    struct Case {
        const char* quick;
        const char* redirect;
        const char* expected;
    };
    // The verify value moves from the panel's host to the front end's login route, from the
    // fragment or from a plain query alike. It is decoded and encoded again, so "a%20b" comes out
    // as "a+b", and an old redirect is replaced rather than repeated. The two URLs that are not on
    // a login route come back unchanged.
    const Case cases[] = {
        {"https://panel.example/#/login?verify=abc", "/plan",
         "https://web.example/app#/login?verify=abc&redirect=/plan"},
        {"https://panel.example/#/login?verify=a%20b&redirect=/old", "#/plan",
         "https://web.example/app#/login?verify=a+b&redirect=/plan"},
        {"https://panel.example/login?verify=x", "plan",
         "https://web.example/app#/login?verify=x&redirect=/plan"},
        {"https://panel.example/#/?verify=x", "", "https://panel.example/#/?verify=x"},
        {"https://panel.example/", "/plan", "https://panel.example/"},
        {"  ", "/plan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quick);
        EXPECT_EQ(authNormalizeQuickLoginUrl(QString::fromUtf8(c.quick), kWeb, QString::fromUtf8(c.redirect)),
                  QString::fromUtf8(c.expected));
    }
    // A front end without a host leaves the URL as the panel gave it.
    EXPECT_EQ(authNormalizeQuickLoginUrl(QStringLiteral("https://p.example/#/login?v=1"),
                                         QStringLiteral("/web"), QStringLiteral("/plan")),
              QStringLiteral("https://p.example/#/login?v=1"));
    // The blank parameter is dropped, and "&" and "=" inside a value are escaped so that they
    // cannot split the query. A base without a path gets a slash before "#", unlike the "/app"
    // base above.
    EXPECT_EQ(auth::_authBuildFrontendHashRoute(QStringLiteral("https://w.example"),
                                                {{QStringLiteral("a"), QStringLiteral(" ")},
                                                 {QStringLiteral("b"), QStringLiteral("x&y=z")}},
                                                QStringLiteral("//login")),
              QStringLiteral("https://w.example/#/login?b=x%26y%3Dz"));

    struct Body {
        const char* json;
        const char* url;
    };
    // The URL may be the whole body, the text in "data", or a key of the object in "data". A blank
    // "url" does not end the search: the fourth body goes on to data.url. A null or blank body
    // gives no value, not an empty string.
    const Body bodies[] = {
        {R"("  https://q.example/#/login  ")", "https://q.example/#/login"},
        {R"({"data":"https://q.example/a"})", "https://q.example/a"},
        {R"({"data":{"link":"https://q.example/b"}})", "https://q.example/b"},
        {R"({"url":" ","data":{"url":"https://q.example/c"}})", "https://q.example/c"},
        {R"({"data":null})", nullptr},
        {R"("   ")", nullptr},
    };
    for (const Body& b : bodies) {
        SCOPED_TRACE(b.json);
        EXPECT_EQ(auth::_extractQuickLoginUrl(Json::parse(b.json)), opt(b.url));
    }
}

TEST(AuthQuickAccess, InviteCodesAndLinks) {
    struct Code {
        const char* text;
        bool looks;
    };
    // Digits alone need more length than mixed text: "12345" is refused and "123456" accepted,
    // while "abcd" passes with four characters. White space around a code is trimmed, but inside
    // it is refused, as is a dot.
    const Code codes[] = {{"abcd", true},   {"ab1_-", true}, {"1234", false},  {"12345", false},
                          {"123456", true}, {"ab", false},   {"ab.cd", false}, {" Xy9z ", true},
                          {"", false},      {"ab cd", false}};
    for (const Code& c : codes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(auth::_looksLikeInviteCode(QString::fromUtf8(c.text)), c.looks);
    }

    struct With {
        const char* link;
        const char* base;
        const char* code;
        const char* expected;
    };
    // A "{code}" placeholder is filled in place. Otherwise any old code parameter is removed and
    // the new one is appended last, so "code=OLD&x=1" becomes "x=1&code=NEW1". A blank link is
    // built from the base, or stays empty without one, and a blank code leaves the link alone.
    const With withs[] = {
        {"https://w.example/#/register?code={code}", "", "AB 12", "https://w.example/#/register?code=AB+12"},
        {"https://w.example/r?code=OLD&x=1", "", "NEW1", "https://w.example/r?x=1&code=NEW1"},
        {"https://w.example/r?x=1&code=OLD", "", "NEW1", "https://w.example/r?x=1&code=NEW1"},
        {"https://w.example/r?code=OLD", "", "NEW1", "https://w.example/r?code=NEW1"},
        {"", "https://w.example/", "abcd", "https://w.example/#/register?code=abcd"},
        {"  ", "", "abcd", ""},
        {"https://w.example/r", "", "  ", "https://w.example/r"},
    };
    for (const With& w : withs) {
        SCOPED_TRACE(w.link);
        EXPECT_EQ(auth::_withInviteCode(QString::fromUtf8(w.link), QString::fromUtf8(w.base),
                                        QString::fromUtf8(w.code)),
                  QString::fromUtf8(w.expected));
    }

    struct Url {
        const char* url;
        bool hasCode;
        const char* code;
    };
    // The two functions differ on purpose in the fourth row: a code in the path after "/invite/"
    // can be extracted, yet only a code parameter, in the query or the fragment, counts as having
    // one. An unfilled placeholder is no code for either.
    const Url urls[] = {
        {"https://w.example/#/register?code=abcd", true, "abcd"},
        {"https://w.example/?code=abcd", true, "abcd"},
        {"https://w.example/#/register?code={code}", false, nullptr},
        {"https://w.example/invite/Zx81q", false, "Zx81q"},
        {"https://w.example/docs/Zx81q", false, nullptr},
        {"https://w.example/#/register", false, nullptr},
        {"", false, nullptr},
    };
    for (const Url& u : urls) {
        SCOPED_TRACE(u.url);
        EXPECT_EQ(auth::_inviteUrlHasCode(QString::fromUtf8(u.url)), u.hasCode);
        EXPECT_EQ(auth::_extractInviteCodeFromUrl(QString::fromUtf8(u.url)), opt(u.code));
    }
}

TEST(AuthQuickAccess, InviteLinksFromPanelPayloads) {
    const QString link = QStringLiteral("https://w.example/#/register");
    // The optional keeps an absent payload (nullopt) apart from one that arrived empty ("{}"). A
    // mistyped fixture makes the parse throw, so the test fails instead of running on bad data.
    auto j = [](const char* text) { return std::optional<Json>(Json::parse(text)); };
    struct Case {
        const char* name;
        std::optional<Json> info, subscription, invites;
        const char* expected;
    };
    // A ready link in the payload is returned trimmed and as it is, while a bare code is put into
    // the register link. A plain "code" key at the top of the user information is ignored, but the
    // same key inside "referral" is taken.
    const Case cases[] = {
        {"the user information's own link, even without a code",
         j(R"({"data":{"invite_url":" https://i.example/x "}})"), std::nullopt, std::nullopt,
         "https://i.example/x"},
        {"a code in the invite list", j("{}"), j("{}"),
         j(R"({"data":{"codes":[{"id":1,"code":"DEMO42ab"}],"stat":[0,1]}})"),
         "https://w.example/#/register?code=DEMO42ab"},
        {"the generic code key counts only in invite payloads", j(R"({"code":"abcdef"})"), std::nullopt,
         std::nullopt, "https://w.example/#/register"},
        {"a nested referral object", j(R"({"data":{"referral":{"code":"Ref123"}}})"), std::nullopt,
         std::nullopt, "https://w.example/#/register?code=Ref123"},
        {"a payload code key", std::nullopt, j(R"({"data":{"invite_code":"zz99zz"}})"), std::nullopt,
         "https://w.example/#/register?code=zz99zz"},
        {"an invite reply that is a bare code", std::nullopt, std::nullopt, j(R"("Qwer7")"),
         "https://w.example/#/register?code=Qwer7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function takes the subscription before the user information, the reverse of the
        // order in Case. Both have the same type, so a swap here would compile.
        EXPECT_EQ(auth::_extractInviteUrlFromPayloads(link, QStringLiteral("https://w.example"),
                                                      c.subscription, c.info, c.invites),
                  QString::fromUtf8(c.expected));
    }
    // Without a link or payloads the register route is built from the base, whose trailing slash
    // is not doubled.
    EXPECT_EQ(auth::_extractInviteUrlFromPayloads(QString(), QStringLiteral("https://w.example/"),
                                                  std::nullopt, std::nullopt, std::nullopt),
              QStringLiteral("https://w.example/#/register"));
}

TEST(AuthQuickAccess, SupportPagesOpenTheChat) {
    struct Case {
        const char* url;
        const char* expected;
    };
    // When the URL has a fragment, the flag goes into the fragment's own query, even if there is
    // an ordinary query before it: "?q=1#/chat" becomes "?q=1#/chat?open_chat=1". An existing flag
    // is overwritten where it stands, so the other parameters keep their order.
    const Case cases[] = {
        {"https://s.example/#/ticket?id=7", "https://s.example/#/ticket?id=7&open_chat=1"},
        {"https://s.example/help?lang=en", "https://s.example/help?lang=en&open_chat=1"},
        {"https://s.example/help?open_chat=0&x=1", "https://s.example/help?open_chat=1&x=1"},
        {"https://s.example/?q=1#/chat", "https://s.example/?q=1#/chat?open_chat=1"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(authBuildSupportPageUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.expected));
    }
}

TEST(AuthQuickAccess, AgainstTheStandinPanel) {
    // Locals are destroyed in reverse order, so the service goes first, while the store and the
    // panel it was set up with still exist.
    PanelSignInRig panel;
    TestStore store;
    AuthService service(optionsFor(store));
    for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        SCOPED_TRACE(enumName(site).data());
        resultOf(service.loginAndImport(kSignInEmail, kSignInPassword, true, site));
        const AuthDraft draft = service.loadDraftForSite(site);
        const QString web = authBuiltinValues().zone(site).webBaseUrl;

        const QString quick = resultOf(service.resolveQuickAccessUrl(draft, QStringLiteral("#/plan")));
        // The verify value comes from the panel, so only the text before and after it is compared.
        EXPECT_TRUE(quick.startsWith(web + QStringLiteral("#/login?verify="))) << quick.toStdString();
        EXPECT_TRUE(quick.endsWith(QStringLiteral("&redirect=/plan"))) << quick.toStdString();

        // Another host: unchanged, and the panel is not asked.
        panel.clearRequests();
        EXPECT_EQ(
            resultOf(service.resolveQuickAccessUrl(draft, QStringLiteral(" https://elsewhere.example/#/x "))),
            QStringLiteral("https://elsewhere.example/#/x"));
        // The requests were cleared just before the call, so the earlier sign-in and quick login
        // cannot show up in this count.
        EXPECT_EQ(panel.count(QStringLiteral("POST")), 0);

        const QString invite = resultOf(service.resolveInviteUrl(draft, web + QStringLiteral("/#/register")));
        EXPECT_EQ(invite, web + QStringLiteral("/#/register?code=DEMO42ab"));
        // A blank link stays blank here, although _extractInviteUrlFromPayloads would build a
        // register link from a base.
        EXPECT_EQ(resultOf(service.resolveInviteUrl(draft, QStringLiteral("  "))), QString());
    }

    // The panel's other reply shapes.
    const AuthDraft draft = service.loadDraftForSite(AuthSite::zone1);
    // Both reply shapes must lead to the same kind of result, here with "/#/" turned into
    // "/dashboard".
    for (const char* shape : {"text", "object"}) {
        SCOPED_TRACE(shape);
        panel.setSwitches(Json{{"quick-login", shape}});
        EXPECT_TRUE(resultOf(service.resolveQuickAccessUrl(draft, QStringLiteral("/#/")))
                        .endsWith(QStringLiteral("&redirect=/dashboard")));
    }
    // Refused everywhere: the link as it was.
    panel.setSwitches(Json{{"quick-login", "fail"}});
    // The relative link is returned as text, so the caller still gets a result when the quick
    // login is refused.
    EXPECT_EQ(resultOf(service.resolveQuickAccessUrl(draft, QStringLiteral("#/plan"))),
              QStringLiteral("#/plan"));
    panel.setSwitches(Json{{"quick-login", nullptr}, {"status", "502"}});
    const QString zoneInvite = authBuiltinValues().zone1.webBaseUrl + QStringLiteral("/#/register");
    // With the panel answering 502, the link comes back without a code rather than as an error.
    EXPECT_EQ(resultOf(service.resolveInviteUrl(draft, zoneInvite)), zoneInvite);
}

TEST(AuthQuickAccess, AnInviteCodeIsGeneratedWhenTheAccountHasNone) {
    PanelSignInRig panel{QStringList{QStringLiteral("--invite-code=none")}};
    TestStore store;
    AuthService service(optionsFor(store));
    resultOf(service.loginAndImport(kSignInEmail, kSignInPassword, false, AuthSite::zone2));
    const AuthDraft draft = service.loadDraftForSite(AuthSite::zone2);
    const QString web = authBuiltinValues().zone2.webBaseUrl;
    // Clearing after the sign-in leaves only the invite requests to be counted below.
    panel.clearRequests();
    const QString invite =
        resultOf(service.resolveInviteUrl(draft, web + QStringLiteral("/#/register?code={code}")));
    EXPECT_TRUE(invite.startsWith(web + QStringLiteral("/#/register?code=NEW"))) << invite.toStdString();
    // One save between two fetches: the first fetch finds no code, the save makes one, and the
    // second fetch reads it. The new code then fills the "{code}" placeholder. A second save would
    // create a spare code, so the count is exact.
    EXPECT_EQ(panel.count(QStringLiteral("GET /xboard/api/v1/user/invite/save")), 1);
    EXPECT_EQ(panel.count(QStringLiteral("GET /xboard/api/v1/user/invite/fetch")), 2);
}
