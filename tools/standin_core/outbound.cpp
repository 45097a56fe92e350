/*
 * Opens the outbound socket for a route that has already been chosen. dial() settles its reasons
 * to refuse before it creates a socket, so a result holds either an error or a socket that is
 * still connecting. A direct route resolves the destination here, while a proxy route resolves
 * just the upstream's server and hands the destination on as given. Both branches put the address
 * they resolved through isLoopback(). Connecting is asynchronous, so later failures show up on the
 * socket, not in the result.
 */
#include "outbound.h"

#include <QNetworkProxy>
#include <QSslSocket>

namespace varnel::standin {

namespace {

bool isLoopback(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok) {
        return (v4 >> 24) == 127;
    }
    return address.isLoopback();
}

QTcpSocket* makeSocket(bool tls, QObject* parent) {
    if (tls) {
        return new QSslSocket(parent);
    }
    return new QTcpSocket(parent);
}

} // namespace

DialResult dial(const Runtime& runtime, const Route& route, const QString& host, quint16 port,
                QObject* parent, bool tls) {
    DialResult result;
    if (route.kind == OutboundKind::reject) {
        result.error =
            QStringLiteral("rejected by %1")
                .arg(QString::fromStdString(route.chains.empty() ? "REJECT" : route.chains.front()));
        return result;
    }
    if (tls && !QSslSocket::supportsSsl()) {
        result.error = QStringLiteral("TLS is not available");
        return result;
    }
    if (route.kind == OutboundKind::direct) {
        const auto addresses = runtime.resolve(host);
        if (addresses.empty()) {
            result.error =
                QStringLiteral("cannot resolve %1: names are looked up only in the hosts table").arg(host);
            return result;
        }
        const QHostAddress target = addresses.front();
        if (!isLoopback(target)) {
            result.error = QStringLiteral("refusing %1 (%2): only loopback destinations are reached")
                               .arg(host, target.toString());
            return result;
        }
        QTcpSocket* socket = makeSocket(tls, parent);
        // Set before connecting, so that an application-wide proxy is not picked up by a direct
        // route.
        socket->setProxy(QNetworkProxy::NoProxy);
        result.address = target;
        if (tls) {
            // The connection goes to the resolved address, but the certificate is checked against
            // the name in host. The cast holds because makeSocket() got the same tls flag.
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(target.toString(), port, host);
        } else {
            socket->connectToHost(target, port);
        }
        result.socket = socket;
        return result;
    }
    const ProxyDef* proxy = runtime.proxy(route.proxyName);
    if (!proxy) {
        result.error = QStringLiteral("proxy %1 not found").arg(QString::fromStdString(route.proxyName));
        return result;
    }
    if (!proxy->canCarryTraffic()) {
        result.error = QStringLiteral("proxy %1 of type %2 cannot carry traffic in this core")
                           .arg(QString::fromStdString(proxy->name), QString::fromStdString(proxy->type));
        return result;
    }
    const auto servers = runtime.resolve(QString::fromStdString(proxy->server));
    // A port missing from the configuration was stored as 0 and ends here as well. Past this check
    // the cast to quint16 below loses nothing.
    if (servers.empty() || proxy->port <= 0 || proxy->port > 65535) {
        result.error = QStringLiteral("proxy %1: server %2:%3 cannot be resolved")
                           .arg(QString::fromStdString(proxy->name), QString::fromStdString(proxy->server))
                           .arg(proxy->port);
        return result;
    }
    if (!isLoopback(servers.front())) {
        result.error = QStringLiteral("proxy %1: refusing server %2: only loopback upstreams are reached")
                           .arg(QString::fromStdString(proxy->name), servers.front().toString());
        return result;
    }
    // Of the types that canCarryTraffic() lets through, http becomes an HTTP proxy and the rest
    // SOCKS5.
    QNetworkProxy upstream(proxy->type == "http" ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy,
                           servers.front().toString(), static_cast<quint16>(proxy->port),
                           QString::fromStdString(proxy->username), QString::fromStdString(proxy->password));
    // The upstream resolves the destination's name itself.
    upstream.setCapabilities(upstream.capabilities() | QNetworkProxy::HostNameLookupCapability |
                             QNetworkProxy::TunnelingCapability);
    QTcpSocket* socket = makeSocket(tls, parent);
    socket->setProxy(upstream);
    result.address = servers.front();
    if (tls) {
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(host, port);
    } else {
        socket->connectToHost(host, port);
    }
    result.socket = socket;
    return result;
}

} // namespace varnel::standin
