import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// One short message: its text (at most three lines) and, when it has one, its action. Swiping it
// sideways dismisses it.
Item {
    id: card
    property var message: null
    readonly property string messageId: card.message ? card.message.id : ""
    readonly property string text: card.message ? card.message.text : ""

    objectName: "statusMessageCard"
    implicitHeight: Math.max(54, row.implicitHeight + 16)

    ElevationShadow {
        x: -blur
        y: -blur + 2
        width: body.width + 2 * blur
        height: body.height + 2 * blur
        radius: 14
        blur: 12
        color: Theme.alpha(Theme.shadow, 70)
    }

    SuperellipseBox {
        id: body
        x: drag.translation.x
        width: card.width
        height: card.height
        radius: 14
        color: Theme.surfaceContainerHigh
        opacity: 1 - Math.min(0.9, Math.abs(body.x) / Math.max(1, card.width))

        Row {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            Text {
                id: label
                textFormat: Text.PlainText
                objectName: "statusMessageText"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - (action.visible ? action.width + row.spacing : 0)
                text: card.text
                font: Theme.labelLarge
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            CommonMinFilledButtonTheme {
                id: action
                anchors.verticalCenter: parent.verticalCenter
                visible: !!(card.message && card.message.actionLabel)
                Rectangle {
                    implicitWidth: actionLabel.implicitWidth + 24
                    implicitHeight: 32
                    radius: 16
                    color: Theme.secondaryContainer
                    Text {
                        id: actionLabel
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: card.message && card.message.actionLabel ? card.message.actionLabel : ""
                        font: Theme.labelLarge
                        color: Theme.onSecondaryContainer
                    }
                    TapHandler { onTapped: Shell.pressMessageAction(card.messageId) }
                }
            }
        }
    }

    DragHandler {
        id: drag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        onActiveChanged: {
            if (!active && Math.abs(drag.translation.x) > card.width * 0.4)
                Shell.cancelMessage(card.messageId)
        }
    }
}
