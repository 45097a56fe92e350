import QtQuick
import Varnel.Components

// A page of another screen module, opened from here by its file: the module's page when the build has
// it, else a titled placeholder, so an entry opens something either way. `properties` are handed to
// the page when it is made (for example the profile of an override page).
Loader {
    id: root
    property string url
    property string title
    property var properties: ({})
    readonly property bool missing: root.url === "" || root.status === Loader.Error

    Component.onCompleted: {
        if (root.url !== "")
            root.setSource(root.url, root.properties)
    }
    onStatusChanged: {
        if (root.status === Loader.Error) {
            console.warn("the page " + root.url + " is not part of this build")
            root.sourceComponent = missingPage
        }
    }
    Component.onDestruction: root.sourceComponent = null

    Component {
        id: missingPage
        MissingPage { title: root.title }
    }
}
