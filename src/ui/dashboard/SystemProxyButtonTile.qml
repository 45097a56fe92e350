import QtQuick
import Varnel.App
import Varnel.Components

// The system proxy on and off in one tap; the card opens the system-proxy rows of the network settings.
SwitchTile {
    objectName: "systemProxyButtonTile"
    info: ({ label: AppLocalizations.systemProxy, icon: "shuffle" })
    checked: App.dashboard.settings.systemProxy
    onToggled: (value) => App.dashboard.setSystemProxy(value)
    sheetUrl: "SystemProxySheet.qml"
}
