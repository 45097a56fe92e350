import QtQuick
import Varnel.Shell

// A destination of the home shell opened as a page of its own: the screen module's page for the label
// when one is registered, else the shell's titled placeholder, as the shell itself would show it.
Loader {
    id: root
    objectName: "labelPage"
    property string label
    readonly property string url: Shell.pageUrl(root.label)

    source: root.url
    sourceComponent: root.url !== "" ? null : placeholder
    onStatusChanged: {
        if (root.status === Loader.Error) {
            console.warn("page " + root.label + " could not be loaded")
            root.source = ""
            root.sourceComponent = placeholder
        }
    }

    Component {
        id: placeholder
        PlaceholderPage { label: root.label }
    }
}
