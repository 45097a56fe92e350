import QtQuick
import Varnel.Components

// The title of a list section: labelLarge at weight 600 in onSurfaceVariant at alpha 204, with the
// section's actions (GenActions) at the right end.
//
//   title, actions (default content), padding: { left, top, right, bottom } or null for the list
//   header insets (16 / 24 / 8 / 8, scaled by the capped text-scale factor)
Item {
    id: root
    property string title
    default property alias actions: actionRow.data
    property var padding: null
    readonly property real padLeft: root.padding ? root.padding.left : 16 * Theme.cappedScaleFactor
    readonly property real padTop: root.padding ? root.padding.top : 24 * Theme.cappedScaleFactor
    readonly property real padRight: root.padding ? root.padding.right : 8 * Theme.cappedScaleFactor
    readonly property real padBottom: root.padding ? root.padding.bottom : 8 * Theme.cappedScaleFactor

    implicitWidth: root.padLeft + label.implicitWidth + actionRow.implicitWidth + root.padRight
    implicitHeight: root.padTop + Math.max(label.implicitHeight, actionRow.implicitHeight) + root.padBottom

    Text {
        id: label
        textFormat: Text.PlainText
        x: root.padLeft
        y: root.padTop + (Math.max(implicitHeight, actionRow.implicitHeight) - implicitHeight) / 2
        width: Math.max(0, root.width - root.padLeft - root.padRight - actionRow.implicitWidth)
        text: root.title
        font.family: Theme.labelLarge.family
        font.pixelSize: Theme.labelLarge.pixelSize
        font.letterSpacing: Theme.labelLarge.letterSpacing
        font.weight: Font.DemiBold
        color: Theme.alpha(Theme.onSurfaceVariant, 204)
        elide: Text.ElideRight
    }
    GenActions {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: root.padRight
        y: root.padTop
    }
}
