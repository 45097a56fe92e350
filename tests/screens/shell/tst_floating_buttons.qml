import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest
import "../floating_room.js" as Room

// Pages with a floating button leave room below their last row: scrolled to the end, nothing the
// page draws lies under the button (it may cover rows only while the page is not at its end). The
// dashboard, whose tiles the button would lie on while the page rests at its top, ends its body
// above the button: nothing lies under it at rest either.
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
            tryVerify(() => page.watchedFlickable !== null, 20000, "the page watches its list")
            const list = page.watchedFlickable
            tryVerify(() => slot.width > 0 && slot.height > 0, 20000, "the floating button is shown")
            tryVerify(() => list.contentHeight > 0 && list.height > 0)
            // Rows made a few at a time settle before the end is measured.
            waitForRendering(list, 2000)
            const end = () => list.originY + list.contentHeight + list.bottomMargin - list.height
            tryVerify(() => end() > list.originY - list.topMargin, 5000, "the page scrolls at this height")
            list.contentY = end()
            waitForRendering(list, 2000)
            tryCompare(list, "contentY", end())
            compare(Room.underButton(list, slot), [], "under the floating button at the end of the scroll")
            list.contentY = list.originY - list.topMargin
            root.height = 700
            root.width = 500
        }

        function test_nothing_lies_under_the_button_at_rest_data() {
            return [
                { tag: "narrow, default height", width: 500, height: 570 },
                { tag: "narrow, tall", width: 500, height: 700 },
                { tag: "wide, low", width: 1000, height: 400 },
            ]
        }
        function test_nothing_lies_under_the_button_at_rest(data) {
            root.width = data.width
            root.height = data.height
            ScreenRig.toPage("dashboard")
            tryVerify(() => frame.find("dashboardPage") !== null && frame.find("dashboardPage").visible, 5000)
            const page = frame.find("dashboardPage")
            const slot = frame.find("floatingButtonSlot", page)
            tryVerify(() => page.watchedFlickable !== null, 20000, "the page watches its list")
            const list = page.watchedFlickable
            tryVerify(() => slot.width > 0 && slot.height > 0, 20000, "the floating button is shown")
            list.contentY = list.originY - list.topMargin
            waitForRendering(list, 2000)
            tryVerify(() => list.contentHeight > list.height, 5000, "the tiles do not fit: the page scrolls")
            compare(Room.underButton(list, slot), [], "under the floating button at rest")
            root.height = 700
            root.width = 500
        }
    }
}
