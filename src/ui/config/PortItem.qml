import QtQuick
import Varnel.App
import Varnel.Components

// The ports row: shows the mixed port; a tap opens the ports dialog, which writes the five ports.
ListItem {
    id: row
    readonly property var value: watched.value
    title: AppLocalizations.port
    subtitle: watched.value === undefined ? "" : String(watched.value)
    leading: Component {
        Icon { name: "adjust" }
    }
    onTap: row.handleShowPortDialog()

    function handleShowPortDialog() {
        const nav = Navigation.of(row)
        return nav ? nav.showDialog(portDialog, {}) : null
    }

    ConfigField {
        id: watched
        field: "mixedPort"
    }
    Component {
        id: portDialog
        PortsDialog {}
    }
}
