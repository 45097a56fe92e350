import QtQml

// A row that opens `openPage` as a full page: by the container transform on mobile views, as a pushed
// page otherwise. `changed(result)` carries the page's result (undefined when it was dismissed), once.
Delegate {
    delegateKind: "open"
    property Component openPage: null
    property var maxWidth: null
    property bool blur: true
    signal changed(var value)
}
