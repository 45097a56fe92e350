import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest
import "ProfilesTestUtil.js" as Util

// The profile cards with subscriptions (a managed card with its rule line, usage bars, a file
// profile) at the narrow, the default and a wide window: the cards of a row are as high as the row's
// highest card and no higher, their texts are whole while they have room, and a card keeps its item
// and its keyboard behaviour across a reorder.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["subscriptions"]
        page: "profiles"
    }

    TestCase {
        name: "ProfileCards"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => page() !== null && page().visible)
            tryCompare(page().model, "count", 4)
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function page() {
            return frame.find("profilesView")
        }
        function cards() {
            const m = page().model
            const out = []
            for (let i = 0; i < m.count; ++i)
                out.push(frame.find("profileCard_" + m.idAt(i)))
            return out
        }
        // Every text item under `item` (the card's lines).
        function textsIn(item, out) {
            if (item.truncated !== undefined && item.visible)
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                textsIn(item.children[i], out)
            return out
        }

        function test_rows_and_texts_data() {
            return [ { tag: "500", width: 500 }, { tag: "650", width: 650 }, { tag: "1000", width: 1000 } ]
        }
        function test_rows_and_texts(data) {
            root.width = data.width
            const grid = frame.find("profilesCells")
            tryVerify(() => grid.width === frame.find("profilesGrid").width - 32)
            waitForRendering(frame)
            const all = cards()
            all.forEach(card => verify(card !== null))
            // Rows by their top: each card is as high as the highest card of its row, no higher.
            const rows = {}
            for (const card of all)
                (rows[card.y] = rows[card.y] || []).push(card)
            for (const top in rows) {
                const row = rows[top]
                const highest = Math.max.apply(null, row.map(card => card.implicitHeight))
                for (const card of row)
                    verify(Math.abs(card.height - highest) < 1,
                           card.label + " is " + card.height + " high in a row whose highest card is " + highest)
            }
            // The highest card of each row ends where its content does: no empty band under its
            // last line (the file profile's row at 1000 wide, beside the managed one elsewhere).
            const home = all[3]
            verify(!home.isManaged && home.label === "Home lab")
            if (home.implicitHeight >= Math.max.apply(null, rows[home.y].map(card => card.implicitHeight))) {
                const last = Util.findText(home, "lastUpdate")
                const below = home.height - last.mapToItem(home, 0, last.height).y
                verify(below <= 16, "the card ends " + below + " below its last line")
            }
            // Texts are whole while the card has room for them.
            for (const card of all) {
                for (const text of textsIn(card, [])) {
                    verify(!text.truncated, card.label + ": '" + text.text + "' (" + text.objectName
                           + ") is cut at " + text.width + " wide")
                }
            }
            root.width = 1000
        }

        Component {
            id: sortComponent
            ProfileSortModel {}
        }
        // The card that holds the keyboard focus (or null).
        function focusedCard() {
            for (let item = root.Window.activeFocusItem; item; item = item.parent) {
                if (item.objectName.indexOf("profileCard_") === 0)
                    return item
            }
            return null
        }
        function test_cards_keep_their_items_and_keys_across_a_reorder() {
            const m = page().model
            const ids = [m.idAt(0), m.idAt(1), m.idAt(2), m.idAt(3)]
            const moved = frame.find("profileCard_" + ids[2])
            const before = moved.y
            // The third card goes before the second; its own item moves there.
            const sort = createTemporaryObject(sortComponent, root)
            sort.loadFrom(m)
            sort.drop(2, 1)
            sort.apply()
            tryVerify(() => m.idAt(1) === ids[2])
            tryVerify(() => frame.find("profileCard_" + ids[2]) === moved)
            tryVerify(() => moved.x < frame.find("profileCard_" + ids[1]).x || moved.y < before)
            // Tab goes from card to card in the shown order, and Space makes the focused card current.
            frame.find("profileCard_" + ids[0]).forceActiveFocus(Qt.TabFocusReason)
            const order = [ids[0]]
            for (let presses = 0; presses < 12 && order.length < 4; ++presses) {
                keyClick(Qt.Key_Tab)
                const card = focusedCard()
                if (card && card.profileId !== order[order.length - 1])
                    order.push(card.profileId)
            }
            compare(order, [ids[0], ids[2], ids[1], ids[3]])
            keyClick(Qt.Key_Space)
            tryCompare(m, "currentProfileId", ids[3])
        }
    }
}
