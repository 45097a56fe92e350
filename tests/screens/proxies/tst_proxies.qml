import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest
import Varnel.Proxies

// The proxies page on the real client and the stand-in core, with a profile of a selector, a URLTest,
// a Fallback and a load-balance group over loopback upstreams (one quick, one slow, one closed): the
// tab and list views show the cards, a pick reaches the core after the quiet period and stays in the
// profile, delay tests show the spinner and then what the core measured, the list view pins and folds,
// the display settings change the views at once, providers refresh and take an uploaded file.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "proxyGroups", "running"]
        page: "proxies"
    }

    // Made once the client runs (a binding reads the root the client publishes).
    property StateValue profile: null
    property StateValue style: null
    Component {
        id: stateValue
        StateValue {}
    }

    readonly property string tokyo: "\u{1F1EF}\u{1F1F5} Tokyo 01"
    readonly property string singapore: "\u{1F1F8}\u{1F1EC} Singapore 02"
    readonly property string losAngeles: "\u{1F1FA}\u{1F1F8} Los Angeles 03"

    // Names from a profile or the core that look like markup, in the parts that show such names.
    readonly property string markup: "<b>Bold</b> <img src=\"http://127.0.0.1:9/pixel.png\"> & co"
    Component {
        id: headerFixture
        ProxyGroupHeader { width: 600; height: 64 }
    }
    Component {
        id: providerFixture
        ProviderItem { width: 600 }
    }
    Component {
        id: sheetCardFixture
        GroupSheetCard {}
    }
    TextMetrics { id: metrics }

    TestCase {
        name: "Proxies"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            verify(ScreenRig.setRunning(true))
            root.profile = stateValue.createObject(root, { name: "currentProfileProvider" })
            root.style = stateValue.createObject(root, { name: "proxiesStyleSettingProvider" })
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            const nav = pageNavigator()
            if (nav && nav.depth > 0) {
                while (nav.depth > 0)
                    nav.pop(undefined)
                // The closing sheets have slid away.
                tryVerify(() => frame.settled(), 5000)
            }
            App.proxies.setStyle("type", "tab")
            App.proxies.setStyle("cardType", "expand")
            tryVerify(() => frame.find("proxiesTabView") !== null, 10000)
        }

        // A click at the middle of an item, where a user would press it.
        function tap(item) {
            verify(item, "there is something to press")
            const p = item.mapToItem(root, item.width / 2, item.height / 2)
            mouseClick(root, p.x, p.y)
        }
        function pageNavigator() { return Navigation.of(frame.find("proxiesView")) }
        function openMenuEntry(index, count) {
            const nav = pageNavigator()
            tryVerify(() => nav.depth === 0)
            tap(frame.find("proxiesMenu"))
            tryVerify(() => nav.topHost && nav.topHost.contentItem && nav.topHost.contentItem.items
                            && nav.topHost.contentItem.items.length === count, 5000,
                      "the menu has " + count + " entries")
            const menu = nav.topHost.contentItem
            tryVerify(() => menuRows(menu.list.slide.firstItem).length === count)
            // Pressed once the popup has opened.
            tryVerify(() => nav.topHost.value === 1)
            tap(menuRows(menu.list.slide.firstItem)[index])
            // What the entry opens has come in.
            tryVerify(() => nav.depth === 1 && nav.topHost.value === 1 && !nav.topHost.closing)
            return nav
        }
        // The entry rows of a popup menu, in order.
        function menuRows(list) {
            const out = []
            const stack = [list]
            while (stack.length) {
                const it = stack.shift()
                for (let i = 0; i < it.children.length; ++i) {
                    const c = it.children[i]
                    if (c.entry !== undefined && c.activated !== undefined)
                        out.push(c)
                    else
                        stack.push(c)
                }
            }
            return out
        }
        function card(group, name) { return frame.find("proxyCard_" + group + "/" + name) }
        // The card once it has kept its object and place between two looks: a setup an earlier case
        // started may still refresh the groups, and the grid builds its cards over several frames.
        function restingCard(group, name) {
            let last = null
            tryVerify(() => {
                const c = card(group, name)
                const p = c && c.width > 0 ? c.mapToItem(root, 0, 0) : null
                const same = p !== null && last !== null && last.c === c && last.x === p.x && last.y === p.y
                last = p ? { c: c, x: p.x, y: p.y } : null
                return same
            })
            return last.c
        }
        function tabs() { return frame.find("proxiesTabView").tabs }
        function showTab(group) {
            const t = tabs()
            tryVerify(() => t.indexOf(group) >= 0, 10000)
            t.select(t.indexOf(group))
            // The page of the tab has come to rest in view.
            tryVerify(() => {
                const grid = frame.find("proxyGroupGrid_" + group)
                const pages = frame.find("proxiesTabPages")
                return grid !== null && Math.abs(grid.x - pages.contentX) < 1 && !pages.moving
            })
        }
        function clickDelay(c) {
            const box = frame.find("delayBolt", c) || frame.find("delayText", c)
            verify(box, "the card has a delay box")
            const p = box.mapToItem(c, box.width / 2, box.height / 2)
            mouseClick(c, p.x, p.y)
        }

        function test_names_that_look_like_markup_are_shown_as_they_stand() {
            const made = [
                headerFixture.createObject(root, { groupName: root.markup, shownGroupName: root.markup,
                                                   subtitle: root.markup }),
                providerFixture.createObject(root, { name: root.markup, shownName: root.markup, desc: root.markup }),
                sheetCardFixture.createObject(root, { text: root.markup }),
            ]
            const labels = [["groupHeaderName", made[0]], ["groupHeaderSubtitle", made[0]],
                            ["providerName", made[1]], ["providerDesc", made[1]],
                            ["groupSheetCardLabel", made[2]]]
            for (const [label, from] of labels) {
                const text = frame.find(label, from)
                verify(text, label)
                // Drawn as the literal text: tags and all, no bold run, no image.
                metrics.font = text.font
                metrics.text = root.markup
                compare(text.lineCount, 1, label)
                fuzzyCompare(text.implicitWidth, metrics.advanceWidth, 2, label)
            }
            for (const m of made)
                m.destroy()
        }

        function test_a_long_group_name_stays_inside_its_sheet_card() {
            const c = sheetCardFixture.createObject(root, { text: "Very long group name ".repeat(12), width: 200 })
            const label = frame.find("groupSheetCardLabel", c)
            verify(label.x >= 0 && label.x + label.width <= c.width, "label " + label.x + "+" + label.width)
            verify(label.truncated)
            c.destroy()
        }

        function test_tabs_show_the_shown_groups_and_their_cards() {
            const t = tabs()
            tryCompare(t, "count", 4, 10000)
            compare([t.nameAt(0), t.nameAt(1), t.nameAt(2), t.nameAt(3)], ["Proxy", "Auto", "Backup", "Balance"])
            showTab("Proxy")
            tryVerify(() => card("Proxy", root.tokyo) !== null)
            verify(card("Proxy", "Auto") !== null)
            // A member that is a group says which proxy it uses.
            tryVerify(() => card("Proxy", "Auto").desc.indexOf("URLTest(") === 0)
        }

        function test_the_group_sheet_shows_a_tab_and_closes() {
            showTab("Proxy")
            frame.find("proxiesTabView").showGroupSheet()
            const nav = pageNavigator()
            tryVerify(() => nav.depth === 1 && nav.topHost.value === 1)
            tryVerify(() => frame.find("groupSheetCard_Backup") !== null)
            verify(frame.find("groupSheetCard_Proxy").isSelected)
            tap(frame.find("groupSheetCard_Backup"))
            tryVerify(() => nav.depth === 0)
            tryCompare(tabs(), "currentName", "Backup")
            tryVerify(() => root.profile.value.currentGroupName === "Backup")
            tryVerify(() => frame.settled(), 5000) // slid away
        }

        function test_the_more_button_shows_while_the_tabs_do_not_fit() {
            showTab("Proxy")
            const row = frame.find("proxiesTabRow")
            const more = frame.find("proxiesTabMore")
            verify(!more.visible)
            compare(row.rightMargin, 16)
            root.width = 300
            try {
                tryVerify(() => more.visible)
                compare(row.rightMargin, 32)
                // Narrow: the arrow points down, and the button opens the group sheet.
                tryCompare(more.children[0], "icon", "expand_more")
                // The button lies over another tab: that tab does not take the tap too.
                const button = more.children[0]
                const c = button.mapToItem(row.contentItem, button.width / 2, button.height / 2)
                const under = row.itemAt(c.x, c.y)
                verify(under !== null && !under.current, "another tab lies under the button")
                tap(button)
                compare(tabs().currentName, "Proxy")
                const nav = pageNavigator()
                tryVerify(() => nav.depth === 1 && frame.find("groupSheetCard_Balance") !== null)
                nav.back()
                tryVerify(() => nav.depth === 0)
                compare(tabs().currentName, "Proxy")
                compare(root.profile.value.currentGroupName, "Proxy")
            } finally {
                root.width = 1000
            }
            tryVerify(() => !more.visible)
            tryVerify(() => frame.settled(), 5000) // slid away
        }

        function test_a_pick_reaches_the_core_after_the_quiet_period_and_stays_in_the_profile() {
            showTab("Proxy")
            const picked = restingCard("Proxy", root.singapore)
            const before = ScreenRig.coreRequests("changeProxy").length
            tap(picked)
            // Stored at once, sent after the quiet period.
            compare(root.profile.value.selectedMap["Proxy"], root.singapore)
            compare(ScreenRig.coreRequests("changeProxy").length, before)
            tryVerify(() => card("Proxy", root.singapore).selected)
            tryVerify(() => ScreenRig.coreRequests("changeProxy").length === before + 1, 5000)
            const sent = ScreenRig.coreRequests("changeProxy")[before]
            compare(sent["group-name"], "Proxy")
            compare(sent["proxy-name"], root.singapore)
        }

        function test_a_pin_in_a_url_test_group_comes_and_goes() {
            showTab("Auto")
            tap(restingCard("Auto", root.singapore))
            tryVerify(() => card("Auto", root.singapore).pinned)
            tryVerify(() => frame.find("pinBadge", card("Auto", root.singapore)).item !== null)
            tap(restingCard("Auto", root.singapore))
            tryVerify(() => !card("Auto", root.singapore).pinned)
            tryCompare(root.profile.value.selectedMap, "Auto", "")
        }

        function test_a_load_balance_group_cannot_be_chosen_in() {
            showTab("Balance")
            const picked = restingCard("Balance", root.tokyo)
            const seen = []
            const record = () => {
                const m = Shell.messages
                for (let i = 0; i < m.length; ++i)
                    seen.push(m[i].text)
            }
            Shell.messagesChanged.connect(record)
            tap(picked)
            tryVerify(() => seen.indexOf("The current proxy group cannot be selected.") >= 0, 10000)
            Shell.messagesChanged.disconnect(record)
            verify(root.profile.value.selectedMap["Balance"] === undefined)
        }

        function test_delay_tests_show_the_spinner_then_the_measurement_data() {
            return [
                { tag: "quick", name: "tokyo", kind: "fast", color: "#4caf50" },
                { tag: "slow", name: "singapore", kind: "slow", color: "#c57f0a" },
                { tag: "closed", name: "losAngeles", kind: "failed", color: "#f44336", text: "Timeout" },
            ]
        }
        function test_delay_tests_show_the_spinner_then_the_measurement(data) {
            showTab("Proxy")
            const name = root[data.name]
            tryVerify(() => card("Proxy", name) !== null)
            const c = card("Proxy", name)
            const seen = []
            const watch = () => { if (seen[seen.length - 1] !== c.delayKind) seen.push(c.delayKind) }
            c.delayKindChanged.connect(watch)
            clickDelay(c)
            tryCompare(c, "delayKind", data.kind, 10000)
            c.delayKindChanged.disconnect(watch)
            verify(seen.indexOf("testing") >= 0, "the spinner came first: " + seen)
            compare(c.delayColor.toString(), data.color)
            if (data.text)
                compare(c.delayText, data.text)
            else
                verify(/^[0-9]+ ms$/.test(c.delayText), c.delayText)
            // The figure fades in on the card.
            tryVerify(() => frame.find("delayText", c) !== null && frame.find("delayText", c).text === c.delayText)
        }

        function test_the_floating_button_tests_the_current_group_and_comes_back() {
            showTab("Backup")
            tryVerify(() => card("Backup", root.tokyo) !== null)
            const fab = frame.find("delayTestButton")
            verify(fab)
            tap(fab)
            // Away while the test runs, back once it has ended; every member has its answer.
            tryVerify(() => fab.opacity < 0.5)
            tryVerify(() => card("Backup", root.tokyo).delayKind === "fast" &&
                            card("Backup", root.losAngeles).delayKind === "failed", 15000)
            tryVerify(() => fab.opacity === 1, 5000)
        }

        function test_the_list_view_pins_headers_and_folds() {
            App.proxies.setStyle("type", "list")
            tryVerify(() => frame.find("proxiesListView") !== null)
            const list = frame.find("proxiesListView")
            tryCompare(list.list, "groupCount", 4)
            // Folded at first: a header per group and no cards.
            tryVerify(() => frame.find("groupHeader_Proxy") !== null)
            compare(list.list.cards.rowCount(), 0)
            verify(frame.find("delayTestButton") === null || !frame.find("delayTestButton").visible)
            // Unfolding a group brings its cards; the profile keeps the group unfolded.
            tap(frame.find("groupHeader_Proxy"))
            tryVerify(() => card("Proxy", root.tokyo) !== null)
            tryVerify(() => root.profile.value.unfoldSet.indexOf("Proxy") >= 0)
            // Scrolled past the first header, its copy stays pinned above the list.
            const flick = list.flickable
            flick.contentY = list.list.headerHeight + 40
            tryCompare(list.list, "pinnedIndex", 0)
            compare(frame.find("pinnedGroupHeader").groupName, "Proxy")
            verify(frame.find("pinnedHeader").visible)
            // Folding again from the pinned copy.
            tap(frame.find("pinnedGroupHeader"))
            tryVerify(() => card("Proxy", root.tokyo) === null)
            tryVerify(() => root.profile.value.unfoldSet.indexOf("Proxy") < 0)
        }

        function test_display_settings_change_the_views_at_once() {
            // The first entry of the menu opens the settings sheet.
            const nav = openMenuEntry(0, 2)
            tryVerify(() => frame.find("proxiesSetting") !== null)
            compare(frame.find("styleSection_iconStyle"), null)
            // The size cards change the card height of the grid at once.
            const before = tabs().cardHeight
            tap(frame.find("styleCard_cardType_min"))
            tryVerify(() => root.style.value.cardType === "min")
            tryVerify(() => tabs().cardHeight < before)
            // The layout cards give one column more or fewer than the standard layout, in the grid too.
            const columns = tabs().columns
            const grid = frame.find("proxyGroupGrid_" + tabs().currentName)
            tap(frame.find("styleCard_layout_tight"))
            tryCompare(tabs(), "columns", columns + 1)
            tryVerify(() => Math.abs(grid.cellWidth - (grid.width - grid.leftMargin - grid.rightMargin) / (columns + 1)) < 1)
            tap(frame.find("styleCard_layout_loose"))
            tryCompare(tabs(), "columns", columns - 1)
            tap(frame.find("styleCard_layout_standard"))
            tryCompare(tabs(), "columns", columns)
            // List: the body swaps and the icon-style section joins the sheet.
            tap(frame.find("styleCard_type_list"))
            tryVerify(() => frame.find("proxiesListView") !== null)
            tryVerify(() => frame.find("styleSection_iconStyle") !== null)
            // Placed by the sheet's layout before the next frame: until then it lies over the first section.
            tryVerify(() => frame.find("styleSection_iconStyle").y > 0)
            tap(frame.find("styleCard_type_tab"))
            tryVerify(() => frame.find("styleSection_iconStyle") === null)
            nav.back()
            tryVerify(() => nav.depth === 0)
            tryVerify(() => frame.settled(), 5000) // slid away
        }

        // A sheet's title-bar buttons lie over the page's menu button: a press stays the sheet's.
        function test_a_sheet_title_bar_press_stays_in_the_sheet_data() {
            return [
                { tag: "settings close", entry: 0, sheet: "proxiesSetting", button: "closeButton", closes: true },
                { tag: "providers sync all", entry: 1, sheet: "providersView", button: "providersSyncAll", closes: false },
            ]
        }
        function test_a_sheet_title_bar_press_stays_in_the_sheet(data) {
            const nav = openMenuEntry(data.entry, 2)
            tryVerify(() => frame.find(data.sheet) !== null)
            const button = frame.find(data.button, nav.topHost)
            const menu = frame.find("proxiesMenu")
            verify(menu.contains(button.mapToItem(menu, button.width / 2, button.height / 2)),
                   "the button lies over the page's menu button")
            tap(button)
            // The page's menu did not open over or after the sheet.
            compare(nav.depth, data.closes ? 0 : 1)
            nav.back()
            tryVerify(() => nav.overlayLayer.children.length === 0, 3000)
            compare(nav.depth, 0)
        }

        function test_providers_refresh_and_take_an_uploaded_file() {
            App.proxies.refreshAllProviders()
            const nav = openMenuEntry(1, 2)
            tryVerify(() => frame.find("providersView") !== null)
            tryVerify(() => frame.find("providerItem_remote") !== null && frame.find("providerItem_rules") !== null)
            // A rule provider of a local file has the upload chip and no sync chip.
            const rules = frame.find("providerItem_rules")
            verify(!frame.find("providerSync", rules).visible)
            // The file goes in through the core; the row shows the new count.
            ScreenRig.setPickedFile("rules.yaml", "payload:\n  - a.example\n  - b.example\n  - c.example\n")
            tap(frame.find("providerUpload", rules))
            tryVerify(() => frame.find("providerDesc", frame.find("providerItem_rules")).text.indexOf("3 entries") > 0, 10000)
            compare(ScreenRig.coreRequests("sideLoadExternalProvider").length > 0, true)
            // Sync of the downloaded provider asks the core.
            const syncs = ScreenRig.coreRequests("updateExternalProvider").length
            tap(frame.find("providerSync", frame.find("providerItem_remote")))
            tryVerify(() => ScreenRig.coreRequests("updateExternalProvider").length > syncs)
            ScreenRig.setPickedFile("", "")
            nav.back()
            tryVerify(() => nav.depth === 0)
            tryVerify(() => frame.settled(), 5000) // slid away
        }

        function test_the_search_narrows_both_views_and_ends_when_the_page_is_left() {
            const page = frame.find("proxiesView")
            page.enterSearch()
            const type = (text) => { page.queryInput.text = text; page.search(text) }
            type("tokyo")
            tryVerify(() => tabs().count === 4) // every group holds Tokyo 01
            type("singapore")
            tryVerify(() => tabs().count === 2)
            type("nothing like this")
            tryVerify(() => frame.find("proxiesEmpty").visible)
            ScreenRig.toPage("dashboard")
            tryVerify(() => !page.isSearching)
            ScreenRig.toPage("proxies")
            tryVerify(() => tabs().count === 4)
        }
    }
}
