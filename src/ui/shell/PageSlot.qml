import QtQuick
import Varnel.Shell
import Varnel.Components

// One destination's place in the page view: its page (the screen module's, or a titled placeholder
// while none is registered), made when first in view and kept or released as the destination says.
// The page always sits in a navigator of its own, which holds what the page opens (sub-pages, sheets,
// dialogs, menus). On wide layouts those stay in the content area beside the rail; on narrow ones
// they are drawn over the whole home shell, bar included (`overlayHolder`). A change of layout only
// moves where they are drawn: nothing open closes or hides, and what was typed stays.
Item {
    id: slot
    property string label
    property int index: -1
    property bool keep: false
    property bool inView: false
    property bool mobile: true
    property bool visited: false
    // Where the page's routes are drawn on narrow layouts (an item over the whole home shell whose
    // origin is the page view's); null keeps them over the page.
    property Item overlayHolder: null
    // What a dialog blurs behind it on narrow layouts when no sub-page lies below (the whole shell).
    property Item backdropBase: null
    readonly property bool active: slot.index >= 0 && (slot.inView || (slot.keep && slot.visited))
    readonly property Item page: loader.item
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
        sourceComponent: Navigator {
            objectName: "pageNavigator_" + slot.label
            overlayParent: slot.mobile && slot.overlayHolder ? narrowOverlay : null
            backdropBase: slot.mobile ? slot.backdropBase : null
        }
    }
    // The page's routes on narrow layouts: as wide as the holder and moving with the page while the
    // pages slide, shown while the page is.
    Item {
        id: narrowOverlay
        parent: slot.overlayHolder
        x: slot.x
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        visible: slot.inView
    }

    Component {
        id: placeholder
        PlaceholderPage { label: slot.label }
    }

    Loader {
        id: loader
        parent: nested.item ? nested.item.baseLayer : slot
        anchors.fill: parent
        active: slot.active && nested.item !== null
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
