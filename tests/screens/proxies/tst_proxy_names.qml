import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.ScreenTest

// Group and proxy names from a hostile profile (a right-to-left override, CR/LF, NUL and a terminal's
// colour sequence) on the proxies page: the tabs, the cards, the group sheet, the list view's header
// with its selection line and the search draw them without the controls, while a pick sends the
// names as the profile gives them.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "profiles"
    }

    readonly property string group: "G\u202Eevil\r\nx"
    readonly property string shownGroup: "Gevil x"
    readonly property string raw: "red\u202Egnp.exe\r\nnext\u0000\u001b[31mred"
    readonly property string shown: "redgnp.exe nextred"

    property StateValue profile: null
    Component {
        id: stateValue
        StateValue {}
    }

    TestCase {
        name: "ProxyNames"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            const plan = "proxies:\n"
                + "  - {name: " + JSON.stringify(root.raw) + ", type: http, server: 127.0.0.1, port: "
                + ScreenRig.startUpstream() + "}\n"
                + "  - {name: plain, type: http, server: 127.0.0.1, port: 1}\n"
                + "proxy-groups:\n"
                + "  - {name: " + JSON.stringify(root.group) + ", type: select, proxies: [plain, "
                + JSON.stringify(root.raw) + "]}\n"
                + "rules:\n  - " + JSON.stringify("MATCH," + root.group) + "\n"
            const id = ScreenRig.addProfile({ label: "Hostile names", text: plan })
            verify(id !== "")
            let card = null
            tryVerify(() => (card = frame.find("profileCard_" + id)) !== null && card.visible, 10000)
            // The grid places a new card before the next frame; until then it lies over the first one.
            waitForRendering(frame)
            mouseClick(card, 20, 20)
            tryCompare(frame.find("profilesView").model, "currentProfileId", id, 10000)
            verify(ScreenRig.setRunning(true), "the proxy runs on the new profile")
            root.profile = stateValue.createObject(root, { name: "currentProfileProvider" })
            ScreenRig.toPage("proxies")
            App.proxies.setStyle("type", "tab")
            tryVerify(() => frame.find("proxiesTabView") !== null, 10000)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function tap(item) {
            verify(item, "there is something to press")
            const p = item.mapToItem(root, item.width / 2, item.height / 2)
            mouseClick(root, p.x, p.y)
        }
        function card(name) { return frame.find("proxyCard_" + root.group + "/" + name) }

        function test_1_the_tab_view_and_the_group_sheet_show_the_names_cleaned() {
            let tab = null
            tryVerify(() => (tab = frame.find("proxiesTab_" + root.group)) !== null, 15000)
            compare(frame.find("proxiesTabLabel", tab).text, root.shownGroup)
            tryVerify(() => card(root.raw) !== null, 10000)
            compare(frame.find("proxyName", card(root.raw)).text, root.shown)

            frame.find("proxiesTabView").showGroupSheet()
            const nav = Navigation.of(frame.find("proxiesView"))
            let sheetCard = null
            tryVerify(() => (sheetCard = frame.find("groupSheetCard_" + root.group)) !== null)
            compare(frame.find("groupSheetCardLabel", sheetCard).text, root.shownGroup)
            nav.back()
            tryVerify(() => nav.depth === 0)
        }

        function test_2_a_pick_sends_the_names_as_given() {
            tryVerify(() => card(root.raw) !== null, 10000)
            const before = ScreenRig.coreRequests("changeProxy").length
            tap(card(root.raw))
            compare(root.profile.value.selectedMap[root.group], root.raw)
            tryVerify(() => ScreenRig.coreRequests("changeProxy").length === before + 1, 5000)
            const sent = ScreenRig.coreRequests("changeProxy")[before]
            compare(sent["group-name"], root.group)
            compare(sent["proxy-name"], root.raw)
        }

        function test_3_the_list_view_header_and_its_selection_line_show_the_names_cleaned() {
            App.proxies.setStyle("type", "list")
            let header = null
            tryVerify(() => (header = frame.find("groupHeader_" + root.group)) !== null, 10000)
            compare(frame.find("groupHeaderName", header).text, root.shownGroup)
            tryCompare(frame.find("groupHeaderSubtitle", header), "text", "Selector \u00B7 " + root.shown)
            tap(header)
            tryVerify(() => card(root.raw) !== null, 10000)
            compare(frame.find("proxyName", card(root.raw)).text, root.shown)
            App.proxies.setStyle("type", "tab")
        }

        function test_4_the_search_finds_a_name_by_what_is_shown() {
            const page = frame.find("proxiesView")
            const grid = () => frame.find("proxyGroupGrid_" + root.group)
            tryVerify(() => grid() !== null && grid().cards.count === 2, 10000)
            page.enterSearch()
            page.queryInput.text = "gnp.exe next"
            page.search("gnp.exe next")
            tryVerify(() => grid() !== null && grid().cards.count === 1, 10000)
            compare(grid().cards.memberNames(), [root.raw])
            tryVerify(() => card(root.raw) !== null && card(root.raw).visible)
            compare(frame.find("proxyName", card(root.raw)).text, root.shown)
            page.queryInput.text = ""
            page.search("")
            tryVerify(() => grid() !== null && grid().cards.count === 2, 10000)
        }
    }
}
