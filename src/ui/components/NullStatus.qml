import QtQuick
import Varnel.Components

// The empty state of a list or page: an illustration above a bold, light title, centred across and
// set a little above the middle (three eighths of the free height above, five eighths below).
Item {
    id: root
    property string label
    property Component illustration

    Column {
        id: block
        x: (root.width - width) / 2
        y: Math.max(0, (root.height - height) * 0.375)
        spacing: 16
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: root.illustration
        }
        Text {
            textFormat: Text.PlainText
            objectName: "nullStatusLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.width)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.label
            font.family: Theme.titleMedium.family
            font.pixelSize: Theme.titleMedium.pixelSize
            font.letterSpacing: Theme.titleMedium.letterSpacing
            font.weight: Font.Bold
            color: Theme.alpha(Theme.onSurface, 204)
        }
    }
}
