import QtQuick
import Varnel.Components

// The message dialog: a message the user can select and copy, then Cancel (closes with false, only
// when `cancelable`) and Confirm (closes with true). A dismissal closes it with none, which callers
// read like Cancel. Open it with Navigator.showDialog.
//
//   message: plain text, in labelLarge, 300 wide and at most 200 high (it scrolls beyond)
//   title (ComponentTexts "tip": "Tip"), confirmText, cancelText, cancelable (true)
//   extraActions: further action items, placed before Cancel
CommonDialog {
    id: root
    property string message
    property bool cancelable: true
    property string confirmText: ComponentTexts.texts.confirm
    property string cancelText: ComponentTexts.texts.cancel
    property list<Item> extraActions

    title: ComponentTexts.texts.tip

    Flickable {
        id: scroller
        objectName: "messageScroller"
        width: Math.min(300, parent ? parent.width : 300)
        height: Math.min(200, messageText.implicitHeight)
        contentWidth: width
        contentHeight: messageText.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        TextEdit {
            id: messageText
            textFormat: TextEdit.PlainText
            objectName: "messageText"
            width: scroller.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: root.message
            font: Theme.labelLarge
            color: Theme.onSurface
            selectionColor: Theme.alpha(Theme.primary, 102)
            selectedTextColor: Theme.onSurface
        }
    }

    actions: [
        Row {
            spacing: root.actionSpacing
            visible: root.extraActions.length > 0
            children: root.extraActions
        },
        CommonTextButton {
            objectName: "cancelButton"
            visible: root.cancelable
            text: root.cancelText
            onPressed: Navigation.close(root, false)
        },
        CommonTextButton {
            objectName: "confirmButton"
            text: root.confirmText
            onPressed: Navigation.close(root, true)
        }
    ]
}
