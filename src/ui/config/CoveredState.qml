import QtQuick
import Varnel.Components

// Whether anything lies over the page: a page, sheet or dialog pushed after it in its navigator, or
// in any navigator around that one (the shell shows the controller's dialogs in the outermost).
// Pointer handlers of a covered page still see taps meant for what covers it, so the configuration
// pages take no input while covered (`enabled: !cover.covered`).
QtObject {
    id: state
    required property Item page
    // One {navigator, route} per navigator from the page outwards; route null for base content.
    property var chain: []
    readonly property bool covered: {
        for (const link of state.chain) {
            if (link.route ? link.navigator.topRoute !== link.route : link.navigator.depth > 0)
                return true
        }
        return false
    }
    function attach() {
        const links = []
        let item = state.page
        while (item) {
            const navigator = Navigation.of(item)
            if (!navigator)
                break
            links.push({ navigator: navigator, route: Navigation.routeOf(item) })
            item = navigator.parent
        }
        state.chain = links
    }
    Component.onCompleted: Qt.callLater(state.attach)
}
