// Quick-login, invite and support links.

#include "auth/quick_access.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/json_values.h"

namespace varnel {

namespace {

// Tolerant parsing lets QUrl repair small mistakes, such as a stray space, before it judges the
// text. An empty text is not valid either, so callers also get none for a blank front-end base.
std::optional<QUrl> parseUrl(const QString& text) {
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

// Keeps each key once. An existing key keeps its position and takes the new value; a new key goes
// to the end. Setting "a" to 3 in a=1, b=2 gives a=3, b=2.
void setParam(auth::QueryParams& params, const QString& key, const QString& value) {
    for (auto& [k, v] : params) {
        if (k == key) {
            v = value;
            return;
        }
    }
    params.append({key, value});
}

// The "+" must become a space before the percent escapes are decoded. In the other order an
// escaped plus would turn into a space too: "a+b%2Bc" has to read as "a b+c".
QString decodeComponent(QString text) {
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Reverses _splitQuery by encoding each key and value again. The text may differ from the one that
// was split: a bare "x" comes back as "x=", and a repeated key comes back once.
QString joinParams(const auth::QueryParams& params) {
    QStringList items;
    for (const auto& [key, value] : params) {
        items.append(auth::_queryEncode(key) + QLatin1Char('=') + auth::_queryEncode(value));
    }
    return items.join(QLatin1Char('&'));
}

// Finds a code parameter at the start of a fragment or after "?" or "&", so "promocode=" does not
// match. Group 2 holds the value, which ends before the next "&" or "#"; callers depend on that
// group number. The static pattern is compiled once.
const QRegularExpression& fragmentCodePattern() {
    static const QRegularExpression pattern(QStringLiteral("(^|[?&])code=([^&#]+)"));
    return pattern;
}

const auth::Keys kInviteUrlKeys = {"inviteUrl", "invite_url",  "inviteLink",   "invite_link",
                                   "invite",    "referralUrl", "referral_url", "referUrl",
                                   "refer_url", "shareUrl",    "share_url"};
// The keys "invite" is found under in both lists are read differently: there as a text that is the
// link, here as an object to search further.
const auth::Keys kNestedInviteKeys = {"invite",   "inviteInfo",   "invite_info",
                                      "referral", "referralInfo", "referral_info",
                                      "share",    "shareInfo",    "share_info"};

} // namespace

// ---- query texts -----------------------------------------------------------------------------------

QString auth::_queryEncode(const QString& text) {
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
    // A real plus has already become "%2B" at this point, so the "+" written for a space cannot be
    // confused with it: "a b+c" becomes "a+b%2Bc", which decodeComponent reads back unchanged.
    encoded.replace(QLatin1String("%20"), QLatin1String("+"));
    return encoded;
}

// Takes a query that is still percent-encoded. It is cut at "&" and "=" before anything is
// decoded, so an escaped "&" inside a value does not split it. For a repeated key the last value
// wins, at the first one's position.
auth::QueryParams auth::_splitQuery(const QString& query) {
    QueryParams params;
    for (const QString& item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "a=b=c" gives the value "b=c". An item without "=" is a
        // key with an empty value, and an item without a key is dropped.
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString key = decodeComponent(eq < 0 ? item : item.left(eq));
        const QString value = eq < 0 ? QString() : decodeComponent(item.mid(eq + 1));
        if (!key.isEmpty()) {
            setParam(params, key, value);
        }
    }
    return params;
}

// ---- quick access ----------------------------------------------------------------------------------

std::optional<QString> auth::_normalizeRedirectPath(const QString& path) {
    // Walks a view instead of recursing on copies: a link of the provider's made of thousands of "#"
    // must neither exhaust the stack nor copy itself once per "#".
    QStringView p = QStringView(path).trimmed();
    // Each pass either returns or shortens the view by at least one character, so the loop ends.
    // "##plan" goes through "#plan" and "plan" to "/plan"; a lone "#" ends empty and gives none.
    while (true) {
        if (p.isEmpty()) {
            return std::nullopt;
        }
        // The root in each of its spellings means the dashboard. This has to be tested before the
        // prefixes are cut, or "/" would be returned as an ordinary path below.
        if (p == u"/" || p == u"#/" || p == u"/#/") {
            return QStringLiteral("/dashboard");
        }
        if (p.startsWith(u"/#/")) {
            // Drops "/#" but keeps the slash after it: "/#/plan" becomes "/plan", which the next
            // pass returns.
            p = p.mid(2).trimmed();
        } else if (p.startsWith(u'#')) {
            p = p.mid(1).trimmed();
        } else if (p.startsWith(u'/')) {
            return p.toString();
        } else {
            return QLatin1Char('/') + p.toString();
        }
    }
}

// Gives none for a blank fragment, which tells _resolveFrontendRedirect to use the URL's path
// instead. A fragment of just "/" is not blank and becomes "/dashboard".
std::optional<QString> auth::_normalizeFragmentRedirect(const QString& fragment) {
    QString f = fragment.trimmed();
    if (f.isEmpty()) {
        return std::nullopt;
    }
    if (!f.startsWith(QLatin1Char('/')) && f.startsWith(QLatin1Char('#'))) {
        f.remove(0, 1);
    }
    return _normalizeRedirectPath(f);
}

// Turns a link into a path within the front end, the form the one-time sign-in takes as its
// redirect. None means there is no such path, and quickAccessZoneVisit then leaves the link alone.
std::optional<QString> auth::_resolveFrontendRedirect(const QString& url, const QString& frontendBase) {
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // A text without a scheme separator is taken as a path of the front end, whatever the base is;
    // the base matters only for the URLs handled below.
    if (!text.contains(QLatin1String("://"))) {
        return _normalizeRedirectPath(text);
    }
    const auto link = parseUrl(text);
    const auto base = parseUrl(frontendBase.trimmed());
    if (!link || !base) {
        return std::nullopt;
    }
    // The hosts are compared only when both are present. A relative text gets this far when its
    // query contains "://", and its empty host counts as the front end's own.
    if (!link->host().isEmpty() && !base->host().isEmpty() &&
        link->host().compare(base->host(), Qt::CaseInsensitive) != 0) {
        // Not a page of the front end: it opens as it is.
        return std::nullopt;
    }
    // The fragment goes first because the front end routes by hash: in a link ending in "/#/plan"
    // the page is "/plan", while the path is only "/".
    if (auto redirect = _normalizeFragmentRedirect(link->fragment(QUrl::FullyEncoded))) {
        return redirect;
    }
    // Rebuilds the path without blank segments, so "/a//b/" becomes "/a/b". A link to the bare
    // host leaves "/", which _normalizeRedirectPath turns into "/dashboard".
    QStringList segments;
    for (const QString& segment : link->path(QUrl::FullyDecoded).split(QLatin1Char('/'))) {
        if (!segment.trimmed().isEmpty()) {
            segments.append(segment);
        }
    }
    QString path = QLatin1Char('/') + segments.join(QLatin1Char('/'));
    if (link->hasQuery()) {
        path += QLatin1Char('?') + link->query(QUrl::FullyEncoded);
    }
    return _normalizeRedirectPath(path);
}

// Accepts the reply shapes in turn: an object with the link at the top level, an object with the
// link inside "data", or a body that is the link itself. An object without a link gives none and
// is not tried as text.
std::optional<QString> auth::_extractQuickLoginUrl(const Json& body) {
    if (const std::optional<Json> object = AuthService::_asMap(body)) {
        // "data" may be the link as text or an object around it; the text form is read here and
        // the object form just below.
        if (auto url = firstStringOf(&*object, {"url", "link", "data"})) {
            return url;
        }
        if (const Json* data = _asMap(member(&*object, "data"))) {
            return firstStringOf(data, {"url", "link"});
        }
        return std::nullopt;
    }
    return _stringValue(&body);
}

// Splits a hash route or plain path into its path, without the leading slash, and its decoded
// parameters. "/#/login?x=1" loses "/#", then "/", and yields path "login" with x=1.
std::optional<auth::QuickLoginRoute> auth::_authParseQuickLoginRoute(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    // The order of these cuts matters, as each works on what the one before left. "#/login"
    // becomes "/login" and then "login"; at most one "#" and one slash after it are removed.
    if (t.startsWith(QLatin1String("/#/"))) {
        t = t.mid(2);
    }
    if (t.startsWith(QLatin1String("#/"))) {
        t = t.mid(1);
    }
    if (t.startsWith(QLatin1Char('#'))) {
        t = t.mid(1);
    }
    if (t.startsWith(QLatin1Char('/'))) {
        t = t.mid(1);
    }
    if (t.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype question = t.indexOf(QLatin1Char('?'));
    const QString path = question < 0 ? t : t.left(question);
    // A query without a path is no route. authNormalizeQuickLoginUrl relies on this none to move
    // from the fragment to the URL's path.
    if (path.trimmed().isEmpty()) {
        return std::nullopt;
    }
    QuickLoginRoute route{path, {}};
    const QString query = question < 0 ? QString() : t.mid(question + 1);
    if (!query.trimmed().isEmpty()) {
        route.params = _splitQuery(query);
    }
    return route;
}

// Gives the redirect a leading slash: "plan", "#plan" and "#/plan" all become "/plan". Blank stays
// blank, which the caller takes as no redirect to set. Unlike _normalizeRedirectPath, it leaves
// "/" as it is.
QString auth::_authNormalizeQuickLoginRedirect(const QString& redirect) {
    const QString r = redirect.trimmed();
    if (r.isEmpty()) {
        return QString();
    }
    if (r.startsWith(QLatin1Char('/'))) {
        return r;
    }
    if (r.startsWith(QLatin1String("#/"))) {
        return r.mid(1);
    }
    if (r.startsWith(QLatin1Char('#'))) {
        return QLatin1Char('/') + r.mid(1);
    }
    return QLatin1Char('/') + r;
}

// Puts the route behind the base's "#". A base with only a host, route "login" and redirect
// "/plan" give the host followed by "/#/login?redirect=/plan". Values must arrive decoded, since
// they are encoded here.
QString auth::_authBuildFrontendHashRoute(const QString& baseUrl, const QueryParams& params,
                                          const QString& routePath) {
    QString route = routePath;
    // The fragment gets its own single slash further down, so those of the route are removed
    // first.
    while (route.startsWith(QLatin1Char('/'))) {
        route.remove(0, 1);
    }
    QStringList items;
    for (const auto& [key, value] : params) {
        const QString v = value.trimmed();
        // Parameters with blank values are left out, so a route whose values are all blank ends
        // without a "?".
        if (v.isEmpty()) {
            continue;
        }
        // The redirect is a path of the front end and is read as one: its "/" stay as they are.
        items.append(_queryEncode(key) + QLatin1Char('=') +
                     (key == QLatin1String("redirect") ? v : _queryEncode(v)));
    }
    QString fragment = QLatin1Char('/') + route;
    if (!items.isEmpty()) {
        fragment += QLatin1Char('?') + items.join(QLatin1Char('&'));
    }
    QUrl base(baseUrl.trimmed(), QUrl::TolerantMode);
    // Without a path the "#" would directly follow the host; the root path puts the slash in
    // between.
    if (base.path().isEmpty()) {
        base.setPath(QStringLiteral("/"));
    }
    // The base's own fragment is dropped, since the new route takes its place, but its path and
    // query are kept.
    return base.toString(QUrl::RemoveFragment | QUrl::FullyEncoded) + QLatin1Char('#') + fragment;
}

// Moves a one-time sign-in link onto the zone's front end: only its route and parameters are kept,
// while scheme, host and port come from frontendBaseUrl. When something needed for that is
// missing, the trimmed link is returned as the panel sent it.
QString authNormalizeQuickLoginUrl(const QString& quickLoginUrl, const QString& frontendBaseUrl,
                                   const QString& redirect) {
    const QString quick = quickLoginUrl.trimmed();
    if (quick.isEmpty()) {
        return QString();
    }
    const auto url = parseUrl(quick);
    const auto base = parseUrl(frontendBaseUrl.trimmed());
    if (!url || !base || base->host().isEmpty()) {
        return quick;
    }
    // The route is looked for in the fragment first. Only without one are the path and query read
    // as the route, so a link ending in "/login?x=1" becomes "/#/login?x=1" on the front end.
    std::optional<auth::QuickLoginRoute> route =
        auth::_authParseQuickLoginRoute(url->fragment(QUrl::FullyEncoded));
    if (!route) {
        QString path = url->path(QUrl::FullyEncoded);
        if (url->hasQuery()) {
            path += QLatin1Char('?') + url->query(QUrl::FullyEncoded);
        }
        route = auth::_authParseQuickLoginRoute(path);
    }
    if (!route) {
        return quick;
    }
    const QString routePath =
        route->path.trimmed().isEmpty() ? QStringLiteral("login") : route->path.trimmed();
    auth::QueryParams params = route->params;
    const QString normalized = auth::_authNormalizeQuickLoginRedirect(redirect);
    if (!normalized.isEmpty()) {
        // Replaces a redirect the link already carries, so the page the user asked for wins over
        // the panel's choice.
        setParam(params, QStringLiteral("redirect"), normalized);
    }
    return auth::_authBuildFrontendHashRoute(frontendBaseUrl, params, routePath);
}

// ---- support page ----------------------------------------------------------------------------------

QString authBuildSupportPageUrl(const QString& url) {
    // Adds open_chat=1 where the page will read it: in the ordinary query, or in the query inside
    // the fragment when the link has one. An open_chat that is already present is set to 1, not
    // repeated.
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    auto parsed = parseUrl(text);
    if (!parsed) {
        return text;
    }
    const QString fragment = parsed->fragment(QUrl::FullyEncoded);
    if (fragment.trimmed().isEmpty()) {
        auth::QueryParams params = auth::_splitQuery(parsed->query(QUrl::FullyEncoded));
        setParam(params, QStringLiteral("open_chat"), QStringLiteral("1"));
        parsed->setQuery(joinParams(params), QUrl::TolerantMode);
        return parsed->toString(QUrl::FullyEncoded);
    }
    // With a fragment, the parameters after its own "?" are extended and the query before the "#"
    // stays untouched. "#/help?x=1" becomes "#/help?x=1&open_chat=1", and "#/help" becomes
    // "#/help?open_chat=1".
    const qsizetype question = fragment.indexOf(QLatin1Char('?'));
    const QString route = question < 0 ? fragment : fragment.left(question);
    const QString query = question < 0 ? QString() : fragment.mid(question + 1);
    auth::QueryParams params;
    if (!query.trimmed().isEmpty()) {
        params = auth::_splitQuery(query);
    }
    setParam(params, QStringLiteral("open_chat"), QStringLiteral("1"));
    return parsed->toString(QUrl::RemoveFragment | QUrl::FullyEncoded) + QLatin1Char('#') + route +
           QLatin1Char('?') + joinParams(params);
}

// ---- invite links ----------------------------------------------------------------------------------

bool auth::_looksLikeInviteCode(const QString& text) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    const QString t = text.trimmed();
    // At least four characters from letters, digits, "_" and "-". Slashes, colons and dots are
    // outside the set, so whole URLs fail here.
    if (t.size() < 4 || !allowed.match(t).hasMatch()) {
        return false;
    }
    // Without a letter six characters are needed, so that short numbers are not taken for codes:
    // "ab12" and "123456" pass, "1234" does not.
    return letter.match(t).hasMatch() || t.size() >= 6;
}

// Returns the first value, in the order of the keys, that also has the form of a code. A key
// holding something else does not end the search.
std::optional<QString> auth::_readInviteCode(const Json* object, bool allowGenericCode) {
    static constexpr std::string_view kKeys[] = {"inviteCode",    "invite_code", "referralCode",
                                                 "referral_code", "referCode",   "refer_code",
                                                 "shareCode",     "share_code",  "code"};
    // The counts belong to the array above: 9 takes in the last key, the plain "code", and 8
    // leaves it out. That key must stay last, and a new key means changing both numbers.
    const int count = allowGenericCode ? 9 : 8;
    for (int i = 0; i < count; ++i) {
        const std::optional<QString> text = _stringValue(member(object, kKeys[i]));
        if (text && _looksLikeInviteCode(*text)) {
            return text->trimmed();
        }
    }
    return std::nullopt;
}

// Looks in the query, then the fragment, then the path, and gives the first code found. Named
// parameters come before the path because a path segment is only a guess by its form.
std::optional<QString> auth::_extractInviteCodeFromUrl(const QString& url) {
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const auto parsed = parseUrl(text);
    if (!parsed) {
        return std::nullopt;
    }
    for (const auto& [key, value] : _splitQuery(parsed->query(QUrl::FullyEncoded))) {
        if (key == QLatin1String("code") && _looksLikeInviteCode(value)) {
            return value.trimmed();
        }
    }
    const QString fragment = parsed->fragment(QUrl::FullyEncoded).trimmed();
    if (!fragment.isEmpty()) {
        // The fragment is searched as text because a hash route has its parameters inside it:
        // "/register?code=AB12" gives "AB12".
        const QRegularExpressionMatch match = fragmentCodePattern().match(fragment);
        if (match.hasMatch()) {
            const QString code = match.captured(2).trimmed();
            if (_looksLikeInviteCode(code)) {
                return decodeComponent(code);
            }
        }
    }
    const QString path = parsed->path(QUrl::FullyDecoded);
    const QString lower = path.toLower();
    // A path segment is considered only when the path speaks of an invitation; otherwise the end
    // of an ordinary page address could pass for a code.
    if (lower.contains(QLatin1String("invite")) || lower.contains(QLatin1String("register")) ||
        lower.contains(QLatin1String("referral")) || lower.contains(QLatin1String("share"))) {
        QStringList segments = path.split(QLatin1Char('/'));
        for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
            const QString segment = it->trimmed();
            if (segment.isEmpty()) {
                continue;
            }
            if (_looksLikeInviteCode(segment)) {
                return segment;
            }
            // Only the last non-blank segment counts. For "/invite/abc" the segment is too short
            // and the search ends, rather than going on to "invite", which has the form of a code
            // itself.
            break;
        }
    }
    return std::nullopt;
}

// Decides in _fetchInviteUrlWithEndpoint whether a candidate is final or more requests are needed.
bool auth::_inviteUrlHasCode(const QString& url) {
    static const QRegularExpression anywhere(QStringLiteral("([?&#])code="));
    const QString text = url.trimmed();
    // A link with the "{code}" placeholder is still a template, so it counts as having no code
    // even when it reads "code={code}".
    if (text.isEmpty() || text.contains(QLatin1String("{code}"))) {
        return false;
    }
    if (anywhere.match(text).hasMatch()) {
        return true;
    }
    const auto parsed = parseUrl(text);
    if (!parsed) {
        return false;
    }
    for (const auto& [key, value] : _splitQuery(parsed->query(QUrl::FullyEncoded))) {
        if (key == QLatin1String("code") && !value.trimmed().isEmpty()) {
            return true;
        }
    }
    const QRegularExpressionMatch match =
        fragmentCodePattern().match(parsed->fragment(QUrl::FullyEncoded).trimmed());
    return match.hasMatch() && !match.captured(2).trimmed().isEmpty();
}

// Trailing slashes are removed first so that the route follows exactly one. A blank base gives an
// empty text, which _withInviteCode passes on without adding a code.
QString auth::_defaultInviteBaseUrl(const QString& base) {
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/'))) {
        b.chop(1);
    }
    return b.isEmpty() ? QString() : b + QStringLiteral("/#/register");
}

// Puts the code into the link, or into the base's register page when the link is blank. A
// placeholder is filled in; otherwise an old code is removed and the new one is appended at the
// end, which in a hash-routed link is the fragment's query.
QString auth::_withInviteCode(const QString& link, const QString& base, const QString& code) {
    static const QRegularExpression codeParam(QStringLiteral("([?&])code=[^&#]*&?"));
    static const QRegularExpression trailing(QStringLiteral("[?&]$"));
    const QString c = code.trimmed();
    const QString trimmedLink = link.trimmed();
    QString target = trimmedLink.isEmpty() ? _defaultInviteBaseUrl(base) : trimmedLink;
    if (c.isEmpty() || target.isEmpty()) {
        return target;
    }
    const QString encoded = _queryEncode(c);
    if (target.contains(QLatin1String("{code}"))) {
        return target.replace(QLatin1String("{code}"), encoded);
    }
    // Keeps the separator before the old code and drops the "&" after it: "?code=old&x=1" becomes
    // "?x=1". When the code came last, a lone "?" or "&" is left, and the next line removes it.
    target.replace(codeParam, QStringLiteral("\\1"));
    target.remove(trailing);
    return target + (target.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QStringLiteral("code=") + encoded;
}

// Reads an invite payload that is a plain text. A bare code, or one found in a URL, is put into
// the configured link; a URL or path without a code is returned as it came. Any other text gives
// none, and the search goes on.
std::optional<QString> auth::_tryInviteUrlFromDirectValue(const Json* value, const QString& link,
                                                          const QString& base) {
    const std::optional<QString> text = _stringValue(value);
    if (!text) {
        return std::nullopt;
    }
    if (_looksLikeInviteCode(*text)) {
        return _withInviteCode(link, base, *text);
    }
    if (auto code = _extractInviteCodeFromUrl(*text)) {
        return _withInviteCode(link, base, *code);
    }
    if (text->contains(QLatin1String("://")) || text->startsWith(QLatin1Char('/')) ||
        text->startsWith(QLatin1Char('#'))) {
        return text;
    }
    return std::nullopt;
}

// Lists every object in the payload, itself included, in document order; arrays are searched but
// not listed. The pointers refer into the payload, so it must outlive the list and stay unchanged.
QList<const Json*> auth::_collectInvitePayloadMaps(const Json* payload) {
    QList<const Json*> out;
    if (!payload) {
        return out;
    }
    // An explicit stack instead of recursion; items pushed in reverse keep the depth-first order.
    std::vector<const Json*> stack{payload};
    while (!stack.empty()) {
        const Json* value = stack.back();
        stack.pop_back();
        if (value->is_object()) {
            out.append(value);
        }
        if (value->is_object() || value->is_array()) {
            std::vector<const Json*> children;
            for (const Json& child : *value) {
                if (child.is_object() || child.is_array()) {
                    children.push_back(&child);
                }
            }
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    return out;
}

// Picks the best link the payloads allow: a direct invite value, then a ready link, then a code to
// put into the configured link, and last that link or the base's register page. The result may
// therefore carry no code, which the caller checks with _inviteUrlHasCode.
QString auth::_extractInviteUrlFromPayloads(const QString& link, const QString& base,
                                            const std::optional<Json>& subscription,
                                            const std::optional<Json>& info,
                                            const std::optional<Json>& invitePayload) {
    if (invitePayload) {
        if (auto direct = _tryInviteUrlFromDirectValue(&*invitePayload, link, base)) {
            return *direct;
        }
    }
    QList<const Json*> payloads;
    // User information comes before the subscription, and each payload before its own "data"
    // object. This order decides which link or code wins when several are present.
    for (const std::optional<Json>* source : {&info, &subscription}) {
        if (*source && (*source)->is_object()) {
            payloads.append(&**source);
            if (const Json* data = _asMap(member(&**source, "data"))) {
                payloads.append(data);
            }
        }
    }
    const QList<const Json*> invites = _collectInvitePayloadMaps(invitePayload ? &*invitePayload : nullptr);
    QList<const Json*> nested;
    for (const Json* payload : payloads) {
        for (std::string_view key : kNestedInviteKeys) {
            if (const Json* object = _asMap(member(payload, key))) {
                nested.append(object);
            }
        }
    }
    // Ready links are sought in all the groups before any code is considered, so a link in a
    // nested object wins over a code at the top level.
    for (const QList<const Json*>* group :
         std::initializer_list<const QList<const Json*>*>{&payloads, &invites, &nested}) {
        for (const Json* object : *group) {
            if (auto url = firstStringOf(object, kInviteUrlKeys)) {
                return *url;
            }
        }
    }
    // The plain "code" key is accepted here because these objects are about invitations. They also
    // come before the account payloads, which are read last.
    for (const QList<const Json*>* group :
         std::initializer_list<const QList<const Json*>*>{&invites, &nested}) {
        for (const Json* object : *group) {
            if (auto code = _readInviteCode(object, true)) {
                return _withInviteCode(link, base, *code);
            }
        }
    }
    for (const Json* object : payloads) {
        if (auto code = _readInviteCode(object)) {
            return _withInviteCode(link, base, *code);
        }
    }
    const QString trimmed = link.trimmed();
    return trimmed.isEmpty() ? _defaultInviteBaseUrl(base) : trimmed;
}

// ---- panel requests --------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AuthService::_requestQuickLoginUrl(QString token, AuthHttpClient& client,
                                                                       QString redirect) {
    const QString path = QString::fromLatin1(auth::kQuickLoginPath);
    // Tries the token in each authorization form until one yields a link. A refused form, a
    // failure reported in the body and a reply without a link all lead to the next.
    for (const std::optional<QString>& value : auth::authAuthorizationValues(token)) {
        if (!value) {
            continue; // a one-time sign-in needs a session
        }
        AuthHttpRequest request;
        request.headers.append({QByteArrayLiteral("authorization"), value->toUtf8()});
        Json body = Json::object();
        body["redirect"] = redirect.toStdString();
        std::optional<AuthHttpResponse> response;
        try {
            response = co_await client.postJson(path, std::move(body), std::move(request));
        } catch (const AuthHttpError&) {
            // Only HTTP client errors are absorbed here; any other exception leaves the coroutine
            // and makes _loadQuickLoginUrl go on to the next endpoint.
            continue;
        }
        // A response without a positive status counts as 500 and so as failed. A good status is
        // not enough either, since the panel can report a failure in the body.
        const int status = response->statusCode > 0 ? response->statusCode : 500;
        if (status >= 400 || _payloadFailureMessage(_asMap(response->data))) {
            continue;
        }
        if (auto url = auth::_extractQuickLoginUrl(response->data)) {
            co_return url;
        }
    }
    co_return std::nullopt;
}

// Uses the stored token first and asks for a fresh one only when that brought no link. The request
// is repeated once with the fresh token, so a session that cannot be renewed ends with none.
QCoro::Task<std::optional<QString>> AuthService::_fetchQuickLoginUrlWithEndpoint(AuthHttpClient& client,
                                                                                 AuthDraft draft,
                                                                                 QString redirect,
                                                                                 QString token) {
    if (!token.trimmed().isEmpty()) {
        if (auto url = co_await _requestQuickLoginUrl(token, client, redirect)) {
            co_return url;
        }
    }
    const std::optional<QString> fresh = co_await _refreshSessionAuthToken(client, std::move(draft));
    if (!fresh || fresh->trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    co_return co_await _requestQuickLoginUrl(*fresh, client, redirect);
}

QCoro::Task<std::optional<QString>> AuthService::_loadQuickLoginUrl(AuthDraft draft, QString redirect,
                                                                    AuthZoneConfig config) {
    // Loaded once before the loop, so each endpoint starts with the same stored token even if an
    // earlier one refreshed the session.
    const QString token = m_storage.loadSessionAuthToken();
    for (const AuthEndpointCandidate& candidate : _orderedEndpointCandidates(draft.site, config)) {
        AuthHttpAction<std::optional<QString>> action = [this, draft, redirect,
                                                         token](AuthHttpClient& client) {
            return _fetchQuickLoginUrlWithEndpoint(client, draft, redirect, token);
        };
        std::optional<QString> url;
        try {
            url = co_await _withEndpointHttpClient<std::optional<QString>>(candidate, action);
        } catch (...) {
            continue;
        }
        try {
            // The endpoint is recorded when the action ended without an exception, even if it
            // brought no link. Failing to record it is only logged, so a link already obtained is
            // not lost.
            _rememberSuccessfulEndpoint(draft.site, candidate);
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
        if (url) {
            co_return url;
        }
    }
    co_return std::nullopt;
}

// Makes the attempt for one zone configuration. True means *result has been filled; false leaves
// it untouched, and resolveQuickAccessUrl then falls back on the original link.
QCoro::Task<bool> AuthService::quickAccessZoneVisit(AuthZoneConfig config, AuthDraft draft, QString link,
                                                    std::shared_ptr<std::optional<QString>> result) {
    // The front-end base belongs to the configuration, so both the redirect and the final link are
    // worked out anew on each visit.
    const QString base = config.effectiveFrontendBaseUrl();
    const std::optional<QString> redirect = auth::_resolveFrontendRedirect(link, base);
    if (!redirect || redirect->isEmpty()) {
        co_return false;
    }
    const std::optional<QString> quick = co_await _loadQuickLoginUrl(draft, *redirect, config);
    if (!quick || quick->trimmed().isEmpty()) {
        co_return false;
    }
    *result = authNormalizeQuickLoginUrl(*quick, base, *redirect);
    co_return true;
}

QCoro::Task<QString> AuthService::resolveQuickAccessUrl(AuthDraft draft, QString url) {
    const QString link = url.trimmed();
    if (link.isEmpty()) {
        co_return QString();
    }
    // Shared with the visitor, which fills it during the visit. It stays empty when no
    // configuration gave a link or the visit failed, and value_or then returns the trimmed link.
    auto result = std::make_shared<std::optional<QString>>();
    const AuthSite site = draft.site;
    ZoneVisitor visitor = [this, draft, link, result](AuthZoneConfig config) {
        return quickAccessZoneVisit(std::move(config), draft, link, result);
    };
    try {
        co_await _visitZoneConfigs(site, visitor);
    } catch (...) {
        // The page opens without the one-time sign-in.
    }
    co_return result->value_or(link);
}

// Asks the panel to create a code and reports only whether that succeeded. The code itself is not
// read here: _fetchInviteUrlWithEndpoint loads the invitations again for it.
QCoro::Task<bool> AuthService::_requestInviteCodeGeneration(QString token, AuthHttpClient& client) {
    const QString path = QString::fromLatin1(auth::kInviteSavePath);
    for (const std::optional<QString>& value : auth::authAuthorizationValues(token)) {
        AuthHttpRequest request;
        // Unlike _requestQuickLoginUrl, a missing authorization value is still tried, as a request
        // without the header.
        if (value) {
            request.headers.append({QByteArrayLiteral("authorization"), value->toUtf8()});
        }
        std::optional<AuthHttpResponse> response;
        try {
            response = co_await client.get(path, std::move(request));
        } catch (const AuthHttpError&) {
            continue;
        }
        const int status = response->statusCode > 0 ? response->statusCode : 500;
        if (status >= 400 || _payloadFailureMessage(_asMap(response->data))) {
            continue;
        }
        co_return true;
    }
    co_return false;
}

// Tries the stored token, then one fresh token. The second attempt also follows a refusal of the
// first, not just a missing token.
QCoro::Task<bool> AuthService::_ensureInviteCodeWithSessionAuth(AuthHttpClient& client, AuthDraft draft) {
    const QString token = m_storage.loadSessionAuthToken();
    if (!token.isEmpty() && co_await _requestInviteCodeGeneration(token, client)) {
        co_return true;
    }
    const std::optional<QString> fresh = co_await _refreshSessionAuthToken(client, std::move(draft));
    if (!fresh || fresh->trimmed().isEmpty()) {
        co_return false;
    }
    co_return co_await _requestInviteCodeGeneration(*fresh, client);
}

// Works in stages and stops as soon as the link has a code: the account payloads, then the
// invitations, then a newly created code. The panel is thus asked to create one only when none was
// found.
QCoro::Task<QString> AuthService::_fetchInviteUrlWithEndpoint(AuthHttpClient& client, AuthDraft draft,
                                                              QString link, QString base) {
    const QString invitePath = QString::fromLatin1(auth::kInviteFetchPath);
    const std::optional<Json> info =
        co_await _fetchPayloadWithSessionAuth(client, draft, QString::fromLatin1(auth::kUserInfoPath));
    const std::optional<Json> subscription =
        co_await _fetchPayloadWithSessionAuth(client, draft, QString::fromLatin1(auth::kGetSubscribePath));
    QString candidate = auth::_extractInviteUrlFromPayloads(link, base, subscription, info, std::nullopt);
    if (auth::_inviteUrlHasCode(candidate)) {
        co_return candidate;
    }
    std::optional<Json> invites;
    try {
        invites = co_await _fetchDataWithSessionAuth(client, draft, invitePath);
    } catch (...) {
        // A failed invitation request counts as no invitations, so the account payloads and the
        // configured link can still give a result.
        invites.reset();
    }
    candidate = auth::_extractInviteUrlFromPayloads(link, base, subscription, info, invites);
    if (!auth::_inviteUrlHasCode(candidate) && co_await _ensureInviteCodeWithSessionAuth(client, draft)) {
        std::optional<Json> fresh;
        try {
            fresh = co_await _fetchDataWithSessionAuth(client, draft, invitePath);
        } catch (...) {
            fresh.reset();
        }
        // When the second load fails, the candidate from before the creation is returned, so the
        // caller still gets a link, though without a code.
        if (fresh) {
            co_return auth::_extractInviteUrlFromPayloads(link, base, subscription, info, fresh);
        }
    }
    co_return candidate;
}

QCoro::Task<bool> AuthService::inviteZoneVisit(AuthZoneConfig config, AuthDraft draft, QString link,
                                               std::shared_ptr<std::optional<QString>> result) {
    const QString base = config.effectiveFrontendBaseUrl();
    for (const AuthEndpointCandidate& candidate : _orderedEndpointCandidates(draft.site, config)) {
        AuthHttpAction<QString> action = [this, draft, link, base](AuthHttpClient& client) {
            return _fetchInviteUrlWithEndpoint(client, draft, link, base);
        };
        QString url;
        try {
            url = co_await _withEndpointHttpClient<QString>(candidate, action);
        } catch (...) {
            continue;
        }
        try {
            _rememberSuccessfulEndpoint(draft.site, candidate);
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
        // An empty link does not end the search: the next endpoint is tried, although this one has
        // already been recorded as working.
        if (!url.isEmpty()) {
            *result = url;
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<QString> AuthService::resolveInviteUrl(AuthDraft draft, QString inviteUrl) {
    const QString link = inviteUrl.trimmed();
    // A blank link ends here without any request, so the register page that _defaultInviteBaseUrl
    // builds does not stand in for it on this route.
    if (link.isEmpty()) {
        co_return QString();
    }
    auto result = std::make_shared<std::optional<QString>>();
    const AuthSite site = draft.site;
    ZoneVisitor visitor = [this, draft, link, result](AuthZoneConfig config) {
        return inviteZoneVisit(std::move(config), draft, link, result);
    };
    try {
        co_await _visitZoneConfigs(site, visitor);
    } catch (...) {
        // The zone's own invite link stands in.
    }
    co_return result->value_or(link);
}

} // namespace varnel
