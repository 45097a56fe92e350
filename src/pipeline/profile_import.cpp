/*
 * Turns parsed node configurations into profiles that can be stored, and recognises nodes that
 * were imported before. Input text is first sorted by scheme; once it has been parsed into a map,
 * the importable nodes are copied out and, if the map brings no routing of its own, wrapped in a
 * small complete configuration. The one-node form of that wrapper is also what the reuse search
 * accepts, so the builder and the recogniser have to change together. Signatures are taken from a
 * canonical form of the node, which makes them independent of its name and key order. Nothing is
 * kept between calls except constant lookup data.
 */
#include "pipeline/profile_import.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "common/errors.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "models/config.h"

namespace varnel {

namespace {

// A value "as text": texts as they are, numbers and flags in their JSON spelling, null as "".
QString asText(const Json& value) {
    // Texts must be taken out before the dump below, which would put them in quotes and escape
    // them.
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    if (value.is_null()) {
        return QString();
    }
    return QString::fromStdString(value.dump());
}

// A missing key, a null value and a non-map all give the same empty text, so callers need only one
// emptiness test.
QString fieldText(const Json& map, const char* key) {
    if (!map.is_object()) {
        return QString();
    }
    auto it = map.find(key);
    return it == map.end() ? QString() : asText(*it);
}

// "proxy-groups", or "proxyGroups" when the former is missing or null.
const Json* groupsOf(const Json& config) {
    // Only a missing or null value falls through to the second spelling: an empty "proxy-groups"
    // list still wins over a filled "proxyGroups".
    auto it = config.find("proxy-groups");
    if (it != config.end() && !it->is_null()) {
        return &*it;
    }
    it = config.find("proxyGroups");
    return it == config.end() ? nullptr : &*it;
}

// The result points into config and is valid only as long as config is. A key holding null gives a
// pointer to that null, not nullptr, so callers still check the type.
const Json* valueOf(const Json& config, const char* key) {
    auto it = config.find(key);
    return it == config.end() ? nullptr : &*it;
}

bool isNonEmptyList(const Json* value) {
    return value && value->is_array() && !value->empty();
}

// Nodes whose name is blank are left out, so the result can be shorter than the proxies and its
// positions need not match theirs. Duplicates stay.
QStringList displayNames(const std::vector<Json>& proxies) {
    QStringList names;
    for (const Json& proxy : proxies) {
        const QString name = fieldText(proxy, "name").trimmed();
        if (!name.isEmpty()) {
            names.append(name);
        }
    }
    return names;
}

Json textArray(const QStringList& texts) {
    Json out = Json::array();
    for (const QString& text : texts) {
        out.push_back(text.toStdString());
    }
    return out;
}

} // namespace

bool profileImportSupportsShareLinkScheme(const QString& scheme) {
    // The lookup is exact after trimming and lowering: " HY2 " matches "hy2", while "https"
    // matches nothing here and is left to the subscription test.
    static const QStringList schemes = {
        QStringLiteral("anytls"), QStringLiteral("hysteria"), QStringLiteral("hysteria2"),
        QStringLiteral("hy2"),    QStringLiteral("ss"),       QStringLiteral("ssr"),
        QStringLiteral("socks"),  QStringLiteral("socks5"),   QStringLiteral("socks5h"),
        QStringLiteral("trojan"), QStringLiteral("tuic"),     QStringLiteral("vless"),
        QStringLiteral("vmess")};
    return schemes.contains(scheme.trimmed().toLower());
}

namespace ProfileImportStringExt {

bool isProfileShareLink(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    // Only the scheme decides. A URL parser's stricter host rules would refuse links whose authority
    // is a base64 body (vmess, ssr), which the core reads fine.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch match = scheme.match(trimmed);
    return match.hasMatch() && profileImportSupportsShareLinkScheme(match.captured(1));
}

bool isSupportedProfileImportInput(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    return isSubscriptionUrl(trimmed) || isProfileShareLink(trimmed);
}

} // namespace ProfileImportStringExt

std::vector<Json> importedProxiesFromConfig(const Json& config) {
    std::vector<Json> out;
    if (!config.is_object()) {
        return out;
    }
    const Json* proxies = valueOf(config, "proxies");
    if (!proxies || !proxies->is_array()) {
        return out;
    }
    for (const Json& item : *proxies) {
        if (item.is_object()) {
            // Refused before the copy, which would recurse as deep as the node nests.
            if (jsonNestsDeeperThan(item)) {
                throwNestedTooDeeply("The imported node");
            }
            out.push_back(item);
        }
    }
    return out;
}

std::optional<Json> importedSingleProxyFromConfig(const Json& config) {
    std::vector<Json> proxies = importedProxiesFromConfig(config);
    if (proxies.size() != 1) {
        return std::nullopt;
    }
    // Moving out of the local list avoids a second deep copy of the node.
    return std::move(proxies.front());
}

// A missing, empty or wrongly shaped list counts as absent. One non-empty groups or rules list is
// enough to keep the configuration as it is.
bool profileImportNeedsStandaloneWrapper(const Json& config) {
    if (importedProxiesFromConfig(config).empty()) {
        return false;
    }
    return !isNonEmptyList(groupsOf(config)) && !isNonEmptyList(valueOf(config, "rules"));
}

Json buildStandaloneProfileConfig(const Json& config) {
    const std::vector<Json> proxies = importedProxiesFromConfig(config);
    if (proxies.empty()) {
        throw UserError::byKey(QStringLiteral("failureNoImportableNodes"));
    }
    const QStringList names = displayNames(proxies);
    if (names.isEmpty()) {
        throw UserError::byKey(QStringLiteral("failureNodesWithoutNames"));
    }
    Json groups = Json::array();
    QStringList members;
    // The count is of names, not of proxies. Names A and B give "Auto" over A, B and "Proxy" over
    // Auto, A, B, DIRECT; a single name A gives only "Proxy" over A, DIRECT, the two-member list
    // that the single-node check looks for.
    if (names.size() > 1) {
        groups.push_back(Json{{"name", "Auto"},
                              {"type", "url-test"},
                              {"proxies", textArray(names)},
                              {"url", defaultTestUrl().toStdString()},
                              {"interval", 300}});
        members.append(QStringLiteral("Auto"));
    }
    members.append(names);
    members.append(QStringLiteral("DIRECT"));
    // The group's name is the target of the "MATCH,Proxy" rule below, so the two must stay equal.
    groups.push_back(Json{{"name", "Proxy"}, {"type", "select"}, {"proxies", textArray(members)}});

    Json list = Json::array();
    for (const Json& proxy : proxies) {
        list.push_back(proxy);
    }
    return Json{{"proxies", std::move(list)},
                {"proxy-groups", std::move(groups)},
                {"rules", Json::array({"MATCH,Proxy"})}};
}

QString profileImportSuggestedLabel(const std::vector<Json>& proxies) {
    const QString fallback = QStringLiteral("Imported Node");
    if (proxies.empty()) {
        return fallback;
    }
    const Json& first = proxies.front();
    const QString name = fieldText(first, "name").trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    QString address = fieldText(first, "server").trimmed();
    // A numeric port becomes text through its JSON spelling, so server "host" with port 443 gives
    // "host:443".
    const QString port = fieldText(first, "port").trimmed();
    if (!port.isEmpty()) {
        address += u':' + port;
    }
    return address.isEmpty() ? fallback : address;
}

bool profileImportIsStandaloneSingleNodeConfig(const Json& config) {
    const std::optional<Json> proxy = importedSingleProxyFromConfig(config);
    if (!proxy) {
        return false;
    }
    const QString nodeName = fieldText(*proxy, "name").trimmed();
    if (nodeName.isEmpty()) {
        return false;
    }
    const Json* groups = groupsOf(config);
    // The size test has to come before front(), which is undefined on an empty list; the members
    // test further down guards front() and back() in the same way.
    if (!groups || !groups->is_array() || groups->size() != 1 || !groups->front().is_object()) {
        return false;
    }
    const Json* rules = valueOf(config, "rules");
    if (!rules || !rules->is_array() || rules->size() != 1 ||
        asText(rules->front()).trimmed() != "MATCH,Proxy") {
        return false;
    }
    const Json& group = groups->front();
    const Json* members = valueOf(group, "proxies");
    if (!members || !members->is_array() || members->size() != 2) {
        return false;
    }
    // Member order matters: the node comes first and "DIRECT" second, as the builder writes them.
    return fieldText(group, "name").trimmed() == QLatin1String("Proxy") &&
           fieldText(group, "type").trimmed() == QLatin1String("select") &&
           asText(members->front()).trimmed() == nodeName && asText(members->back()).trimmed() == "DIRECT";
}

namespace {

Json canonicalized(const Json& value, int depth) {
    // Only maps and lists count as levels, and the outermost one has depth 0, so exactly
    // kMaxJsonDepth nested levels pass. Testing before descending bounds the recursion.
    if ((value.is_object() || value.is_array()) && depth >= kMaxJsonDepth) {
        throwNestedTooDeeply("The imported node");
    }
    if (value.is_object()) {
        std::vector<std::pair<QString, const Json*>> entries;
        entries.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Nulls are dropped from maps only, at every level: {"b":1,"a":null} becomes {"b":1}.
            // In a list a null stays, because removing it would shift the items after it.
            if (!it->is_null()) {
                entries.emplace_back(QString::fromStdString(it.key()), &*it);
            }
        }
        // QString orders by UTF-16 code units, the plain comparison the signature is defined on.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        Json out = Json::object();
        for (const auto& [key, item] : entries) {
            out[key.toStdString()] = canonicalized(*item, depth + 1);
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        // List order is kept, so two nodes whose lists hold the same items in a different order
        // get different signatures.
        for (const Json& item : value) {
            out.push_back(canonicalized(item, depth + 1));
        }
        return out;
    }
    return value;
}

} // namespace

Json canonicalizeProfileImportValue(const Json& value) {
    return canonicalized(value, 0);
}

QString profileImportProxySignature(const Json& proxy) {
    // The canonical form drops nulls and sorts keys, so taking the name out afterwards gives the same
    // text as before, without a copy of a node that may nest too deeply.
    Json canonical = canonicalizeProfileImportValue(proxy);
    // Erasing by key throws on anything but a map, hence the test. Only the outermost "name" goes;
    // one inside a nested map still counts towards the signature.
    if (canonical.is_object()) {
        canonical.erase("name");
    }
    return toMd5(QString::fromStdString(canonical.dump()));
}

std::optional<QString> profileImportSingleProxySignature(const Json& config) {
    const std::optional<Json> proxy = importedSingleProxyFromConfig(config);
    if (!proxy) {
        return std::nullopt;
    }
    return profileImportProxySignature(*proxy);
}

std::optional<qint64>
profileImportFindReusableStandaloneSingleNodeProfileId(const std::vector<std::pair<qint64, Json>>& profiles,
                                                       const QString& signature) {
    for (const auto& [id, config] : profiles) {
        // The wrapper test keeps out profiles that hold the same node but have groups or rules of
        // their own. It also runs first, so hashing is spent only on real candidates. An absent
        // signature never equals the one searched for.
        if (profileImportIsStandaloneSingleNodeConfig(config) &&
            profileImportSingleProxySignature(config) == signature) {
            return id;
        }
    }
    return std::nullopt;
}

} // namespace varnel
