import QtQuick
import Varnel.App
import Varnel.Components

// The TUN switch row: a tap on the row writes the negated value, the switch its new value.
ListItem {
    objectName: "tunItem"
    width: parent ? parent.width : 0
    title: AppLocalizations.tun
    subtitle: AppLocalizations.tunDesc
    delegate: SwitchDelegate {
        value: App.dashboard.settings.tunEnable
        onChanged: (value) => App.dashboard.setTunEnable(value)
    }
}
