/*
 * Finds the zone of a profile in two stages: the record in the managed profiles cache answers
 * first, and without a usable record the label and the URL's host propose a zone that the URL's
 * origin must confirm. The account page's choice of profile and the list order both go through
 * managedAuthSiteForProfile, so they agree on what is managed. inferManagedProfileMappings works
 * differently: it filters by origin and leaves the naming to the storage layer. The built-in zone
 * configuration is read anew on each call, and no result is cached here.
 */
#include "auth/managed_mapping.h"

#include <QUrl>

#include <algorithm>

#include "auth/builtin_values.h"
#include "auth/remote_config.h"
#include "storage/managed/managed_profiles.h"

namespace varnel {

namespace {

const QString kBrandWord = QStringLiteral("varnel");

qint64 updateMillis(const Profile& p) {
    return p.lastUpdateDate ? p.lastUpdateDate->toMSecsSinceEpoch() : 0;
}

// A profile without subscription info counts like one whose total is 0, so managedProfileForSite
// can return neither.
bool hasPositiveTotal(const Profile& p) {
    return p.subscriptionInfo && p.subscriptionInfo->total > 0;
}

// The host of a URL text, lower-cased; empty when it has none.
QString hostOf(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) {
        return QString();
    }
    // Strict parsing refuses malformed text instead of repairing it. A text without a scheme, such
    // as "example.com/a", parses as a relative URL without a host and so gives an empty result
    // too.
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid()) {
        return QString();
    }
    return parsed.host().trimmed().toLower();
}

// A case-sensitive substring search: the caller must pass text already in the case of the words.
bool labelHasAnyWord(const QString& text, const QStringList& words) {
    for (const QString& word : words) {
        if (text.contains(word)) {
            return true;
        }
    }
    return false;
}

// A token of the build counts only when it says something: an empty one would be found in any host.
bool hostHasToken(const QString& host, const QString& token) {
    const QString t = token.trimmed().toLower();
    return !t.isEmpty() && host.contains(t);
}

int siteRank(const std::optional<AuthSite>& site) {
    if (!site) {
        // Any value above 1 would do; it only has to place profiles without a zone after both
        // zones.
        return 1000;
    }
    return *site == AuthSite::zone1 ? 0 : 1;
}

} // namespace

QString authManagedLabel(AuthSite site) {
    return managed::managedLabel(enumNameQ(site));
}

std::optional<AuthSite> authSiteFromName(const QString& name) {
    if (name == QLatin1String(managed::kZone1)) {
        return AuthSite::zone1;
    }
    if (name == QLatin1String(managed::kZone2)) {
        return AuthSite::zone2;
    }
    return std::nullopt;
}

QStringList auth::_managedHostsForSite(AuthSite site) {
    const AuthZoneConfig config = AuthZoneConfig::builtin(site);
    QStringList urls{config.effectiveBackendApiBaseUrl(), config.effectiveFrontendBaseUrl(),
                     config.authFallbackApiBaseUrl, AuthSiteExtension::registerUrl(site),
                     AuthSiteExtension::forgotPasswordUrl(site)};
    QStringList hosts;
    // Keeps the first of equal hosts and drops empty ones, so an address without a host never
    // becomes an entry.
    auto add = [&hosts](const QString& host) {
        if (!host.isEmpty() && !hosts.contains(host)) {
            hosts.append(host);
        }
    };
    for (const QString& url : urls) {
        add(hostOf(url));
    }
    // The proxy supplies a bare host, not a URL, so it bypasses hostOf, which would find no host
    // in it.
    add(config.bootstrapProxy().normalizedHost());
    for (const QString& url : config.effectiveSubscribeBaseUrls()) {
        add(hostOf(url));
    }
    const AuthLinks& links = config.links;
    for (const QString* url : {&links.home, &links.login, &links.register_, &links.forgotPassword,
                               &links.invite, &links.store, &links.support, &links.telegram}) {
        add(hostOf(*url));
    }
    return hosts;
}

std::optional<AuthSite> auth::_siteFromLabel(const QString& token) {
    static const QStringList zone2Words{QStringLiteral("zone2"), QStringLiteral("2区"),
                                        QStringLiteral("二区")};
    static const QStringList zone1Words{QStringLiteral("zone1"), QStringLiteral("1区"),
                                        QStringLiteral("一区")};
    // The brand word is required before any zone word counts, so a token of just "二区" gives none.
    // A token with words of both zones goes to zone 2, which is tested first.
    if (!token.contains(kBrandWord)) {
        return std::nullopt;
    }
    if (labelHasAnyWord(token, zone2Words)) {
        return AuthSite::zone2;
    }
    if (labelHasAnyWord(token, zone1Words)) {
        return AuthSite::zone1;
    }
    return std::nullopt;
}

std::optional<AuthSite> auth::_siteFromHost(const QString& url) {
    const QString host = hostOf(url);
    if (host.isEmpty()) {
        return std::nullopt;
    }
    // Exact hosts of both zones are tried before any token, so a listed host is never reassigned
    // by a word it contains. A host listed for both zones goes to zone 1.
    for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        if (_managedHostsForSite(site).contains(host)) {
            return site;
        }
    }
    // Zone 2's tokens first: zone 1's include the bare brand word, which zone 2's hosts may carry too.
    const AuthBuiltinValues& values = authBuiltinValues();
    // value() gives an empty text when the list is shorter than the index, and hostHasToken takes
    // that as no match, so the list may hold fewer than two domains.
    if (hostHasToken(host, values.zone2HostToken) ||
        hostHasToken(host, values.zone2ProviderDomains.value(0)) ||
        hostHasToken(host, values.zone2ProviderDomains.value(1))) {
        return AuthSite::zone2;
    }
    if (hostHasToken(host, values.zone1HostToken) || hostHasToken(host, kBrandWord)) {
        return AuthSite::zone1;
    }
    return std::nullopt;
}

QStringList auth::_subscriptionOriginsForSite(AuthSite site) {
    const AuthZoneConfig config = AuthZoneConfig::builtin(site);
    QStringList urls = config.effectiveSubscribeBaseUrls();
    // Subscription URLs built from a token are resolved against the panel route that read it.
    for (const AuthEndpointCandidate& candidate : config.endpointCandidates()) {
        urls.append(candidate.baseUrl);
    }
    QStringList origins;
    for (const QString& url : urls) {
        // Different addresses can reduce to one origin, which is kept once. URLs without a key are
        // skipped, so an empty origin can never match a profile.
        const QString origin = managed::subscriptionSourceKeyForUrl(url);
        if (!origin.isEmpty() && !origins.contains(origin)) {
            origins.append(origin);
        }
    }
    return origins;
}

std::optional<AuthSite> guessManagedAuthSiteForProfile(const Profile& profile) {
    // A label or a host anyone can choose; only a URL of the zone's own subscription origin makes
    // either count (a local file server, or another port of the panel's host, is not the zone).
    const QString origin = managed::subscriptionSourceKeyForUrl(profile.url);
    // Without an origin nothing could confirm a guess, so label and host are not examined.
    if (origin.isEmpty()) {
        return std::nullopt;
    }
    auto fromZone = [&origin](const std::optional<AuthSite>& site) {
        return site && auth::_subscriptionOriginsForSite(*site).contains(origin);
    };
    const QString token = managed::normalizeToken(profile.realLabel());
    std::optional<AuthSite> named;
    for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        // Compared as a prefix, so a label with something appended still names the zone. Both
        // sides must go through the same normalisation to be comparable.
        if (token.startsWith(managed::normalizeToken(authManagedLabel(site)))) {
            named = site;
            break;
        }
    }
    if (!named) {
        named = auth::_siteFromLabel(token);
    }
    // A label whose zone does not own the origin does not end the search. With zone 1's label on a
    // URL whose origin only zone 2 has, this test fails and the host may still yield zone 2.
    if (fromZone(named)) {
        return named;
    }
    const std::optional<AuthSite> byHost = auth::_siteFromHost(profile.url);
    return fromZone(byHost) ? byHost : std::nullopt;
}

std::optional<AuthSite> auth::_unrecordedGuess(const Profile& profile) {
    const std::optional<AuthSite> site = guessManagedAuthSiteForProfile(profile);
    if (!site) {
        return std::nullopt;
    }
    // Once the client has recorded a profile for the zone, that one is the zone's: a look-alike
    // beside it is the user's own.
    const QString zone = enumNameQ(*site);
    // The search is by zone, not by this profile's id: one record for the zone, whichever profile
    // it names, rules the guess out.
    const auto& records = managed::managedProfilesCache();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (it.value() == zone) {
            return std::nullopt;
        }
    }
    return site;
}

std::optional<QString> auth::_guessedZoneName(const Profile& profile) {
    const auto site = _unrecordedGuess(profile);
    return site ? std::optional<QString>(enumNameQ(*site)) : std::nullopt;
}

std::optional<AuthSite> managedAuthSiteForProfile(const std::optional<Profile>& profile) {
    if (!profile) {
        return std::nullopt;
    }
    const auto& records = managed::managedProfilesCache();
    const auto it = records.constFind(profile->id);
    if (it != records.cend()) {
        // A recorded zone is accepted without checking label or URL. A record whose name is not a
        // known zone is passed over, and the profile is then judged like an unrecorded one.
        if (const auto site = authSiteFromName(*it)) {
            return site;
        }
    }
    return auth::_unrecordedGuess(*profile);
}

bool isManagedAuthProfile(const std::optional<Profile>& profile) {
    return managedAuthSiteForProfile(profile).has_value();
}

bool profileMatchesManagedSite(const std::optional<Profile>& profile, AuthSite site) {
    // A profile without a zone gives an empty optional, which never equals one holding a site.
    return managedAuthSiteForProfile(profile) == std::optional<AuthSite>(site);
}

// Each test counts only when the ones before it tie: a total of 100 updated last year goes before
// a total of 0 updated today. Only equal ids give 0, so distinct profiles have a fixed order
// whatever the input order.
int auth::_compareManagedProfiles(const Profile& a, const Profile& b) {
    const bool totalA = hasPositiveTotal(a);
    const bool totalB = hasPositiveTotal(b);
    if (totalA != totalB) {
        return totalA ? -1 : 1;
    }
    const qint64 timeA = updateMillis(a);
    const qint64 timeB = updateMillis(b);
    if (timeA != timeB) {
        return timeA > timeB ? -1 : 1;
    }
    if (a.id != b.id) {
        return a.id > b.id ? -1 : 1;
    }
    return 0;
}

std::optional<Profile> managedProfileForSite(const QList<Profile>& profiles, AuthSite site) {
    QList<Profile> matching;
    for (const Profile& p : profiles) {
        if (profileMatchesManagedSite(p, site)) {
            matching.append(p);
        }
    }
    std::stable_sort(matching.begin(), matching.end(), [](const Profile& a, const Profile& b) {
        return auth::_compareManagedProfiles(a, b) < 0;
    });
    // The sort has put positive totals first, so this returns the first element or nothing.
    for (const Profile& p : matching) {
        if (hasPositiveTotal(p)) {
            return p;
        }
    }
    return std::nullopt;
}

QList<Profile> sortManagedProfilesFirst(const QList<Profile>& profiles) {
    // The zone lookup may build host and origin lists, so it runs once per profile here and not in
    // every comparison of the sort.
    struct Keyed {
        int rank;
        qint64 order;
        Profile profile;
    };
    QList<Keyed> keyed;
    keyed.reserve(profiles.size());
    for (const Profile& p : profiles) {
        // A profile with id 7 and no order gets 1007 and so follows one of the same rank with
        // order 3.
        keyed.append({siteRank(managedAuthSiteForProfile(p)), p.order.value_or(p.id + 1000), p});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (a.order != b.order) {
            return a.order < b.order;
        }
        return a.profile.id < b.profile.id;
    });
    QList<Profile> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        out.append(k.profile);
    }
    return out;
}

QMap<qint64, AuthSite> inferManagedProfileMappings(const QList<Profile>& profiles) {
    QMap<qint64, AuthSite> out;
    for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        // Only among the profiles from the zone's own origin: the newest look-alike from elsewhere
        // must not push the zone's real profile out.
        const QStringList origins = auth::_subscriptionOriginsForSite(site);
        QList<Profile> fromZone;
        for (const Profile& p : profiles) {
            // The origins hold no empty entry, so a profile whose URL gives no key is left out
            // here.
            if (origins.contains(managed::subscriptionSourceKeyForUrl(p.url))) {
                fromZone.append(p);
            }
        }
        const QMap<qint64, QString> named = managed::inferManagedProfileMappings(fromZone);
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            // Only answers for the zone in hand are taken; a profile named for the other zone is
            // left to that zone's own pass.
            if (authSiteFromName(it.value()) == std::optional<AuthSite>(site)) {
                out.insert(it.key(), site);
            }
        }
    }
    return out;
}

} // namespace varnel
