#include "platform/network_interface_ext.h"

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

} // namespace varnel::platform
