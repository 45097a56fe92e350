/*
 * Sorts the machine's active network interfaces into a few kinds and signals when the set of kinds
 * changes. Each timer tick takes a fresh snapshot and compares it with the last one kept.
 */
#include "platform/connectivity.h"

#include <algorithm>

#include "common/timings.h"

namespace varnel::platform {

QString connectivityTypeOf(QNetworkInterface::InterfaceType type, const QString& name) {
    const QString n = name.toLower();
    static const char* const tunnels[] = {"tun", "tap", "wg", "utun", "ppp", "ipsec", "vpn", "wireguard"};
    // The name is judged before the type, because a tunnel can report a general type. "wg0"
    // matches by prefix, "myvpn" by the text inside it.
    for (const char* prefix : tunnels) {
        if (n.startsWith(QLatin1String(prefix)) || n.contains(QLatin1String("vpn"))) {
            return QStringLiteral("vpn");
        }
    }
    switch (type) {
    case QNetworkInterface::Wifi:
        return QStringLiteral("wifi");
    case QNetworkInterface::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInterface::Ppp:
        return QStringLiteral("vpn");
    case QNetworkInterface::Phonet:
    case QNetworkInterface::Ieee802154:
    case QNetworkInterface::SixLoWPAN:
        return QStringLiteral("mobile");
    default:
        return QStringLiteral("other");
    }
}

QStringList currentConnectivity() {
    QStringList types;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        const QString type = connectivityTypeOf(i.type(), i.name());
        if (!types.contains(type)) {
            types.append(type);
        }
    }
    // One entry per kind, in a fixed order, makes snapshots comparable: wlan0, eth0 and eth1 give
    // [ethernet, wifi] in whatever order the system lists them.
    std::sort(types.begin(), types.end());
    if (types.isEmpty()) {
        types.append(QStringLiteral("none"));
    }
    return types;
}

// The first snapshot is taken here, so current() is valid at once and the first tick reports only
// a real change.
ConnectivityMonitor::ConnectivityMonitor(QObject* parent) : QObject(parent), m_last(currentConnectivity()) {
    // The interfaces are read again on a timer rather than through Qt's network information: tunnels
    // come and go without it always saying so, and its backends (D-Bus, GLib) cost more memory than
    // the client keeps for its whole shell.
    m_poll.setInterval(timings().connectivityPoll);
    connect(&m_poll, &QTimer::timeout, this, &ConnectivityMonitor::check);
    m_poll.start();
}

void ConnectivityMonitor::check() {
    QStringList now = currentConnectivity();
    if (now == m_last) {
        return;
    }
    // Stored before the signal, so a slot that calls current() gets the new list.
    m_last = now;
    emit changed(now);
}

} // namespace varnel::platform
