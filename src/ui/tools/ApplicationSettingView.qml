import QtQuick
import Varnel.App
import Varnel.Components

// The client's own behaviour: one switch per field of the application settings, each written alone
// at once (saving follows from the settings themselves). No confirmation, no undo.
BaseScaffold {
    id: page
    objectName: "applicationSettingView"
    title: AppLocalizations.application

    StateValue {
        id: settings
        name: "appSettingProvider"
    }

    GenerateListView {
        id: list
        objectName: "applicationSettings"
        anchors.fill: parent
        clip: true

        ListSection {
            id: rows
            width: list.width

            SwitchRow {
                field: "minimizeOnExit"
                title: AppLocalizations.minimizeOnExit
                subtitle: AppLocalizations.minimizeOnExitDesc
            }
            SwitchRow {
                field: "autoLaunch"
                title: AppLocalizations.autoLaunch
                subtitle: AppLocalizations.autoLaunchDesc
            }
            SwitchRow {
                field: "silentLaunch"
                title: AppLocalizations.silentLaunch
                subtitle: AppLocalizations.silentLaunchDesc
            }
            SwitchRow {
                field: "autoRun"
                title: AppLocalizations.autoRun
                subtitle: AppLocalizations.autoRunDesc
            }
            SwitchRow {
                field: "isAnimateToPage"
                title: AppLocalizations.tabAnimation
                subtitle: AppLocalizations.tabAnimationDesc
            }
            SwitchRow {
                field: "openLogs"
                title: AppLocalizations.logcat
                subtitle: AppLocalizations.logcatDesc
            }
            SwitchRow {
                field: "closeConnections"
                title: AppLocalizations.autoCloseConnections
                subtitle: AppLocalizations.autoCloseConnectionsDesc
            }
            SwitchRow {
                field: "onlyStatisticsProxy"
                title: AppLocalizations.onlyStatisticsProxy
                subtitle: AppLocalizations.onlyStatisticsProxyDesc
            }
            // The update check is offered on every desktop platform the client runs on.
            SwitchRow {
                field: "autoCheckUpdate"
                title: AppLocalizations.autoCheckUpdate
                subtitle: AppLocalizations.autoCheckUpdateDesc
            }
        }
    }

    component SwitchRow: ListItem {
        id: row
        property string field
        readonly property bool value: settings.value ? settings.value[row.field] === true : false
        objectName: row.field + "Item"
        width: rows.width
        delegate: SwitchDelegate {
            value: row.value
            onChanged: (on) => App.tools.setAppSwitch(row.field, on)
        }
    }
}
