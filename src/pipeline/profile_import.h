#pragma once
// Share links and single-node configurations: which inputs are share links, the proxies worth
// importing from a parsed configuration, the complete configuration that wraps bare nodes (a
// selection group "Proxy", an automatic group "Auto" for several nodes, one catch-all rule), a label
// for the new profile, and the signature that finds an earlier import of the same single node.
// Pure functions on texts and configuration maps; parsing the link text is the core's job.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "models/json.h"

namespace varnel {

namespace ProfileImportStringExt {
// The trimmed text parses as a URI whose scheme is a share-link scheme.
bool isProfileShareLink(const QString& text);
// A subscription URL (http or https) or a share link.
bool isSupportedProfileImportInput(const QString& text);
} // namespace ProfileImportStringExt

// anytls, hysteria, hysteria2, hy2, ss, ssr, socks, socks5, socks5h, trojan, tuic, vless, vmess;
// compared trimmed and in lower case.
bool profileImportSupportsShareLinkScheme(const QString& scheme);

// The map items of the configuration's "proxies" list, in order; none when it is no list.
std::vector<Json> importedProxiesFromConfig(const Json& config);
// The only importable proxy when there is exactly one.
std::optional<Json> importedSingleProxyFromConfig(const Json& config);

// Proxies to route with but neither groups ("proxy-groups", or "proxyGroups" when that is null) nor
// rules.
bool profileImportNeedsStandaloneWrapper(const Json& config);

// {"proxies", "proxy-groups", "rules"} around the importable proxies. Throws FormatError when there
// is no importable proxy or none has a display name.
Json buildStandaloneProfileConfig(const Json& config);

// The first proxy's name, else "server:port", else "Imported Node".
QString profileImportSuggestedLabel(const std::vector<Json>& proxies);

// Exactly the wrapper of one named node: one group "Proxy" of type "select" over that node and
// "DIRECT", and the single rule "MATCH,Proxy".
bool profileImportIsStandaloneSingleNodeConfig(const Json& config);

// MD5 of the compact JSON of the proxy without its name, keys sorted and null values dropped: the
// same node under any display name or key order has the same signature.
QString profileImportProxySignature(const Json& proxy);
std::optional<QString> profileImportSingleProxySignature(const Json& config);
Json canonicalizeProfileImportValue(const Json& value);

// The id of the first one-node wrapper with that signature, in list order.
std::optional<qint64>
profileImportFindReusableStandaloneSingleNodeProfileId(const std::vector<std::pair<qint64, Json>>& profiles,
                                                       const QString& signature);

} // namespace varnel
