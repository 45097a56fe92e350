import QtQuick
import Varnel.App
import Varnel.Components

// The system-proxy switch row: a tap on the row writes the negated value, the switch its new value.
ListItem {
    objectName: "systemProxyItem"
    width: parent ? parent.width : 0
    title: AppLocalizations.systemProxy
    subtitle: AppLocalizations.systemProxyDesc
    delegate: SwitchDelegate {
        value: App.dashboard.settings.systemProxy
        onChanged: (value) => App.dashboard.setSystemProxy(value)
    }
}
