import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The controller's message dialog: title, the message as selectable text (scrolling beyond 200), and
// the actions: the extra ones first (they keep the dialog open), then Cancel when it may be
// cancelled, then Confirm. Confirm closes with true, Cancel with false; a dismissal gives none.
// A message given in styled pieces (styledMessage: {text, style}) shows each piece in its type style
// (one line feed ending a piece ends its line); a "link" piece is one line, underlined in the primary
// colour and elided in the middle. Every text is plain text, never markup.
CommonDialog {
    id: dialog
    property var request: ({})
    property int dialogId: 0
    readonly property var pieces: dialog.request.styledMessage || []

    objectName: "messageDialog"
    title: dialog.request.title || ""

    Flickable {
        id: scroller
        objectName: "messageScroller"
        width: parent ? parent.width : 300
        height: Math.min(200, content.implicitHeight)
        contentWidth: width
        contentHeight: content.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: content
            width: scroller.width
            TextEdit {
                id: message
                objectName: "messageText"
                visible: dialog.pieces.length === 0
                width: content.width
                height: visible ? implicitHeight : 0
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: dialog.request.message || ""
                font: Theme.labelLarge
                color: Theme.onSurfaceVariant
                selectionColor: Theme.alpha(Theme.primary, 90)
                selectedTextColor: Theme.onSurface
            }
            Repeater {
                model: dialog.pieces
                delegate: Loader {
                    id: piece
                    required property var modelData
                    required property int index
                    readonly property string pieceText: String(piece.modelData.text || "").replace(/\n$/, "")
                    width: content.width
                    sourceComponent: piece.modelData.style === "link" ? linkPiece : textPiece

                    Component {
                        id: textPiece
                        TextEdit {
                            objectName: "messagePiece" + piece.index
                            width: piece.width
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            text: piece.pieceText
                            font: piece.modelData.style === "headlineSmall" ? Theme.headlineSmall
                                                                           : Theme.bodyMedium
                            color: Theme.onSurfaceVariant
                            selectionColor: Theme.alpha(Theme.primary, 90)
                            selectedTextColor: Theme.onSurface
                        }
                    }
                    // A link of any length keeps its start and its end in view.
                    Component {
                        id: linkPiece
                        Text {
                            objectName: "messagePiece" + piece.index
                            width: piece.width
                            textFormat: Text.PlainText
                            wrapMode: Text.NoWrap
                            maximumLineCount: 1
                            elide: Text.ElideMiddle
                            text: piece.pieceText
                            font: Qt.font({ family: Theme.bodyMedium.family, pixelSize: Theme.bodyMedium.pixelSize,
                                            weight: Theme.bodyMedium.weight,
                                            letterSpacing: Theme.bodyMedium.letterSpacing, underline: true })
                            color: Theme.primary
                        }
                    }
                }
            }
        }
    }

    actions: [
        Repeater {
            model: dialog.request.extraActions || []
            delegate: CommonTextButton {
                required property string modelData
                required property int index
                objectName: "extraAction" + index
                text: modelData
                onPressed: Shell.runDialogAction(dialog.dialogId, index)
            }
        },
        CommonTextButton {
            objectName: "cancelButton"
            visible: dialog.request.cancelable !== false
            text: dialog.request.cancelText || ComponentTexts.texts.cancel
            onPressed: Navigation.close(dialog, false)
        },
        CommonTextButton {
            objectName: "confirmButton"
            text: dialog.request.confirmText || ComponentTexts.texts.confirm
            onPressed: Navigation.close(dialog, true)
        }
    ]
}
