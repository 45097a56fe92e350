import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The controller's message dialog: title, the message as selectable text (scrolling beyond 200), and
// the actions: the extra ones first (they keep the dialog open), then Cancel when it may be
// cancelled, then Confirm. Confirm closes with true, Cancel with false; a dismissal gives none.
CommonDialog {
    id: dialog
    property var request: ({})
    property int dialogId: 0

    objectName: "messageDialog"
    title: dialog.request.title || ""

    Flickable {
        id: scroller
        width: parent ? parent.width : 300
        height: Math.min(200, message.implicitHeight)
        contentWidth: width
        contentHeight: message.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        TextEdit {
            id: message
            objectName: "messageText"
            width: scroller.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: dialog.request.message || ""
            font: Theme.labelLarge
            color: Theme.onSurfaceVariant
            selectionColor: Theme.alpha(Theme.primary, 90)
            selectedTextColor: Theme.onSurface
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
