#pragma once
// The rule override of managed profiles: a managed profile's routing rules replaced or extended by a
// rule set its zone offers (a built-in blacklist or whitelist set pointed at the profile's own groups,
// a rule source at the zone's URL, or one at a URL the user typed), in the mode chosen per zone.
// It runs inside the configuration setup, after the core parsed the profile and before the final
// configuration is built; the managed-rule section of the profile screens validates and labels
// sources and stores the choice; managedRuleOverrideStateProvider shows the mode of a profile.
//
// Remote sources come as rule lines, JSON or YAML. They are taken only over https (a URL the user
// typed may be http), never from a local file, and rule providers they define that would read or
// write a local file (type "file", or any "path") are dropped. Nothing of a source is kept: each
// configuration built fetches it again, and a source that fails fails the setup with its own
// failure, so the profile is never built without the override the user chose nor with rules the
// source no longer serves.
//
// Failures are AuthError with English words for the log and a catalogue key for what the user is
// shown (the key's sentence in the interface language); transport failures, time-outs and statuses
// of 500 or more are the HTTP client's AuthHttpError.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "auth/auth_enums.h"
#include "auth/auth_errors.h"
#include "auth/local_state_service.h"
#include "auth/remote_config.h"
#include "auth/remote_config_service.h"
#include "models/json.h"
#include "models/profile.h"
#include "models/record.h"
#include "state/framework/container.h"

namespace varnel {

class AuthHttpClient;

// A zone's choice for its managed profile.
struct AuthRuleOverrideSelection {
    AuthRuleContract contract;
    AuthRuleMode mode = AuthRuleMode::original;
    QString customUrl;

    // Trimmed: "" for original, the contract's blacklist or whitelist URL, or the custom URL.
    QString sourceUrl() const;

    VARNEL_RECORD(AuthRuleOverrideSelection, contract, mode, customUrl)
};

// What one source yields: rules ahead of the profile's, rules at the end, rule providers by name.
struct AuthRuleOverridePayload {
    QStringList rules;
    QStringList suffixRules;
    Json ruleProviders = Json::object();

    bool operator==(const AuthRuleOverridePayload&) const = default;
};

// The policies the built-in sets point at; an absent optional target stands for primary.
struct AuthRuleTargets {
    QString primary;
    std::optional<QString> aiGroup;
    std::optional<QString> mediaGroup;
    std::optional<QString> appleGroup;
    std::optional<QString> microsoftGroup;
    std::optional<QString> telegramGroup;

    VARNEL_RECORD(AuthRuleTargets, primary, aiGroup, mediaGroup, appleGroup, microsoftGroup, telegramGroup)
};

// The mode of one managed profile's zone.
struct ManagedRuleOverrideState {
    AuthRuleMode mode = AuthRuleMode::original;

    VARNEL_RECORD(ManagedRuleOverrideState, mode)
};

namespace auth {

inline constexpr auto kSelectedRuleModePrefix = "auth.rule_mode.selected";
inline constexpr auto kCustomRuleUrlPrefix = "auth.rule_mode.custom_url";
inline constexpr auto kBuiltinBlacklistSource = "builtin://blacklist";
inline constexpr auto kBuiltinWhitelistSource = "builtin://whitelist";

// A failure of the rule override: its English words (what(), the log) and the catalogue key of the
// sentence the user is shown.
using RuleOverrideFailure = KeyedText;
inline constexpr RuleOverrideFailure kRuleSourceNotConfigured{"Rule override source is not configured.",
                                                              "failureRuleSourceNotConfigured"};
inline constexpr RuleOverrideFailure kRuleSourceUnavailable{"Unable to load the rule override source.",
                                                            "failureRuleSourceUnavailable"};
inline constexpr RuleOverrideFailure kRuleSourceEmpty{"The rule override source is empty.",
                                                      "failureRuleSourceEmpty"};
inline constexpr RuleOverrideFailure kRuleSourceUnusable{
    "The rule override source does not contain usable rules.", "failureRuleSourceUnusable"};
inline constexpr RuleOverrideFailure kNoProxyGroup{"No proxy group is available for the rule override.",
                                                   "failureRuleNoProxyGroup"};
inline constexpr RuleOverrideFailure kUnsupportedBuiltin{"Unsupported builtin rule source.",
                                                         "failureRuleUnsupportedBuiltin"};

// The zone that keeps a profile. Process-wide: managedAuthSiteForProfile by default (the recorded
// zone, else recognised by label or host); the controller layer installs its own answer, read from
// its settings store, for its lifetime.
using ManagedSiteResolver = std::function<std::optional<AuthSite>(const Profile& profile)>;
ManagedSiteResolver& managedSiteResolver();
// The default answer of managedSiteResolver().
std::optional<AuthSite> defaultManagedSite(const Profile& profile);

// A rule whose trimmed, upper-cased text begins with "MATCH,".
bool _isTerminalRule(const QString& rule);
// A list's text items trimmed, blank and other items dropped; anything else empty.
QStringList _asStringList(const Json* value);
// An object copied (keys are texts already); anything else an empty object.
Json _asStringKeyedMap(const Json* value);
QStringList _normalizeRuleList(const QStringList& rules);
QStringList _stripTrailingTerminalRules(QStringList rules);
QString _stripQuotes(const QString& text);
// Non-comment lines holding a comma, without "- " prefixes and quotes.
QStringList _parseRuleLines(const QString& text);
// JSON, else YAML as plain maps and lists (keys as texts); none when neither reads. A YAML document
// whose aliases expand past a million values raises AuthError kRuleSourceUnusable.
std::optional<Json> _decodeStructuredBody(const QString& text);
// A list of rules, or an object with "rules" (else the comma-holding items of "payload"), suffix
// rules and rule providers; none when it yields no rule.
std::optional<AuthRuleOverridePayload> _payloadFromStructured(const Json& body);
// Raises AuthError kRuleSourceUnusable when the text yields no rule.
AuthRuleOverridePayload _parsePayload(const QString& text);
// The rule providers a remote source may add: entries of type "http" whose address is an http or https
// address, and inline ones. Keys are compared as the core reads them (any case, blanks around them, "_"
// for "-"): an entry with a "path" (the core would read or write a file of the user's), with "type" or
// "url" spelled otherwise, or with a key twice is dropped; so is any other type ("file", or "http "
// that the core might still take for http). Entries that are not maps stay as they are.
Json _acceptedRuleProviders(const Json& providers);

// The names of the configuration's groups that can be pointed at, in order.
QStringList _resolveSelectableProxyGroups(const Json* config);
std::optional<QString> _resolvePrimaryProxy(const Json* config);
std::optional<AuthRuleTargets> _resolveRuleTargets(const Json* config);
// Keyword order first, then group order.
std::optional<QString> _resolveGroupByKeywords(const QStringList& groups, const QStringList& keywords);
// Case-insensitive substring; keywords of one or two ASCII letters or digits only as a whole word.
bool _containsKeyword(const QString& name, const QString& keyword);
// The 15 built-in rules for the targets and the set's terminal rule.
AuthRuleOverridePayload _buildBuiltinPayload(const QString& source, bool allowFallback,
                                             const Json* rawConfig);

// The store keys of a zone.
QString selectedRuleModeKey(AuthSite site);
QString customRuleUrlKey(AuthSite site);

} // namespace auth

// The override rules, then the profile's (all of them dropped when the override has its own terminal
// rule; trailing terminal rules dropped when the suffix has one), then the suffix; each text once.
QStringList mergeRuleOverrideRules(const QStringList& existing, const QStringList& overrideRules,
                                   const QStringList& suffixRules);

struct AuthRuleOverrideOptions {
    auth::StoreAccess store; // default: the process-wide key-value store
    auth::Clock clock;
    // Default: auth::managedSiteResolver().
    auth::ManagedSiteResolver siteForProfile;
};

// Removes the folder in which earlier versions kept the last text of each rule source ("rule-sources"
// in the home directory): those copies are never read again. True when nothing of it is left.
bool removeStaleRuleSourceCopies(const QString& homeDir);

class AuthRuleOverrideService {
public:
    explicit AuthRuleOverrideService(AuthRuleOverrideOptions options = {});
    ~AuthRuleOverrideService();
    AuthRuleOverrideService(const AuthRuleOverrideService&) = delete;
    AuthRuleOverrideService& operator=(const AuthRuleOverrideService&) = delete;

    // The configuration to build from: config itself when no override applies, else a copy with
    // "rules" merged and the payload's rule providers added. Raises what loading the payload raises.
    QCoro::Task<Json> applyManagedRuleOverride(Profile profile, Json config);
    // None for a profile no zone keeps.
    QCoro::Task<std::optional<AuthRuleOverrideSelection>> loadSelectionForProfile(Profile profile);
    QCoro::Task<std::optional<AuthRuleOverridePayload>> loadPayloadForProfile(Profile profile, Json config);
    // rawConfig given: a configuration is being set up (targets from it, no invented targets); none:
    // a choice is being validated.
    QCoro::Task<std::optional<AuthRuleOverridePayload>>
    loadPayloadForSelection(std::optional<AuthRuleOverrideSelection> selection,
                            std::optional<Json> rawConfig);
    QCoro::Task<void> validateSelection(AuthRuleOverrideSelection selection);
    QCoro::Task<void> validateCustomRuleUrl(QString url);
    static QString sourceDisplayLabel(const QString& source);

    // The source fetched and parsed. Only http and https URLs are fetched.
    QCoro::Task<AuthRuleOverridePayload> _loadRemotePayload(QString url);

    AuthRemoteConfigService& remoteConfigService() { return *m_remoteConfig; }

private:
    AuthHttpClient& client();

    AuthRuleOverrideOptions m_options;
    std::unique_ptr<AuthRemoteConfigService> m_remoteConfig;
    std::unique_ptr<AuthHttpClient> m_client;
};

// The mode of a managed profile's zone, keyed by profile id: none for a profile that no zone keeps or
// that is gone. Follows the profile; invalidate it after the choice was saved.
state::BuildFn<state::AsyncValue<std::optional<ManagedRuleOverrideState>>>
managedRuleOverrideStateBuild(qint64 profileId, AuthRemoteConfigServiceOptions options = {});
extern const state::Family<qint64, state::AsyncValue<std::optional<ManagedRuleOverrideState>>>
    managedRuleOverrideStateProvider;

} // namespace varnel
