#pragma once
// The process-wide routing rule of the client's own HTTP traffic: loopback 127.0.0.1 always direct,
// everything else through the local mixed port while the proxy runs, direct otherwise.
//
// The rule reads the mixed port and the running flag through a state access that the application
// controller installs when it attaches. Before that (start-up, the helper-service calls of the first
// core start) requests go direct rather than failing.

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;

namespace varnel {

struct HttpProxyState {
    qint64 mixedPort = 0;
    bool isStart = false;
};

class OrvaneHttpOverrides {
public:
    using StateAccess = std::function<HttpProxyState()>;

    // Installs the rule as the application's proxy factory, once; later calls do nothing.
    static void install();
    static bool isInstalled();

    // The controller's view of the settings and the running flag; cleared when it detaches.
    static void setStateAccess(StateAccess access);
    static void clearStateAccess();

    // "DIRECT" or "PROXY localhost:<mixed port>".
    static QString handleFindProxy(const QUrl& url);
    // The directive as a proxy for the network stack.
    static QNetworkProxy proxyForDirective(const QString& directive);

    // A client whose proxy is chosen by the rule for each request (never from the environment).
    static QNetworkAccessManager* createHttpClient(QObject* parent = nullptr);
    // Makes an existing client follow the rule.
    static void applyTo(QNetworkAccessManager* client);
};

} // namespace varnel
