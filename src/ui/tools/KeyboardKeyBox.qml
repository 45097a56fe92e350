import QtQuick
import Varnel.Components

// One key cap: the key's label in a card; pressing it does nothing. The dialog's own surface is the
// filled card's colour, so the cap is the outlined card to stand out on it.
CommonCard {
    id: root
    property string label
    type: "plain"
    implicitWidth: text.implicitWidth + 24
    implicitHeight: text.implicitHeight + 24
    Text {
        id: text
        textFormat: Text.PlainText
        x: 12
        y: 12
        text: root.label
        font.family: Theme.bodyLarge.family
        font.pixelSize: 16
        color: Theme.onSurface
    }
}
