/*
 * Turns a JSON configuration into a Runtime and answers routing questions from it. build() reads
 * proxies, then groups, then rules, because groups and rules are checked against the names
 * gathered so far; the first error ends it. After that, route() tries the rules with matches() and
 * passes the chosen target to resolveTarget(), which follows groups down to a built-in or a proxy.
 * changeProxy() alters the choice of a select group, and later calls of route() and proxiesJson()
 * see it. Host names are looked up without DNS.
 */
#include "runtime.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <set>

namespace varnel::standin {

namespace {

// Targets that need no definition. build() seeds its set of taken names with them, so a proxy or
// group cannot reuse one. The comparison is case-sensitive.
const std::set<std::string> kBuiltins = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE"};
const std::set<std::string> kGroupTypes = {"select", "url-test", "fallback", "load-balance", "relay"};
// The rule types that matches() can evaluate. Keep the two in step: a type listed here has its
// target checked by build(), but without a branch in matches() it would still never match.
const std::set<std::string> kRuleTypes = {"DOMAIN",   "DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "IP-CIDR",
                                          "IP-CIDR6", "SRC-IP-CIDR",   "MATCH"};

std::string lower(std::string text) {
    // The bytes pass through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    // Both ends are inclusive positions, hence the + 1: for " ab " begin is 1 and end is 2, which
    // gives a length of 2.
    return text.substr(begin, end - begin + 1);
}

// Lets a name or password written as a bare number or boolean still count as text: 123 becomes
// "123". Null, fractions, lists and maps give an empty string, which callers treat like a missing
// value.
std::string textOf(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_boolean()) {
        return value.dump();
    }
    return {};
}

// Accepts numbers and numeric text, so 7890 and " 7890 " give the same result, and a fraction is
// cut off. Ranges are left to the caller.
int intOf(const Json& value, int fallback) {
    if (value.is_number()) {
        return static_cast<int>(value.get<double>());
    }
    if (value.is_string()) {
        bool ok = false;
        const int v = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
        return ok ? v : fallback;
    }
    return fallback;
}

std::string displayType(const std::string& type) {
    static const std::map<std::string, std::string> names = {
        {"ss", "Shadowsocks"},      {"ssr", "ShadowsocksR"},
        {"vmess", "Vmess"},         {"vless", "Vless"},
        {"trojan", "Trojan"},       {"http", "Http"},
        {"socks5", "Socks5"},       {"hysteria", "Hysteria"},
        {"hysteria2", "Hysteria2"}, {"tuic", "Tuic"},
        {"wireguard", "WireGuard"}, {"anytls", "AnyTLS"},
        {"snell", "Snell"},         {"ssh", "Ssh"},
        {"direct", "Direct"}};
    if (auto it = names.find(lower(type)); it != names.end()) {
        return it->second;
    }
    // An unlisted type keeps its spelling apart from a capital first letter: "foo" is shown as
    // "Foo".
    std::string out = type;
    if (!out.empty()) {
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    }
    return out;
}

std::string groupDisplayType(const std::string& type) {
    if (type == "select") {
        return "Selector";
    }
    if (type == "url-test") {
        return "URLTest";
    }
    if (type == "fallback") {
        return "Fallback";
    }
    if (type == "load-balance") {
        return "LoadBalance";
    }
    // build() admits only the types in kGroupTypes, so what is left at this point is "relay".
    return "Relay";
}

} // namespace

// Ignores case. An unknown word gives nullopt instead of a default, which lets build() report it
// as an error.
std::optional<LogLevel> logLevelFromText(const std::string& text) {
    const std::string t = lower(text);
    if (t == "debug") {
        return LogLevel::debug;
    }
    if (t == "info") {
        return LogLevel::info;
    }
    if (t == "warning") {
        return LogLevel::warning;
    }
    if (t == "error") {
        return LogLevel::error;
    }
    if (t == "silent") {
        return LogLevel::silent;
    }
    return std::nullopt;
}

const char* logLevelText(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::warning:
        return "warning";
    case LogLevel::error:
        return "error";
    case LogLevel::silent:
        return "silent";
    }
    // Reached only by a value outside the enumeration; it gives every path a result.
    return "info";
}

// Runs a full build() and throws the Runtime away, so a configuration is judged here by the same
// checks that setup applies. The test for proxies comes on top: build() alone accepts an empty
// map. An empty string means valid.
std::string Runtime::validate(const Json& config) {
    if (!config.is_object()) {
        return "configuration is not a map of settings";
    }
    // The contains() test must come first, since operator[] on a const JSON object requires the
    // key to exist. A scalar or null under the key counts as empty.
    const auto nonEmpty = [&](const char* key) {
        return config.contains(key) && ((config[key].is_array() && !config[key].empty()) ||
                                        (config[key].is_object() && !config[key].empty()));
    };
    // A configuration that names a proxy-groups section routes with groups of built-ins at least;
    // anything else must bring proxies of its own.
    if (!nonEmpty("proxies") && !nonEmpty("proxy-providers") && !config.contains("proxy-groups")) {
        return "configuration has no proxies: neither 'proxies' nor 'proxy-providers' is given";
    }
    std::string error;
    if (!build(config, &error)) {
        return error;
    }
    return {};
}

// Returns a complete Runtime or nothing. All work goes into a local object, so a failure part way
// leaves no half-built state behind. The error pointer may be null when the caller does not need
// the text.
std::optional<Runtime> Runtime::build(const Json& config, std::string* error) {
    const auto fail = [&](const std::string& text) {
        if (error) {
            *error = text;
        }
        return std::nullopt;
    };
    if (!config.is_object()) {
        return fail("configuration is not a map of settings");
    }
    Runtime rt;
    // An absent or null setting keeps the default of the Runtime; only a value that is present and
    // unknown is an error.
    if (config.contains("mode") && !config["mode"].is_null()) {
        const std::string mode = lower(textOf(config["mode"]));
        if (mode != "rule" && mode != "global" && mode != "direct") {
            return fail("invalid mode: " + textOf(config["mode"]));
        }
        rt.mode = mode;
    }
    if (config.contains("log-level") && !config["log-level"].is_null()) {
        const auto level = logLevelFromText(textOf(config["log-level"]));
        if (!level) {
            return fail("invalid log-level: " + textOf(config["log-level"]));
        }
        rt.logLevel = *level;
    }
    if (config.contains("mixed-port")) {
        rt.mixedPort = intOf(config["mixed-port"], 0);
        if (rt.mixedPort < 0 || rt.mixedPort > 65535) {
            return fail("invalid mixed-port: " + config["mixed-port"].dump());
        }
    }
    // Only a real boolean is taken; text such as "true" leaves the default in place.
    if (config.contains("allow-lan") && config["allow-lan"].is_boolean()) {
        rt.allowLan = config["allow-lan"].get<bool>();
    }

    // One name space for built-ins, proxies and groups. Rules and groups refer to targets by bare
    // name, so a name must lead to a single thing.
    std::set<std::string> names(kBuiltins.begin(), kBuiltins.end());
    if (config.contains("proxies") && !config["proxies"].is_null()) {
        if (!config["proxies"].is_array()) {
            return fail("'proxies' is not a list");
        }
        std::size_t index = 0;
        for (const Json& item : config["proxies"]) {
            const std::string where = "proxy " + std::to_string(index++);
            if (!item.is_object()) {
                return fail(where + ": not a map");
            }
            ProxyDef p;
            p.name = item.contains("name") ? textOf(item["name"]) : std::string();
            p.type = item.contains("type") ? lower(textOf(item["type"])) : std::string();
            if (p.name.empty()) {
                return fail(where + ": missing name");
            }
            if (p.type.empty()) {
                return fail(where + " '" + p.name + "': missing type");
            }
            // insert() reports false when the name is already taken, so the duplicate check and
            // the registration are one step.
            if (!names.insert(p.name).second) {
                return fail("proxy '" + p.name + "' is the name of another proxy");
            }
            p.server = item.contains("server") ? textOf(item["server"]) : std::string();
            p.port = item.contains("port") ? intOf(item["port"], 0) : 0;
            p.username = item.contains("username") ? textOf(item["username"]) : std::string();
            p.password = item.contains("password") ? textOf(item["password"]) : std::string();
            p.tls = item.contains("tls") && item["tls"].is_boolean() && item["tls"].get<bool>();
            // The whole entry is kept, since proxiesJson() later reads settings from it that have
            // no field of their own, such as udp.
            p.raw = item;
            rt.m_proxies.push_back(std::move(p));
        }
    }

    bool hasGlobal = false;
    if (config.contains("proxy-groups") && !config["proxy-groups"].is_null()) {
        if (!config["proxy-groups"].is_array()) {
            return fail("'proxy-groups' is not a list");
        }
        std::size_t index = 0;
        for (const Json& item : config["proxy-groups"]) {
            const std::string where = "proxy group " + std::to_string(index++);
            if (!item.is_object()) {
                return fail(where + ": not a map");
            }
            GroupDef g;
            g.name = item.contains("name") ? textOf(item["name"]) : std::string();
            g.type = item.contains("type") ? lower(textOf(item["type"])) : std::string();
            if (g.name.empty()) {
                return fail(where + ": missing name");
            }
            if (!kGroupTypes.count(g.type)) {
                return fail("proxy group '" + g.name + "': unsupported type '" + g.type + "'");
            }
            if (!names.insert(g.name).second) {
                return fail("proxy group '" + g.name + "' is the name of another proxy or group");
            }
            if (item.contains("proxies") && item["proxies"].is_array()) {
                for (const Json& m : item["proxies"]) {
                    // A member that is not text turns into an empty string. No proxy or group may
                    // have an empty name, so the member check below rejects it.
                    g.members.push_back(textOf(m));
                }
            }
            // A group fed by providers may have no members of its own. It is accepted here, and
            // resolveTarget() sends an empty group direct.
            const bool usesProviders = item.contains("use") && item["use"].is_array() && !item["use"].empty();
            const bool includesAll =
                (item.contains("include-all") && item["include-all"] == true) ||
                (item.contains("include-all-proxies") && item["include-all-proxies"] == true);
            // Adds the proxies that are not listed yet, behind the explicit members. The order
            // matters because the first member is the default: with [B] listed and proxies A, B, C
            // the result is B, A, C.
            if (includesAll) {
                for (const auto& p : rt.m_proxies) {
                    if (std::find(g.members.begin(), g.members.end(), p.name) == g.members.end()) {
                        g.members.push_back(p.name);
                    }
                }
            }
            if (g.members.empty() && !usesProviders && !includesAll) {
                return fail("proxy group '" + g.name + "': no proxies");
            }
            g.hidden = item.contains("hidden") && item["hidden"] == true;
            g.icon = item.contains("icon") ? textOf(item["icon"]) : std::string();
            g.testUrl = item.contains("url") ? textOf(item["url"]) : std::string();
            hasGlobal = hasGlobal || g.name == "GLOBAL";
            rt.m_groups.push_back(std::move(g));
        }
    }
    // A separate pass once all groups are read, because a group may list another that is defined
    // further down.
    for (const GroupDef& g : rt.m_groups) {
        for (const std::string& m : g.members) {
            if (!names.count(m)) {
                return fail("proxy group '" + g.name + "': proxy '" + m + "' not found");
            }
        }
    }
    // Added after the loop over the groups has filled its list, so the group does not contain
    // itself. DIRECT stands first, which makes global mode go direct until a choice is made.
    if (!hasGlobal) {
        // The global mode's group, as the core family has it: the built-ins, every group, every proxy.
        GroupDef global;
        global.name = "GLOBAL";
        global.type = "select";
        global.hidden = true;
        global.members = {"DIRECT", "REJECT"};
        for (const auto& g : rt.m_groups) {
            global.members.push_back(g.name);
        }
        for (const auto& p : rt.m_proxies) {
            global.members.push_back(p.name);
        }
        rt.m_groups.push_back(std::move(global));
    }

    // The key "rule" is consulted only when "rules" is absent or null.
    const char* rulesKey = config.contains("rules") && !config["rules"].is_null() ? "rules" : "rule";
    if (config.contains(rulesKey) && !config[rulesKey].is_null()) {
        if (!config[rulesKey].is_array()) {
            return fail("'rules' is not a list");
        }
        std::size_t index = 0;
        // Remembers which unsupported types were noted, so that many rules of one type give a
        // single entry.
        std::set<std::string> skipped;
        for (const Json& item : config[rulesKey]) {
            const std::string line = textOf(item);
            const std::string where = "rules[" + std::to_string(index++) + "] [" + line + "]";
            std::vector<std::string> parts;
            bool src = false, noResolve = false;
            for (const QString& part : QString::fromStdString(line).split(',')) {
                const std::string p = trim(part.toStdString());
                if (p == "src") {
                    src = true;
                } else if (p == "no-resolve") {
                    noResolve = true;
                } else {
                    parts.push_back(p);
                }
            }
            if (parts.size() < 2) {
                return fail(where + " error: format invalid");
            }
            RuleDef r;
            r.type = parts.front();
            r.target = parts.back();
            // Joins everything between type and target again, since a payload may contain commas
            // itself: "AND,((DOMAIN,a),(NETWORK,udp)),X" gets back "((DOMAIN,a),(NETWORK,udp))". A
            // two-part rule such as "MATCH,DIRECT" has an empty payload.
            for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
                r.payload += (i > 1 ? "," : "") + parts[i];
            }
            r.src = src;
            r.noResolve = noResolve;
            // Only the rules evaluated here must name a known target; the others (sub-rules among them,
            // whose last part names a sub-rule set) never match and are reported once per setup.
            const bool evaluated = kRuleTypes.count(r.type) > 0;
            if (evaluated && !names.count(r.target)) {
                return fail(where + " error: proxy [" + r.target + "] not found");
            }
            if (r.type == "IP-CIDR" || r.type == "IP-CIDR6" || r.type == "SRC-IP-CIDR") {
                // Parsed once here, so matches() need not do it for each connection. parseSubnet()
                // signals bad text with a null address.
                const auto subnet = QHostAddress::parseSubnet(QString::fromStdString(r.payload));
                if (subnet.first.isNull()) {
                    return fail(where + " error: invalid address range");
                }
                r.subnet = subnet;
            }
            if (!evaluated && skipped.insert(r.type).second) {
                rt.skippedRuleTypes.push_back(r.type);
            }
            // Rules of skipped types are stored too; matches() answers false for them.
            rt.m_rules.push_back(std::move(r));
        }
    }

    if (config.contains("hosts") && config["hosts"].is_object()) {
        for (auto it = config["hosts"].begin(); it != config["hosts"].end(); ++it) {
            std::vector<std::string> addresses;
            if (it.value().is_array()) {
                for (const Json& a : it.value()) {
                    addresses.push_back(textOf(a));
                }
            } else {
                for (const QString& a : QString::fromStdString(textOf(it.value()))
                                            .split(QRegularExpression("[, ;]+"), Qt::SkipEmptyParts)) {
                    addresses.push_back(a.toStdString());
                }
            }
            // Stored in lower case because resolve() looks names up that way.
            rt.m_hosts[lower(it.key())] = std::move(addresses);
        }
    }
    return rt;
}

// Compares exact names and gives nullptr for an unknown one. The group stays owned by this
// Runtime.
const GroupDef* Runtime::group(const std::string& name) const {
    for (const auto& g : m_groups) {
        if (g.name == name) {
            return &g;
        }
    }
    return nullptr;
}

GroupDef* Runtime::group(const std::string& name) {
    // Casting const away is sound because this overload is called only on a Runtime that is not
    // const itself.
    return const_cast<GroupDef*>(static_cast<const Runtime*>(this)->group(name));
}

const ProxyDef* Runtime::proxy(const std::string& name) const {
    for (const auto& p : m_proxies) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

// Replays stored choices through changeProxy() and ignores its errors, so an entry whose group or
// member no longer exists is passed over and the remaining entries still apply.
void Runtime::applySelections(const Json& selectedMap) {
    if (!selectedMap.is_object()) {
        return;
    }
    for (auto it = selectedMap.begin(); it != selectedMap.end(); ++it) {
        if (it.value().is_string()) {
            changeProxy(it.key(), it.value().get<std::string>());
        }
    }
}

// Returns an empty string on success, else the reason. The choice is written only after all
// checks, so a refused call keeps the previous one. The member check matters elsewhere:
// resolveTarget() and proxiesJson() use the selected name without testing it again.
std::string Runtime::changeProxy(const std::string& groupName, const std::string& proxyName) {
    GroupDef* g = group(groupName);
    if (!g) {
        return "group '" + groupName + "' not found";
    }
    if (g->type != "select") {
        return "group '" + groupName + "' does not take a manual choice";
    }
    if (std::find(g->members.begin(), g->members.end(), proxyName) == g->members.end()) {
        return "proxy '" + proxyName + "' is not a member of group '" + groupName + "'";
    }
    g->selected = proxyName;
    return {};
}

// Tries an address literal, then the hosts table, then the name localhost. An empty result means
// the name is unknown here.
std::vector<QHostAddress> Runtime::resolve(const QString& host) const {
    QString h = host;
    if (h.startsWith('[') && h.endsWith(']')) {
        // Removes the brackets of an IPv6 host: "[::1]" has five characters, so three are taken
        // from position 1, giving "::1".
        h = h.mid(1, h.size() - 2);
    }
    QHostAddress literal;
    if (literal.setAddress(h)) {
        return {literal};
    }
    std::vector<QHostAddress> out;
    if (auto it = m_hosts.find(lower(h.toStdString())); it != m_hosts.end()) {
        for (const std::string& a : it->second) {
            QHostAddress address;
            if (address.setAddress(QString::fromStdString(a))) {
                out.push_back(address);
            }
        }
        // A hosts entry is final, even for localhost and even if none of its values is an address.
        // A value that is itself a name is not followed.
        return out;
    }
    if (h.compare("localhost", Qt::CaseInsensitive) == 0) {
        out.emplace_back(QHostAddress::LocalHost);
    }
    return out;
}

// Follows a name to its end point and fills in kind, proxyName and chains. Names are appended on
// the way back, so chains runs from the end point outwards: group Auto with first member p1 gives
// {p1, Auto}. On false the route is untouched, because each failing path returns before writing to
// it.
bool Runtime::resolveTarget(const std::string& name, Route& route, int depth) const {
    // Calls at depth 0 to 32 are allowed. Two groups that name each other are cut off at depth 33
    // instead of recursing without end.
    if (depth > 32) {
        return false; // groups that contain each other
    }
    if (name == "DIRECT" || name == "COMPATIBLE") {
        route.kind = OutboundKind::direct;
        route.chains.push_back(name);
        return true;
    }
    if (name == "REJECT" || name == "REJECT-DROP") {
        route.kind = OutboundKind::reject;
        route.chains.push_back(name);
        return true;
    }
    if (proxy(name)) {
        route.kind = OutboundKind::proxy;
        route.proxyName = name;
        route.chains.push_back(name);
        return true;
    }
    const GroupDef* g = group(name);
    // PASS ends up here too, since it has no branch above: it is accepted as a name but leads
    // nowhere.
    if (!g) {
        return false;
    }
    // Happens for groups that only use providers, or that include all proxies when there are none.
    if (g->members.empty()) {
        route.kind = OutboundKind::direct;
        route.chains.push_back("DIRECT");
    } else {
        // Only a select group takes a choice; the automatic kinds use their first member here.
        std::string current = g->members.front();
        if (g->type == "select" && !g->selected.empty()) {
            current = g->selected;
        }
        if (!resolveTarget(current, route, depth + 1)) {
            return false;
        }
    }
    route.chains.push_back(name);
    return true;
}

// Resolves a name without looking at mode or rules, so the rule fields of the route stay unset.
// Gives nullopt for unknown names and for groups that loop.
std::optional<Route> Runtime::routeFor(const std::string& name) const {
    Route route;
    if (!resolveTarget(name, route, 0)) {
        return std::nullopt;
    }
    return route;
}

bool Runtime::matches(const RuleDef& rule, const Destination& dest) const {
    const std::string host = lower(dest.host.toStdString());
    QHostAddress literal;
    // The domain rules below skip address literals, so a keyword such as "10" does not catch
    // 10.0.0.1.
    const bool hostIsAddress = literal.setAddress(dest.host);
    const std::string payload = lower(rule.payload);
    if (rule.type == "MATCH") {
        return true;
    }
    if (rule.type == "DOMAIN") {
        return !hostIsAddress && host == payload;
    }
    if (rule.type == "DOMAIN-SUFFIX") {
        // Matches the domain itself or anything below it, on a label boundary. For a.example.com
        // (13) and example.com (11) the comparison starts at 13 - 11 - 1 = 1 and finds
        // ".example.com". For notexample.com it finds "texample.com" and fails. The size test
        // keeps the subtraction from wrapping round.
        return !hostIsAddress && (host == payload || (host.size() > payload.size() &&
                                                      host.compare(host.size() - payload.size() - 1,
                                                                   payload.size() + 1, "." + payload) == 0));
    }
    if (rule.type == "DOMAIN-KEYWORD") {
        return !hostIsAddress && host.find(payload) != std::string::npos;
    }
    // Only the address range types have a subnet, so this covers all three of them.
    if (rule.subnet) {
        std::vector<QHostAddress> addresses;
        if (rule.src || rule.type == "SRC-IP-CIDR") {
            addresses.push_back(dest.source);
        } else if (hostIsAddress) {
            // A name is resolved just for rules without no-resolve. With that flag the list stays
            // empty for a name and the rule does not match.
            addresses.push_back(literal);
        } else if (!rule.noResolve) {
            addresses = resolve(dest.host);
        }
        // One matching address is enough when a name has several.
        for (const QHostAddress& a : addresses) {
            QHostAddress plain = a;
            bool ok = false;
            const quint32 v4 = a.toIPv4Address(&ok);
            if (ok) {
                plain = QHostAddress(v4); // an IPv4-mapped source still matches IPv4 ranges
            }
            if (plain.isInSubnet(*rule.subnet)) {
                return true;
            }
        }
        return false;
    }
    // Rule types that are not evaluated arrive here.
    return false;
}

// Picks the route of a connection. The modes direct and global bypass the rules; in rule mode the
// first match in configuration order decides, so the order of m_rules must be kept.
Route Runtime::route(const Destination& dest) const {
    Route route;
    if (mode == "direct") {
        route.chains = {"DIRECT"};
        return route;
    }
    if (mode == "global") {
        if (resolveTarget("GLOBAL", route, 0)) {
            return route;
        }
        // GLOBAL may lead nowhere, for example through a loop of groups. Global mode then goes
        // direct, unlike a rule, which rejects below.
        return Route{OutboundKind::direct, {}, {"DIRECT"}, {}, {}};
    }
    for (const RuleDef& rule : m_rules) {
        // A PASS rule is stepped over before it is even matched, so later rules decide.
        if (rule.target == "PASS" || !matches(rule, dest)) {
            continue;
        }
        // A fresh route for the match records which rule decided, along with its payload.
        Route r;
        r.rule = rule.type;
        r.rulePayload = rule.payload;
        if (resolveTarget(rule.target, r, 0)) {
            return r;
        }
        // The target is known by name but has no end point, such as a looping group. The
        // connection is rejected instead of falling through to later rules, and the route still
        // names the rule.
        r.kind = OutboundKind::reject;
        r.chains = {"REJECT"};
        return r;
    }
    // No rule matched, so the connection goes direct with the rule fields left empty.
    route.chains = {"DIRECT"};
    return route;
}

// Describes built-ins, proxies and groups twice: "proxies" maps names to details, while "all"
// lists the names in order, built-ins first, then proxies, then groups.
Json Runtime::proxiesJson(const std::map<std::string, int>& lastDelays) const {
    Json proxies = Json::object();
    Json all = Json::array();
    // Holds at most one entry, the last delay; a name without a measurement gets an empty list.
    const auto history = [&](const std::string& name) {
        Json list = Json::array();
        if (auto it = lastDelays.find(name); it != lastDelays.end()) {
            list.push_back(Json{{"delay", it->second}});
        }
        return list;
    };
    proxies["DIRECT"] =
        Json{{"name", "DIRECT"}, {"type", "Direct"}, {"udp", true}, {"history", history("DIRECT")}};
    proxies["REJECT"] =
        Json{{"name", "REJECT"}, {"type", "Reject"}, {"udp", true}, {"history", Json::array()}};
    proxies["REJECT-DROP"] =
        Json{{"name", "REJECT-DROP"}, {"type", "RejectDrop"}, {"udp", true}, {"history", Json::array()}};
    all.push_back("DIRECT");
    all.push_back("REJECT");
    all.push_back("REJECT-DROP");
    for (const ProxyDef& p : m_proxies) {
        Json entry = Json::object();
        entry["name"] = p.name;
        entry["type"] = displayType(p.type);
        entry["udp"] = p.raw.contains("udp") && p.raw["udp"] == true;
        entry["history"] = history(p.name);
        proxies[p.name] = entry;
        all.push_back(p.name);
    }
    for (const GroupDef& g : m_groups) {
        Json entry = Json::object();
        entry["name"] = g.name;
        entry["type"] = groupDisplayType(g.type);
        entry["all"] = g.members;
        std::string now;
        if (!g.members.empty()) {
            // The same choice as in resolveTarget(). Change both together, or the member shown
            // will differ from the one that carries traffic.
            now = (g.type == "select" && !g.selected.empty()) ? g.selected : g.members.front();
        }
        entry["now"] = now;
        entry["hidden"] = g.hidden;
        entry["icon"] = g.icon;
        // Left out when empty, so the key is present only for groups configured with a URL.
        if (!g.testUrl.empty()) {
            entry["testUrl"] = g.testUrl;
        }
        entry["udp"] = true;
        entry["history"] = history(g.name);
        proxies[g.name] = entry;
        all.push_back(g.name);
    }
    return Json{{"proxies", proxies}, {"all", all}};
}

} // namespace varnel::standin
