import QtQuick
import Varnel.Shell
import Varnel.Components

// One destination's place in the page view: its page (the screen module's, or a titled placeholder
// while none is registered), made when first in view and kept or released as the destination says.
Item {
    id: slot
    property string label
    property int index: -1
    property bool keep: false
    property bool inView: false
    property bool mobile: true
    property bool visited: false
    readonly property bool active: slot.index >= 0 && (slot.inView || (slot.keep && slot.visited))
    readonly property Item page: loader.item
    // Made with the page: it holds what the page pushes on wide layouts.
    readonly property Item nestedNavigator: nested.item
    // How dark what the page's own navigator shows over it is (a dialog's barrier), on wide layouts.
    readonly property real barrierShade: !slot.mobile && nested.item ? nested.item.barrierShade : 0
    readonly property string pageUrl: Shell.pageUrl(slot.label)

    objectName: "pageSlot_" + slot.label
    visible: slot.inView
    onInViewChanged: if (slot.inView) slot.visited = true
    onIndexChanged: if (slot.index < 0) slot.visited = false

    Loader {
        id: nested
        anchors.fill: parent
        active: slot.active
        visible: !slot.mobile
        sourceComponent: Navigator {
            objectName: "pageNavigator_" + slot.label
        }
    }
    Item {
        id: plain
        anchors.fill: parent
        visible: slot.mobile
    }

    Component {
        id: placeholder
        PlaceholderPage { label: slot.label }
    }

    Loader {
        id: loader
        parent: slot.mobile || !nested.item ? plain : nested.item.baseLayer
        anchors.fill: parent
        active: slot.active
        // A page that fails to load leaves its destination usable: the placeholder shows instead.
        property bool failed: false
        source: failed ? "" : slot.pageUrl
        sourceComponent: slot.pageUrl !== "" && !failed ? null : placeholder
        onStatusChanged: {
            if (status === Loader.Error) {
                console.warn("page " + slot.label + " could not be loaded")
                failed = true
            }
        }
    }
}
