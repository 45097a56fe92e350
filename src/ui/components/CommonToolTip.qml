import QtQuick
import QtQuick.Controls
import Varnel.Components

// Plain tooltip of the design system: bodySmall text in onInverseSurface on inverseSurface, corner
// radius 4. Set `parent` to the item it explains and bind `visible` to its hover.
ToolTip {
    id: tip
    delay: 500
    padding: 0
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8
    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        font: Theme.bodySmall
        color: Theme.onInverseSurface
    }
    background: Rectangle {
        radius: 4
        color: Theme.inverseSurface
    }
}
