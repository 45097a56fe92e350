import QtQuick
import QtQuick.Controls
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The failures collected by an update of every profile or provider: one row per failure (its label
// and message, whole: its reason comes last, which a row's two lines would cut off), at most 200
// high, and a single Confirm. A longer list shows its scroll bar throughout: without it, the rows
// below the box looked like no rows at all.
CommonDialog {
    id: dialog
    property var messages: []

    objectName: "updatingMessagesDialog"
    title: AppLocalizations.tip
    padding: ({ left: 0, top: 4, right: 0, bottom: 4 })

    ListView {
        id: list
        width: parent ? parent.width : 300
        height: Math.min(200, contentHeight)
        model: dialog.messages
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: CommonScrollBar {
            objectName: "updatingMessagesScrollBar"
            thumbVisibility: true
            trackVisibility: true
        }
        delegate: ListItem {
            required property var modelData
            width: list.width
            title: modelData.label
            subtitleComponent: Component {
                Text {
                    textFormat: Text.PlainText
                    text: modelData.message
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            leftPadding: 24
            rightPadding: 24
        }
    }

    actions: [
        CommonTextButton {
            objectName: "confirmButton"
            text: AppLocalizations.confirm
            onPressed: Navigation.close(dialog, true)
        }
    ]
}
