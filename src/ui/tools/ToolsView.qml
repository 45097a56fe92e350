import QtQuick
import Varnel.App
import Varnel.Components
import Varnel.Shell

// The tools page: the pages that have no place in the navigation (connections, requests, resources
// and, while the core's log is on, logs), then one entry per settings screen or tool, closed by the
// about row with the update check. It keeps no state of its own.
CommonScaffold {
    id: page
    objectName: "toolsPage"
    title: AppLocalizations.localeName, Shell.pageLabelText("tools")

    // Screens of other modules, by their files in the application's QML resources.
    readonly property var externalPages: ({
        config: "qrc:/qt/qml/Varnel/Config/ConfigView.qml",
        geoData: "qrc:/qt/qml/Varnel/Config/GeoDataConfigView.qml",
        advancedConfig: "qrc:/qt/qml/Varnel/Config/AdvancedConfigView.qml",
        override: "qrc:/qt/qml/Varnel/Overrides/OverwriteView.qml"
    })

    ManagedOverrideEntry { id: overrideEntry }

    GenerateListView {
        id: list
        objectName: "toolsList"
        anchors.fill: parent
        clip: true
        // 20 below the last row, as the page asks (the list view adds 16 of its own).
        footer: Item { width: 1; height: 4 }

        ListView {
            id: moreList
            objectName: "moreTools"
            width: list.width
            height: contentHeight
            interactive: false
            visible: count > 0
            model: MoreToolsModel {}
            delegate: Entry {
                id: moreEntry
                required property string label
                required property string icon
                required property string description
                required property int index
                objectName: "more_" + moreEntry.label
                width: moreList.width
                iconName: moreEntry.icon
                title: AppLocalizations.localeName, Shell.pageLabelText(moreEntry.label)
                subtitle: moreEntry.description !== "" ? (AppLocalizations.localeName,
                                                          AppLocalizations.text(moreEntry.description)) : ""
                delegate: OpenDelegate {
                    openPage: labelPage
                }
                Component {
                    id: labelPage
                    LabelPage { label: moreEntry.label }
                }
                // Under the last one too: the settings entries follow right below.
                CommonDivider {
                    objectName: "moreDivider"
                    anchors.bottom: parent.bottom
                    width: parent.width
                }
            }
        }

        ListSection {
            id: entries
            objectName: "toolEntries"
            width: list.width

            Entry {
                objectName: "applicationEntry"
                width: entries.width
                iconName: "settings_applications"
                title: AppLocalizations.application
                subtitle: AppLocalizations.applicationDesc
                delegate: OpenDelegate { openPage: applicationPage }
            }
            Entry {
                objectName: "backupEntry"
                width: entries.width
                iconName: "cloud_sync"
                title: AppLocalizations.backupAndRestore
                subtitle: AppLocalizations.backupAndRestoreDesc
                delegate: OpenDelegate { openPage: backupPage }
            }
            Entry {
                objectName: "hotkeyEntry"
                width: entries.width
                iconName: "keyboard"
                title: AppLocalizations.hotkeyManagement
                subtitle: AppLocalizations.hotkeyManagementDesc
                delegate: OpenDelegate { openPage: hotKeyPage }
            }
            Entry {
                objectName: "loopbackEntry"
                width: entries.width
                iconName: "lock"
                title: AppLocalizations.loopback
                subtitle: AppLocalizations.loopbackDesc
                onTap: App.tools.runLoopbackTool()
            }
            Entry {
                objectName: "configEntry"
                width: entries.width
                iconName: "edit"
                title: AppLocalizations.basicConfig
                subtitle: AppLocalizations.basicConfigDesc
                delegate: OpenDelegate { openPage: configPage }
            }
            Entry {
                objectName: "geoDataEntry"
                width: entries.width
                iconName: "public"
                title: AppLocalizations.geoData
                subtitle: AppLocalizations.resourcesDesc
                delegate: OpenDelegate { openPage: geoDataPage }
            }
            Entry {
                objectName: "advancedConfigEntry"
                width: entries.width
                iconName: "build"
                title: AppLocalizations.advancedConfig
                subtitle: AppLocalizations.advancedConfigDesc
                delegate: OpenDelegate { openPage: advancedConfigPage }
            }
            Entry {
                objectName: "overrideEntry"
                width: entries.width
                visible: overrideEntry.shown
                iconName: "rule_folder"
                title: AppLocalizations.localeName, ToolsFormat.overrideTitle()
                subtitle: AppLocalizations.localeName, ToolsFormat.overrideSubtitle()
                delegate: OpenDelegate { openPage: overridePage }
            }
            AboutItem {
                objectName: "aboutEntry"
                width: entries.width
            }
        }
    }

    component Entry: ListItem {
        id: entry
        property string iconName
        leading: Component {
            Icon { name: entry.iconName }
        }
    }

    Component {
        id: applicationPage
        ApplicationSettingView {}
    }
    Component {
        id: backupPage
        BackupAndRestoreView {}
    }
    Component {
        id: hotKeyPage
        HotKeyView {}
    }
    Component {
        id: configPage
        LoadedPage { url: page.externalPages.config; title: AppLocalizations.basicConfig }
    }
    Component {
        id: geoDataPage
        LoadedPage { url: page.externalPages.geoData; title: AppLocalizations.geoData }
    }
    Component {
        id: advancedConfigPage
        LoadedPage { url: page.externalPages.advancedConfig; title: AppLocalizations.advancedConfig }
    }
    Component {
        id: overridePage
        LoadedPage {
            url: page.externalPages.override
            title: AppLocalizations.localeName, ToolsFormat.overrideTitle()
            properties: ({ profileId: overrideEntry.profileId })
        }
    }
}
