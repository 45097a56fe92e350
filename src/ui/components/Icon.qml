import QtQuick
import Varnel.Components

// One glyph of the icon font, by its ligature name ("expand_more", "check", ...).
Text {
    id: root
    textFormat: Text.PlainText
    property string name
    property real size: 24

    text: root.name
    color: Theme.onSurfaceVariant
    font.family: Theme.iconFamily
    font.pixelSize: root.size
    width: root.size
    height: root.size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
