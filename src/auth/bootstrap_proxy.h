#pragma once
// A bootstrap proxy: one proxy server of the provider through which a short-lived second run of the
// core reaches the provider's hosts (the panel API and the mirrors of the remote configuration). Read
// from the built-in zone table and from the remote configuration, as a JSON object or a proxy URL.

#include <QList>
#include <QString>

#include "auth/auth_enums.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

struct AuthBootstrapProxy {
    bool enabled = false;
    QString name;
    AuthBootstrapProxyType type = AuthBootstrapProxyType::unknown;
    QString server;
    int port = 0;
    QString password; // never in the text form
    QString username;
    QString sni;
    bool udp = false;
    bool skipCertVerify = false;

    // The constant that readers answer for input they cannot use; never usable.
    static AuthBootstrapProxy invalid() { return {}; }

    // A JSON object (a usable proxy URL under "url" wins over every other key) or a proxy URL text.
    static AuthBootstrapProxy fromJson(const Json* value);
    // "trojan://pass@host:port?sni=..", "http://user:pass@host:port", "socks5://host:port".
    static AuthBootstrapProxy fromUrl(const QString& text);

    QString normalizedServer() const { return server.trimmed(); }
    QString normalizedHost() const { return normalizedServer().toLower(); }
    // The trimmed name, else "bootstrap-<type>"; never blank.
    QString effectiveName() const;
    bool isUsable() const;
    // The identity of the proxy (its name left out): enabled, type, host, port, user name, a one-way
    // digest of the password (never the password itself), SNI, udp and skip-cert-verify, joined by "|".
    // It is part of stored endpoint keys and of log lines.
    QString signature() const;
    // The entry of the core configuration's "proxies" list.
    Json toKestrixProxyMap() const;

    VARNEL_RECORD(AuthBootstrapProxy, enabled, name, type, server, port, username, sni, udp, skipCertVerify)
};

namespace auth {

// The protocol named by a text (trimmed, any case): "trojan", "http"/"https", "socks"/"socks5".
AuthBootstrapProxyType _bootstrapProxyTypeFromString(const std::optional<QString>& text);
// A list of objects and URL texts, or one text of comma-separated proxy URLs; unusable entries stay
// in the list (merging drops them).
QList<AuthBootstrapProxy> _bootstrapProxyListValue(const Json* value);
// The usable proxies of list and then extra, each signature and each effective name (any case) once,
// in the order walked.
QList<AuthBootstrapProxy> _mergeBootstrapProxies(const QList<AuthBootstrapProxy>& list,
                                                 const QList<AuthBootstrapProxy>& extra = {});

} // namespace auth
} // namespace varnel
