import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// One destination of the navigation rail: its icon in a pill that marks the selection, and its
// caption below when labels are shown.
Item {
    id: root
    property string label
    property string icon
    property bool selected: false
    property bool showLabel: false
    signal activated()

    readonly property string caption: AppLocalizations.localeName, Shell.pageLabelText(root.label)

    objectName: "railDestination_" + root.label
    implicitHeight: root.showLabel ? 32 + 4 + caption.implicitHeight + 8 : 48

    Rectangle {
        id: pill
        objectName: "railPill"
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.showLabel ? 0 : (root.height - height) / 2
        width: 56
        height: 32
        radius: 16
        color: root.selected ? Theme.secondaryContainer : Theme.onSurface
        opacity: root.selected ? 1 : tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    Icon {
        anchors.centerIn: pill
        name: root.icon
        size: 24
        color: root.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
    }
    Text {
        id: caption
        textFormat: Text.PlainText
        visible: root.showLabel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: pill.bottom
        anchors.topMargin: 4
        width: Math.min(implicitWidth, root.width - 8)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: root.caption
        font.family: Theme.labelLarge.family
        font.pixelSize: Theme.labelLarge.pixelSize
        font.weight: Font.Medium
        color: Theme.onSurface
    }
    // A disabled rail (a dialog is open) shows no hover: Qt Quick still tells hover handlers of
    // disabled items where the pointer is.
    HoverHandler {
        id: hover
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: root.activated()
    }
}
