import QtQuick
import QtQuick.Controls
import Varnel.Components

// The popup of CommonToolTip: bodySmall text in onInverseSurface on inverseSurface, corner radius 4,
// shown half a second after it is asked for, above its item or, near the window's top, below it. Use
// CommonToolTip, which makes it when first needed.
ToolTip {
    id: tip
    delay: 500
    // Never over the window's title bar (its close button lies under the app bar's quick actions):
    // a tip without room above its item below the bar turns to show under the item.
    topMargin: Theme.headerHeight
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
