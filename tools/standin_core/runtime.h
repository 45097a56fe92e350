#pragma once
// The running configuration: proxies, groups with their current choices, rules and hosts, and the
// routing decision for one destination.

#include "yaml_json.h"

#include <QHostAddress>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel::standin {

enum class LogLevel { debug = 0, info = 1, warning = 2, error = 3, silent = 4 };
std::optional<LogLevel> logLevelFromText(const std::string& text);
const char* logLevelText(LogLevel level);

struct ProxyDef {
    std::string name;
    std::string type; // the profile's keyword: "http", "socks5", "ss", ...
    std::string server;
    int port = 0;
    std::string username;
    std::string password;
    bool tls = false;
    Json raw;

    // Only plain HTTP and SOCKS5 upstreams can carry traffic here.
    bool canCarryTraffic() const { return (type == "http" && !tls) || type == "socks5"; }
};

struct GroupDef {
    std::string name;
    std::string type; // "select", "url-test", "fallback", "load-balance", "relay"
    std::vector<std::string> members;
    bool hidden = false;
    std::string icon;
    std::string testUrl;
    std::string selected; // the current choice of a "select" group
};

struct RuleDef {
    std::string type;
    std::string payload;
    std::string target;
    bool src = false;
    bool noResolve = false;
    std::optional<std::pair<QHostAddress, int>> subnet;
};

// Where a connection goes.
struct Destination {
    QString host; // a name or an address literal
    quint16 port = 0;
    QHostAddress source;
    quint16 sourcePort = 0;
};

enum class OutboundKind { direct, reject, proxy };

struct Route {
    OutboundKind kind = OutboundKind::direct;
    std::string proxyName;           // for proxy
    std::vector<std::string> chains; // the final outbound first, then the groups that led to it
    std::string rule;                // the rule type that matched ("" in global and direct mode)
    std::string rulePayload;
};

class Runtime {
public:
    // Builds the running state from a parsed configuration. Answers the error text on failure.
    static std::optional<Runtime> build(const Json& config, std::string* error);

    // The checks a profile must pass before it is accepted (also used by validateConfig).
    static std::string validate(const Json& config);

    std::string mode = "rule";
    LogLevel logLevel = LogLevel::info;
    int mixedPort = 0;
    bool allowLan = false;
    std::string testUrl;

    void applySelections(const Json& selectedMap);
    // Empty on success, else the reason.
    std::string changeProxy(const std::string& group, const std::string& proxy);

    Route route(const Destination& dest) const;
    // The route of a named outbound (a proxy, a group or a built-in), as the delay test uses it.
    std::optional<Route> routeFor(const std::string& name) const;

    const ProxyDef* proxy(const std::string& name) const;
    // Addresses of a host: the literal itself, the configuration's hosts entries, or localhost.
    std::vector<QHostAddress> resolve(const QString& host) const;

    // The getProxies answer: every outbound and group by name and all names in order.
    Json proxiesJson(const std::map<std::string, int>& lastDelays) const;

    // Rule types that the configuration names but this core cannot evaluate (they never match).
    std::vector<std::string> skippedRuleTypes;

private:
    std::vector<ProxyDef> m_proxies;
    std::vector<GroupDef> m_groups;
    std::vector<RuleDef> m_rules;
    std::map<std::string, std::vector<std::string>> m_hosts; // lower-case name -> addresses

    const GroupDef* group(const std::string& name) const;
    GroupDef* group(const std::string& name);
    bool resolveTarget(const std::string& name, Route& route, int depth) const;
    bool matches(const RuleDef& rule, const Destination& dest) const;
};

} // namespace varnel::standin
