import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The short message on screen, in a card that floats over the top right of the window (96 below the
// top edge plus 8), above pages and dialogs. One message at a time; the next comes when it goes (after
// 3 s, a swipe, or its action). The queue itself is the controller's.
Item {
    id: overlay

    StateValue { id: topOffset; name: "overlayTopOffsetProvider" }

    readonly property var message: Shell.messages.length > 0 ? Shell.messages[Shell.messages.length - 1] : null
    readonly property Item card: switcher.currentItem

    FadeThroughBox {
        id: switcher
        objectName: "statusSwitcher"
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: (topOffset.value !== undefined ? topOffset.value : 96) + 8
        width: Math.min(500, overlay.width - 24)
        height: switcher.currentItem ? switcher.currentItem.implicitHeight : 0
        alignment: Qt.AlignRight | Qt.AlignVCenter
        key: overlay.message ? overlay.message.id : ""
        sourceComponent: overlay.message ? cardComponent : null
    }

    Component {
        id: cardComponent
        StatusMessageCard {
            width: switcher.width
            message: overlay.message
        }
    }
}
