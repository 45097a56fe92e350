import QtQml

// A row that picks one of `options` in an OptionsDialog: `changed(value)` carries the chosen option,
// undefined when the dialog was dismissed.
Delegate {
    delegateKind: "options"
    property var options: []
    property string title
    property var value
    property var textBuilder: function(option) { return String(option) }
    signal changed(var value)
}
