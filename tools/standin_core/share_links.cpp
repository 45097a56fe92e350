/*
 * Turns share links, given as plain lines or as one base64 text, into an array of JSON proxy
 * entries that use a profile's keys. Both public functions start from linkLines, which answers the
 * cleaned link lines or an empty list, so recognition and parsing agree on what counts as link
 * text. The parser then picks a reader for each line by its scheme, and a reader answers one proxy
 * object, or nothing when the link lacks a part it needs. Readers that take query parameters write
 * the fixed fields first and the parameters after them. The only state they share is the constant
 * list of schemes.
 */
#include "share_links.h"

#include "yaml_json.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace varnel::standin {

namespace {

// The gate for the whole module: a line with another scheme makes its text count as no link list
// at all. Entries must be lower case, because schemeOf lowers what it finds. A scheme added here
// without a branch in parseShareLinks goes to parseGeneric.
const QStringList kSchemes = {"anytls", "hysteria", "hysteria2", "hy2",  "ss",    "ssr",  "socks",
                              "socks5", "socks5h",  "trojan",    "tuic", "vless", "vmess"};

// Splits on runs of CR and LF, so Windows line ends leave no empty entries, then trims and drops
// lines that held only spaces.
QStringList nonBlankLines(const QString& text) {
    QStringList out;
    for (const QString& line : text.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts)) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) {
            out << t;
        }
    }
    return out;
}

QString schemeOf(const QString& line) {
    const int at = line.indexOf("://");
    if (at <= 0) {
        return {};
    }
    return line.left(at).trimmed().toLower();
}

// All or nothing: one line with an unknown scheme rejects the list. An empty list is rejected too,
// so that blank text isn't taken for links.
bool allLinks(const QStringList& lines) {
    if (lines.isEmpty()) {
        return false;
    }
    for (const QString& line : lines) {
        if (!kSchemes.contains(schemeOf(line))) {
            return false;
        }
    }
    return true;
}

// Subscriptions often carry the link list base64-encoded (standard or URL alphabet, padding optional).
std::optional<QString> decodeBase64Text(const QString& text) {
    // Line breaks and spaces are removed first, so base64 wrapped over several lines decodes as
    // one piece.
    QByteArray compact = text.toLatin1();
    compact.replace("\n", "").replace("\r", "").replace(" ", "");
    if (compact.isEmpty()) {
        return std::nullopt;
    }
    // Without the abort flag Qt skips characters outside the alphabet and still reports success;
    // text in the URL alphabet would then come out garbled from the first pass and the second
    // would never run.
    for (auto option : {QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors,
                        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors}) {
        auto decoded = QByteArray::fromBase64Encoding(compact, option);
        if (decoded) {
            return QString::fromUtf8(*decoded);
        }
        // Second try for the same alphabet with the padding filled up to a multiple of four: 10
        // characters get two "=".
        auto padded = compact;
        while (padded.size() % 4 != 0) {
            padded.append('=');
        }
        decoded = QByteArray::fromBase64Encoding(padded, option);
        if (decoded) {
            return QString::fromUtf8(*decoded);
        }
    }
    return std::nullopt;
}

QStringList linkLines(const std::string& text) {
    const QString qtext = QString::fromStdString(text);
    QStringList lines = nonBlankLines(qtext);
    if (allLinks(lines)) {
        return lines;
    }
    // Base64 is tried only when the text can't be a readable list: at most one line, or a first
    // line without "://". A list of several links with one unknown scheme therefore ends here as
    // empty.
    if (lines.size() <= 1 || !lines.first().contains("://")) {
        if (auto decoded = decodeBase64Text(qtext)) {
            lines = nonBlankLines(*decoded);
            if (allLinks(lines)) {
                return lines;
            }
        }
    }
    return {};
}

std::string s(const QString& q) {
    return q.toStdString();
}

// What the link itself says (before the query) is never replaced by a parameter of the same name.
bool parsedFromLink(const QString& key) {
    return key == QLatin1String("name") || key == QLatin1String("type") || key == QLatin1String("server") ||
           key == QLatin1String("port");
}

bool truthy(const QString& v) {
    const QString t = v.trimmed().toLower();
    return t == "1" || t == "true";
}

// The fragment is the link's label; without one the name is "host:port". Callers check beforehand
// that the port is present, since QUrl answers -1 for a missing one.
QString displayName(const QUrl& url) {
    const QString fragment = url.fragment(QUrl::FullyDecoded).trimmed();
    if (!fragment.isEmpty()) {
        return fragment;
    }
    return url.host() + ":" + QString::number(url.port());
}

// Transport and TLS parameters shared by trojan and vless links, written with the profile's keys.
// Parameters without a profile key are kept under their own names.
void applyCommonParams(Json& proxy, const QUrlQuery& query, const char* sniKey) {
    // These are only collected in the loop, because parameters come in any order and where path
    // and host belong depends on the network, which may be read last.
    QString network;
    QString path, host, service;
    for (const auto& [rawKey, rawValue] : query.queryItems(QUrl::FullyDecoded)) {
        const QString key = rawKey.trimmed();
        const QString value = rawValue;
        if (key == "type") {
            // "type" means the transport here, not the proxy type, which is already set from the
            // scheme. "tcp" is remembered but not written.
            network = value;
            if (!value.isEmpty() && value != "tcp") {
                proxy["network"] = s(value);
            }
        } else if (key == "sni" || key == "peer") {
            // The caller chooses the key: "sni" for trojan, "servername" for vless.
            proxy[sniKey] = s(value);
        } else if (key == "allowInsecure" || key == "insecure") {
            proxy["skip-cert-verify"] = truthy(value);
        } else if (key == "fp") {
            proxy["client-fingerprint"] = s(value);
        } else if (key == "alpn") {
            Json list = Json::array();
            for (const QString& a : value.split(',', Qt::SkipEmptyParts)) {
                list.push_back(s(a.trimmed()));
            }
            proxy["alpn"] = list;
        } else if (key == "flow") {
            proxy["flow"] = s(value);
        } else if (key == "path") {
            path = value;
        } else if (key == "host") {
            host = value;
        } else if (key == "serviceName") {
            service = value;
        } else if (key == "security") {
            // Other values, such as "none", leave the entry without a tls key.
            if (value == "tls" || value == "reality") {
                proxy["tls"] = true;
            }
        } else if (key == "pbk") {
            // Indexing creates the nested object on first use, so pbk and sid may come in either
            // order and end up side by side.
            proxy["reality-opts"]["public-key"] = s(value);
        } else if (key == "sid") {
            proxy["reality-opts"]["short-id"] = s(value);
        } else if (!key.isEmpty() && !parsedFromLink(key)) {
            proxy[s(key)] = s(value);
        }
    }
    // For example "type=ws&path=/a&host=h" gives ws-opts with path "/a" and a Host header "h". The
    // httpupgrade transport shares the ws-opts layout but keeps its own name under network.
    if (network == "ws" || network == "httpupgrade") {
        Json opts = Json::object();
        if (!path.isEmpty()) {
            opts["path"] = s(path);
        }
        if (!host.isEmpty()) {
            opts["headers"] = Json{{"Host", s(host)}};
        }
        proxy["ws-opts"] = opts;
    } else if (network == "grpc") {
        proxy["grpc-opts"] = Json{{"grpc-service-name", s(service)}};
    } else {
        // For the remaining transports path and host stay as plain top-level keys.
        if (!path.isEmpty()) {
            proxy["path"] = s(path);
        }
        if (!host.isEmpty()) {
            proxy["host"] = s(host);
        }
    }
}

// Reads two forms. With a host and port visible in the URL, the user part is either plain
// "method:password" or base64 of it; otherwise the whole body is taken as base64. Both leave url
// in the same shape, so the name and the query are read the same way below.
std::optional<Json> parseSs(const QString& line) {
    QUrl url(line, QUrl::TolerantMode);
    QString method, password, server;
    int port = -1;
    if (url.isValid() && !url.host().isEmpty() && url.port() > 0) {
        server = url.host();
        port = url.port();
        if (!url.password().isEmpty()) {
            method = url.userName(QUrl::FullyDecoded);
            password = url.password(QUrl::FullyDecoded);
        } else if (auto decoded = decodeBase64Text(url.userName(QUrl::FullyDecoded))) {
            // Only the first colon separates, so "aes-128-gcm:a:b" gives the password "a:b". An
            // empty method is refused.
            const int colon = decoded->indexOf(':');
            if (colon <= 0) {
                return std::nullopt;
            }
            method = decoded->left(colon);
            password = decoded->mid(colon + 1);
        } else {
            return std::nullopt;
        }
    } else {
        // The older form: everything before the fragment is base64 of "method:password@host:port".
        QString body = line.mid(line.indexOf("://") + 3);
        // The label is cut off before decoding, since "#" belongs to neither base64 alphabet and
        // would make the decoding fail.
        const int hash = body.indexOf('#');
        const QString fragment =
            hash >= 0 ? QUrl::fromPercentEncoding(body.mid(hash + 1).toUtf8()) : QString();
        if (hash >= 0) {
            body = body.left(hash);
        }
        auto decoded = decodeBase64Text(body);
        if (!decoded) {
            return std::nullopt;
        }
        // The decoded text is rebuilt into an ordinary link so that QUrl can split it. The label
        // is percent-encoded again to survive that parse, and displayName reads it from the new
        // URL.
        url = QUrl("ss://" + *decoded +
                       (fragment.isEmpty() ? QString() : "#" + QUrl::toPercentEncoding(fragment)),
                   QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) {
            return std::nullopt;
        }
        server = url.host();
        port = url.port();
        method = url.userName(QUrl::FullyDecoded);
        password = url.password(QUrl::FullyDecoded);
    }
    Json proxy = Json::object();
    proxy["name"] = s(displayName(url));
    proxy["type"] = "ss";
    proxy["server"] = s(server);
    proxy["port"] = port;
    proxy["cipher"] = s(method);
    proxy["password"] = s(password);
    proxy["udp"] = true;
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == "plugin") {
            // The first part is the plugin's name and the rest are its options:
            // "obfs-local;obfs=http;obfs-host=h" gives plugin "obfs" with mode "http" and host
            // "h". Splitting an empty value still yields one empty part, so takeFirst always has
            // something to take.
            QStringList parts = value.split(';');
            QString plugin = parts.takeFirst();
            if (plugin == "obfs-local" || plugin == "simple-obfs") {
                plugin = "obfs";
            }
            proxy["plugin"] = s(plugin);
            Json opts = Json::object();
            for (const QString& part : parts) {
                const int eq = part.indexOf('=');
                const QString k = eq >= 0 ? part.left(eq) : part;
                const QString v = eq >= 0 ? part.mid(eq + 1) : QString();
                if (k == "obfs") {
                    opts["mode"] = s(v);
                } else if (k == "obfs-host") {
                    opts["host"] = s(v);
                } else if (!k.isEmpty()) {
                    // A bare word without "=" is a switch and is stored as true.
                    opts[s(k)] = eq >= 0 ? Json(s(v)) : Json(true);
                }
            }
            proxy["plugin-opts"] = opts;
        } else if (!key.isEmpty() && !parsedFromLink(key)) {
            proxy[s(key)] = s(value);
        }
    }
    return proxy;
}

// The two schemes differ only in the key that takes the user part, password or uuid, and in the
// key for the server name.
std::optional<Json> parseTrojanOrVless(const QString& line, const QString& scheme) {
    const QUrl url(line, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) {
        return std::nullopt;
    }
    Json proxy = Json::object();
    proxy["name"] = s(displayName(url));
    proxy["type"] = s(scheme);
    proxy["server"] = s(url.host());
    proxy["port"] = url.port();
    if (scheme == "trojan") {
        proxy["password"] = s(url.userName(QUrl::FullyDecoded));
    } else {
        proxy["uuid"] = s(url.userName(QUrl::FullyDecoded));
    }
    proxy["udp"] = true;
    applyCommonParams(proxy, QUrlQuery(url), scheme == "trojan" ? "sni" : "servername");
    return proxy;
}

// The body is base64 of a JSON object, so nothing is read from the URL itself; a label after "#"
// is dropped, and the name comes from "ps".
std::optional<Json> parseVmess(const QString& line) {
    QString body = line.mid(line.indexOf("://") + 3);
    const int hash = body.indexOf('#');
    if (hash >= 0) {
        body = body.left(hash);
    }
    auto decoded = decodeBase64Text(body);
    if (!decoded) {
        return std::nullopt;
    }
    const std::string json = decoded->toStdString();
    // The nesting check works on the raw text ahead of the parse, so text that fails it never
    // reaches the parser.
    if (!jsonNestingWithin(json)) {
        return std::nullopt;
    }
    // With exceptions switched off, broken JSON gives a discarded value, which the object test
    // below turns away.
    const Json v = Json::parse(json, nullptr, false);
    if (!v.is_object()) {
        return std::nullopt;
    }
    // Reads a field as text whether it was written as a string or a number, so 443 and "443" are
    // the same port. A missing field or another type gives an empty text. The contains test has to
    // come first, because indexing a constant object needs an existing key.
    const auto text = [&](const char* key) -> std::string {
        if (!v.contains(key)) {
            return {};
        }
        const Json& x = v[key];
        if (x.is_string()) {
            return x.get<std::string>();
        }
        if (x.is_number()) {
            return x.dump();
        }
        return {};
    };
    // toInt answers 0 for a missing or non-numeric port, which the next test refuses. The same
    // conversion makes a missing "aid" an alterId of 0.
    const int port = QString::fromStdString(text("port")).toInt();
    if (text("add").empty() || port <= 0) {
        return std::nullopt;
    }
    Json proxy = Json::object();
    proxy["name"] = text("ps").empty() ? text("add") + ":" + std::to_string(port) : text("ps");
    proxy["type"] = "vmess";
    proxy["server"] = text("add");
    proxy["port"] = port;
    proxy["uuid"] = text("id");
    proxy["alterId"] = QString::fromStdString(text("aid")).toInt();
    proxy["cipher"] = text("scy").empty() ? std::string("auto") : text("scy");
    proxy["udp"] = true;
    const std::string net = text("net");
    if (!net.empty() && net != "tcp") {
        proxy["network"] = net;
    }
    if (text("tls") == "tls") {
        proxy["tls"] = true;
    }
    if (!text("sni").empty()) {
        proxy["servername"] = text("sni");
    }
    if (net == "ws") {
        Json opts = Json::object();
        if (!text("path").empty()) {
            opts["path"] = text("path");
        }
        if (!text("host").empty()) {
            opts["headers"] = Json{{"Host", text("host")}};
        }
        proxy["ws-opts"] = opts;
    } else if (net == "grpc") {
        // For grpc the link's "path" field carries the service name.
        proxy["grpc-opts"] = Json{{"grpc-service-name", text("path")}};
    }
    return proxy;
}

// Unlike the other URL readers this one accepts a link without a port and uses 1080. It therefore
// builds its own name instead of calling displayName.
std::optional<Json> parseSocks(const QString& line) {
    QUrl url(line, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    QString user = url.userName(QUrl::FullyDecoded);
    QString pass = url.password(QUrl::FullyDecoded);
    if (!user.isEmpty() && pass.isEmpty()) {
        // A user part without a password may be base64 of "user:pass". The colon is required, so a
        // plain user name that happens to decode is kept as it is.
        if (auto decoded = decodeBase64Text(user); decoded && decoded->contains(':')) {
            pass = decoded->mid(decoded->indexOf(':') + 1);
            user = decoded->left(decoded->indexOf(':'));
        }
    }
    Json proxy = Json::object();
    proxy["name"] = s(url.fragment(QUrl::FullyDecoded).trimmed().isEmpty()
                          ? url.host() + ":" + QString::number(url.port(1080))
                          : url.fragment(QUrl::FullyDecoded).trimmed());
    // All three socks spellings become "socks5", the type that ProxyDef::canCarryTraffic tests
    // for.
    proxy["type"] = "socks5";
    proxy["server"] = s(url.host());
    proxy["port"] = url.port(1080);
    if (!user.isEmpty()) {
        proxy["username"] = s(user);
    }
    if (!pass.isEmpty()) {
        proxy["password"] = s(pass);
    }
    proxy["udp"] = true;
    return proxy;
}

// Schemes without a reader of their own: name, server, port, type and the link's parameters.
std::optional<Json> parseGeneric(const QString& line, const QString& scheme) {
    const QUrl url(line, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) {
        return std::nullopt;
    }
    Json proxy = Json::object();
    proxy["name"] = s(displayName(url));
    // "hy2" is the short spelling of hysteria2; the entry carries the long one.
    proxy["type"] = s(scheme == "hy2" ? QStringLiteral("hysteria2") : scheme);
    proxy["server"] = s(url.host());
    proxy["port"] = url.port();
    if (!url.userName().isEmpty()) {
        // The whole user information is the secret ("user:pass" stays one text).
        const QString secret =
            url.password(QUrl::FullyDecoded).isEmpty()
                ? url.userName(QUrl::FullyDecoded)
                : url.userName(QUrl::FullyDecoded) + ":" + url.password(QUrl::FullyDecoded);
        proxy["password"] = s(secret);
    }
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!key.isEmpty() && !parsedFromLink(key)) {
            proxy[s(key)] = s(value);
        }
    }
    return proxy;
}

} // namespace

// Checks the schemes only. A text accepted here can still fail in parseShareLinks when none of its
// links can be read.
bool looksLikeShareLinks(const std::string& text) {
    return !linkLines(text).isEmpty();
}

std::optional<Json> parseShareLinks(const std::string& text, std::string* error) {
    const QStringList lines = linkLines(text);
    Json proxies = Json::array();
    for (const QString& line : lines) {
        const QString scheme = schemeOf(line);
        std::optional<Json> proxy;
        if (scheme == "ss") {
            proxy = parseSs(line);
        } else if (scheme == "trojan" || scheme == "vless") {
            proxy = parseTrojanOrVless(line, scheme);
        } else if (scheme == "vmess") {
            proxy = parseVmess(line);
        } else if (scheme == "socks" || scheme == "socks5" || scheme == "socks5h") {
            proxy = parseSocks(line);
        } else {
            proxy = parseGeneric(line, scheme);
        }
        // A link that can't be read is skipped without a message, so the result may hold fewer
        // entries than there were lines.
        if (proxy) {
            proxies.push_back(std::move(*proxy));
        }
    }
    // Also reached when the text is no link list, as the loop then has nothing to do. The error
    // pointer may be null.
    if (proxies.empty()) {
        if (error) {
            *error = "no proxy could be read from the share links";
        }
        return std::nullopt;
    }
    return proxies;
}

} // namespace varnel::standin
