import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Config
import Varnel.ScreenTest

// The advanced configuration menu: each entry opens its screen and back returns to the menu; the DNS
// screen carries its reset action; the texts follow the interface language except "DNS".
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
    }
    ConfigHelpers {
        id: ui
        frame: frame
        test: tc
    }
    Component {
        id: advancedPage
        AdvancedConfigView {}
    }

    TestCase {
        id: tc
        name: "Advanced"
        when: windowShown

        property var page: null

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            ScreenRig.setLanguage("en")
            ui.closeAll()
            frame.stop()
        }
        function init() {
            ui.closeAll()
            tc.page = ui.openPage(advancedPage)
            ui.list = findChild(tc.page, "advancedList")
        }

        function test_entries_open_their_screens_data() {
            return [
                { tag: "network (the dashboard's page)", entry: "networkEntry", screen: "networkPage", reset: false },
                { tag: "dns", entry: "dnsEntry", screen: "dnsView", reset: true },
                { tag: "geo data", entry: "geoDataEntry", screen: "geoDataConfigView", reset: false },
            ]
        }
        function test_entries_open_their_screens(data) {
            const screen = ui.open(findChild(tc.page, data.entry))
            compare(screen.objectName, data.screen)
            compare(findChild(screen, "dnsResetButton") !== null, data.reset)
            ui.back()
            tryVerify(() => ui.top() === tc.page)
        }

        function test_texts_follow_the_language_except_dns() {
            const entries = ["networkEntry", "dnsEntry", "addedRulesEntry", "geoDataEntry", "scriptEntry"]
            const english = entries.map(e => findChild(tc.page, e).title)
            compare(english, ["Network", "DNS", "Added rules", "GeoData", "Script"])
            ScreenRig.setLanguage("zh_CN")
            tryVerify(() => findChild(tc.page, "networkEntry").title !== "Network")
            const chinese = entries.map(e => findChild(tc.page, e).title)
            compare(chinese[1], "DNS")
            for (const i of [0, 2, 3, 4])
                verify(chinese[i] !== english[i], entries[i])
            ScreenRig.setLanguage("en")
            tryCompare(findChild(tc.page, "networkEntry"), "title", "Network")
        }
    }
}
