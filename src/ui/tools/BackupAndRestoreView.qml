import QtQuick
import Varnel.App
import Varnel.Components

// Backup and restore: to and from the WebDAV account (bound, edited and its connection shown here) or
// a local file, with the restore strategy. The work is the controller's; the busy bar shows while it
// runs, and its outcome comes as the controller's messages. The rows stay usable meanwhile.
CommonScaffold {
    id: page
    objectName: "backupAndRestoreView"
    title: AppLocalizations.backupAndRestore
    isLoading: busy.value === true

    // The connection dot's fixed status colours.
    readonly property color connectedColor: "#4CAF50"
    readonly property color failedColor: "#F44336"
    readonly property var dav: davSetting.value ? davSetting.value : null
    readonly property string strategy: appSetting.value ? appSetting.value.restoreStrategy : "compatible"

    StateValue {
        id: davSetting
        name: "davSettingProvider"
    }
    StateValue {
        id: appSetting
        name: "appSettingProvider"
    }
    StateValue {
        id: busy
        name: "loadingProvider"
        key: "backup_restore"
    }
    WebDavStatus {
        id: davStatus
    }

    GenerateListView {
        id: list
        objectName: "backupList"
        anchors.fill: parent
        clip: true

        ListHeader {
            width: list.width
            title: AppLocalizations.remote
            padding: ({ left: 16 * Theme.cappedScaleFactor, top: 8 * Theme.scaleFactor,
                        right: 8 * Theme.cappedScaleFactor, bottom: 8 * Theme.cappedScaleFactor })
        }
        ListItem {
            objectName: "bindRow"
            width: list.width
            visible: page.dav === null
            height: visible ? implicitHeight : 0
            title: AppLocalizations.noInfo
            subtitle: AppLocalizations.pleaseBindWebDAV
            // The whole row binds, as its button does.
            onTap: page.openWebDavForm()
            leading: Component {
                Icon { name: "account_circle" }
            }
            trailing: Component {
                CommonFilledButton {
                    objectName: "bindButton"
                    tonal: true
                    text: AppLocalizations.bind
                    onPressed: page.openWebDavForm()
                }
            }
        }
        Column {
            objectName: "davRows"
            width: list.width
            visible: page.dav !== null
            height: visible ? implicitHeight : 0
            spacing: 0

            ListItem {
                objectName: "accountRow"
                width: parent.width
                onTap: page.openWebDavForm()
                leading: Component {
                    Icon { name: "account_circle" }
                }
                titleComponent: Component {
                    TooltipText {
                        objectName: "accountUser"
                        text: page.dav ? page.dav.user : ""
                        font: Theme.bodyLarge
                        color: Theme.onSurface
                    }
                }
                subtitleComponent: Component {
                    Row {
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.connectivity
                            font: Theme.bodyMedium
                            color: Theme.onSurfaceVariant
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        CommonCircleLoading {
                            objectName: "connectivityChecking"
                            width: 12
                            height: 12
                            visible: davStatus.state === "checking"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Rectangle {
                            objectName: "connectivityDot"
                            width: 12
                            height: 12
                            radius: 6
                            visible: davStatus.state === "connected" || davStatus.state === "failed"
                            color: davStatus.state === "connected" ? page.connectedColor : page.failedColor
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
                trailing: Component {
                    CommonFilledButton {
                        objectName: "editButton"
                        tonal: true
                        text: AppLocalizations.edit
                        onPressed: page.openWebDavForm()
                    }
                }
            }
            Item { width: 1; height: 4 }
            ListItem {
                objectName: "fileRow"
                width: parent.width
                title: AppLocalizations.file
                subtitle: page.dav ? page.dav.fileName : ""
                delegate: InputDelegate {
                    title: AppLocalizations.file
                    value: page.dav ? page.dav.fileName : ""
                    resetValue: "backup.zip"
                    validator: (text) => ToolsFormat.fileNameError(text)
                    onChanged: (value) => {
                        if (value !== undefined && value !== null)
                            App.tools.setWebDavFileName(value)
                    }
                }
            }
            ListItem {
                objectName: "remoteBackupRow"
                width: parent.width
                title: AppLocalizations.backup
                subtitle: AppLocalizations.remoteBackupDesc
                onTap: App.tools.backupToWebDav()
            }
            ListItem {
                objectName: "remoteRestoreRow"
                width: parent.width
                title: AppLocalizations.restore
                subtitle: AppLocalizations.restoreFromWebDAVDesc
                onTap: page.askRestore(function(option) { App.tools.restoreFromWebDav(option) })
            }
        }

        ListHeader {
            width: list.width
            title: AppLocalizations.local
        }
        ListItem {
            objectName: "localBackupRow"
            width: list.width
            title: AppLocalizations.backup
            subtitle: AppLocalizations.localBackupDesc
            onTap: App.tools.backupToFile()
        }
        ListItem {
            objectName: "localRestoreRow"
            width: list.width
            title: AppLocalizations.restore
            subtitle: AppLocalizations.restoreFromFileDesc
            onTap: page.askRestore(function(option) { App.tools.restoreFromFile(option) })
        }

        ListHeader {
            width: list.width
            title: AppLocalizations.options
        }
        ListItem {
            objectName: "strategyRow"
            width: list.width
            title: AppLocalizations.restoreStrategy
            onTap: page.chooseStrategy()
            trailing: Component {
                CommonFilledButton {
                    objectName: "strategyButton"
                    text: AppLocalizations.localeName, ToolsFormat.strategyLabel(page.strategy)
                    onPressed: page.chooseStrategy()
                }
            }
        }
    }

    // One dialog of the page at a time: a button inside a row that opens the same dialog would
    // otherwise open it twice with one tap (both take the tap).
    property bool dialogShown: false
    function showOnce(component, props) {
        if (page.dialogShown)
            return null
        page.dialogShown = true
        const route = Navigation.of(page).showDialog(component, props)
        route.then(function() { page.dialogShown = false })
        return route
    }

    function openWebDavForm() {
        page.showOnce(webDavForm, {})
    }

    // The restore's scope first; a dismissed choice, or a page closed meanwhile, restores nothing.
    function askRestore(run) {
        const route = page.showOnce(restoreOptions, {})
        if (!route)
            return
        route.then(function(option) {
            if (option === "all" || option === "onlyProfiles")
                run(option)
        })
    }

    function chooseStrategy() {
        const route = page.showOnce(optionsDialog, {
            objectName: "strategyOptions",
            title: AppLocalizations.restoreStrategy,
            options: ["compatible", "override"],
            value: page.strategy,
            textBuilder: (s) => ToolsFormat.strategyLabel(s)
        })
        if (!route)
            return
        route.then(function(choice) {
            if (choice === "compatible" || choice === "override")
                App.tools.setRestoreStrategy(choice)
        })
    }

    Component {
        id: webDavForm
        WebDavFormDialog {}
    }
    Component {
        id: restoreOptions
        RestoreOptionsDialog {}
    }
    Component {
        id: optionsDialog
        OptionsDialog {}
    }
}
