// The rule override of managed profiles: sources, payloads, targets, the merge, the stored choice
// and the state container.

#include "auth/rule_override.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <yaml-cpp/yaml.h>

#include <algorithm>

#include "auth/auth_errors.h"
#include "auth/auth_log.h"
#include "auth/http_client.h"
#include "auth/json_values.h"
#include "auth/managed_mapping.h"
#include "common/timings.h"
#include "common/worker.h"
#include "models/record_impl.h"
#include "state/containers/derived.h"
#include "storage/prefs/key_value_store.h"

namespace varnel {

// Works out which routing rules replace or extend those of a managed profile's config, and writes
// them into it. A profile is mapped to a site, the site's remote contract and the stored choice
// give a selection, and the selection's source gives a payload: built from the config's proxy
// groups for a builtin source, or downloaded and read on a worker as JSON, YAML or plain lines.
// mergeRuleOverrideRules then puts the payload ahead of the profile's own rules. An empty optional
// along this path means no override and leaves the config as it was, while a source that cannot be
// used throws.
VARNEL_RECORD_IMPL(AuthRuleOverrideSelection)
VARNEL_RECORD_IMPL(AuthRuleTargets)
VARNEL_RECORD_IMPL(ManagedRuleOverrideState)

namespace {

// A rule document is a few hundred kilobytes at most; anything far past that is not one.
constexpr qint64 kMaxSourceBytes = 16 * 1024 * 1024;
// YAML aliases can make a small text a huge tree: the plain copy stops at this many values.
constexpr int kMaxYamlValues = 1'000'000;

// Order is priority: _resolveGroupByKeywords tries one keyword on the whole group list before the
// next. With groups Global and Proxy, in that order, proxy is tried first and picks Proxy.
// Inserting a word near the front can therefore change the primary group of existing configs.
const QStringList kPrimaryKeywords = {QStringLiteral("proxy"),    QStringLiteral("select"),
                                      QStringLiteral("selector"), QStringLiteral("manual"),
                                      QStringLiteral("global"),   QStringLiteral("节点选择"),
                                      QStringLiteral("手动切换"), QStringLiteral("代理")};
const QStringList kAiKeywords = {QStringLiteral("openai"),  QStringLiteral("chatgpt"),
                                 QStringLiteral("claude"),  QStringLiteral("gemini"),
                                 QStringLiteral("copilot"), QStringLiteral("bard"),
                                 QStringLiteral("ai"),      QStringLiteral("人工智能")};
const QStringList kMediaKeywords = {QStringLiteral("stream"),     QStringLiteral("media"),
                                    QStringLiteral("netflix"),    QStringLiteral("disney"),
                                    QStringLiteral("youtube"),    QStringLiteral("hbo"),
                                    QStringLiteral("primevideo"), QStringLiteral("spotify"),
                                    QStringLiteral("流媒体"),     QStringLiteral("影音")};
const QStringList kAppleKeywords = {QStringLiteral("apple"), QStringLiteral("icloud"),
                                    QStringLiteral("appstore"), QStringLiteral("testflight"),
                                    QStringLiteral("苹果")};
const QStringList kMicrosoftKeywords = {
    QStringLiteral("microsoft"), QStringLiteral("onedrive"), QStringLiteral("xbox"), QStringLiteral("office"),
    QStringLiteral("teams"),     QStringLiteral("azure"),    QStringLiteral("微软")};
const QStringList kTelegramKeywords = {QStringLiteral("telegram"), QStringLiteral("tg"),
                                       QStringLiteral("电报")};

// Being [[noreturn]], it can end a branch without a return or an assignment after it, as callers
// below do.
[[noreturn]] void failWith(const auth::RuleOverrideFailure& failure) {
    throw AuthError(failure.text, failure.key);
}

// Looks at the prefix alone, so an unknown name after it still takes the builtin path and is
// refused by _buildBuiltinPayload instead of being fetched.
bool isBuiltinSource(const QString& source) {
    return source.trimmed().startsWith(QLatin1String("builtin://"));
}

// ---- YAML as plain data ----------------------------------------------------------------------------

class YamlBudgetExceeded : public std::runtime_error {
public:
    // A type of its own lets _decodeStructuredBody tell a document that is too big, which ends the
    // load, from one that does not parse, which is read as rule lines.
    YamlBudgetExceeded() : std::runtime_error("the YAML document is too large") {}
};

// A plain scalar as YAML 1.2's core schema reads it; quoted scalars are always texts.
Json yamlScalar(const YAML::Node& node) {
    const std::string& text = node.Scalar();
    // yaml-cpp tags a plain scalar with ? and a quoted one with !, so a quoted true stays a text.
    // A scalar with an explicit tag also ends here as a text.
    if (node.Tag() != "?") {
        return text;
    }
    static const QRegularExpression nullText(QStringLiteral("^(~|null|Null|NULL|)$"));
    static const QRegularExpression trueText(QStringLiteral("^(true|True|TRUE)$"));
    static const QRegularExpression falseText(QStringLiteral("^(false|False|FALSE)$"));
    static const QRegularExpression intText(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression floatText(
        QStringLiteral("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"));
    const QString q = QString::fromStdString(text);
    if (nullText.match(q).hasMatch()) {
        return nullptr;
    }
    if (trueText.match(q).hasMatch()) {
        return true;
    }
    if (falseText.match(q).hasMatch()) {
        return false;
    }
    // Integers go before floats. 42 becomes an integer and 1.5 a double, while
    // 99999999999999999999 overflows 64 bits, leaves ok false and falls through to the float
    // pattern, which takes it as 1e20. What converts nowhere keeps its spelling as a text.
    bool ok = false;
    if (intText.match(q).hasMatch()) {
        const qint64 value = q.toLongLong(&ok);
        if (ok) {
            return value;
        }
    }
    if (floatText.match(q).hasMatch()) {
        const double value = q.toDouble(&ok);
        if (ok) {
            return value;
        }
    }
    return text;
}

// Copies the tree by recursion. budget is one counter shared by reference across the whole walk,
// while depth belongs to one branch. An aliased node is copied again at each place that refers to
// it and costs budget again, which is how a small text with nested aliases runs out. Both limits
// are tested before descending further.
Json yamlToPlain(const YAML::Node& node, int depth, int& budget) {
    if (--budget < 0 || depth > auth::kMaxJsonDepth) {
        throw YamlBudgetExceeded();
    }
    switch (node.Type()) {
    case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const YAML::Node& item : node) {
            out.push_back(yamlToPlain(item, depth + 1, budget));
        }
        return out;
    }
    case YAML::NodeType::Map: {
        Json out = Json::object();
        for (const auto& entry : node) {
            const YAML::Node& key = entry.first;
            // Keys become texts; a key that is itself a map or a list names nothing a rule set uses.
            if (!key.IsScalar()) {
                continue;
            }
            // The key is taken as raw text without yamlScalar, so a plain key 1 or true stays a
            // text. A repeated key keeps its last value.
            out[key.Scalar()] = yamlToPlain(entry.second, depth + 1, budget);
        }
        return out;
    }
    case YAML::NodeType::Scalar:
        return yamlScalar(node);
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
        break;
    }
    return nullptr;
}

// A source of several megabytes takes seconds to read as YAML: off the UI thread.
QCoro::Task<AuthRuleOverridePayload> parsePayloadOnWorker(QString text) {
    return runOnWorker([text = std::move(text)]() { return auth::_parsePayload(text); });
}

QString targetOr(const std::optional<QString>& target, const QString& primary) {
    return target ? *target : primary;
}

} // namespace

// ---- zone of a profile -----------------------------------------------------------------------------

std::optional<AuthSite> auth::defaultManagedSite(const Profile& profile) {
    return managedAuthSiteForProfile(profile);
}

// Returns a reference to one static, so assigning to the result replaces the resolver. A service
// copies it when constructed, while the state container looks it up at each build.
auth::ManagedSiteResolver& auth::managedSiteResolver() {
    static ManagedSiteResolver resolver = defaultManagedSite;
    return resolver;
}

// ---- selection -------------------------------------------------------------------------------------

QString AuthRuleOverrideSelection::sourceUrl() const {
    switch (mode) {
    case AuthRuleMode::original:
        return QString();
    case AuthRuleMode::blacklist:
        return contract.blacklistUrl.trimmed();
    case AuthRuleMode::whitelist:
        return contract.whitelistUrl.trimmed();
    case AuthRuleMode::custom:
        return customUrl.trimmed();
    }
    // Reached only by a value outside the enumerators. An empty address means there is no source,
    // and loadPayloadForSelection decides whether that is an error.
    return QString();
}

// ---- stored choice ---------------------------------------------------------------------------------

QString auth::selectedRuleModeKey(AuthSite site) {
    // The site's enumerator name is part of the stored key, so renaming a site loses the choices
    // saved under the old name.
    return QString::fromLatin1(kSelectedRuleModePrefix) + QLatin1Char('.') + enumNameQ(site);
}

QString auth::customRuleUrlKey(AuthSite site) {
    return QString::fromLatin1(kCustomRuleUrlPrefix) + QLatin1Char('.') + enumNameQ(site);
}

// No store, no entry and a blank entry all give an empty optional, which the remote config service
// turns into the contract's default.
std::optional<AuthRuleMode> AuthLocalStateService::loadSelectedRuleMode(AuthSite site) const {
    KeyValueStore* kv = store();
    if (!kv) {
        return std::nullopt;
    }
    const std::optional<QString> text = kv->getString(auth::selectedRuleModeKey(site));
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return auth::_ruleModeFromString(*text);
}

void AuthLocalStateService::saveSelectedRuleMode(AuthSite site, AuthRuleMode mode) {
    if (KeyValueStore* kv = store()) {
        kv->setString(auth::selectedRuleModeKey(site), enumNameQ(mode));
    }
}

QString AuthLocalStateService::loadCustomRuleUrl(AuthSite site) const {
    KeyValueStore* kv = store();
    if (!kv) {
        return QString();
    }
    return kv->getString(auth::customRuleUrlKey(site)).value_or(QString()).trimmed();
}

void AuthLocalStateService::saveCustomRuleUrl(AuthSite site, const QString& url) {
    if (KeyValueStore* kv = store()) {
        kv->setString(auth::customRuleUrlKey(site), url.trimmed());
    }
}

AuthRuleMode AuthRemoteConfigService::_normalizeRuleMode(const AuthRuleContract& contract,
                                                         std::optional<AuthRuleMode> mode) {
    // Maps an absent or no longer offered mode to a usable one. If the contract offers original
    // and blacklist, a stored blacklist is kept, whereas a stored custom gives the default mode,
    // or original when the default is not on offer either.
    const QList<AuthRuleMode> available = contract.availableModes();
    const AuthRuleMode fallback =
        available.contains(contract.defaultMode) ? contract.defaultMode : AuthRuleMode::original;
    return mode && available.contains(*mode) ? *mode : fallback;
}

AuthRuleMode AuthRemoteConfigService::loadSelectedRuleMode(AuthSite site,
                                                           const AuthRuleContract& contract) const {
    // Normalised on reading as well as on saving, because the contract may have changed since the
    // choice was stored. The stored text itself is left as it is.
    return _normalizeRuleMode(contract, m_localState.loadSelectedRuleMode(site));
}

void AuthRemoteConfigService::saveSelectedRuleMode(AuthSite site, AuthRuleMode mode,
                                                   const AuthRuleContract& contract) {
    m_localState.saveSelectedRuleMode(site, _normalizeRuleMode(contract, mode));
}

QString AuthRemoteConfigService::loadCustomRuleUrl(AuthSite site, const AuthRuleContract& contract) const {
    if (!contract.availableModes().contains(AuthRuleMode::custom)) {
        return QString();
    }
    const QString stored = m_localState.loadCustomRuleUrl(site);
    // A saved address wins over the contract's. Saving a blank one therefore brings the contract's
    // address back.
    return stored.isEmpty() ? contract.customUrl.trimmed() : stored;
}

void AuthRemoteConfigService::saveCustomRuleUrl(AuthSite site, const QString& url,
                                                const AuthRuleContract& contract) {
    if (contract.availableModes().contains(AuthRuleMode::custom)) {
        m_localState.saveCustomRuleUrl(site, url);
    }
}

// ---- payloads --------------------------------------------------------------------------------------

bool auth::_isTerminalRule(const QString& rule) {
    return rule.trimmed().toUpper().startsWith(QLatin1String("MATCH,"));
}

// An absent or non-array value gives an empty list, and entries that are not strings are skipped,
// so one stray number does not spoil the rest.
QStringList auth::_asStringList(const Json* value) {
    QStringList out;
    if (!value || !value->is_array()) {
        return out;
    }
    for (const Json& item : *value) {
        if (item.is_string()) {
            const QString text = QString::fromStdString(item.get<std::string>()).trimmed();
            if (!text.isEmpty()) {
                out.append(text);
            }
        }
    }
    return out;
}

Json auth::_asStringKeyedMap(const Json* value) {
    return value && value->is_object() ? *value : Json::object();
}

QStringList auth::_normalizeRuleList(const QStringList& rules) {
    QStringList out;
    for (const QString& rule : rules) {
        const QString trimmed = rule.trimmed();
        if (!trimmed.isEmpty()) {
            out.append(trimmed);
        }
    }
    return out;
}

// Cuts from the end until the last rule is no MATCH. DOMAIN,a,DIRECT followed by MATCH,Proxy
// leaves the first rule; a MATCH with another rule after it stays where it is.
QStringList auth::_stripTrailingTerminalRules(QStringList rules) {
    while (!rules.isEmpty() && _isTerminalRule(rules.last())) {
        rules.removeLast();
    }
    return rules;
}

// Takes off one matching pair of quotes. The length test keeps a lone quote, which is both first
// and last character, from counting as a pair.
QString auth::_stripQuotes(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() >= 2) {
        const QChar first = t.front();
        if ((first == QLatin1Char('\'') || first == QLatin1Char('"')) && t.back() == first) {
            return t.mid(1, t.size() - 2).trimmed();
        }
    }
    return t;
}

// Reads free text as rules. An indented - 'DOMAIN,a,DIRECT' loses the indent, the dash and then
// the quotes; the dash must go first because quotes count only at the ends of the text. A heading
// such as rules: has no comma and is dropped.
QStringList auth::_parseRuleLines(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList out;
    for (const QString& raw : text.split(lineEnd)) {
        QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1String("- "))) {
            line = line.mid(2).trimmed();
        }
        line = _stripQuotes(line);
        if (!line.isEmpty() && line.contains(QLatin1Char(','))) {
            out.append(line);
        }
    }
    return out;
}

// JSON is tried first, YAML second, and an empty optional sends _parsePayload on to rule lines.
// Plain rule lines may also parse, as one folded YAML scalar; the result is then a text, which
// _payloadFromStructured turns down, so the lines are read after all.
std::optional<Json> auth::_decodeStructuredBody(const QString& text) {
    const std::string utf8 = text.toStdString();
    Json json = parseJsonBounded(utf8);
    if (!json.is_discarded()) {
        return json;
    }
    // The budget handler has to stand before the general one because its type derives from
    // std::exception: swapped, an oversized document would be read as rule lines. What failWith
    // throws from the first handler is not caught by the second.
    try {
        // The reader takes a text that merely starts like YAML (a list item followed by plain rule
        // lines) as several documents; a rule document is one, anything else is read as lines.
        const std::vector<YAML::Node> documents = YAML::LoadAll(utf8);
        if (documents.size() != 1) {
            return std::nullopt;
        }
        int budget = kMaxYamlValues;
        return yamlToPlain(documents.front(), 0, budget);
    } catch (const YamlBudgetExceeded&) {
        // A YAML document whose aliases stand for millions of values: its lines are YAML, not rules.
        failWith(kRuleSourceUnusable);
    } catch (const std::exception&) {
        // Neither JSON nor YAML: read as rule lines.
        return std::nullopt;
    }
}

namespace {

// A key as the core may read it: any case, blanks around it, "_" for "-".
QString providerKey(const std::string& key) {
    return QString::fromStdString(key).trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Why a provider definition of a remote source is not taken; empty when it is. Only a download
// from a web address, or rules written inline, may come from outside: nothing that names a local
// file, and nothing the core might read differently from this check (a key or a type in another
// case or with blanks around it, the same key twice).
QString providerRefusal(const Json& provider) {
    if (!provider.is_object()) {
        return QString();
    }
    QSet<QString> keys;
    for (auto it = provider.begin(); it != provider.end(); ++it) {
        // The set holds normalised keys, so size_limit beside size-limit counts as a repeat
        // although JSON sees two different keys.
        const QString key = providerKey(it.key());
        if (keys.contains(key)) {
            return QStringLiteral("it names a key twice");
        }
        keys.insert(key);
        if (key == QLatin1String("path")) {
            return QStringLiteral("it names a local file");
        }
        // The lookups below use the exact names type and url, so another spelling such as Url
        // would go unnoticed there and has to be refused here.
        if ((key == QLatin1String("type") || key == QLatin1String("url")) &&
            QString::fromStdString(it.key()) != key) {
            return QStringLiteral("it spells a key unusually");
        }
    }
    const auto type = provider.find("type");
    const std::string kind =
        type != provider.end() && type->is_string() ? type->get<std::string>() : std::string();
    if (kind == "inline") {
        return keys.contains(QStringLiteral("url")) ? QStringLiteral("it is inline but names an address")
                                                    : QString();
    }
    if (kind != "http") {
        return QStringLiteral("its type is not http or inline");
    }
    const auto url = provider.find("url");
    if (url == provider.end()) {
        return QString(); // nothing to fetch: the core refuses it on its own
    }
    const QString address = url->is_string() ? QString::fromStdString(url->get<std::string>()) : QString();
    const QUrl parsed(address, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Blanks around the address are refused and not trimmed, because the provider is passed on
    // unchanged. A file: address fails on the scheme, a relative one on the host, and a url that
    // is not a string has become an empty address and fails too.
    if (address != address.trimmed() || !parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return QStringLiteral("its address is not an http or https address");
    }
    return QString();
}

} // namespace

// Decides provider by provider: a refused one is logged with the reason but not its name, and the
// others are kept.
Json auth::_acceptedRuleProviders(const Json& providers) {
    Json out = Json::object();
    if (!providers.is_object()) {
        return out;
    }
    for (auto it = providers.begin(); it != providers.end(); ++it) {
        const QString refusal = providerRefusal(*it);
        if (!refusal.isEmpty()) {
            logLine(QStringLiteral("[AUTH] rule override provider dropped: ") + refusal, LogLevel::warning);
            continue;
        }
        out[it.key()] = *it;
    }
    return out;
}

// Accepts a bare list of rules, or an object holding them under rules or payload. An empty
// optional says that this shape gave no rules and lets the caller try plain lines.
std::optional<AuthRuleOverridePayload> auth::_payloadFromStructured(const Json& body) {
    if (body.is_array()) {
        const QStringList rules = _asStringList(&body);
        if (rules.isEmpty()) {
            return std::nullopt;
        }
        return AuthRuleOverridePayload{rules, {}, Json::object()};
    }
    if (!body.is_object()) {
        return std::nullopt;
    }
    QStringList rules = _asStringList(member(&body, "rules"));
    // payload is read when rules gives nothing. Its items need a comma, which tells a rule such as
    // DOMAIN,a,DIRECT from a bare name.
    if (rules.isEmpty()) {
        for (const QString& item : _asStringList(member(&body, "payload"))) {
            if (item.contains(QLatin1Char(','))) {
                rules.append(item);
            }
        }
    }
    if (rules.isEmpty()) {
        return std::nullopt;
    }
    // Suffix rules are kept apart because the merge puts them after the profile's own rules.
    const QStringList suffix = _asStringList(aliasValue(
        &body, {"suffixRules", "suffix_rules", "appendRules", "append_rules", "tailRules", "tail_rules"}));
    const Json providers = _asStringKeyedMap(aliasValue(&body, {"rule-providers", "ruleProviders"}));
    return AuthRuleOverridePayload{rules, suffix, _acceptedRuleProviders(providers)};
}

AuthRuleOverridePayload auth::_parsePayload(const QString& text) {
    // A document of an unknown shape is no error yet: the failure comes when no line yields a rule
    // either. parsePayloadOnWorker runs this off the UI thread, so nothing here may depend on that
    // thread.
    if (const std::optional<Json> structured = _decodeStructuredBody(text)) {
        if (auto payload = _payloadFromStructured(*structured)) {
            return *payload;
        }
    }
    const QStringList lines = _parseRuleLines(text);
    if (lines.isEmpty()) {
        failWith(kRuleSourceUnusable);
    }
    return AuthRuleOverridePayload{lines, {}, Json::object()};
}

// ---- targets of the built-in sets ------------------------------------------------------------------

QStringList auth::_resolveSelectableProxyGroups(const Json* config) {
    static const QStringList kTypes = {QStringLiteral("select"), QStringLiteral("url-test"),
                                       QStringLiteral("fallback"), QStringLiteral("load-balance"),
                                       QStringLiteral("relay")};
    QStringList out;
    const Json* groups = aliasValue(config, {"proxy-groups", "proxyGroups"});
    if (!groups || !groups->is_array()) {
        return out;
    }
    // The order of the config is kept, since it decides between groups that match the same keyword
    // and which group counts as the first.
    for (const Json& group : *groups) {
        const std::optional<QString> name = _stringValue(member(&group, "name"));
        const std::optional<QString> type = _stringValue(member(&group, "type"));
        if (name && type && kTypes.contains(*type)) {
            out.append(*name);
        }
    }
    return out;
}

std::optional<QString> auth::_resolvePrimaryProxy(const Json* config) {
    const Json* proxies = member(config, "proxies");
    if (!proxies || !proxies->is_array()) {
        return std::nullopt;
    }
    for (const Json& proxy : *proxies) {
        if (auto name = _stringValue(member(&proxy, "name"))) {
            return name;
        }
    }
    return std::nullopt;
}

bool auth::_containsKeyword(const QString& name, const QString& keyword) {
    static const QRegularExpression shortAscii(QStringLiteral("^[a-z0-9]+$"));
    const QString n = name.trimmed().toLower();
    const QString k = keyword.trimmed().toLower();
    if (n.isEmpty() || k.isEmpty()) {
        return false;
    }
    // One or two ASCII characters need a boundary on both sides: ai matches AI Services and HK-AI,
    // but not Mainland. Two Chinese characters do not fit shortAscii and take the substring test,
    // which suits names written without blanks.
    if (k.size() <= 2 && shortAscii.match(k).hasMatch()) {
        const QRegularExpression word(QStringLiteral("(^|[^a-z0-9])") + QRegularExpression::escape(k) +
                                      QStringLiteral("([^a-z0-9]|$)"));
        return word.match(n).hasMatch();
    }
    return n.contains(k);
}

std::optional<QString> auth::_resolveGroupByKeywords(const QStringList& groups, const QStringList& keywords) {
    for (const QString& keyword : keywords) {
        for (const QString& group : groups) {
            if (_containsKeyword(group, keyword)) {
                return group;
            }
        }
    }
    return std::nullopt;
}

std::optional<AuthRuleTargets> auth::_resolveRuleTargets(const Json* config) {
    const QStringList groups = _resolveSelectableProxyGroups(config);
    // The primary target is found in three steps: a group matched by keyword, the first group, the
    // first named proxy. Groups Auto and Fallback match no keyword, so Auto is taken. The special
    // groups stay empty when not found, and _buildBuiltinPayload puts the primary in their place.
    std::optional<QString> primary = _resolveGroupByKeywords(groups, kPrimaryKeywords);
    if (!primary && !groups.isEmpty()) {
        primary = groups.first();
    }
    if (!primary) {
        primary = _resolvePrimaryProxy(config);
    }
    if (!primary) {
        return std::nullopt;
    }
    return AuthRuleTargets{
        .primary = *primary,
        .aiGroup = _resolveGroupByKeywords(groups, kAiKeywords),
        .mediaGroup = _resolveGroupByKeywords(groups, kMediaKeywords),
        .appleGroup = _resolveGroupByKeywords(groups, kAppleKeywords),
        .microsoftGroup = _resolveGroupByKeywords(groups, kMicrosoftKeywords),
        .telegramGroup = _resolveGroupByKeywords(groups, kTelegramKeywords),
    };
}

AuthRuleOverridePayload auth::_buildBuiltinPayload(const QString& source, bool allowFallback,
                                                   const Json* rawConfig) {
    // allowFallback is set when there is no config, as in a validation; the name Proxy then stands
    // in so that the payload can be built and the source name checked. With a config, a missing
    // target fails, because the rules would name something the config lacks.
    std::optional<AuthRuleTargets> targets = _resolveRuleTargets(rawConfig);
    if (!targets) {
        if (!allowFallback) {
            failWith(kNoProxyGroup);
        }
        targets = AuthRuleTargets{.primary = QStringLiteral("Proxy")};
    }
    const QString& p = targets->primary;
    const QString ai = targetOr(targets->aiGroup, p);
    const QString media = targetOr(targets->mediaGroup, p);
    const QString trimmed = source.trimmed();
    QStringList suffix;
    // The two sets differ in their closing rule alone: unmatched traffic goes direct for the
    // blacklist and to the primary target for the whitelist. As a suffix it leaves the profile's
    // own rules a chance to match before it.
    if (trimmed == QLatin1String(kBuiltinBlacklistSource)) {
        suffix = {QStringLiteral("MATCH,DIRECT")};
    } else if (trimmed == QLatin1String(kBuiltinWhitelistSource)) {
        suffix = {QStringLiteral("MATCH,") + p};
    } else {
        failWith(kUnsupportedBuiltin);
    }
    // Rules are tried from the top, so the narrow sets must stand before geolocation-!cn, which
    // would otherwise send their traffic to the primary target. With primary Proxy, an AI group
    // named AI and no media group, openai goes to AI and netflix to Proxy.
    const QStringList rules = {
        QStringLiteral("GEOSITE,private,DIRECT"),
        QStringLiteral("GEOIP,private,DIRECT,no-resolve"),
        QStringLiteral("GEOSITE,CN,DIRECT"),
        QStringLiteral("GEOIP,CN,DIRECT,no-resolve"),
        QStringLiteral("GEOSITE,openai,") + ai,
        QStringLiteral("GEOSITE,category-ai-!cn,") + ai,
        QStringLiteral("GEOSITE,netflix,") + media,
        QStringLiteral("GEOSITE,disney,") + media,
        QStringLiteral("GEOSITE,youtube,") + media,
        QStringLiteral("GEOSITE,tiktok,") + media,
        QStringLiteral("GEOSITE,spotify,") + media,
        QStringLiteral("GEOSITE,apple,") + targetOr(targets->appleGroup, p),
        QStringLiteral("GEOSITE,microsoft,") + targetOr(targets->microsoftGroup, p),
        QStringLiteral("GEOSITE,telegram,") + targetOr(targets->telegramGroup, p),
        QStringLiteral("GEOSITE,geolocation-!cn,") + p,
    };
    return AuthRuleOverridePayload{rules, suffix, Json::object()};
}

QStringList mergeRuleOverrideRules(const QStringList& existing, const QStringList& overrideRules,
                                   const QStringList& suffixRules) {
    // The result is override, own rules, suffix. Own DOMAIN,a,DIRECT and MATCH,Proxy with override
    // GEOSITE,CN,DIRECT and suffix MATCH,DIRECT give GEOSITE,CN,DIRECT, then DOMAIN,a,DIRECT, then
    // MATCH,DIRECT. The own MATCH is cut because it would take the traffic before the suffix is
    // reached.
    const QStringList own = auth::_normalizeRuleList(existing);
    const QStringList over = auth::_normalizeRuleList(overrideRules);
    const QStringList suffix = auth::_normalizeRuleList(suffixRules);
    auto hasTerminal = [](const QStringList& rules) {
        return std::any_of(rules.begin(), rules.end(),
                           [](const QString& r) { return auth::_isTerminalRule(r); });
    };
    QStringList merged = over;
    // An override with a MATCH of its own replaces the profile's rules, since rules after a MATCH
    // are not reached. Without a MATCH in override or suffix, the profile's closing rule stays.
    if (!hasTerminal(over)) {
        merged += hasTerminal(suffix) ? auth::_stripTrailingTerminalRules(own) : own;
    }
    merged += suffix;
    QStringList out;
    QSet<QString> seen;
    // The first copy of a repeated rule is kept, as the one that takes effect. Texts are compared
    // exactly, so the trimming above matters for finding repeats.
    for (const QString& rule : merged) {
        if (!seen.contains(rule)) {
            seen.insert(rule);
            out.append(rule);
        }
    }
    return out;
}

// True means that no copies are left, whether they were removed or the folder did not exist. After
// a failure some files may already be gone.
bool removeStaleRuleSourceCopies(const QString& homeDir) {
    QDir folder(QDir(homeDir).filePath(QStringLiteral("rule-sources")));
    if (!folder.exists()) {
        return true;
    }
    const bool removed = folder.removeRecursively();
    auth::logLine(removed ? QStringLiteral("[AUTH] removed the old copies of rule sources")
                          : QStringLiteral("[AUTH] cannot remove the old copies of rule sources"),
                  removed ? LogLevel::info : LogLevel::warning);
    return removed;
}

// ---- the service -----------------------------------------------------------------------------------

AuthRuleOverrideService::AuthRuleOverrideService(AuthRuleOverrideOptions options)
    : m_options(std::move(options)) {
    // A resolver given in the options wins. Otherwise the current default is copied, so a later
    // change through managedSiteResolver does not reach this service.
    if (!m_options.siteForProfile) {
        m_options.siteForProfile = auth::managedSiteResolver();
    }
    m_remoteConfig = std::make_unique<AuthRemoteConfigService>(AuthRemoteConfigServiceOptions{
        .store = m_options.store,
        .clock = m_options.clock,
        .controlPlane = {},
    });
}

AuthRuleOverrideService::~AuthRuleOverrideService() = default;

AuthHttpClient& AuthRuleOverrideService::client() {
    // Built on first use and then kept, so a service that meets just builtin sources creates no
    // client. The time limit is read here once; later changes of the timings do not affect an
    // existing client.
    if (!m_client) {
        AuthHttpClientOptions options;
        options.headers = {{"accept", "text/plain, application/json"},
                           {"user-agent", AuthRemoteConfigService::kBrowserUserAgent}};
        const Millis limit = timings().authRuleSourceFetch;
        options.limits = AuthHttpLimits{limit, limit, limit};
        options.responseType = AuthResponseType::plain;
        options.maxRedirects = 5;
        options.maxBodyBytes = kMaxSourceBytes;
        m_client = std::make_unique<AuthHttpClient>(options);
    }
    return *m_client;
}

QString AuthRuleOverrideService::sourceDisplayLabel(const QString& source) {
    const QString trimmed = source.trimmed();
    if (trimmed == QLatin1String(auth::kBuiltinBlacklistSource)) {
        return QStringLiteral("Built-in blacklist rules");
    }
    if (trimmed == QLatin1String(auth::kBuiltinWhitelistSource)) {
        return QStringLiteral("Built-in whitelist rules");
    }
    return trimmed;
}

QCoro::Task<AuthRuleOverridePayload> AuthRuleOverrideService::_loadRemotePayload(QString url) {
    // Checks the address, downloads, then parses on the worker. A failure at any of these steps is
    // logged in one place and thrown again, so callers get an exception and not an empty payload.
    const QString source = url.trimmed();
    std::exception_ptr failure;
    try {
        const QUrl parsed(source, QUrl::StrictMode);
        const QString scheme = parsed.scheme().toLower();
        // Anything else (file:, qrc:, data:) would read what the user never meant to share.
        if (!parsed.isValid() || parsed.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            failWith(auth::kRuleSourceUnavailable);
        }
        const AuthHttpResponse response = co_await client().get(source);
        // A response without a positive status counts as 500 and so fails the next test like a
        // server error.
        const int status = response.statusCode > 0 ? response.statusCode : 500;
        if (status >= 400) {
            failWith(auth::kRuleSourceUnavailable);
        }
        const QString text = response.text().trimmed();
        if (text.isEmpty()) {
            failWith(auth::kRuleSourceEmpty);
        }
        AuthRuleOverridePayload payload = co_await parsePayloadOnWorker(text);
        co_return payload;
    } catch (...) {
        failure = std::current_exception();
    }
    auth::logLine(QStringLiteral("[AUTH] rule override source failed: ") + auth::errorExcerpt(failure),
                  LogLevel::warning);
    // Rethrown inside a new try to pick out AuthHttpError, which is reworded with the general
    // message first. Other errors, such as the AuthError from failWith, leave this block
    // unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const AuthHttpError& error) {
        // A source that cannot be reached (refused, timed out, a server error) is told as a source
        // that could not be loaded, the client's words for what happened after it.
        const QString words = error.message().trimmed();
        throw AuthError(QString::fromLatin1(auth::kRuleSourceUnavailable.text) +
                            (words.isEmpty() ? QString() : QLatin1Char(' ') + words),
                        QStringList{QString::fromLatin1(auth::kRuleSourceUnavailable.key)}, words);
    }
}

QCoro::Task<std::optional<AuthRuleOverrideSelection>>
AuthRuleOverrideService::loadSelectionForProfile(Profile profile) {
    const std::optional<AuthSite> site = m_options.siteForProfile(profile);
    // Without a site the profile is not managed, and the remote configuration is not asked for.
    if (!site) {
        co_return std::nullopt;
    }
    const AuthZoneConfig config = co_await m_remoteConfig->loadZoneConfig(*site);
    const AuthRuleContract& contract = config.ruleContract;
    co_return AuthRuleOverrideSelection{
        .contract = contract,
        .mode = m_remoteConfig->loadSelectedRuleMode(*site, contract),
        .customUrl = m_remoteConfig->loadCustomRuleUrl(*site, contract),
    };
}

QCoro::Task<std::optional<AuthRuleOverridePayload>>
AuthRuleOverrideService::loadPayloadForSelection(std::optional<AuthRuleOverrideSelection> selection,
                                                 std::optional<Json> rawConfig) {
    if (!selection || selection->mode == AuthRuleMode::original) {
        co_return std::nullopt;
    }
    const QString source = selection->sourceUrl();
    if (source.isEmpty()) {
        // Custom mode without an address counts as no override. The list modes take their address
        // from the contract, so a missing one there is an error.
        if (selection->mode == AuthRuleMode::custom) {
            co_return std::nullopt;
        }
        failWith(auth::kRuleSourceNotConfigured);
    }
    if (isBuiltinSource(source)) {
        // Whether a config was given decides both arguments: without one the fallback target is
        // allowed and the pointer is null. The pointer refers to rawConfig in this coroutine's
        // frame, which outlives the call.
        co_return auth::_buildBuiltinPayload(source, !rawConfig.has_value(),
                                             rawConfig ? &*rawConfig : nullptr);
    }
    co_return co_await _loadRemotePayload(source);
}

QCoro::Task<std::optional<AuthRuleOverridePayload>>
AuthRuleOverrideService::loadPayloadForProfile(Profile profile, Json config) {
    const std::optional<AuthRuleOverrideSelection> selection =
        co_await loadSelectionForProfile(std::move(profile));
    co_return co_await loadPayloadForSelection(selection, std::optional<Json>(std::move(config)));
}

QCoro::Task<Json> AuthRuleOverrideService::applyManagedRuleOverride(Profile profile, Json config) {
    // config is copied into the call and not moved, because it is returned or merged below.
    const std::optional<AuthRuleOverridePayload> payload =
        co_await loadPayloadForProfile(std::move(profile), config);
    if (!payload) {
        co_return config;
    }
    // A config that is not an object is replaced by an empty one, so that the keys below can be
    // set.
    Json copy = config.is_object() ? config : Json::object();
    const QStringList existing = auth::_asStringList(auth::member(&copy, "rules"));
    Json rules = Json::array();
    for (const QString& rule : mergeRuleOverrideRules(existing, payload->rules, payload->suffixRules)) {
        rules.push_back(rule.toStdString());
    }
    copy["rules"] = std::move(rules);
    Json providers = auth::_asStringKeyedMap(auth::member(&copy, "rule-providers"));
    // On the same name the override's provider replaces the profile's, and the others are kept.
    // With none on either side the key is not added.
    if (!payload->ruleProviders.empty() || !providers.empty()) {
        for (auto it = payload->ruleProviders.begin(); it != payload->ruleProviders.end(); ++it) {
            providers[it.key()] = *it;
        }
        copy["rule-providers"] = std::move(providers);
    }
    co_return copy;
}

QCoro::Task<void> AuthRuleOverrideService::validateSelection(AuthRuleOverrideSelection selection) {
    if (selection.mode == AuthRuleMode::original) {
        co_return;
    }
    // The payload is dropped; what counts is whether loading it throws. Passing no config lets a
    // builtin source validate without a proxy group.
    co_await loadPayloadForSelection(selection, std::nullopt);
}

QCoro::Task<void> AuthRuleOverrideService::validateCustomRuleUrl(QString url) {
    const QString trimmed = url.trimmed();
    // Neither case needs a download: a blank address means no override, and builtin rules are
    // generated locally.
    if (trimmed.isEmpty() || isBuiltinSource(trimmed)) {
        co_return;
    }
    co_await _loadRemotePayload(trimmed);
}

// ---- state container -------------------------------------------------------------------------------

state::BuildFn<state::AsyncValue<std::optional<ManagedRuleOverrideState>>>
managedRuleOverrideStateBuild(qint64 profileId, AuthRemoteConfigServiceOptions options) {
    using Value = std::optional<ManagedRuleOverrideState>;
    std::function<QCoro::Task<Value>(state::Ref)> fn = [profileId,
                                                        options](state::Ref ref) -> QCoro::Task<Value> {
        // Captures belong to the closure and not to the coroutine frame. profileId and options are
        // read before the first co_await, and the code after it uses locals alone; additions
        // should keep to that.
        const std::optional<Profile> profile = ref.watch(state::profileProvider(profileId));
        // An absent profile and one without a site give the same empty value, which is a result
        // and not an error.
        if (!profile) {
            co_return std::nullopt;
        }
        const std::optional<AuthSite> site = auth::managedSiteResolver()(*profile);
        if (!site) {
            co_return std::nullopt;
        }
        AuthRemoteConfigService service(options);
        const AuthZoneConfig config = co_await service.loadZoneConfig(*site);
        co_return ManagedRuleOverrideState{service.loadSelectedRuleMode(*site, config.ruleContract)};
    };
    return state::asyncBuild<Value>(fn);
}

const state::Family<qint64, state::AsyncValue<std::optional<ManagedRuleOverrideState>>>
    managedRuleOverrideStateProvider(QStringLiteral("managedRuleOverrideStateProvider"),
                                     [](state::Ref& ref, const qint64& profileId) {
                                         return managedRuleOverrideStateBuild(profileId)(ref);
                                     });

} // namespace varnel
