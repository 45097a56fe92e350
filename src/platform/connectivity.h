#pragma once
// The kinds of network connection the machine has (wifi, ethernet, vpn, mobile, other; "none" when
// it has none), and when they change. Read from the network interfaces that are up, again every
// connectivityPoll.

#include <QNetworkInterface>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <QList>

namespace varnel::platform {

// The kind of one interface: "vpn" for tunnels (tun, tap, WireGuard, PPP and the like), "wifi",
// "ethernet", "mobile", else "other".
QString connectivityTypeOf(QNetworkInterface::InterfaceType type, const QString& name);

// The sorted kinds of the interfaces that are up and running (loopback left out); ["none"] for none.
QStringList currentConnectivity();

class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityMonitor(QObject* parent = nullptr);

    QStringList current() const { return m_last; }
    // Reads the interfaces again and tells a change.
    void check();

signals:
    // The new list of kinds; told only when it differs from the previous one.
    void changed(const QStringList& types);

private:
    QStringList m_last;
    QTimer m_poll;
};

} // namespace varnel::platform
