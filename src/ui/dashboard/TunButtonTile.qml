import QtQuick
import Varnel.App
import Varnel.Components

// TUN on and off in one tap; the card opens the TUN rows of the network settings.
SwitchTile {
    objectName: "tunButtonTile"
    info: ({ label: AppLocalizations.tun, icon: "stacked_line_chart" })
    checked: App.dashboard.settings.tunEnable
    onToggled: (value) => App.dashboard.setTunEnable(value)
    sheetUrl: "TunSheet.qml"
}
