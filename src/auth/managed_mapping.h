#pragma once
// Which service zone, if any, a profile belongs to. A zone records the profile it keeps whenever the
// service account imports or replaces it (storage/managed holds the records and their memory map), and
// that record is what makes a profile the zone's. Only for a zone that records none (a store from
// before the records) is a profile recognised by its label or the host of its URL, and then only when
// its URL comes from the zone's own subscription origin (scheme, host and port): a name or a host is
// anyone's to choose, a profile the user added never becomes the zone's by looking like it. The
// answers decide whether an update goes to the service account, whether the rule override applies,
// and how the profile list marks and orders managed profiles.
//
// Only a recorded zone ever removes a profile (the controller's import, placeholder and purge): a
// guess only decides how a profile is shown and synced.
//
// UI thread only (the memory map is the process's one).

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "auth/auth_enums.h"
#include "models/profile.h"

namespace varnel {

// "Varnel | 一区" for zone 1, "Varnel | 二区" for zone 2: the label of the zone's managed profile.
QString authManagedLabel(AuthSite site);
// The zone of a stored zone name ("zone1", "zone2"); none for anything else.
std::optional<AuthSite> authSiteFromName(const QString& name);

// The recorded zone of the profile, else the guess when that zone records no profile; none for no
// profile.
std::optional<AuthSite> managedAuthSiteForProfile(const std::optional<Profile>& profile);
// The zone recognised from the label (else the URL host), when the URL has that zone's subscription
// origin; none otherwise. Records are not consulted.
std::optional<AuthSite> guessManagedAuthSiteForProfile(const Profile& profile);
bool isManagedAuthProfile(const std::optional<Profile>& profile);
bool profileMatchesManagedSite(const std::optional<Profile>& profile, AuthSite site);
// The zone's profile the account page shows: among the zone's profiles the best by
// _compareManagedProfiles, and only when its subscription total is above 0 (a placeholder gives none).
std::optional<Profile> managedProfileForSite(const QList<Profile>& profiles, AuthSite site);
// Zone 1's profiles, zone 2's, then the others; then by order (none counts as id + 1000), then id.
QList<Profile> sortManagedProfilesFirst(const QList<Profile>& profiles);
// At most one profile per zone: the newest of those that carry its label and whose URL has its
// subscription origin.
QMap<qint64, AuthSite> inferManagedProfileMappings(const QList<Profile>& profiles);

namespace auth {
// Negative when a goes first: a subscription total above 0 first, then the later update (none
// counting as 0), then the larger id.
int _compareManagedProfiles(const Profile& a, const Profile& b);
// The lower-case hosts of the zone's built-in configuration: panel, web site and fallback, register
// and forgot-password pages, first bootstrap proxy, subscription bases and links.
QStringList _managedHostsForSite(AuthSite site);
// Zone 2 when the token holds a zone-2 word and the brand word, else zone 1 for a zone-1 word.
std::optional<AuthSite> _siteFromLabel(const QString& token);
// The zone whose built-in hosts hold the URL's host, else the host tokens of the build (zone 2's
// first); none for an empty or unparseable URL.
std::optional<AuthSite> _siteFromHost(const QString& url);
// The lower-cased origins ("http://host:port", the default port left out) the zone's subscription is
// fetched from: its built-in subscribe bases and panel endpoints.
QStringList _subscriptionOriginsForSite(AuthSite site);
// The guess, unless the zone already records a profile.
std::optional<AuthSite> _unrecordedGuess(const Profile& profile);
// The zone name of _unrecordedGuess, for the controller's hooks ("zone1"), none for none.
std::optional<QString> _guessedZoneName(const Profile& profile);
} // namespace auth

} // namespace varnel
