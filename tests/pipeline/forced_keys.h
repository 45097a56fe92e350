#pragma once
// The keys the builder always writes into the final configuration, in the order it writes them
// ("rules" follows them, last).

#include <string>
#include <vector>

namespace varnel::test {

inline const std::vector<std::string>& forcedKeysInOrder() {
    static const std::vector<std::string> keys = {"external-controller",
                                                  "external-ui",
                                                  "interface-name",
                                                  "external-ui-url",
                                                  "tcp-concurrent",
                                                  "unified-delay",
                                                  "ipv6",
                                                  "log-level",
                                                  "port",
                                                  "socks-port",
                                                  "keep-alive-interval",
                                                  "mixed-port",
                                                  "redir-port",
                                                  "tproxy-port",
                                                  "find-process-mode",
                                                  "allow-lan",
                                                  "mode",
                                                  "tun",
                                                  "geodata-loader",
                                                  "profile",
                                                  "geox-url",
                                                  "geo-auto-update",
                                                  "geo-update-interval",
                                                  "global-ua",
                                                  "hosts",
                                                  "dns"};
    return keys;
}

} // namespace varnel::test
