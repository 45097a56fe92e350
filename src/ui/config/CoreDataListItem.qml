import QtQuick
import Varnel.App
import Varnel.Components

// The core executable in use: its file, version, build time, source and path, and the actions to
// install a chosen core, restart the core and (while a core of the user's is installed) go back to
// the shipped one, which asks first. While an action runs a spinner stands in for the chips; the
// row reads the status again when it ends.
ListItem {
    id: row
    title: AppLocalizations.core
    tileTitleAlignment: "top"
    readonly property alias info: info
    readonly property bool busy: busyFlag.value === true

    CoreRuntimeInfo {
        id: info
        Component.onCompleted: info.refresh()
    }
    StateValue {
        id: busyFlag
        name: "isUpdatingProvider"
        key: "core_runtime"
        onValueChanged: if (value === false) info.refresh()
    }

    subtitleComponent: Component {
        Item {
            width: parent ? parent.width : 0
            implicitHeight: info.loaded ? lines.implicitHeight : 20
            Column {
                id: lines
                visible: info.loaded
                width: parent.width
                spacing: 2
                ResourceText {
                    objectName: "coreFileDesc"
                    text: info.fileDesc
                }
                ResourceText {
                    objectName: "coreVersion"
                    text: info.versionLine
                }
                ResourceText {
                    objectName: "coreBuildTime"
                    text: info.buildTimeLine
                    visible: text !== ""
                }
                ResourceText {
                    objectName: "coreSource"
                    text: info.sourceLine
                }
                ResourceText {
                    objectName: "corePath"
                    text: info.pathLine
                    wrapMode: Text.WrapAnywhere
                }
                ResourceText {
                    objectName: "coreHint"
                    text: ConfigTexts.localeName, ConfigTexts.resources("compatibilityHint")
                    font: Theme.bodySmall
                    color: Theme.toLight(Theme.onSurfaceVariant)
                }
                Item {
                    width: 1
                    height: 6
                }
                Loader {
                    width: parent.width
                    sourceComponent: row.busy ? busySpinner : chips
                }
            }
        }
    }

    Component {
        id: busySpinner
        Item {
            width: 30
            height: 30
            CommonCircleLoading {
                objectName: "coreBusy"
                anchors.fill: parent
            }
        }
    }
    Component {
        id: chips
        Flow {
            spacing: 8
            CommonChip {
                objectName: "installCoreChip"
                avatar: "upload_file"
                label: ConfigTexts.localeName, ConfigTexts.resources("installAction")
                onPressed: App.config.installCore()
            }
            CommonChip {
                objectName: "restartCoreChip"
                avatar: "restart_alt"
                label: AppLocalizations.restart
                onPressed: App.config.restartCore()
            }
            CommonChip {
                objectName: "useBundledChip"
                visible: info.installedExists
                avatar: "settings_backup_restore"
                label: ConfigTexts.localeName, ConfigTexts.resources("useBundledAction")
                onPressed: App.config.useBundledCore()
            }
        }
    }

    component ResourceText: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        font: Theme.bodyMedium
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
