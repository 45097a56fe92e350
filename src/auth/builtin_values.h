#pragma once
// The built-in values of the service account: the two mirrors of the remote configuration, each
// zone's panel API, fallback panel API and web site, the provider's chat group link and the built-in
// bootstrap proxies. They are build settings (VARNEL_AUTH_SETTINGS_FILE), never part of the sources.
//
// In builds for tests and ./run.sh, the environment variable VARNEL_DEV_PANEL (the base URL of the
// stand-in panel, e.g. http://127.0.0.1:18640) replaces the mirrors and the zones' URLs, so the
// client talks to the stand-in panel: zone 1 at the base URL, zone 2 under "/xboard", the document
// at "/remote-config.json". Release builds ignore the variable.

#include <QList>
#include <QString>
#include <QStringList>

#include "auth/auth_enums.h"
#include "auth/bootstrap_proxy.h"

namespace varnel {

struct AuthBuiltinZoneValues {
    QString panelApiBaseUrl;
    QString fallbackPanelApiBaseUrl;
    QString webBaseUrl;
};

struct AuthBuiltinValues {
    QString primaryConfigUrl;
    QString fallbackConfigUrl;
    AuthBuiltinZoneValues zone1;
    AuthBuiltinZoneValues zone2;
    QString telegramGroupUrl;
    QList<AuthBootstrapProxy> bootstrapProxies;
    // Texts whose presence in a profile's URL host names the zone (besides the zone's own hosts and
    // the brand word); zone 2's are tested first. Blank entries match nothing.
    QString zone1HostToken;
    QString zone2HostToken;
    QStringList zone2ProviderDomains; // the first two count

    const AuthBuiltinZoneValues& zone(AuthSite site) const { return site == AuthSite::zone1 ? zone1 : zone2; }
};

// The values compiled in from the settings file.
AuthBuiltinValues authBuildSettings();
// The compiled-in values with the stand-in panel's URLs over them when VARNEL_DEV_PANEL is set in a
// build for tests. panelBase is that variable's value.
AuthBuiltinValues authValuesForDevPanel(AuthBuiltinValues values, const QString& panelBase);

// The values in force; process-wide and mutable so that tests can point them at loopback servers.
AuthBuiltinValues& authBuiltinValues();

} // namespace varnel
