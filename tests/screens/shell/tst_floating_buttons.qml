import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest

// Pages with a floating button leave room below their last row: scrolled to the end, nothing the
// page draws lies under the button (it may cover rows only while the page is not at its end).
Item {
    id: root
    width: 500
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "proxyGroups"]
    }

    TestCase {
        name: "FloatingButtons"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
        }
        function cleanupTestCase() {
            frame.stop()
        }

        // Whether the item paints anything itself (a plain item, a loader or a see-through box does not).
        function paints(item) {
            const kind = String(item)
            if (kind.indexOf("QQuickItem(") === 0 || kind.indexOf("QQuickLoader(") === 0
                    || kind.indexOf("QQuickRepeater(") === 0 || kind.indexOf("QQuickMouseArea(") === 0)
                return false
            if (item.text !== undefined && item.text === "")
                return false
            if (item.color !== undefined && item.border !== undefined && item.gradient !== undefined
                    && item.color.a === 0 && item.border.width === 0 && !item.gradient)
                return false
            return true
        }
        // What the list shows in its view that meets the rectangle (in the list's coordinates): the
        // visible items without visible children of their own, described for the failure message.
        function drawnOver(list, rect) {
            const found = []
            const walk = (item) => {
                if (!item.visible || item.opacity === 0 || item.width <= 0 || item.height <= 0)
                    return
                let leaf = true
                for (let i = 0; i < item.children.length; ++i) {
                    const c = item.children[i]
                    if (c.visible && c.opacity > 0 && c.width > 0 && c.height > 0) {
                        leaf = false
                        walk(c)
                    }
                }
                if (!leaf || !paints(item))
                    return
                const p = item.mapToItem(list, 0, 0)
                const inView = p.y < list.height && p.y + item.height > 0
                const meets = p.x < rect.x + rect.width && p.x + item.width > rect.x
                        && p.y < rect.y + rect.height && p.y + item.height > rect.y
                if (inView && meets)
                    found.push(String(item) + " '" + (item.objectName || item.text || "") + "' at "
                               + Math.round(p.x) + "," + Math.round(p.y) + " " + Math.round(item.width) + "x"
                               + Math.round(item.height))
            }
            walk(list.contentItem)
            return found
        }

        function test_the_last_row_scrolls_clear_of_the_floating_button_data() {
            return [
                { tag: "dashboard", page: "dashboard", scaffold: "dashboardPage", height: 420 },
                { tag: "dashboard wide", page: "dashboard", scaffold: "dashboardPage", height: 320, width: 1000 },
                { tag: "proxies", page: "proxies", scaffold: "proxiesView", height: 380 },
                { tag: "profiles", page: "profiles", scaffold: "profilesView", height: 300 },
            ]
        }
        function test_the_last_row_scrolls_clear_of_the_floating_button(data) {
            root.width = data.width || 500
            root.height = data.height
            ScreenRig.toPage(data.page)
            tryVerify(() => frame.find(data.scaffold) !== null && frame.find(data.scaffold).visible, 5000)
            const page = frame.find(data.scaffold)
            const slot = frame.find("floatingButtonSlot", page)
            tryVerify(() => page.watchedFlickable !== null, 5000, "the page watches its list")
            const list = page.watchedFlickable
            tryVerify(() => slot.width > 0 && slot.height > 0, 5000, "the floating button is shown")
            tryVerify(() => list.contentHeight > 0 && list.height > 0)
            // Rows made a few at a time settle before the end is measured.
            waitForRendering(list, 2000)
            const end = () => list.originY + list.contentHeight + list.bottomMargin - list.height
            tryVerify(() => end() > list.originY - list.topMargin, 5000, "the page scrolls at this height")
            list.contentY = end()
            waitForRendering(list, 2000)
            tryCompare(list, "contentY", end())
            const p = slot.mapToItem(list, 0, 0)
            const over = drawnOver(list, { x: p.x, y: p.y, width: slot.width, height: slot.height })
            compare(over, [], "under the floating button at the end of the scroll")
            list.contentY = list.originY - list.topMargin
            root.height = 700
            root.width = 500
        }
    }
}
