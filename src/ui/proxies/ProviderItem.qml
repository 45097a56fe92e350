import QtQuick
import Varnel.App
import Varnel.Components

// One provider: its name, the age of its last update and its entry count, its subscription usage,
// and the chips to upload a file into it and (for a downloaded provider) to refresh it, with a
// spinner in place of "Sync" while it refreshes.
ListItem {
    id: providerRow
    property string name
    property var desc: null
    property var subscriptionInfo: null
    property bool syncable: false
    property string updatingKey

    objectName: "providerItem_" + providerRow.name
    title: providerRow.name
    leftPadding: 16
    rightPadding: 16
    topPadding: 4
    bottomPadding: 4
    tileTitleAlignment: "center"

    StateValue {
        id: updating
        name: "isUpdatingProvider"
        key: providerRow.updatingKey
    }

    subtitleComponent: Component {
        Column {
            width: parent ? parent.width : 0
            Item { width: 1; height: 4 }
            Text {
                objectName: "providerDesc"
                visible: providerRow.desc !== null && providerRow.desc !== undefined
                width: parent.width
                text: providerRow.desc || ""
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
            }
            Item { width: 1; height: 4 }
            SubscriptionInfoView {
                width: parent.width
                subscriptionInfo: providerRow.subscriptionInfo
            }
            Item { width: 1; height: 8 }
            Flow {
                width: parent.width
                spacing: 12
                CommonChip {
                    objectName: "providerUpload"
                    label: AppLocalizations.upload
                    avatar: "upload"
                    onPressed: App.proxies.uploadProvider(providerRow.name)
                }
                Item {
                    visible: providerRow.syncable && updating.value === true
                    width: 30
                    height: 30
                    CommonCircleLoading {
                        objectName: "providerSpinner"
                        anchors.fill: parent
                        anchors.margins: 2
                    }
                }
                CommonChip {
                    objectName: "providerSync"
                    visible: providerRow.syncable && updating.value !== true
                    label: AppLocalizations.sync
                    avatar: "sync"
                    onPressed: App.proxies.refreshProvider(providerRow.name)
                }
            }
            Item { width: 1; height: 4 }
        }
    }
}
