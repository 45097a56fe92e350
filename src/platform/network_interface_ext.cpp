#include "platform/network_interface_ext.h"

#include <QGuiApplication>
#include <QPalette>

namespace varnel::platform {

bool isWifiInterfaceName(const QString& name) {
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("wlan")) || lower.contains(QLatin1String("wi-fi")) ||
           lower == QLatin1String("en0") || lower == QLatin1String("eth0");
}

bool isWifi(const QNetworkInterface& networkInterface) {
    // On Windows the friendly name ("Wi-Fi 2") is what users see; elsewhere it equals the name.
    return isWifiInterfaceName(networkInterface.humanReadableName()) ||
           isWifiInterfaceName(networkInterface.name());
}

bool includesIPv4(const QNetworkInterface& networkInterface) {
    for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            return true;
        }
    }
    return false;
}

std::vector<NetworkInterfaceInfo> listNetworkInterfaces() {
    std::vector<NetworkInterfaceInfo> out;
    for (const QNetworkInterface& entry : QNetworkInterface::allInterfaces()) {
        const auto flags = entry.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        NetworkInterfaceInfo info;
        info.name = entry.humanReadableName();
        info.isWifi = isWifi(entry);
        for (const QNetworkAddressEntry& address : entry.addressEntries()) {
            const QHostAddress ip = address.ip();
            if (ip.isLoopback() || ip.isLinkLocal()) {
                continue;
            }
            // Scope ids ("%eth0") are not part of the address users see.
            QHostAddress plain = ip;
            plain.setScopeId(QString());
            info.addresses.append(plain.toString());
        }
        if (!info.addresses.isEmpty()) {
            out.push_back(std::move(info));
        }
    }
    return out;
}

Brightness systemBrightness() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return Brightness::light;
    }
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

} // namespace varnel::platform
