import QtQuick
import Varnel.Components

// One row of a popup menu: a flat button at least `minWidth` wide with insets 16 / 16 / 64 / 16, the
// icon (19) and a gap of 16 when it has one, then the label in bodyMedium at `fontSize`. Destructive
// entries are onError on error; an entry without action or sub-items is faded (alpha 77) and inert.
Item {
    id: row
    property var entry: ({})
    property real minWidth: 200
    property real itemPadding: 16
    property real fontSize: 15
    property real topRadius: 0
    property real bottomRadius: 0
    property bool takesFocus: false
    readonly property bool hasSub: !!row.entry.subItems && row.entry.subItems.length > 0
    readonly property bool actionable: row.hasSub || typeof row.entry.onPressed === "function"
    readonly property color baseForeground: row.entry.isDanger ? Theme.onError : Theme.onSurface
    readonly property color foreground: row.actionable ? row.baseForeground : Theme.alpha(row.baseForeground, 77)
    readonly property color background: row.entry.isDanger ? Theme.error : Theme.surfaceContainer
    signal activated()

    implicitWidth: Math.max(row.minWidth, row.itemPadding + content.implicitWidth + 64)
    implicitHeight: row.itemPadding * 2 + content.implicitHeight
    activeFocusOnTab: row.actionable

    SuperellipseBox {
        anchors.fill: parent
        topLeftRadius: row.topRadius
        topRightRadius: row.topRadius
        bottomLeftRadius: row.bottomRadius
        bottomRightRadius: row.bottomRadius
        color: row.background
    }
    SuperellipseBox {
        anchors.fill: parent
        topLeftRadius: row.topRadius
        topRightRadius: row.topRadius
        bottomLeftRadius: row.bottomRadius
        bottomRightRadius: row.bottomRadius
        color: row.baseForeground
        opacity: !row.actionable ? 0 : tap.pressed ? 0.12 : (hover.hovered || row.activeFocus) ? 0.08 : 0
    }
    Row {
        id: content
        x: row.itemPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        Icon {
            visible: !!row.entry.icon
            name: row.entry.icon || ""
            size: 19
            color: row.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            objectName: "label"
            text: row.entry.label || ""
            font.family: Theme.bodyMedium.family
            font.weight: Theme.bodyMedium.weight
            font.pixelSize: row.fontSize
            color: row.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    HoverHandler {
        id: hover
        enabled: row.actionable
    }
    TapHandler {
        id: tap
        enabled: row.actionable
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: row.activated()
    }
    Keys.onReturnPressed: if (row.actionable) row.activated()
    Keys.onSpacePressed: if (row.actionable) row.activated()
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus()
    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus()
    Component.onCompleted: if (row.takesFocus) row.forceActiveFocus()
}
