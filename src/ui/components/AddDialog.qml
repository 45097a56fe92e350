import QtQuick
import Varnel.Components

// Edits a value, or a key and a value, each with its own validation; closes with the value text, or
// with { key, value } when it has a key field (even when only the value changed).
//
//   title
//   keyField: { label, value, validator } or null (no key field)
//   valueField: { label, value, validator }
//   confirmText, emptyTipText ("{label} cannot be empty"), keyText, valueText: the host's texts
//
// Each field is checked after every edit: its own validator first; when that gives no message, an
// empty text gives the empty tip naming the field ("Key" / "Value"). Confirm, or Enter in the value
// field, validates both and stays open while either is invalid. The key field is multi-line (Enter
// inserts a line break); both fields show 1 to 3 lines.
CommonDialog {
    id: root
    property var keyField: null
    property var valueField: ({ label: "", value: "", validator: null })
    property string confirmText: ComponentTexts.texts.confirm
    property string emptyTipText: ComponentTexts.texts.emptyTip
    property string keyText: ComponentTexts.texts.key
    property string valueText: ComponentTexts.texts.value
    readonly property bool hasKey: root.keyField !== null && root.keyField !== undefined
    readonly property alias keyInput: keyInput
    readonly property alias valueInput: valueInput

    function _message(field, text, name) {
        const own = field && typeof field.validator === "function" ? field.validator(text) : null
        if (own)
            return String(own)
        if (text === "")
            return root.emptyTipText.replace("{label}", name)
        return ""
    }
    function validateKey() {
        keyInput.errorText = root.hasKey ? root._message(root.keyField, keyInput.text, root.keyText) : ""
        return keyInput.errorText === ""
    }
    function validateValue() {
        valueInput.errorText = root._message(root.valueField, valueInput.text, root.valueText)
        return valueInput.errorText === ""
    }
    function submit() {
        const keyOk = root.validateKey()
        const valueOk = root.validateValue()
        if (!keyOk || !valueOk)
            return false
        Navigation.close(root, root.hasKey ? { key: keyInput.text, value: valueInput.text } : valueInput.text)
        return true
    }

    Column {
        width: parent ? parent.width : 280
        spacing: 16
        OutlinedTextField {
            id: keyInput
            objectName: "keyInput"
            visible: root.hasKey
            width: parent.width
            text: root.hasKey ? (root.keyField.value || "") : ""
            labelText: root.hasKey ? (root.keyField.label || "") : ""
            minLines: 1
            maxLines: 3
            submitOnEnter: false
            onEdited: root.validateKey()
        }
        OutlinedTextField {
            id: valueInput
            objectName: "valueInput"
            width: parent.width
            text: root.valueField ? (root.valueField.value || "") : ""
            labelText: root.valueField ? (root.valueField.label || "") : ""
            minLines: 1
            maxLines: 3
            submitOnEnter: true
            onSubmitted: root.submit()
            onEdited: root.validateValue()
        }
    }

    actions: [
        CommonTextButton {
            objectName: "confirmButton"
            text: root.confirmText
            onPressed: root.submit()
        }
    ]

    Component.onCompleted: (root.hasKey ? keyInput : valueInput).forceFocus()
}
