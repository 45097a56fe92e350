#pragma once
// Tests on network interfaces used when the preferred local address is chosen.

#include <QNetworkInterface>
#include <QString>

namespace varnel::platform {

// Lower-case name contains "wlan" or "wi-fi", or is "en0" or "eth0".
bool isWifiInterfaceName(const QString& name);
bool isWifi(const QNetworkInterface& networkInterface);
// At least one of the interface's addresses is IPv4.
bool includesIPv4(const QNetworkInterface& networkInterface);

} // namespace varnel::platform
