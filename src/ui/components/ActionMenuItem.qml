import QtQuick
import Varnel.Components

// The content of a quick-action menu entry: an icon of 18, a gap of 10 and the text.
Row {
    id: root
    property string icon
    property string text
    property color color: Theme.onSurface
    spacing: 10
    Icon {
        name: root.icon
        size: 18
        color: root.color
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        textFormat: Text.PlainText
        text: root.text
        font: Theme.bodyLarge
        color: root.color
        anchors.verticalCenter: parent.verticalCenter
    }
}
