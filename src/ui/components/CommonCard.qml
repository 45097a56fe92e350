import QtQuick
import QtQuick.Layouts
import Varnel.Components

// The one card of the client: pressable or not, selected or not, plain or filled, with an optional
// header (icon and label) and an overlay shown while selected.
Item {
    id: root

    property bool enterAnimated: false
    property bool isSelected: false
    property bool pressable: false
    property Component selectOverlay: null
    property var info: null                 // { label, icon } or null
    property int infoMaxLines: 1            // lines the header's label may take before it is cut
    property string type: "plain"           // "plain" | "filled"
    property real radius: -1                // below 0: the default 14
    default property alias content: contentArea.data

    readonly property real cornerRadius: root.radius < 0 ? Theme.cardRadius : root.radius
    readonly property bool active: root.pressable && (hover.hovered || tap.pressed || root.activeFocus)
    readonly property color backgroundColor: root.type === "filled"
        ? (root.isSelected ? Theme.alpha(Theme.secondaryContainer, 204) : Theme.surfaceContainerHigh)
        : (root.isSelected ? Theme.secondaryContainer : Theme.surfaceContainerLow)
    readonly property color contentColor: root.isSelected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
    readonly property color outlineColor: root.type === "filled" ? "transparent"
        : root.isSelected ? (root.active ? Theme.alpha(Theme.primary, 204) : Theme.primary)
                          : (root.active ? Theme.alpha(Theme.primary, 153) : Theme.surfaceContainerHighest)
    readonly property alias enterProgress: enter.value

    signal pressed()

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight
    activeFocusOnTab: root.pressable

    AnimationController {
        id: enter
        duration: 300
    }
    Component.onCompleted: {
        if (root.enterAnimated)
            enter.forward()
        else
            enter.value = 1
    }
    readonly property real _eased: Curves.transform("easeInOut", enter.value)
    function _largest(items, property) {
        let size = 0
        for (let i = 0; i < items.length; ++i)
            size = Math.max(size, items[i][property])
        return size
    }

    Item {
        id: frame
        anchors.fill: parent
        opacity: root.enterAnimated ? Math.min(1, root._eased / 0.3) : 1
        scale: root.enterAnimated ? 0.7 + 0.3 * Curves.transform("legacyDecelerate", root._eased) : 1

        Rectangle {
            id: background
            anchors.fill: parent
            radius: root.cornerRadius
            color: root.backgroundColor
            border.width: root.type === "plain" ? 1 : 0
            border.color: root.outlineColor
            antialiasing: true
        }
        // State layer of the press and hover feedback.
        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: root.contentColor
            opacity: !root.pressable ? 0 : tap.pressed ? 0.12 : hover.hovered ? 0.06 : 0
            antialiasing: true
        }

        ColumnLayout {
            id: body
            anchors.fill: parent
            spacing: 0
            // Content never draws past the card's edge into its neighbours.
            clip: true

            InfoHeader {
                visible: root.info !== null && root.info !== undefined
                info: root.info
                maxLines: root.infoMaxLines
                topPadding: Theme.baseInfoInset
                bottomPadding: 0
                Layout.fillWidth: true
            }
            // Sized by its children's implicit sizes, never by their geometry: a child placed or sized
            // against the card (centred, filling it) would otherwise feed the card's height back into
            // itself.
            Item {
                id: contentArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitWidth: root._largest(contentArea.children, "implicitWidth")
                implicitHeight: root._largest(contentArea.children, "implicitHeight")
            }
        }

        Loader {
            anchors.fill: parent
            z: 10
            active: root.isSelected && root.selectOverlay !== null
            sourceComponent: root.selectOverlay
        }
    }

    HoverHandler {
        id: hover
        enabled: root.pressable
    }
    // Through the tap gate: a button lying on the card (a menu button) that claims the press through
    // the gate too acts alone, where a plain handler would have pressed the card as well.
    TopmostTapHandler {
        id: tap
        enabled: root.pressable
        onActivated: root.pressed()
    }
    Keys.onSpacePressed: if (root.pressable) root.pressed()
    Keys.onReturnPressed: if (root.pressable) root.pressed()
}
