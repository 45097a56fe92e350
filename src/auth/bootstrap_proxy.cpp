/*
 * Turns user-supplied proxy settings, given as JSON objects, URLs or comma-separated URL text,
 * into AuthBootstrapProxy records, then merges them and renders them as proxy maps. Parsing
 * doesn't fail loudly: bad input becomes an invalid or incomplete record that stays in the parsed
 * list. The merge step drops such records through isUsable and uses signature and effectiveName to
 * remove duplicates. Values are mostly stored as given and trimmed again wherever they are
 * compared or written out.
 */
#include "auth/bootstrap_proxy.h"

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include "auth/credential_signature.h"
#include "auth/json_values.h"
#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(AuthBootstrapProxy)

using namespace auth;

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The first present query parameter of the chain (a parameter given without a value counts as
// present), decoded; none when no key is present.
std::optional<QString> queryAlias(const QUrlQuery& query, Keys keys) {
    // The order of keys sets the priority, not the order in the query: with keys sni, servername
    // the text "servername=a&sni=b" gives b.
    for (std::string_view key : keys) {
        const QString name = QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
        if (query.hasQueryItem(name)) {
            return query.queryItemValue(name, QUrl::FullyDecoded);
        }
    }
    return std::nullopt;
}

// Trims the text and treats an all-blank one as absent, so callers need a single check for both
// cases.
std::optional<QString> blankToNone(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text->trimmed();
}

bool boolFromText(const std::optional<QString>& text, bool def) {
    if (!text) {
        return def;
    }
    // Wrapping the text as a JSON string lets query flags go through the same conversion as JSON
    // flags.
    const Json value = text->toStdString();
    return _boolValue(&value, def);
}

} // namespace

// Ignores case and outer blanks. Since https folds into http and socks into socks5, a caller that
// must tell them apart has to keep the original text. Absent text becomes unknown.
AuthBootstrapProxyType auth::_bootstrapProxyTypeFromString(const std::optional<QString>& text) {
    const QString t = text.value_or(QString()).trimmed().toLower();
    if (t == QLatin1String("trojan")) {
        return AuthBootstrapProxyType::trojan;
    }
    if (t == QLatin1String("http") || t == QLatin1String("https")) {
        return AuthBootstrapProxyType::http;
    }
    if (t == QLatin1String("socks") || t == QLatin1String("socks5")) {
        return AuthBootstrapProxyType::socks5;
    }
    return AuthBootstrapProxyType::unknown;
}

// Builds an enabled proxy from one URL, with the scheme choosing the type. Text without a scheme,
// a host or a known type gives invalid(). The name and udp keep their defaults, as the URL form
// sets neither.
AuthBootstrapProxy AuthBootstrapProxy::fromUrl(const QString& input) {
    const Json value = input.toStdString();
    const auto text = _stringValue(&value);
    if (!text) {
        return invalid();
    }
    const QUrl url(*text, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().trimmed().isEmpty()) {
        return invalid();
    }
    const QString scheme = url.scheme().toLower();
    const AuthBootstrapProxyType type = _bootstrapProxyTypeFromString(scheme);
    if (type == AuthBootstrapProxyType::unknown) {
        return invalid();
    }
    // QUrl splits the user information at its first ":", which is the same as joining the later
    // pieces again; both parts come percent-decoded.
    QString user;
    QString pass;
    if (!url.userInfo().isEmpty()) {
        user = url.userName(QUrl::FullyDecoded);
        pass = url.password(QUrl::FullyDecoded);
    }
    const int port = url.port(-1) >= 0 ? url.port() : (scheme == QLatin1String("https") ? 443 : 80);
    AuthBootstrapProxy proxy;
    proxy.enabled = true;
    proxy.type = type;
    proxy.server = url.host();
    proxy.port = port;
    if (type == AuthBootstrapProxyType::trojan) {
        proxy.password = pass.isEmpty() ? user : pass;
    } else {
        proxy.username = user;
        proxy.password = pass;
    }
    const QUrlQuery query(url);
    proxy.sni = blankToNone(queryAlias(query, {"sni", "servername", "server_name"})).value_or(QString());
    proxy.skipCertVerify = boolFromText(queryAlias(query, {"skip-cert-verify", "skipCertVerify",
                                                           "skip_cert_verify", "insecure", "allowInsecure"}),
                                        false);
    return proxy;
}

// Accepts an object or a bare URL string; anything else, null included, gives invalid().
AuthBootstrapProxy AuthBootstrapProxy::fromJson(const Json* value) {
    const Json* map = _asMap(value);
    if (!map) {
        if (value && value->is_string()) {
            return fromUrl(QString::fromStdString(value->get_ref<const std::string&>()));
        }
        return invalid();
    }
    // A URL entry is taken only when it yields a usable proxy; otherwise the separate fields below
    // are read.
    if (auto url = stringAt(map, {"url", "proxyUrl", "proxy_url"})) {
        AuthBootstrapProxy fromText = fromUrl(*url);
        if (fromText.isUsable()) {
            return fromText;
        }
    }
    AuthBootstrapProxy proxy;
    proxy.enabled = boolAt(map, {"enabled", "enable", "active"}, true);
    proxy.name = stringAt(map, {"name", "tag"}).value_or(QString());
    proxy.type =
        _bootstrapProxyTypeFromString(stringAt(map, {"type", "proxyType", "proxy_type", "protocol"}));
    proxy.server = stringAt(map, {"server", "host", "hostname", "address"}).value_or(QString());
    // The range is checked before the cast, so a large number can't wrap into a plausible port.
    // For example 70000 becomes 0, which isUsable rejects.
    const auto port = intAt(map, {"port"});
    // A port outside the TCP range is no port at all.
    proxy.port = port && *port > 0 && *port <= 65535 ? static_cast<int>(*port) : 0;
    proxy.password = stringAt(map, {"password", "secret", "token"}).value_or(QString());
    proxy.username = stringAt(map, {"username", "user"}).value_or(QString());
    proxy.sni = stringAt(map, {"sni", "servername", "server_name"}).value_or(QString());
    proxy.udp = boolAt(map, {"udp"}, false);
    proxy.skipCertVerify = boolAt(map, {"skip-cert-verify", "skipCertVerify", "skip_cert_verify"}, false);
    return proxy;
}

// Unnamed proxies of one type share the same fallback name, and the merge compares these names.
QString AuthBootstrapProxy::effectiveName() const {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("bootstrap-") + enumNameQ(type) : trimmed;
}

// Trojan needs a non-blank password, while http and socks5 may go without credentials. Only the
// lower port bound is tested here.
bool AuthBootstrapProxy::isUsable() const {
    if (!enabled || normalizedServer().isEmpty() || port <= 0) {
        return false;
    }
    switch (type) {
    case AuthBootstrapProxyType::http:
    case AuthBootstrapProxyType::socks5:
        return true;
    case AuthBootstrapProxyType::trojan:
        return !password.trimmed().isEmpty();
    case AuthBootstrapProxyType::unknown:
        return false;
    }
    return false;
}

// Identity text of the connection settings. The name is left out, so two proxies that differ only
// in name count as equal. Changing the order or normalization of the fields changes every key
// built from it.
QString AuthBootstrapProxy::signature() const {
    // Equal passwords give equal texts; the keyed digest keeps the password from being guessed from
    // stored endpoint keys and log lines.
    const QString digest = auth::credentialDigest("bootstrap-proxy-password", password.trimmed());
    return QStringList{flag(enabled),           enumNameQ(type),    normalizedHost(),
                       QString::number(port),   username.trimmed(), digest,
                       sni.trimmed().toLower(), flag(udp),          flag(skipCertVerify)}
        .join(QLatin1Char('|'));
}

// Optional text keys are left out when blank rather than written empty. An unknown type yields
// just the four common keys, so callers should check isUsable first.
Json AuthBootstrapProxy::toKestrixProxyMap() const {
    Json map = Json::object();
    map["name"] = effectiveName();
    map["type"] = enumNameQ(type);
    map["server"] = server.trimmed();
    map["port"] = port;
    switch (type) {
    case AuthBootstrapProxyType::trojan:
        map["password"] = password.trimmed();
        map["udp"] = udp;
        if (!sni.trimmed().isEmpty()) {
            map["sni"] = sni.trimmed();
        }
        if (skipCertVerify) {
            map["skip-cert-verify"] = true;
        }
        break;
    case AuthBootstrapProxyType::http:
    case AuthBootstrapProxyType::socks5:
        if (!username.trimmed().isEmpty()) {
            map["username"] = username.trimmed();
        }
        if (!password.trimmed().isEmpty()) {
            map["password"] = password.trimmed();
        }
        break;
    case AuthBootstrapProxyType::unknown:
        break;
    }
    return map;
}

// Keeps one entry per array element or comma-separated piece, even when it can't be parsed;
// filtering is left to _mergeBootstrapProxies.
QList<AuthBootstrapProxy> auth::_bootstrapProxyListValue(const Json* value) {
    QList<AuthBootstrapProxy> out;
    if (!value) {
        return out;
    }
    if (value->is_array()) {
        for (const Json& element : *value) {
            out.append(AuthBootstrapProxy::fromJson(&element));
        }
        return out;
    }
    if (auto text = _stringValue(value)) {
        for (const QString& piece : text->split(QLatin1Char(','))) {
            out.append(AuthBootstrapProxy::fromUrl(piece.trimmed()));
        }
    }
    return out;
}

// The first proxy wins: entries of list come before those of extra, and order is preserved. A
// proxy is kept only if both its signature and its name are new; names that differ just in case or
// outer blanks, such as "Relay " and "relay", clash.
QList<AuthBootstrapProxy> auth::_mergeBootstrapProxies(const QList<AuthBootstrapProxy>& list,
                                                       const QList<AuthBootstrapProxy>& extra) {
    QList<AuthBootstrapProxy> out;
    QSet<QString> signatures;
    QSet<QString> names;
    for (const QList<AuthBootstrapProxy>* source : {&list, &extra}) {
        for (const AuthBootstrapProxy& proxy : *source) {
            if (!proxy.isUsable()) {
                continue;
            }
            const QString signature = proxy.signature();
            if (signatures.contains(signature)) {
                continue;
            }
            signatures.insert(signature);
            // The signature stays recorded even when the name repeats, so a later proxy with that
            // signature is kept out too.
            const QString name = proxy.effectiveName().trimmed().toLower();
            if (names.contains(name)) {
                continue;
            }
            names.insert(name);
            out.append(proxy);
        }
    }
    return out;
}

} // namespace varnel
