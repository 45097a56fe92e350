import QtQml

// A row that edits a text in an InputDialog: `changed(value)` carries the dialog's answer, undefined
// when the dialog was dismissed (owners ignore that).
Delegate {
    delegateKind: "input"
    property string title
    property string value
    property string suffixText
    property var validator: null
    property var resetValue: undefined
    signal changed(var value)
}
