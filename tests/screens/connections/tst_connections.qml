import QtQuick
import QtTest
import Varnel.App
import Varnel.ScreenTest

// The connections page on the real client over the stand-in core, which reports eight made-up live
// connections (environment.txt): rows with their route, the rule chip narrowing the list to its rule,
// the search, the details of a row, closing one and closing all.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "running"]
        page: "connections"
        single: true
    }

    TestCase {
        name: "Connections"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            // The list comes a moment after the page: its body loads asynchronously.
            tryVerify(() => page() !== null && page().list !== null, 10000, "the page and its list are there")
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            page().handleExitSearching()
            for (const k of page().keywords.slice())
                page().deleteKeyword(k)
            tryVerify(() => rows() === 8, 10000, "all eight connections are listed")
        }

        function page() {
            return frame.find("connectionsPage")
        }
        function rows() {
            return page().viewModel.model.count
        }
        function rowAt(i) {
            const list = page().list
            return list ? list.itemAtIndex(i) : null
        }
        // Waits until the list has laid out the row with that key at that place.
        function rowIs(i, key) {
            tryVerify(() => rowAt(i) !== null && rowAt(i).key === key, 10000, "row " + i + " is " + key)
            return rowAt(i)
        }
        function chipsOf(row) {
            const out = []
            const strip = frame.find("trackerChips", row)
            const line = strip.contentItem.children[0]
            for (let i = 0; i < line.children.length; ++i) {
                if (line.children[i].objectName === "trackerChip")
                    out.push(line.children[i])
            }
            return out
        }
        function keysShown() {
            const out = []
            for (let i = 0; i < rows(); ++i) {
                const item = rowAt(i)
                if (item)
                    out.push(item.key)
            }
            return out
        }

        function test_a_rows_show_destination_age_process_traffic_and_route() {
            compare(page().title, "Connections")
            const first = rowIs(0, "synthetic-1")
            compare(first.desc, "tcp://s1.synthetic.test/10.0.0.1:443")
            verify(/ · mail · .* ↑ .* ↓$/.test(first.sourceText), first.sourceText)
            compare(chipsOf(first).map(c => c.label),
                    ["Rule: DOMAIN-SUFFIX(synthetic.test)", "node-1", "Proxy"])
            // A direct one: its rule without a payload, one chain.
            compare(chipsOf(rowIs(2, "synthetic-3")).map(c => c.label), ["Rule: MATCH", "DIRECT"])
            verify(frame.find("closeConnectionButton", first).visible)
            verify(!frame.find("connectionsEmpty").visible)
        }

        function test_b_the_rule_chip_narrows_to_its_rule_and_deleting_it_restores() {
            mouseClick(chipsOf(rowIs(0, "synthetic-1"))[0])
            compare(page().keywords, ["DOMAIN-SUFFIX(synthetic.test)"])
            wait(100) // no event to wait for: a details sheet would open within this time
            verify(frame.find("trackerDetailsSheet") === null, "a chip does not also open the row's details")
            // Six of the eight go through the proxy by that rule.
            tryVerify(() => rows() === 6)
            rowIs(1, "synthetic-2")
            verify(keysShown().indexOf("synthetic-3") < 0)
            // A chain chip as a second keyword: only that node's connection stays.
            mouseClick(chipsOf(rowIs(0, "synthetic-1"))[1])
            compare(page().keywords, ["DOMAIN-SUFFIX(synthetic.test)", "node-1"])
            tryVerify(() => rows() === 1)
            rowIs(0, "synthetic-1")
            page().deleteKeyword("node-1")
            page().deleteKeyword("DOMAIN-SUFFIX(synthetic.test)")
            tryVerify(() => rows() === 8)
        }

        function test_c_the_search_matches_host_and_destination_trimmed() {
            page().enterSearch()
            const field = page().queryInput
            tryVerify(() => field.activeFocus)
            for (const c of " 10.0.0.5")
                keyClick(c)
            tryVerify(() => rows() === 1)
            rowIs(0, "synthetic-5")
            page().handleClear()
            tryVerify(() => rows() === 8)
            for (const c of "S2.SYNTH")
                keyClick(c)
            tryVerify(() => rows() === 1)
            rowIs(0, "synthetic-2")
        }

        function test_d_a_row_opens_its_details_beside_the_list() {
            mouseClick(rowIs(0, "synthetic-1"), 40, 10)
            let sheet = null
            tryVerify(() => (sheet = frame.find("trackerDetailsSheet")) !== null)
            compare(sheet.sheetType, "sideSheet")
            compare(sheet.title, "Connection details")
            const rule = frame.find("detailEntry_rule", sheet)
            verify(rule)
            compare(frame.find("detailValue", rule).text, "DOMAIN-SUFFIX(synthetic.test)")
            verify(frame.find("detailEntry_creationTime", sheet))
            verify(frame.find("detailEntry_host", sheet))
            // The chains in their order, against the end.
            const strip = frame.find("detailChains", sheet)
            const chips = []
            for (let i = 0; i < strip.children.length; ++i) {
                if (strip.children[i].objectName === "detailChain")
                    chips.push(strip.children[i])
            }
            chips.sort((a, b) => a.x - b.x)
            compare(chips.map(c => c.label), ["node-1", "Proxy"])
            fuzzyCompare(chips[1].x + chips[1].width, strip.width, 1)
            // The details are one text: select all takes every entry and the chains, and a copy takes
            // it whole, one line per entry.
            const view = frame.find("trackerDetailView", sheet)
            view.forceActiveFocus()
            // Select all takes every entry and the chains.
            keySequence(StandardKey.SelectAll)
            const all = view.selectedText()
            verify(all.indexOf("DOMAIN-SUFFIX(synthetic.test)") >= 0)
            verify(all.indexOf("node-1, Proxy") >= 0, all)
            verify(all.split("\n").length >= 3, all)
            keySequence(StandardKey.Copy)
            tryVerify(() => ScreenRig.copiedTexts().indexOf(all) >= 0)
            frame.navigator.pop()
            tryVerify(() => frame.find("trackerDetailsSheet") === null)
        }

        function test_e_closing_one_removes_its_row() {
            const row = rowIs(3, "synthetic-4")
            const key = row.key
            mouseClick(frame.find("closeConnectionButton", row))
            tryVerify(() => keysShown().indexOf(key) < 0)
            verify(frame.find("trackerDetailsSheet") === null, "the button does not also open the row's details")
        }

        function test_f_closing_all_empties_the_page() {
            mouseClick(frame.find("closeAllButton"))
            tryVerify(() => rows() === 0 && frame.find("connectionsEmpty").visible, 10000)
            compare(frame.find("nullStatusLabel", frame.find("connectionsEmpty")).text, "No Connections yet")
        }
    }
}
