import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// Edit mode of the dashboard in the real client: the actions swap, the add sheet follows the addable
// tiles, a delete and a drag each store the new list at once, and back leaves edit mode (saving) while
// the page stays.
Item {
    id: root
    width: 1000
    height: 760

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "dashboard"
    }

    TestCase {
        name: "DashboardEdit"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            tryVerify(() => frame.find("dashboardPage") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            App.dashboard.saveWidgets(["networkSpeed", "tunButton", "systemProxyButton", "intranetIp"])
            tryVerify(() => App.dashboard.layout.tiles.count === 4)
            waitForRendering(frame)
        }
        function pageNavigator() {
            return Navigation.of(frame.find("dashboardPage"))
        }
        function cleanup() {
            for (const nav of [pageNavigator(), frame.navigator]) {
                while (nav && nav.depth > 0)
                    nav.removeRoute(nav.topRoute)
            }
            const page = frame.find("dashboardPage")
            if (page.isEdit)
                page.isEdit = false
        }
        function page() {
            return frame.find("dashboardPage")
        }
        function stored() {
            const tiles = App.dashboard.layout.tiles.tiles()
            return tiles.map(t => t.widget)
        }
        function enterEdit() {
            mouseClick(frame.find("editButton"))
            tryVerify(() => page().editGrid !== null)
            tryVerify(() => frame.find("saveButton") !== null)
            verify(frame.find("coreStatusControl").visible === false)
        }
        function leaveEdit() {
            mouseClick(frame.find("saveButton"))
            tryVerify(() => !page().isEdit)
            tryVerify(() => frame.find("editButton") !== null)
        }

        function test_add_sheet_follows_the_addable_tiles() {
            enterEdit()
            const add = frame.find("addTileButton")
            verify(add.visible)
            mouseClick(add)
            tryVerify(() => frame.find("addWidgetsSheet") !== null)
            // The side sheet has moved in.
            tryVerify(() => frame.settled(), 30000)
            const sheet = frame.find("addWidgetsSheet")
            tryVerify(() => frame.find("addable_memoryInfo", sheet) !== null)
            compare(App.dashboard.layout.addable.count, 5)
            mouseClick(frame.find("addBadge", frame.find("addable_memoryInfo", sheet)))
            // Appended to the grid and stored at once; gone from the sheet, which stays open.
            tryCompare(App.dashboard.layout.addable, "count", 4)
            compare(stored(), ["networkSpeed", "tunButton", "systemProxyButton", "intranetIp", "memoryInfo"])
            tryVerify(() => frame.find("addable_memoryInfo", sheet) === null)
            verify(frame.find("addWidgetsSheet") !== null)
            // Everything added: the sheet is empty and the add button goes.
            const rest = ["outboundModeV2", "outboundMode", "trafficUsage", "networkDetection"]
            for (const name of rest) {
                tryVerify(() => frame.find("addable_" + name, sheet) !== null)
                mouseClick(frame.find("addBadge", frame.find("addable_" + name, sheet)))
                tryVerify(() => frame.find("addable_" + name, sheet) === null)
            }
            tryCompare(App.dashboard.layout.addable, "count", 0)
            verify(!add.visible)
            compare(stored().length, 9)
            pageNavigator().back()
            tryVerify(() => frame.find("addWidgetsSheet") === null)
            leaveEdit()
        }

        function test_delete_stores_the_list_without_the_tile() {
            enterEdit()
            const grid = page().editGrid
            // The badge of the second tile.
            const badge = frame.find("deleteBadge", grid._cell(1))
            verify(badge !== null)
            verify(frame.find("tile_tunButton", grid._cell(1)) !== null)
            // The badge shows once the tile shakes; a tap before that lands on the tile and deletes nothing.
            tryVerify(() => badge.visible)
            mouseClick(badge)
            tryVerify(() => stored().indexOf("tunButton") < 0, 30000)
            compare(stored(), ["networkSpeed", "systemProxyButton", "intranetIp"])
            // The badge lies over the tile's corner: its tap opened the tile's sheet too.
            compare(pageNavigator().depth, 0, "the badge's tap reached the tile under it")
            leaveEdit()
            compare(App.dashboard.layout.tiles.count, 3)
        }

        function test_tile_controls_take_no_taps_in_edit_mode() {
            enterEdit()
            const grid = page().editGrid
            const tile = frame.find("tile_systemProxyButton", grid._cell(2))
            verify(tile !== null)
            const toggle = frame.find("tileSwitch", tile)
            const before = App.dashboard.settings.systemProxy
            mouseClick(toggle)
            mouseClick(tile, 20, tile.height / 2)
            // A tap the client would act on ends in a sheet or a changed setting; give both their turn.
            waitForRendering(frame)
            compare(pageNavigator().depth, 0, "a tile opened its sheet in edit mode")
            compare(App.dashboard.settings.systemProxy, before, "a tile's switch acted in edit mode")
            leaveEdit()
        }

        function test_drag_reorders_and_stores() {
            enterEdit()
            const grid = page().editGrid
            // Rest the first tile on the third, let the slide run, drop.
            verify(grid._dragStarted(1, Qt.point(20, 20)))
            const target = grid._cell(3)
            grid._dragMoved(Qt.point(target.x + target.width / 2, target.y + target.height / 2))
            tryCompare(grid.engine, "targetIndex", 3, 30000) // the rest on the third tile took effect
            grid._dragEnded()
            tryVerify(() => stored()[3] === "tunButton", 30000)
            compare(stored(), ["networkSpeed", "systemProxyButton", "intranetIp", "tunButton"])
            leaveEdit()
        }

        function test_back_in_edit_mode_saves_and_keeps_the_page() {
            enterEdit()
            tryCompare(BackBlock, "blocked", true)
            // The shell's back goes to the page's guard: edit mode ends, the page stays.
            const nav = pageNavigator()
            nav.back()
            tryVerify(() => !page().isEdit)
            verify(frame.find("dashboardPage") !== null)
            tryVerify(() => !BackBlock.blocked)
        }

        // Escape on the window, as the keyboard sends it (nothing is given the focus first), goes to
        // the page's guard: edit mode ends with the order saved, the page stays.
        function test_escape_in_edit_mode_saves_and_keeps_the_page_data() {
            return [
                { tag: "at once", drag: false },
                { tag: "after a drag", drag: true },
            ]
        }
        function test_escape_in_edit_mode_saves_and_keeps_the_page(data) {
            enterEdit()
            tryCompare(BackBlock, "blocked", true)
            if (data.drag) {
                const grid = page().editGrid
                verify(grid._dragStarted(1, Qt.point(20, 20)))
                const target = grid._cell(3)
                grid._dragMoved(Qt.point(target.x + target.width / 2, target.y + target.height / 2))
                tryCompare(grid.engine, "targetIndex", 3, 30000)
                grid._dragEnded()
            }
            keyClick(Qt.Key_Escape)
            tryVerify(() => !page().isEdit)
            verify(frame.find("dashboardPage") !== null)
            tryVerify(() => !BackBlock.blocked)
            if (data.drag)
                compare(stored(), ["networkSpeed", "systemProxyButton", "intranetIp", "tunButton"])
            // The next Escape finds nothing to end and leaves the window alone.
            const hides = ScreenRig.hides()
            keyClick(Qt.Key_Escape)
            verify(!page().isEdit)
            compare(ScreenRig.hides(), hides)
        }

        // Edit mode holds the back block; the window's close button still does what the settings say.
        function test_close_button_in_edit_mode_hides_to_the_tray() {
            enterEdit()
            tryCompare(BackBlock, "blocked", true)
            ScreenRig.setMinimizeOnExit(true)
            const hides = ScreenRig.hides()
            mouseClick(frame.appRoot.header.closeButton)
            tryVerify(() => ScreenRig.hides() === hides + 1)
            compare(ScreenRig.exits(), 0)
            verify(page().isEdit)
            leaveEdit()
        }

        // The page frame follows the list on screen through edit mode (its top fade and the start
        // button's folding watch it): the edit grid's scroll while editing, the tiles' scroll again
        // after, each a new list.
        function test_the_page_watches_the_shown_list_through_edit_mode() {
            tryVerify(() => page().watchedFlickable === frame.find("dashboardScroll"))
            enterEdit()
            tryVerify(() => page().watchedFlickable !== null
                      && page().watchedFlickable === frame.find("dashboardEditScroll"))
            leaveEdit()
            tryVerify(() => page().watchedFlickable !== null
                      && page().watchedFlickable === frame.find("dashboardScroll"))
            const fade = frame.find("scrolledEdgeFade", page())
            const list = page().watchedFlickable
            compare(fade.flickable, list)
        }

        function test_empty_list_offers_all_nine() {
            App.dashboard.saveWidgets([])
            tryCompare(App.dashboard.layout.tiles, "count", 0)
            enterEdit()
            compare(App.dashboard.layout.addable.count, 9)
            verify(frame.find("addTileButton").visible)
            leaveEdit()
        }
    }
}
