import QtQml

// A row with a switch: a tap anywhere, or on the switch, calls `changed(!value)`.
Delegate {
    delegateKind: "switch"
    property bool value: false
    signal changed(bool value)
}
