import QtQuick
import QtTest
import Varnel.App
import Varnel.ScreenTest
import "../floating_room.js" as Room

// The logs page on the real client: the client's own lines newest at the top, a level chip filtering
// by its level, the search, following and its cancel by a user scroll, and the export button (the rig
// has no save dialog: it answers as a cancelled one, so no success message shows).
Item {
    id: root
    width: 1000
    height: 600

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "running"]
        page: "logs"
        single: true
    }

    TestCase {
        name: "Logs"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => page() !== null)
            tryVerify(() => rows() > 10, 5000, "the start-up wrote lines")
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            // A short list grows a few rows a frame: the whole list is back once the update that the
            // cleared search makes has been applied, not as soon as a few rows are there.
            const narrowed = page().keywords.length > 0 || page().viewModel.query !== ""
            const revision = page().viewModel.revision
            page().handleExitSearching()
            for (const k of page().keywords.slice())
                page().deleteKeyword(k)
            page().viewModel.autoScrollToEnd = true
            tryVerify(() => rows() > 10 && (!narrowed || page().viewModel.revision > revision), 10000,
                      "the whole list is back")
        }

        function page() {
            return frame.find("logsPage")
        }
        function rows() {
            return page().viewModel.model.count
        }
        function rowAt(i) {
            return page().list.itemAtIndex(i)
        }
        // The first row is on screen and it, like every other row built among the first `n`, passes
        // `test`. The view builds only the rows in it and its cache margin, and log rows differ in
        // height (a long line wraps), so fewer than `n` may be built at all.
        function shownRowsAll(n, test) {
            if (rows() === 0 || rowAt(0) === null)
                return false
            for (let i = 0; i < Math.min(rows(), n); ++i) {
                const r = rowAt(i)
                if (r && !test(r))
                    return false
            }
            return true
        }

        function test_a_new_lines_come_at_the_top() {
            compare(page().title, "Logs")
            const before = rows()
            // Stopping the proxy writes lines of its own.
            verify(ScreenRig.setRunning(false))
            tryVerify(() => rows() > before, 10000)
            verify(ScreenRig.setRunning(true))
            const list = page().list
            tryVerify(() => Math.abs(list.contentY - list.originY) < 1, 10000, "following shows the newest")
            tryVerify(() => rowAt(0) !== null && rowAt(0).payload.length > 0)
        }

        function test_b_a_level_chip_filters_by_its_level() {
            tryVerify(() => rowAt(0) !== null)
            const first = rowAt(0)
            const level = first.levelName
            mouseClick(frame.find("logLevelChip", first))
            compare(page().keywords, [level])
            tryVerify(() => shownRowsAll(8, r => r.levelName === level), 10000)
            // A second, different level leaves nothing.
            page().addKeyword(level === "info" ? "error" : "info")
            tryVerify(() => rows() === 0 && frame.find("logsEmpty").visible)
            compare(frame.find("nullStatusLabel", frame.find("logsEmpty")).text, "No Logs yet")
        }

        function test_c_the_search_matches_payloads_in_any_case() {
            page().enterSearch()
            tryVerify(() => page().queryInput.activeFocus)
            const all = rows()
            for (const c of "INIT")
                keyClick(c)
            // Fewer rows, each with "init" in any case.
            tryVerify(() => rows() < all && shownRowsAll(6, r => r.payload.toLowerCase().indexOf("init") >= 0),
                      10000)
        }

        function test_d_a_user_scroll_stops_following_and_the_button_resumes_it() {
            const list = page().list
            // The list may still be growing its first rows, a row a frame.
            tryVerify(() => list.contentHeight > list.height, 10000)
            mouseDrag(list, list.width / 2, list.height - 20, 0, -250)
            tryVerify(() => !page().viewModel.autoScrollToEnd)
            tryVerify(() => frame.find("toTopIcon") !== null)
            tryVerify(() => !list.moving)
            mouseClick(frame.find("followButton"))
            verify(page().viewModel.autoScrollToEnd)
            tryVerify(() => Math.abs(list.contentY - list.originY) < 1, 10000)
        }

        // Following, the list rests at its newest lines at the top: the button lies below the list, not
        // on one of its lines, in a narrow window too.
        function test_f_the_button_lies_on_no_line_at_rest_data() {
            return [
                { tag: "narrow", width: 500, height: 570 },
                { tag: "wide", width: 1000, height: 600 },
            ]
        }
        function test_f_the_button_lies_on_no_line_at_rest(data) {
            root.width = data.width
            root.height = data.height
            const list = page().list
            const slot = frame.find("floatingButtonSlot", page())
            tryVerify(() => slot.width > 0 && slot.height > 0, 5000, "the floating button is shown")
            tryVerify(() => list.height > 0 && list.contentHeight > list.height, 10000, "the lines fill the page")
            tryVerify(() => Math.abs(list.contentY - list.originY) < 1, 10000, "following shows the newest")
            waitForRendering(list, 2000)
            compare(Room.underButton(list, slot), [], "under the floating button at rest")
            root.width = 1000
            root.height = 600
        }

        function test_e_an_export_cancelled_in_the_save_dialog_shows_no_message() {
            mouseClick(frame.find("exportLogsButton"))
            wait(500) // no event to wait for: a message would open within this time
            compare(frame.navigator.depth, 0)
        }
    }
}
