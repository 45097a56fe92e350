import QtQuick
import QtQuick.Controls
import Varnel.Components

// The popup of CommonToolTip: bodySmall text in onInverseSurface on inverseSurface, corner radius 4,
// shown half a second after it is asked for. Use CommonToolTip, which makes it when first needed.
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
