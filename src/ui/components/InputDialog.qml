import QtQuick
import Varnel.Components

// Edits one text value and closes with the new text, or with `resetValue` through Reset.
//
//   title, value (initial text), suffixText, labelText, hintText
//   resetValue: the text Reset returns; undefined means no Reset action
//   validator: function(text) -> message or null/undefined/"" (valid)
//   autovalidateMode: "onUserInteraction" (check after each edit) or "onUnfocus" (when focus leaves)
//   resetText / submitText: button labels (the host's catalogue, English by default)
//
// Reset shows when `resetValue` is given and differs from the field's text when the dialog is built or
// its reset value changes; typing alone neither adds nor removes it. Submit (the button or Enter in
// the field) validates: a message keeps the dialog open under the field; otherwise it closes with the
// text, unchanged text included. Reset closes with `resetValue` without validating. The field is
// shown 1 to 5 lines high and Enter never inserts a line break. Open with Navigator.showDialog.
CommonDialog {
    id: root
    property string value
    property string suffixText
    property string labelText
    property string hintText
    property var resetValue: undefined
    property var validator: null
    property string autovalidateMode: "onUserInteraction"
    property string resetText: ComponentTexts.texts.reset
    property string submitText: ComponentTexts.texts.submit
    readonly property alias field: field
    property bool showReset: false

    actionSpacing: 0

    function _computeReset() {
        root.showReset = root.resetValue !== undefined && root.resetValue !== null
                         && String(root.resetValue) !== field.text
    }
    onResetValueChanged: root._computeReset()

    function validate() {
        const message = typeof root.validator === "function" ? root.validator(field.text) : null
        field.errorText = message ? String(message) : ""
        return !message
    }
    function submit() {
        if (!root.validate())
            return false
        Navigation.close(root, field.text)
        return true
    }
    function reset() {
        Navigation.close(root, root.resetValue)
    }

    OutlinedTextField {
        id: field
        objectName: "inputField"
        width: parent ? parent.width : 280
        text: root.value
        labelText: root.labelText
        hintText: root.hintText
        suffixText: root.suffixText
        minLines: 1
        maxLines: 5
        submitOnEnter: true
        onSubmitted: root.submit()
        onEdited: if (root.autovalidateMode === "onUserInteraction") root.validate()
        onFocusLost: if (root.autovalidateMode === "onUnfocus") root.validate()
    }

    actions: [
        CommonTextButton {
            objectName: "resetButton"
            visible: root.showReset
            text: root.resetText
            onPressed: root.reset()
        },
        Item {
            width: 4
            height: 1
            visible: root.showReset
        },
        CommonTextButton {
            objectName: "submitButton"
            text: root.submitText
            onPressed: root.submit()
        }
    ]

    Component.onCompleted: {
        root._computeReset()
        field.forceFocus()
    }
}
