/*
 * Decides for each request whether it goes direct or through the local proxy. Qt asks a
 * FindProxyFactory, which passes the URL to handleFindProxy for a textual directive and has
 * proxyForDirective turn that into a QNetworkProxy. The running flag and port come from one
 * process-wide state access, called anew for each decision that needs it, so a changed port
 * applies without rebuilding clients. The same rule serves the whole application through install()
 * or a single manager through applyTo().
 */
#include "bridge/http/http_overrides.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>

#include "common/print.h"
#include "common/redaction.h"

namespace varnel {

namespace {

OrvaneHttpOverrides::StateAccess& stateAccess() {
    static OrvaneHttpOverrides::StateAccess access;
    return access;
}

bool& installed() {
    static bool value = false;
    return value;
}

class FindProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        // The rule is for HTTP requests; plain sockets and listeners (the core's control channel,
        // servers of the client) never go through an HTTP proxy.
        if (query.queryType() != QNetworkProxyQuery::UrlRequest) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        return {OrvaneHttpOverrides::proxyForDirective(OrvaneHttpOverrides::handleFindProxy(query.url()))};
    }
};

} // namespace

void OrvaneHttpOverrides::install() {
    if (installed()) {
        return;
    }
    installed() = true;
    // Qt takes ownership of the factory, so it is not deleted here.
    QNetworkProxyFactory::setApplicationProxyFactory(new FindProxyFactory());
}

bool OrvaneHttpOverrides::isInstalled() {
    return installed();
}

void OrvaneHttpOverrides::setStateAccess(StateAccess access) {
    stateAccess() = std::move(access);
}
void OrvaneHttpOverrides::clearStateAccess() {
    stateAccess() = {};
}

QString OrvaneHttpOverrides::handleFindProxy(const QUrl& url) {
    // Decided before the state is read, so loopback calls such as those to the helper stay direct
    // even while the proxy runs.
    if (url.host() == QStringLiteral("127.0.0.1")) {
        return QStringLiteral("DIRECT");
    }
    // Without an attached controller there is no proxy of ours to go through.
    const HttpProxyState state = stateAccess() ? stateAccess()() : HttpProxyState{};
    commonPrint().log(QStringLiteral("find ") + urlOrigin(url) + QStringLiteral(" proxy:") +
                      (state.isStart ? QStringLiteral("true") : QStringLiteral("false")));
    if (state.isStart) {
        return QStringLiteral("PROXY localhost:") + QString::number(state.mixedPort);
    }
    return QStringLiteral("DIRECT");
}

QNetworkProxy OrvaneHttpOverrides::proxyForDirective(const QString& directive) {
    static const QString prefix = QStringLiteral("PROXY ");
    if (directive.startsWith(prefix)) {
        const QString hostPort = directive.mid(prefix.size()).trimmed();
        // For "PROXY localhost:7890" the colon is at index 9, giving host "localhost" and port
        // 7890. An index of 0 would mean an empty host and leaves the port unparsed.
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon > 0 ? hostPort.mid(colon + 1).toInt(&ok) : 0;
        // The range is checked before the cast to quint16, where 65536 would wrap to 0. A
        // directive that fails here, such as "PROXY localhost:0", ends as a direct connection,
        // like "DIRECT" itself.
        if (ok && port > 0 && port < 65536) {
            return QNetworkProxy(QNetworkProxy::HttpProxy, hostPort.left(colon), static_cast<quint16>(port));
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// Without a parent the caller owns the manager and must delete it, as Request does with its two.
QNetworkAccessManager* OrvaneHttpOverrides::createHttpClient(QObject* parent) {
    auto* client = new QNetworkAccessManager(parent);
    applyTo(client);
    return client;
}

void OrvaneHttpOverrides::applyTo(QNetworkAccessManager* client) {
    // The manager owns the factory; an explicit factory also keeps http_proxy of the environment out.
    client->setProxyFactory(new FindProxyFactory());
}

} // namespace varnel
