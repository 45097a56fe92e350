import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The dashboard's tiles in the real client on the stand-in core: the start button and its run time,
// the core status control's confirmation, both outbound mode tiles following each other (and the
// segmented one showing a press), the switch tiles and their sheets, the tile heights by the text
// scale, the detection note, the memory figure.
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
        name: "DashboardTiles"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            tryVerify(() => frame.find("dashboardPage") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            App.dashboard.saveWidgets(["networkSpeed", "outboundModeV2", "outboundMode", "trafficUsage",
                                       "networkDetection", "tunButton", "systemProxyButton", "intranetIp",
                                       "memoryInfo"])
            tryVerify(() => App.dashboard.layout.tiles.count === 9)
            waitForRendering(frame)
        }
        // Sheets of the page open in the page's own navigator on wide windows.
        function pageNavigator() {
            return Navigation.of(frame.find("dashboardPage"))
        }
        function closeRoutes() {
            for (const nav of [pageNavigator(), frame.navigator]) {
                while (nav && nav.depth > 0)
                    nav.removeRoute(nav.topRoute)
            }
        }
        // Waits until a sheet has opened and finished moving in.
        function settledSheet(name) {
            tryVerify(() => frame.find(name) !== null)
            tryVerify(() => frame.settled(), 30000)
            return frame.find(name)
        }
        function cleanup() {
            closeRoutes()
            ScreenRig.setRunning(false)
            App.dashboard.changeMode("rule")
            App.dashboard.setTunEnable(false)
        }
        function tile(name) {
            return frame.find("tile_" + name)
        }

        function test_start_button_starts_ticks_and_stops() {
            const button = frame.find("startButton")
            verify(button !== null)
            verify(button.visible)
            compare(button.width, 56)
            compare(frame.find("runTimeText").text, "00:00:00")
            mouseClick(button)
            // The look changes with the press, the proxy follows after the quiet period.
            verify(App.dashboard.startButton.running)
            tryVerify(() => ScreenRig.isStart(), 10000)
            tryVerify(() => frame.find("runTimeText").text !== "00:00:00", 30000)
            tryVerify(() => button.width > 100)
            verify(button.width <= 200)
            // Real bytes through the mixed port reach the speed and traffic tiles (direct: the seeded
            // profile's nodes lead nowhere on this machine).
            App.dashboard.changeMode("direct")
            tryVerify(() => ScreenRig.sendThroughProxy(256 * 1024), 30000)
            tryVerify(() => App.dashboard.traffic.downTotal >= 256 * 1024, 30000)
            const traffic = tile("trafficUsage")
            tryCompare(frame.find("totalUnit", frame.find("downloadLine", traffic)), "text", "KB")
            const chart = frame.find("speedChart")
            tryVerify(() => chart.renderedPoints().some(p => p.y < chart.height / 2), 30000,
                      JSON.stringify(chart.renderedPoints().slice(-4)))
            mouseClick(button)
            tryVerify(() => !ScreenRig.isStart(), 10000)
            tryVerify(() => button.width === 56)
            // Stopped: the figures are back at zero once the stop has gone through (the proxy counts
            // as stopped while the core is still being told).
            tryCompare(App.dashboard.traffic, "downTotal", 0, 30000)
            compare(frame.find("runTimeText").text, "00:00:00")
            tryCompare(frame.find("totalValue", frame.find("downloadLine", traffic)), "text", "0")
            tryCompare(frame.find("speedText"), "text", "↑ 0B/s   ↓ 0B/s")
        }

        function test_a_start_from_elsewhere_moves_the_button() {
            const button = frame.find("startButton")
            verify(ScreenRig.setRunning(true))
            tryVerify(() => button.width > 100)
            verify(ScreenRig.setRunning(false))
            tryVerify(() => button.width === 56)
        }

        // Made once the rig has published its state root.
        Component {
            id: statusWatcher
            StateValue {
                name: "coreStatusProvider"
                property var seen: []
                onValueChanged: seen = seen.concat([value])
            }
        }

        function test_core_status_asks_before_a_restart() {
            const coreStatus = createTemporaryObject(statusWatcher, root)
            tryCompare(coreStatus, "value", "connected", 10000)
            tryVerify(() => frame.find("coreConnected") !== null)
            coreStatus.seen = []
            mouseClick(frame.find("coreConnected"))
            tryVerify(() => frame.find("messageDialog") !== null)
            compare(frame.find("messageText").text, "Are you sure you want to force restart the core?")
            compare(frame.find("messageDialog").title, "Tip")
            verify(frame.find("cancelButton").visible)
            mouseClick(frame.find("cancelButton"))
            tryVerify(() => frame.find("messageDialog") === null)
            // Cancelled: no restart.
            wait(300) // no event to wait for: a restart would begin within this time
            compare(coreStatus.seen, [])
            mouseClick(frame.find("coreConnected"))
            tryVerify(() => frame.find("confirmButton") !== null)
            mouseClick(frame.find("confirmButton"))
            // The restart goes through disconnected and comes back connected.
            tryVerify(() => coreStatus.seen.indexOf("disconnected") >= 0, 10000)
            tryCompare(coreStatus, "value", "connected", 15000)
            tryVerify(() => frame.find("coreConnected") !== null)
        }

        function test_both_mode_tiles_follow_each_other() {
            const v2 = tile("outboundModeV2")
            const radio = tile("outboundMode")
            verify(v2 && radio)
            mouseClick(frame.find("modeRow_global", radio))
            tryCompare(App.dashboard.settings, "mode", "global")
            compare(frame.find("modeBar", v2).groupValue, "global")
            const direct = frame.find("modeSegment_direct", v2)
            mouseClick(direct)
            tryCompare(App.dashboard.settings, "mode", "direct")
            verify(frame.find("modeRow_direct", radio).chosen)
            // Tapping the chosen row keeps the mode.
            mouseClick(frame.find("modeRow_direct", radio))
            compare(App.dashboard.settings.mode, "direct")
        }

        // A press on a mode shows before the release, as on the library's tab bar: the pressed
        // segment's label fades, and comes back once the press ends.
        function test_a_pressed_mode_segment_fades() {
            const v2 = tile("outboundModeV2")
            const direct = frame.find("modeSegment_direct", v2)
            const label = Array.from(direct.children).find((c) => c.text !== undefined)
            compare(App.dashboard.settings.mode, "rule")
            compare(label.opacity, 1)
            mousePress(direct, direct.width / 2, direct.height / 2)
            tryVerify(() => label.opacity < 0.5, 10000, "faded while pressed")
            mouseRelease(direct, direct.width / 2, direct.height / 2)
            tryCompare(App.dashboard.settings, "mode", "direct")
            tryCompare(label, "opacity", 1, 10000)
        }

        function test_switch_tile_toggles_and_its_sheet_shows_the_same_setting() {
            const tun = tile("tunButton")
            const toggle = frame.find("tileSwitch", tun)
            compare(toggle.checked, false)
            // The switch ends as far from the card's edge as "Options" starts from the other one.
            const options = frame.find("tileOptions", tun)
            compare(Math.round(tun.width - toggle.mapToItem(tun, toggle.width, 0).x),
                    Math.round(options.mapToItem(tun, 0, 0).x))
            mouseClick(toggle)
            tryCompare(App.dashboard.settings, "tunEnable", true)
            compare(toggle.checked, true)
            wait(300) // no event to wait for: a sheet would open within this time
            compare(pageNavigator().depth, 0, "the switch opens no sheet")
            // The card elsewhere opens the sheet with the TUN row in the new position.
            mouseClick(tun, 20, 20)
            settledSheet("tunSheet")
            const row = frame.find("tunItem")
            tryVerify(() => frame.find("rowSwitch", row) !== null)
            compare(frame.find("rowSwitch", row).checked, true)
            // So does the row's switch, against the row's title.
            const rowSwitch = frame.find("rowSwitch", row)
            compare(Math.round(row.width - rowSwitch.mapToItem(row, rowSwitch.width, 0).x),
                    Math.round(frame.find("rowTitle", row).mapToItem(row, 0, 0).x))
            compare(frame.find("tunStackItem").subtitle, "mixed")
            mouseClick(row, 30, row.height / 2)
            tryCompare(App.dashboard.settings, "tunEnable", false)
            compare(toggle.checked, false)
        }

        function test_system_proxy_sheet_rows() {
            const tile = frame.find("tile_systemProxyButton")
            // The sheet's component is made by the first press, not with the tile.
            compare(tile.content.sheet, null)
            mouseClick(tile, 20, 20)
            settledSheet("systemProxySheet")
            verify(tile.content.sheet !== null)
            verify(frame.find("systemProxyItem") !== null)
            verify(frame.find("bypassDomainItem") !== null)
            const before = App.dashboard.settings.systemProxy
            mouseClick(frame.find("rowSwitch", frame.find("systemProxyItem")))
            tryCompare(App.dashboard.settings, "systemProxy", !before)
            App.dashboard.setSystemProxy(before)
        }

        function test_tile_heights_follow_the_cells() {
            compare(tile("networkSpeed").height, Theme.widgetHeight(2))
            compare(tile("outboundMode").height, Theme.widgetHeight(2))
            compare(tile("tunButton").height, Theme.widgetHeight(1))
            compare(tile("outboundModeV2").height, Theme.widgetHeight(1))
        }

        // Every tile title under `item` (the header labels of the tiles).
        function titlesIn(item, out) {
            if (item.objectName === "infoTitle")
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                titlesIn(item.children[i], out)
            return out
        }
        // The item's box in the tile's coordinates.
        function boxIn(tileItem, item) {
            const p = item.mapToItem(tileItem, 0, 0)
            return { x: p.x, y: p.y, width: item.width, height: item.height }
        }
        function meet(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        }
        // At the default window (650, rail with and without labels: 12 or 8 columns) and the narrow
        // one no title is cut, in English and in Chinese: a tile with height to spare wraps its title;
        // the detection tile, too narrow at 12 columns for its label beside the flag and the info
        // button, moves those to the value's line, where they stay clear of the label, the value and
        // each other.
        function test_tile_titles_use_their_room_data() {
            return [
                { tag: "500", width: 500, labels: false, language: "en" },
                { tag: "650", width: 650, labels: false, language: "en" },
                { tag: "650 rail labels", width: 650, labels: true, language: "en" },
                { tag: "650 zh_CN", width: 650, labels: false, language: "zh_CN" },
                { tag: "1000", width: 1000, labels: false, language: "en" },
            ]
        }
        function test_tile_titles_use_their_room(data) {
            ScreenRig.setLanguage(data.language)
            root.width = data.width
            const toggle = frame.find("railLabelToggle")
            const destination = () => frame.find("railDestination_dashboard")
            if (data.width > 600) {
                tryVerify(() => toggle !== null && destination() !== null && destination().visible)
                if (destination().showLabel !== data.labels) {
                    mouseClick(toggle)
                    tryCompare(destination(), "showLabel", data.labels)
                }
            }
            tryVerify(() => frame.find("dashboardGrid").width === frame.find("dashboardScroll").width - 32)
            waitForRendering(frame)
            const titles = titlesIn(frame.find("dashboardGrid"), [])
            verify(titles.length >= 6, "titles found: " + titles.length)
            // The column count follows the new width through the state containers, a moment later (a
            // busy machine stretches that moment): the titles are read until none is cut, and one that
            // stays cut is named.
            const cutTitles = () => titlesIn(frame.find("dashboardGrid"), []).filter((t) => t.truncated || t.cut).map((t) => {
                let tileItem = t
                while (tileItem && tileItem.objectName.indexOf("tile_") !== 0)
                    tileItem = tileItem.parent
                return (tileItem ? tileItem.objectName : "?") + ": '" + t.text + "'"
            })
            let cut = cutTitles()
            for (let waited = 0; cut.length > 0 && waited < 20000; waited += 50) {
                wait(50)
                cut = cutTitles()
            }
            compare(cut, [], "titles cut at " + data.tag)
            const tileItem = frame.find("tile_networkDetection")
            // Nor is the detected address, which matters more than the flag beside it.
            const address = frame.find("detectionAddress", tileItem)
            if (address && address.visible)
                verify(!address.truncated && !address.cut, "the address '" + address.text + "' is cut at " + data.tag)
            const parts = [frame.find("infoTitle", tileItem), frame.find("detectionInfoButton", tileItem),
                           frame.find("detectionValue", tileItem)]
            for (const flag of [frame.find("detectionFlag", tileItem), frame.find("detectionLineFlag", tileItem)]) {
                if (flag.visible)
                    parts.push(flag)
            }
            const boxes = parts.map((item) => boxIn(tileItem, item))
            for (let i = 0; i < boxes.length; ++i) {
                const b = boxes[i]
                verify(b.x >= 0 && b.y >= 0 && b.x + b.width <= tileItem.width + 0.5 && b.y + b.height <= tileItem.height + 0.5,
                       parts[i].objectName + " lies inside the tile at " + data.tag)
                for (let j = i + 1; j < boxes.length; ++j)
                    verify(!meet(b, boxes[j]), parts[i].objectName + " and " + parts[j].objectName + " apart at " + data.tag)
            }
            if (data.width > 600 && data.labels) {
                mouseClick(toggle)
                tryCompare(destination(), "showLabel", false)
            }
            ScreenRig.setLanguage("en")
            root.width = 1000
        }

        function test_detection_note_has_confirm_only() {
            mouseClick(frame.find("detectionInfoButton"))
            tryVerify(() => frame.find("messageDialog") !== null)
            compare(frame.find("messageText").text, "Relies on a third-party API, for reference only")
            verify(!frame.find("cancelButton").visible)
            mouseClick(frame.find("confirmButton"))
            tryVerify(() => frame.find("messageDialog") === null)
        }

        function test_local_address_is_read_at_start() {
            // The rig's desktop has one wired interface; the address is read without a network change.
            tryCompare(App.dashboard.addresses, "localState", "address", 30000)
            tryVerify(() => frame.find("localAddressText") !== null)
            compare(frame.find("localAddressText").text, "192.168.1.23")
        }

        function test_memory_tile_shows_a_figure() {
            tryVerify(() => App.dashboard.memory.bytes > 0, 30000)
            const unit = frame.find("memoryUnit").text
            verify(["KB", "MB", "GB"].indexOf(unit) >= 0, unit)
        }
    }
}
