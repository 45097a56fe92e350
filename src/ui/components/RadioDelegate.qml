import QtQml

// A radio choice: the row stands for `value`; it shows as chosen when `groupValue` equals it. A tap on
// the row runs `tap()`. A press on the mark goes to the group (`groupSelected`): the mark's value for
// an unchosen mark, undefined for the chosen one (the marks are toggleable).
Delegate {
    delegateKind: "radio"
    property var value
    property var groupValue
    readonly property bool checked: groupValue === value
    signal tap()
    signal groupSelected(var value)
}
