import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Config
import Varnel.ScreenTest

// The basic configuration on the real client: the rows' defaults, each row writing exactly its one
// field (switch, options, input and map rows), the user-agent dialog that writes only what is chosen,
// and the ports dialog's checks.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
    }
    SettingsProbe {
        id: probe
    }
    ConfigHelpers {
        id: ui
        frame: frame
        test: tc
    }
    Component {
        id: configPage
        ConfigView {}
    }

    TestCase {
        id: tc
        name: "BasicConfig"
        when: windowShown

        property var page: null

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            ui.closeAll()
            frame.stop()
        }
        function init() {
            ui.closeAll()
            tc.page = ui.openPage(configPage)
            ui.list = findChild(tc.page, "generalItems")
        }
        function row(name) {
            const r = findChild(tc.page, name)
            verify(r !== null, name)
            return r
        }
        function switchOf(r) { return findChild(r, "rowSwitch") }

        function test_1_defaults() {
            const expected = {
                logLevelItem: "error",
                uaItem: "Default",
                keepAliveIntervalItem: "30 Seconds",
                testUrlItem: ConfigTexts.defaultTestUrl(),
                portItem: String(ScreenRig.mixedPort()),
                hostsItem: "Add Hosts",
            }
            for (const name in expected)
                compare(row(name).subtitle, expected[name], name)
            const switches = { ipv6Item: false, allowLanItem: false, unifiedDelayItem: true,
                               appendSystemDnsItem: false, findProcessItem: true, tcpConcurrentItem: true,
                               geodataLoaderItem: true, externalControllerItem: false }
            for (const name in switches) {
                compare(row(name).checked, switches[name], name)
                compare(switchOf(row(name)).checked, switches[name], name + " (switch)")
            }
        }

        // Each row writes one field: the settings differ from before in that field alone.
        function test_rows_write_one_field_data() {
            return [
                { tag: "log level", row: "logLevelItem", kind: "option", option: 0, path: "logLevel", value: "debug" },
                { tag: "user agent", row: "uaItem", kind: "option", option: 2, path: "globalUa",
                  value: ConfigTexts.userAgentOptions()[2] },
                { tag: "keep-alive", row: "keepAliveIntervalItem", kind: "input", text: "-5", path: "keepAliveInterval", value: -5 },
                { tag: "keep-alive reset", row: "keepAliveIntervalItem", kind: "reset", path: "keepAliveInterval", value: 30,
                  before: { field: "keepAliveInterval", value: 45 } },
                { tag: "test url", row: "testUrlItem", kind: "input", text: "https://probe.test/generate_204",
                  path: "app.testUrl", value: "https://probe.test/generate_204" },
                { tag: "hosts", row: "hostsItem", kind: "mapAdd", key: "router.test", text: "127.0.0.9",
                  path: "hosts", value: [{ key: "router.test", value: "127.0.0.9" }] },
                // Switch rows write the other of their two values.
                { tag: "ipv6", row: "ipv6Item", kind: "switch", path: "ipv6", values: [false, true] },
                { tag: "allow lan", row: "allowLanItem", kind: "switch", path: "allowLan", values: [false, true] },
                { tag: "unified delay", row: "unifiedDelayItem", kind: "switch", path: "unifiedDelay", values: [true, false] },
                { tag: "append system dns", row: "appendSystemDnsItem", kind: "switch", path: "network.appendSystemDns",
                  values: [false, true] },
                { tag: "find process", row: "findProcessItem", kind: "switch", path: "findProcessMode",
                  values: ["always", "off"] },
                { tag: "tcp concurrent", row: "tcpConcurrentItem", kind: "switch", path: "tcpConcurrent", values: [true, false] },
                { tag: "geodata loader", row: "geodataLoaderItem", kind: "switch", path: "geodataLoader",
                  values: ["memconservative", "standard"] },
                { tag: "external controller", row: "externalControllerItem", kind: "switch", path: "externalController",
                  values: ["close", "open"] },
            ]
        }
        function test_rows_write_one_field(data) {
            if (data.before)
                App.config.setField(data.before.field, data.before.value)
            const r = row(data.row)
            const before = probe.snapshot()
            let expected = data.value
            if (data.values) {
                const was = probe.value(before, data.path)
                expected = was === data.values[0] ? data.values[1] : data.values[0]
            }
            if (data.kind === "switch") {
                ui.tap(r)
            } else if (data.kind === "option") {
                const dialog = ui.open(r)
                mouseClick(dialog.rows.itemAt(data.option))
            } else if (data.kind === "input" || data.kind === "reset") {
                const dialog = ui.open(r)
                if (data.kind === "reset") {
                    mouseClick(findChild(dialog, "resetButton"))
                } else {
                    ui.typeInto(dialog.field, data.text)
                    mouseClick(findChild(dialog, "submitButton"))
                }
            } else if (data.kind === "mapAdd") {
                const page = ui.open(r)
                mouseClick(findChild(page.scaffold, "addAction"))
                tryVerify(() => ui.top() !== page && findChild(ui.top(), "keyInput") !== null)
                const add = ui.top()
                ui.typeInto(findChild(add, "keyInput"), data.key)
                ui.typeInto(findChild(add, "valueInput"), data.text)
                mouseClick(findChild(add, "confirmButton"))
                tryVerify(() => ui.top() === page, 3000, "the add dialog closed")
                ui.back()
            }
            tryVerify(() => probe.diff(before, probe.snapshot()).length > 0, 3000, "something was written")
            compare(probe.diff(before, probe.snapshot()), [data.path])
            compare(JSON.stringify(probe.value(probe.snapshot(), data.path)), JSON.stringify(expected))
            if (data.values)
                tryCompare(r, "checked", expected === r.checkedValue)
            // The dialog or page is gone and the row shows the new value.
            tryVerify(() => ui.top() === tc.page)
        }

        function test_a_switch_flipped_itself_writes_its_new_position() {
            const r = row("allowLanItem")
            const was = r.checked
            const before = probe.snapshot()
            ui.reveal(r)
            mouseClick(switchOf(r))
            tryVerify(() => r.checked === !was)
            compare(probe.diff(before, probe.snapshot()), ["allowLan"])
        }

        function test_dismissed_dialogs_write_nothing_data() {
            return [
                { tag: "user agent", row: "uaItem", before: { field: "globalUa", value: "KestrixDesk/1.4.2" } },
                { tag: "log level", row: "logLevelItem" },
                { tag: "keep-alive", row: "keepAliveIntervalItem" },
                { tag: "hosts (back without a change still writes the map)", row: "hostsItem", page: true },
            ]
        }
        function test_dismissed_dialogs_write_nothing(data) {
            if (data.before)
                App.config.setField(data.before.field, data.before.value)
            tryVerify(() => data.before === undefined || row(data.row).value === data.before.value)
            const before = probe.snapshot()
            ui.open(row(data.row))
            ui.back()
            wait(200) // no event to wait for: a write would land within this time
            compare(probe.diff(before, probe.snapshot()), [])
        }

        function test_choosing_default_user_agent_stores_none() {
            App.config.setField("globalUa", "KestrixPocket/2.0.3")
            tryCompare(row("uaItem"), "subtitle", "KestrixPocket/2.0.3")
            const dialog = ui.open(row("uaItem"))
            mouseClick(dialog.rows.itemAt(0))
            tryCompare(row("uaItem"), "subtitle", "Default")
            // None, not the text "Default": the record holds no user agent at all.
            compare(probe.value(probe.snapshot(), "globalUa"), null)
        }

        function test_invalid_input_keeps_the_dialog_open_data() {
            return [
                { tag: "keep-alive empty", row: "keepAliveIntervalItem", text: "", message: "Interval cannot be empty" },
                { tag: "keep-alive text", row: "keepAliveIntervalItem", text: "3s", message: "Interval must be a number" },
                { tag: "test url scheme", row: "testUrlItem", text: "probe.test", message: "Test URL must be a URL" },
            ]
        }
        function test_invalid_input_keeps_the_dialog_open(data) {
            const before = probe.snapshot()
            const dialog = ui.open(row(data.row))
            ui.typeInto(dialog.field, data.text)
            mouseClick(findChild(dialog, "submitButton"))
            tryCompare(dialog.field, "errorText", data.message, 3000)
            compare(ui.top(), dialog)
            ui.back()
            compare(probe.diff(before, probe.snapshot()), [])
        }
    }
}
