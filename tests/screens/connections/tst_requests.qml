import QtQuick
import QtTest
import Varnel.App
import Varnel.ScreenTest

// The requests page on the real client: empty until connections end, then their records newest at
// the top; a chain chip narrows the list; a user scroll stops following new records and the floating
// button starts it again, back at the newest.
Item {
    id: root
    width: 1000
    height: 480

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "running"]
        page: "requests"
        single: true
    }

    TestCase {
        name: "Requests"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => page() !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function page() {
            return frame.find("requestsPage")
        }
        function rows() {
            return page().viewModel.model.count
        }
        function rowAt(i) {
            return page().list.itemAtIndex(i)
        }
        function chipsOf(row) {
            const out = []
            const line = frame.find("trackerChips", row).contentItem.children[0]
            for (let i = 0; i < line.children.length; ++i) {
                if (line.children[i].objectName === "trackerChip")
                    out.push(line.children[i])
            }
            return out
        }
        function firstDesc() {
            const r = rowAt(0)
            return r ? r.desc : ""
        }
        function fabIcon() {
            if (frame.find("followingIcon"))
                return "following"
            return frame.find("toTopIcon") ? "toTop" : ""
        }

        function test_a_empty_until_connections_end_then_newest_first() {
            compare(page().title, "Requests")
            verify(frame.find("requestsEmpty").visible)
            compare(frame.find("nullStatusLabel", frame.find("requestsEmpty")).text, "No Requests yet")
            // The eight live connections end, one after the other: each is recorded.
            App.connections.closeConnections()
            tryVerify(() => rows() === 8, 5000)
            tryVerify(() => firstDesc() === "tcp://s8.synthetic.test/10.0.0.8:443", 10000)
            verify(!frame.find("requestsEmpty").visible)
            compare(fabIcon(), "following")
        }

        function test_b_a_chain_chip_narrows_and_deleting_it_restores() {
            tryVerify(() => rowAt(0) !== null)
            const chips = chipsOf(rowAt(0))
            compare(chips[2].label, "Proxy")
            mouseClick(chips[2])
            compare(page().keywords, ["Proxy"])
            tryVerify(() => rows() === 6)
            page().deleteKeyword("Proxy")
            tryVerify(() => rows() === 8)
        }

        function test_c_a_user_scroll_stops_following_and_the_button_resumes_it() {
            const list = page().list
            tryVerify(() => list.contentHeight > list.height, 10000, "the list can scroll")
            // The user drags the list up: older records come into view, following stops.
            mouseDrag(list, list.width / 2, list.height - 20, 0, -200)
            tryVerify(() => !page().viewModel.autoScrollToEnd)
            tryVerify(() => fabIcon() === "toTop")
            tryVerify(() => !list.moving)
            const away = list.contentY
            verify(away > list.originY + 1)
            // More records arrive: the view stays where the user put it.
            // (The core refills its emptied list by one a second: close until one more has ended.)
            for (let i = 0; i < 20 && rows() <= 8; ++i) {
                App.connections.closeConnections()
                wait(500) // paces the retries; the tryVerify below waits for the record itself
            }
            tryVerify(() => rows() > 8, 10000)
            wait(200) // no event to wait for: a pull back would start within this time
            verify(list.contentY > list.originY + 1, "not pulled back to the newest")
            // The button: following again, at the newest record.
            mouseClick(frame.find("followButton"))
            verify(page().viewModel.autoScrollToEnd)
            tryVerify(() => Math.abs(list.contentY - list.originY) < 1, 10000)
            tryVerify(() => fabIcon() === "following")
        }
    }
}
