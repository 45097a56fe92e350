#pragma once
// The enumerations of the service account. A value's name is its text in storage keys and log lines
// ("zone1"); the printed form adds the type ("AuthSite.zone1").

#include "common/enums.h"

namespace varnel {

// The two service zones.
VARNEL_ENUM(AuthSite, zone1, zone2)
// The flavour of a zone's panel API.
VARNEL_ENUM(AuthBackendType, v2board, xboard, unknown)
// How the rules of a zone's managed profile are overridden.
VARNEL_ENUM(AuthRuleMode, original, blacklist, whitelist, custom)
// The protocol of a bootstrap proxy.
VARNEL_ENUM(AuthBootstrapProxyType, trojan, http, socks5, unknown)
// The platform an update manifest is for.
VARNEL_ENUM(AuthUpdatePlatform, windows, macos, android, linux_)

} // namespace varnel
