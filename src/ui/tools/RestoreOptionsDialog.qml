import QtQuick
import Varnel.App
import Varnel.Components

// What a restore takes: the configuration files only ("onlyProfiles") or everything ("all"); a tap
// outside answers none.
CommonDialog {
    id: dialog
    objectName: "restoreOptions"
    title: AppLocalizations.restore
    padding: ({ left: 8, right: 8, top: 16, bottom: 16 })

    Column {
        width: 300
        ListItem {
            objectName: "onlyProfilesOption"
            width: parent.width
            title: AppLocalizations.restoreOnlyConfig
            onTap: Navigation.close(dialog, "onlyProfiles")
        }
        ListItem {
            objectName: "allOption"
            width: parent.width
            title: AppLocalizations.restoreAllData
            onTap: Navigation.close(dialog, "all")
        }
    }
}
