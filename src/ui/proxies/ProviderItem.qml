import QtQuick
import Varnel.App
import Varnel.Components

// One provider: its name, the age of its last update and its entry count, its subscription usage,
// and the chips to upload a file into it and (for a downloaded provider) to refresh it, with a
// spinner in place of "Sync" while it refreshes. Laid out like a plain list row (padding 16 at the
// sides and 4 above and below, the title in the row's title style); its parts are its own items
// rather than a row's subtitle component, so that they bind to this row's values directly.
Item {
    id: providerRow
    // The provider's key (what a refresh or an upload sends) and its name as drawn.
    property string name
    property string shownName
    property var desc: null
    property var subscriptionInfo: null
    property bool syncable: false
    property string updatingKey
    readonly property bool updating: updatingFlag.value === true

    objectName: "providerItem_" + providerRow.name
    implicitHeight: content.implicitHeight + 8 + 2 * 12

    StateValue {
        id: updatingFlag
        name: "isUpdatingProvider"
        key: providerRow.updatingKey
    }

    Column {
        id: content
        x: 16
        y: 4 + 12
        width: providerRow.width - 32
        Text {
            objectName: "providerName"
            width: parent.width
            text: providerRow.shownName
            textFormat: Text.PlainText
            font: Theme.bodyLarge
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        Item { width: 1; height: 4 }
        Text {
            objectName: "providerDesc"
            visible: providerRow.desc !== null && providerRow.desc !== undefined
            width: parent.width
            text: providerRow.desc || ""
            textFormat: Text.PlainText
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
                objectName: "providerSpinnerBox"
                visible: providerRow.syncable && providerRow.updating
                width: 30
                height: 30
                CommonCircleLoading {
                    anchors.fill: parent
                    anchors.margins: 2
                }
            }
            CommonChip {
                objectName: "providerSync"
                visible: providerRow.syncable && !providerRow.updating
                label: AppLocalizations.sync
                avatar: "sync"
                onPressed: App.proxies.refreshProvider(providerRow.name)
            }
        }
        Item { width: 1; height: 4 }
    }
}
