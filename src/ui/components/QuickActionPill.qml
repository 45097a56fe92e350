import QtQuick
import Varnel.Components

// A quick action's labelled face: a pill (12 / 10 of inner spacing) in surfaceContainerLow with a
// border in outlineVariant at 50 %, holding the icon (16) and the label in labelMedium at weight 700.
Item {
    id: root
    property string icon
    property string label
    readonly property bool hovered: hover.hovered
    signal pressed()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.surfaceContainerLow
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 128)
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.onSurfaceVariant
        opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Icon {
            name: root.icon
            size: 16
            color: Theme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: root.label
            font.family: Theme.labelMedium.family
            font.pixelSize: Theme.labelMedium.pixelSize
            font.letterSpacing: Theme.labelMedium.letterSpacing
            font.weight: Font.Bold
            color: Theme.onSurface
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    HoverHandler { id: hover }
    TapHandler {
        id: tap
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.pressed()
    }
}
