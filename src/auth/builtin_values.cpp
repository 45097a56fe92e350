#include "auth/builtin_values.h"

#include "auth/url_policy.h"

namespace varnel {

AuthBuiltinValues authValuesForDevPanel(AuthBuiltinValues values, const QString& panelBase) {
    QString base = panelBase.trimmed();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    if (base.isEmpty()) {
        return values;
    }
    values.primaryConfigUrl = base + QStringLiteral("/remote-config.json");
    values.fallbackConfigUrl = base + QStringLiteral("/remote-config-fallback.json");
    // One panel serves both flavours; the fallback is the main URL, so each zone has one direct route.
    values.zone1 = {base, base, base + QStringLiteral("/web/zone1")};
    values.zone2 = {base + QStringLiteral("/xboard"), base + QStringLiteral("/xboard"),
                    base + QStringLiteral("/web/zone2")};
    values.telegramGroupUrl = base + QStringLiteral("/web/chat");
    return values;
}

AuthBuiltinValues& authBuiltinValues() {
    static AuthBuiltinValues values = [] {
        AuthBuiltinValues v = authBuildSettings();
        if (auth::testEndpointsEnabled()) {
            const QString panel = qEnvironmentVariable("VARNEL_DEV_PANEL");
            if (!panel.trimmed().isEmpty() && auth::isAcceptedEndpointUrl(panel)) {
                v = authValuesForDevPanel(std::move(v), panel);
            }
        }
        return v;
    }();
    return values;
}

} // namespace varnel
