import QtQuick
import Varnel.App
import Varnel.Components

// One provider: its name, the age of its last update and its entry count, its subscription usage,
// and the chips to upload a file into it and (for a downloaded provider) to refresh it, with a
// spinner in place of "Sync" while it refreshes.
ListItem {
    id: item
    property string name
    property var desc: null
    property var subscriptionInfo: null
    property bool syncable: false
    property string updatingKey

    objectName: "providerItem_" + item.name
    title: item.name
    leftPadding: 16
    rightPadding: 16
    topPadding: 4
    bottomPadding: 4
    tileTitleAlignment: "center"

    StateValue {
        id: updating
        name: "isUpdatingProvider"
        key: item.updatingKey
    }

    subtitleComponent: Component {
        Column {
            width: parent ? parent.width : 0
            Item { width: 1; height: 4 }
            Text {
                objectName: "providerDesc"
                visible: item.desc !== null && item.desc !== undefined
                width: parent.width
                text: item.desc || ""
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
            }
            Item { width: 1; height: 4 }
            SubscriptionInfoView {
                width: parent.width
                subscriptionInfo: item.subscriptionInfo
            }
            Item { width: 1; height: 8 }
            Flow {
                width: parent.width
                spacing: 12
                CommonChip {
                    objectName: "providerUpload"
                    label: AppLocalizations.upload
                    avatar: "upload"
                    onPressed: App.proxies.uploadProvider(item.name)
                }
                Item {
                    visible: item.syncable && updating.value === true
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
                    visible: item.syncable && updating.value !== true
                    label: AppLocalizations.sync
                    avatar: "sync"
                    onPressed: App.proxies.refreshProvider(item.name)
                }
            }
            Item { width: 1; height: 4 }
        }
    }
}
