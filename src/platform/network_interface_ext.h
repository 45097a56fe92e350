#pragma once
// Tests on network interfaces used when the preferred local address is chosen.

#include <QNetworkInterface>
#include <QString>

#include <vector>

#include "common/utils.h"
#include "models/view_state.h"

namespace varnel::platform {

// Lower-case name contains "wlan" or "wi-fi", or is "en0" or "eth0".
bool isWifiInterfaceName(const QString& name);
bool isWifi(const QNetworkInterface& networkInterface);
// At least one of the interface's addresses is IPv4.
bool includesIPv4(const QNetworkInterface& networkInterface);

// The interfaces that are up, with their addresses other than loopback and link-local ones.
std::vector<NetworkInterfaceInfo> listNetworkInterfaces();

// Light or dark, as the desktop's window colour says (a dark window background means a dark theme).
Brightness systemBrightness();

} // namespace varnel::platform
