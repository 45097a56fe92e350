import QtQuick
import Varnel.Shell
import Varnel.Components

// The page view of the home shell: the current destinations side by side, one page in view at a
// time, moved by the current page label (animated over 300 ms on narrow windows when the settings ask
// for it, else at once; a change in the number of destinations always jumps). Every destination keeps
// one slot for the life of the shell, so a page keeps its identity while the list is rebuilt. A page
// is made when first shown; a page whose destination keeps it stays alive afterwards, the others are
// released when they leave the view. Each page sits in a navigator of its own: on wide layouts what it
// opens stays in the content area, on narrow ones it is drawn over the whole shell (`overlayHolder`).
Item {
    id: strip
    clip: true

    property var items: []
    property int currentIndex: 0
    property string pageLabel: "dashboard"
    property bool mobile: true
    property bool animate: false
    // Where the pages' routes are drawn on narrow layouts, and what their dialogs blur there.
    property Item overlayHolder: null
    property Item backdropBase: null
    // The index in view (fractional while moving).
    property real position: 0
    readonly property var labels: strip.items.map(item => item.label)
    readonly property bool moving: slide.running

    readonly property var allLabels: ["dashboard", "proxies", "profiles", "account", "requests", "connections",
                                      "resources", "logs", "tools"]
    property int _lastCount: -1

    function indexOfLabel(label) {
        return strip.labels.indexOf(label)
    }
    // The slot of a destination (made even while its page is not).
    function slotOf(label) {
        for (let i = 0; i < slots.count; ++i) {
            const s = slots.itemAt(i)
            if (s && s.label === label)
                return s
        }
        return null
    }
    function pageOf(label) {
        const s = strip.slotOf(label)
        return s ? s.page : null
    }
    // How dark the barriers over the shown page are, on wide layouts (what lies beside the strip is
    // dimmed by as much).
    readonly property real barrierShade: {
        const s = strip.slotOf(strip.pageLabel)
        return s ? s.barrierShade : 0
    }
    // The navigator of a destination's page (null until the page is made).
    function navigatorOf(label) {
        const s = strip.slotOf(label)
        return s ? s.nestedNavigator : null
    }

    function goTo(label, force) {
        const index = strip.indexOfLabel(label)
        if (index < 0)
            return
        slide.stop()
        if (strip.animate && !force && strip.width > 0) {
            slide.from = strip.position
            slide.to = index
            slide.start()
        } else {
            strip.position = index
        }
    }

    onPageLabelChanged: strip.goTo(strip.pageLabel, false)
    onItemsChanged: {
        if (strip.items.length !== strip._lastCount) {
            const first = strip._lastCount < 0
            strip._lastCount = strip.items.length
            // The first list: the current label's page, or the first one when it is not among them.
            if (first && strip.indexOfLabel(strip.pageLabel) < 0)
                strip.position = 0
            else
                strip.goTo(strip.pageLabel, true)
        }
    }

    NumberAnimation {
        id: slide
        target: strip
        property: "position"
        duration: 300
        easing.type: Easing.OutCubic
    }

    Repeater {
        id: slots
        model: strip.allLabels
        delegate: PageSlot {
            required property string modelData
            label: modelData
            width: strip.width
            height: strip.height
            index: strip.labels.indexOf(modelData)
            keep: index >= 0 && strip.items[index] ? strip.items[index].keep : false
            x: (index - strip.position) * strip.width
            inView: index >= 0 && Math.abs(index - strip.position) < 1
            mobile: strip.mobile
            overlayHolder: strip.overlayHolder
            backdropBase: strip.backdropBase
        }
    }
}
