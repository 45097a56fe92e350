import QtQuick
import Varnel.Shell

// The first screen: the home shell inside the wrappers that screen modules register for the labels
// "signInShell" (shown instead of its content while the user is signed out) and "announcementGate"
// (shows announcements over its content), outermost first. A wrapper page declares
// `property Component content` and shows it once it lets the user through; until a module registers
// one, the home shell opens directly.
Item {
    id: root

    readonly property string signInUrl: Shell.pageUrl("signInShell")
    readonly property string gateUrl: Shell.pageUrl("announcementGate")

    Component {
        id: homeComponent
        HomeShell {}
    }

    Component {
        id: gateLevel
        Loader {
            source: root.gateUrl
            sourceComponent: root.gateUrl !== "" ? null : homeComponent
            onLoaded: if (root.gateUrl !== "") item.content = homeComponent
        }
    }

    Loader {
        id: outer
        anchors.fill: parent
        source: root.signInUrl
        sourceComponent: root.signInUrl !== "" ? null : gateLevel
        onLoaded: if (root.signInUrl !== "") item.content = gateLevel
    }
}
