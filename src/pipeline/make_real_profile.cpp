#include "pipeline/make_real_profile.h"

#include <QDir>
#include <QRegularExpression>

#include <string>
#include <utility>

#include "common/text.h"
#include "common/worker.h"
#include "models/rule.h"

namespace varnel {

namespace {

const std::string kSystemDns = "system://";

[[noreturn]] void typeError(const std::string& where, const char* expected, const Json& found) {
    throw JsonReadError("type error: " + where + " must be " + expected + ", found " + found.type_name());
}

// The map at key; a missing or null value becomes a new empty map (appended when the key is new).
Json& ensureMap(Json& parent, const std::string& key, const std::string& where) {
    Json& value = parent[key];
    if (value.is_null()) {
        value = Json::object();
    } else if (!value.is_object()) {
        typeError(where, "a map", value);
    }
    return value;
}

// A present, non-null value that must be a map; nullptr when absent or null.
Json* optionalMap(Json& parent, const std::string& key, const std::string& where) {
    auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_object()) {
        typeError(where, "a map", *it);
    }
    return &*it;
}

// A list of texts at key; an empty list when absent or null.
std::vector<std::string> textItems(const Json& parent, const std::string& key, const std::string& where) {
    std::vector<std::string> out;
    auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) {
        return out;
    }
    if (!it->is_array()) {
        typeError(where, "a list", *it);
    }
    out.reserve(it->size());
    for (const Json& item : *it) {
        if (!item.is_string()) {
            typeError(where + " item", "a text", item);
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string enumText(auto value) {
    return std::string(enumName(value));
}

// Sniffer ports as the core wants them: every port (number or range text) as text.
void stringifySnifferPorts(Json& config) {
    Json* sniffer = optionalMap(config, "sniffer", "sniffer");
    if (!sniffer) {
        return;
    }
    Json* sniff = optionalMap(*sniffer, "sniff", "sniffer.sniff");
    if (!sniff) {
        return;
    }
    for (auto& [protocol, entry] : sniff->items()) {
        if (!entry.is_object()) {
            continue;
        }
        auto ports = entry.find("ports");
        if (ports == entry.end() || !ports->is_array()) {
            continue;
        }
        Json texts = Json::array();
        for (const Json& port : *ports) {
            if (port.is_string()) {
                texts.push_back(port);
            } else {
                texts.push_back(port.dump());
            }
        }
        *ports = std::move(texts);
    }
}

void pointProviders(Json& config, const char* key, const QString& kind, const MakeRealProfileState& state) {
    Json* providers = optionalMap(config, key, key);
    if (!providers) {
        return;
    }
    for (auto& [name, provider] : providers->items()) {
        if (!provider.is_object()) {
            continue;
        }
        auto type = provider.find("type");
        if (type == provider.end() || !type->is_string() || type->get_ref<const std::string&>() != "http") {
            continue;
        }
        auto url = provider.find("url");
        if (url == provider.end() || url->is_null()) {
            continue;
        }
        if (!url->is_string()) {
            typeError(std::string(key) + "." + name + ".url", "a text", *url);
        }
        provider["path"] = providerFilePath(state.profilesPath, state.profileId, kind,
                                            QString::fromStdString(url->get<std::string>()));
    }
}

void applyDns(Json& config, const MakeRealProfileState& state) {
    Json& dns = ensureMap(config, "dns", "dns");
    auto enable = dns.find("enable");
    const bool profileDnsOn = enable != dns.end() && enable->is_boolean() && enable->get<bool>();
    if (state.overrideDns || !profileDnsOn) {
        Dns section = state.realPatchConfig.dns;
        if (!profileDnsOn) {
            // A profile without working DNS of its own also asks the system's resolver.
            section.nameserver.append(QString::fromStdString(kSystemDns));
        }
        dns = section.toJson();
        Json policy = Json::object();
        for (const auto& [pattern, value] : section.nameserverPolicy) {
            policy[pattern.toStdString()] = splitConfigValue(value);
        }
        dns["nameserver-policy"] = std::move(policy);
    }
    if (state.appendSystemDns) {
        std::vector<std::string> servers = textItems(dns, "nameserver", "dns.nameserver");
        if (std::find(servers.begin(), servers.end(), kSystemDns) == servers.end()) {
            Json list = Json::array();
            for (auto& server : servers) {
                list.push_back(std::move(server));
            }
            list.push_back(kSystemDns);
            dns["nameserver"] = std::move(list);
        }
    }
}

// The target of the profile's last MATCH rule that names one; none without such a rule. Only the
// lines after that rule are parsed.
std::optional<QString> catchAllTarget(const Json& profileRules) {
    for (auto it = profileRules.rbegin(); it != profileRules.rend(); ++it) {
        try {
            const ParsedRule parsed =
                ParsedRule::parseString(QString::fromStdString(it->get_ref<const std::string&>()));
            if (parsed.ruleAction == RuleAction::MATCH && parsed.ruleTarget &&
                !parsed.ruleTarget->isEmpty()) {
                return parsed.ruleTarget;
            }
        } catch (const RuleParseError&) {
            // A line the parser cannot take apart is no catch-all rule.
        }
    }
    return std::nullopt;
}

bool targetsMatch(const std::optional<ParsedRule>& parsed) {
    return parsed && parsed->ruleTarget && parsed->ruleTarget->toUpper() == QLatin1String("MATCH");
}

// The profile's rule list taken out of the map (it is the builder's own copy, so its texts move
// instead of being copied): added lines first, then the profile's.
Json mergeRules(Json& config, const MakeRealProfileState& state) {
    Json profileRules = Json::array();
    if (auto it = config.find("rules"); it != config.end()) {
        if (!it->is_null()) {
            if (!it->is_array()) {
                typeError("rules", "a list", *it);
            }
            for (const Json& line : *it) {
                if (!line.is_string()) {
                    typeError("rules item", "a text", line);
                }
            }
            profileRules = std::move(*it);
        }
        config.erase("rules");
    }
    if (state.addedRules.isEmpty()) {
        return profileRules;
    }
    std::vector<std::optional<ParsedRule>> parsed;
    parsed.reserve(static_cast<std::size_t>(state.addedRules.size()));
    bool anyMatch = false;
    for (const Rule& rule : state.addedRules) {
        std::optional<ParsedRule> p;
        try {
            p = ParsedRule::parseString(rule.value);
        } catch (const RuleParseError&) {
            // Kept in front as written: a line that cannot be taken apart targets nothing special.
        }
        anyMatch = anyMatch || targetsMatch(p);
        parsed.push_back(std::move(p));
    }
    const std::optional<QString> target = anyMatch ? catchAllTarget(profileRules) : std::nullopt;
    Json rules = Json::array();
    rules.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(state.addedRules.size()) +
                                            profileRules.size());
    for (qsizetype i = 0; i < state.addedRules.size(); ++i) {
        const auto& p = parsed[static_cast<std::size_t>(i)];
        if (target && targetsMatch(p)) {
            ParsedRule changed = *p;
            changed.ruleTarget = target;
            rules.push_back(changed.value().toStdString());
        } else {
            rules.push_back(state.addedRules.at(i).value.toStdString());
        }
    }
    for (Json& line : profileRules) {
        rules.push_back(std::move(line));
    }
    return rules;
}

} // namespace

QString providerFilePath(const QString& profilesPath, qint64 profileId, const QString& kind,
                         const QString& url) {
    const QChar sep = QDir::separator();
    QString base = profilesPath;
    while (base.size() > 1 && (base.endsWith(u'/') || base.endsWith(sep))) {
        base.chop(1);
    }
    return base + sep + QStringLiteral("providers") + sep + QString::number(profileId) + sep + kind + sep +
           toMd5(url);
}

Json splitConfigValue(const QString& value) {
    static const QRegularExpression separators(QStringLiteral("[, ;]+"));
    const QStringList parts = value.split(separators, Qt::SkipEmptyParts);
    if (parts.size() > 1) {
        Json list = Json::array();
        for (const QString& part : parts) {
            list.push_back(part.toStdString());
        }
        return list;
    }
    return value.toStdString();
}

namespace {

// The steps below on `config`, the profile's own map (a copy, or the state's taken over).
Json build(Json config, const MakeRealProfileState& state) {
    const KestrixConfig& patch = state.realPatchConfig;

    // 1. The client's own settings over the profile's.
    config["external-controller"] = std::string(enumStored(patch.externalController));
    config["external-ui"] = "";
    config["interface-name"] = "";
    config["external-ui-url"] = "";
    config["tcp-concurrent"] = patch.tcpConcurrent;
    config["unified-delay"] = patch.unifiedDelay;
    config["ipv6"] = patch.ipv6;
    config["log-level"] = enumText(patch.logLevel);
    config["port"] = patch.port;
    config["socks-port"] = patch.socksPort;
    config["keep-alive-interval"] = patch.keepAliveInterval;
    config["mixed-port"] = patch.mixedPort;
    config["redir-port"] = patch.redirPort;
    config["tproxy-port"] = patch.tproxyPort;
    config["find-process-mode"] = enumText(patch.findProcessMode);
    config["allow-lan"] = patch.allowLan;
    config["mode"] = enumText(patch.mode);

    // 2. TUN as it must really run; the profile's further TUN keys stay.
    Json& tun = ensureMap(config, "tun", "tun");
    tun["enable"] = patch.tun.enable;
    tun["device"] = patch.tun.device;
    tun["dns-hijack"] = json::textList(patch.tun.dnsHijack);
    tun["stack"] = enumText(patch.tun.stack);
    tun["route-address"] = json::textList(patch.tun.routeAddress);
    tun["auto-route"] = patch.tun.autoRoute;

    // 3.
    config["geodata-loader"] = enumText(patch.geodataLoader);

    // 4.
    stringifySnifferPorts(config);

    // 5.-7. Providers download into the profile's own folder; selections are the client's business.
    ensureMap(config, "profile", "profile");
    pointProviders(config, "proxy-providers", QStringLiteral("proxies"), state);
    pointProviders(config, "rule-providers", QStringLiteral("rules"), state);
    config["profile"]["store-selected"] = false;

    // 8.-9.
    config["geox-url"] = patch.geoXUrl.toJson();
    config["geo-auto-update"] = patch.geoAutoUpdate;
    config["geo-update-interval"] = patch.geoUpdateInterval;
    config["global-ua"] = patch.globalUa ? *patch.globalUa : state.defaultUA;

    // 10.
    Json& hosts = ensureMap(config, "hosts", "hosts");
    for (const auto& [name, value] : patch.hosts) {
        hosts[name.toStdString()] = splitConfigValue(value);
    }

    // 11.-12.
    applyDns(config, state);

    // 13. Added rules first, "rules" always the last key.
    Json rules = mergeRules(config, state);
    config["rules"] = std::move(rules);
    return config;
}

} // namespace

Json makeRealProfile(const MakeRealProfileState& state) {
    const Json& raw = state.rawConfig.json();
    if (!raw.is_object()) {
        typeError("the profile configuration", "a map", raw);
    }
    return build(raw, state);
}

Json makeRealProfile(MakeRealProfileState&& state) {
    if (!state.rawConfig.json().is_object()) {
        typeError("the profile configuration", "a map", state.rawConfig.json());
    }
    Json raw = std::move(state.rawConfig).take();
    return build(std::move(raw), state);
}

QCoro::Task<Json> makeRealProfileTask(MakeRealProfileState state) {
    // Not a coroutine itself: the worker's task owns the state, so the profile's map is taken over
    // rather than copied (it is the largest part of a setup's data).
    return runOnWorker([state = std::move(state)]() mutable { return makeRealProfile(std::move(state)); });
}

} // namespace varnel
