import QtQuick
import Varnel.App
import Varnel.Components

// The TUN stack row: its subtitle is the current stack; the options dialog lists gvisor, system and
// mixed; a dismissed dialog stores nothing.
ListItem {
    objectName: "tunStackItem"
    width: parent ? parent.width : 0
    title: AppLocalizations.stackMode
    subtitle: App.dashboard.settings.tunStack
    delegate: OptionsDelegate {
        title: AppLocalizations.stackMode
        options: App.dashboard.settings.tunStacks
        value: App.dashboard.settings.tunStack
        onChanged: (value) => {
            if (value === undefined || value === null)
                return
            App.dashboard.setTunStack(value)
        }
    }
}
