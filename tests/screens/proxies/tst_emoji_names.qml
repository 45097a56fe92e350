import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.ScreenTest

// Group and proxy names with a keycap, a flag and a family joined by zero-width joiners on the proxies
// page: the tabs, the cards in every size (names and descriptions), the group sheet and the list
// view's headers (their own and the pinned copy) draw each emoji whole, as one glyph of the bundled
// emoji font, and the rest of the name (the keycap's neighbouring digits too) in the text font. The
// system's fonts cannot do that: a keycap took the digit from the text font and drew an empty cap.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "emojiNames", "running"]
        page: "proxies"
    }

    readonly property string keycap: "1\uFE0F\u20E3"
    readonly property string flag: "\u{1F1ED}\u{1F1F0}"
    readonly property string family: "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}"
    readonly property string rocket: "\u{1F680}"
    readonly property string keycapNode: root.keycap + " keycap node"
    readonly property string flagNode: root.flag + " Hong Kong 01"
    readonly property string familyNode: root.family + " family"
    readonly property string longNode: "\u{1F1EF}\u{1F1F5} Tokyo 02 " + root.family
                                       + " with a name too long for two lines of one card \u{1F1F8}\u{1F1EC}"
    // The names of the "emojiNames" seed: the page's first group chooses the second, whose current
    // member (its first) is the flag node.
    readonly property string outer: root.rocket + " Select " + root.keycap
    readonly property string inner: root.family + " Family " + root.flag

    // Each name as drawn and the emoji in it, in order.
    readonly property var emojiOf: {
        const m = {}
        m[root.keycapNode] = [root.keycap]
        m[root.flagNode] = [root.flag]
        m[root.familyNode] = [root.family]
        m[root.outer] = [root.rocket, root.keycap]
        m[root.inner] = [root.family, root.flag]
        return m
    }

    TestCase {
        name: "EmojiNames"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            verify(ScreenRig.setRunning(true))
            App.proxies.setStyle("type", "tab")
            App.proxies.setStyle("cardType", "expand")
            tryVerify(() => frame.find("proxiesTabView") !== null, 10000)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        // The text item shows `emoji` (when given) each as one glyph of the bundled emoji font, and the
        // rest of its text in the text font.
        function drawnWhole(item, emoji, label) {
            verify(item !== null, label + " is shown")
            verify(typeof item.drawnRuns === "function", label + " is drawn by the emoji text")
            const runs = item.drawnRuns()
            if (emoji !== null)
                compare(runs.filter(r => r.emoji).map(r => r.text), emoji, label)
            for (const r of runs) {
                if (r.emoji) {
                    compare(r.families, [Theme.emojiFamily], label + ": " + r.text)
                    compare(r.glyphs, 1, label + ": " + r.text + " is one glyph")
                } else {
                    verify(r.families.indexOf(Theme.emojiFamily) < 0, label + ": \"" + r.text + "\" in the text font")
                }
            }
        }
        function card(group, name) { return frame.find("proxyCard_" + group + "/" + name) }
        function tabs() { return frame.find("proxiesTabView").tabs }
        function showTab(group) {
            const t = tabs()
            tryVerify(() => t.indexOf(group) >= 0, 10000)
            t.select(t.indexOf(group))
            tryVerify(() => {
                const grid = frame.find("proxyGroupGrid_" + group)
                const pages = frame.find("proxiesTabPages")
                return grid !== null && Math.abs(grid.x - pages.contentX) < 1 && !pages.moving
            })
        }

        function test_1_tabs_and_cards_data() {
            return [{ tag: "expand" }, { tag: "shrink" }, { tag: "min" }]
        }
        function test_1_tabs_and_cards(data) {
            App.proxies.setStyle("cardType", data.tag)
            for (const group of [root.outer, root.inner]) {
                let tab = null
                tryVerify(() => (tab = frame.find("proxiesTab_" + group)) !== null, 15000)
                drawnWhole(frame.find("proxiesTabLabel", tab), root.emojiOf[group], "tab " + group)
            }

            showTab(root.inner)
            for (const name of [root.flagNode, root.keycapNode, root.familyNode, root.longNode]) {
                tryVerify(() => card(root.inner, name) !== null && card(root.inner, name).cardType === data.tag, 10000)
                if (name !== root.longNode)
                    drawnWhole(frame.find("proxyName", card(root.inner, name)), root.emojiOf[name], "card " + name)
            }

            // A name longer than the card's lines ends in an ellipsis; no emoji is cut.
            const longName = frame.find("proxyName", card(root.inner, root.longNode))
            verify(longName.truncated)
            compare(longName.lineCount, data.tag === "min" ? 1 : 2)
            const shown = longName.drawnRuns().map(r => r.text).join("")
            verify(shown.endsWith("\u2026") && root.longNode.startsWith(shown.slice(0, -1)), shown)
            drawnWhole(longName, null, "long name")

            showTab(root.outer)
            tryVerify(() => card(root.outer, root.inner) !== null && card(root.outer, root.inner).cardType === data.tag,
                      10000)
            const groupCard = card(root.outer, root.inner)
            drawnWhole(frame.find("proxyName", groupCard), root.emojiOf[root.inner], "group card")
            if (data.tag === "expand") {
                // A member that is a group says which proxy it uses: the flag node.
                tryCompare(groupCard, "desc", "Selector(" + root.flagNode + ")", 10000)
                drawnWhole(frame.find("proxyDesc", groupCard), [root.flag], "description")
            }
        }

        function test_2_group_sheet() {
            frame.find("proxiesTabView").showGroupSheet()
            const nav = Navigation.of(frame.find("proxiesView"))
            for (const group of [root.outer, root.inner]) {
                let sheetCard = null
                tryVerify(() => (sheetCard = frame.find("groupSheetCard_" + group)) !== null)
                drawnWhole(frame.find("groupSheetCardLabel", sheetCard), root.emojiOf[group], "sheet " + group)
            }
            nav.back()
            tryVerify(() => nav.depth === 0)
        }

        function test_3_list_view() {
            App.proxies.setStyle("type", "list")
            App.proxies.setStyle("cardType", "expand")
            let header = null
            tryVerify(() => (header = frame.find("groupHeader_" + root.inner)) !== null, 10000)
            drawnWhole(frame.find("groupHeaderName", header), root.emojiOf[root.inner], "header")
            // The selection line names the member in use.
            tryCompare(frame.find("groupHeaderSubtitle", header), "text", "Selector \u00B7 " + root.flagNode, 10000)
            drawnWhole(frame.find("groupHeaderSubtitle", header), [root.flag], "header's selection line")
            // The pinned copy of the first header.
            const pinned = frame.find("pinnedGroupHeader")
            tryCompare(pinned, "groupName", root.outer)
            drawnWhole(frame.find("groupHeaderName", pinned), root.emojiOf[root.outer], "pinned header")

            mouseClick(header, header.width / 2, header.height / 2)
            tryVerify(() => card(root.inner, root.familyNode) !== null, 10000)
            for (const name of [root.flagNode, root.keycapNode, root.familyNode])
                drawnWhole(frame.find("proxyName", card(root.inner, name)), root.emojiOf[name], "list card " + name)
            App.proxies.setStyle("type", "tab")
        }
    }
}
