import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Config
import Varnel.ScreenTest

// The DNS page on the real client: each row writes its one field of the DNS section (or the override
// flag) and, with the override on, the core is set up again with a config.yaml that carries the new
// value; the reset asks first and restores the whole section, the override switch staying.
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
        id: dnsPage
        DnsView {}
    }

    TestCase {
        id: tc
        name: "Dns"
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
            tc.page = ui.openPage(dnsPage)
            ui.list = findChild(tc.page, "dnsListView")
        }
        function row(name) {
            const r = findChild(tc.page, name)
            verify(r !== null, name)
            return r
        }
        function configYaml() {
            return ScreenRig.readFile("config.yaml")
        }

        function test_0_the_override_switch_writes_its_flag_alone() {
            const before = probe.snapshot()
            const was = row("overrideDnsItem").checked
            ui.tap(row("overrideDnsItem"))
            tryCompare(row("overrideDnsItem"), "checked", !was)
            compare(probe.diff(before, probe.snapshot()), ["overrideDns"])
            if (!row("overrideDnsItem").checked)
                ui.tap(row("overrideDnsItem"))
            tryCompare(row("overrideDnsItem"), "checked", true)
        }

        // With the override on, every row's change reaches the configuration the core is set up with.
        // Rows scrolled under the title fade out there instead of showing half a line: the page frame
        // lays the fade over the top of the list it watches, in the page's colour.
        function test_rows_scrolled_under_the_title_fade_out() {
            const list = ui.list
            const fade = findChild(tc.page, "scrolledEdgeFade")
            verify(fade !== null, "the page has a fade")
            tryVerify(() => list.contentHeight > list.height)
            list.contentY = list.originY
            tryVerify(() => !fade.visible)
            list.contentY = list.originY + 37
            tryVerify(() => fade.visible)
            const top = fade.mapToItem(list, 0, 0)
            verify(Math.abs(top.x) < 0.5 && Math.abs(top.y) < 0.5, "at the list's top: " + top.x + "," + top.y)
            verify(fade.width === list.width && fade.height >= 12)
            compare(fade.color, tc.page.backgroundColor)
            list.contentY = list.originY
            tryVerify(() => !fade.visible)
        }

        function test_rows_write_one_field_data() {
            return [
                { tag: "status", row: "statusItem", kind: "switch", field: "dns.enable", yaml: "enable: false" },
                { tag: "listen (blanks)", row: "listenItem", kind: "input", text: "   ", field: "dns.listen", value: "   ",
                  yaml: "listen: \"   \"" },
                { tag: "use hosts", row: "useHostsItem", kind: "switch", field: "dns.useHosts", yaml: "use-hosts: false" },
                { tag: "use system hosts", row: "useSystemHostsItem", kind: "switch", field: "dns.useSystemHosts",
                  yaml: "use-system-hosts: false" },
                { tag: "ipv6", row: "dnsIpv6Item", kind: "switch", field: "dns.ipv6" },
                { tag: "respect rules", row: "respectRulesItem", kind: "switch", field: "dns.respectRules",
                  yaml: "respect-rules: true" },
                { tag: "prefer h3", row: "preferH3Item", kind: "switch", field: "dns.preferH3", yaml: "prefer-h3: true" },
                { tag: "dns mode", row: "dnsModeItem", kind: "option", option: 2, field: "dns.enhancedMode", value: "redirHost",
                  yaml: "enhanced-mode: \"redir-host\"" },
                { tag: "fake-ip range", row: "fakeIpRangeItem", kind: "input", text: "10.8.0.1/16", field: "dns.fakeIpRange",
                  value: "10.8.0.1/16", yaml: "10.8.0.1/16" },
                { tag: "fake-ip filter", row: "fakeIpFilterItem", kind: "listAdd", text: "*.home.test", field: "dns.fakeIpFilter",
                  yaml: "*.home.test" },
                { tag: "default nameserver", row: "defaultNameserverItem", kind: "listAdd", text: "10.0.0.53",
                  field: "dns.defaultNameserver", yaml: "10.0.0.53" },
                { tag: "nameserver policy", row: "nameserverPolicyItem", kind: "mapAdd", key: "+.corp.test",
                  text: "10.0.0.1;10.0.0.2", field: "dns.nameserverPolicy", yaml: "+.corp.test" },
                { tag: "nameserver", row: "nameserverItem", kind: "listAdd", text: "https://resolver.test/dns-query",
                  field: "dns.nameserver", yaml: "https://resolver.test/dns-query" },
                { tag: "fallback", row: "fallbackItem", kind: "listAdd", text: "tls://10.0.0.9", field: "dns.fallback",
                  yaml: "tls://10.0.0.9" },
                { tag: "proxy nameserver", row: "proxyServerNameserverItem", kind: "listAdd", text: "10.0.0.8",
                  field: "dns.proxyServerNameserver", yaml: "10.0.0.8" },
                { tag: "geoip", row: "geoipItem", kind: "switch", field: "dns.fallbackFilter.geoip", yaml: "geoip: false" },
                { tag: "geoip code (lower case kept)", row: "geoipCodeItem", kind: "input", text: "de",
                  field: "dns.fallbackFilter.geoipCode", value: "de", yaml: "geoip-code: \"de\"" },
                { tag: "geosite", row: "geositeItem", kind: "listAdd", text: "category-ads", field: "dns.fallbackFilter.geosite",
                  yaml: "category-ads" },
                { tag: "ipcidr", row: "ipcidrItem", kind: "listAdd", text: "not a cidr", field: "dns.fallbackFilter.ipcidr",
                  yaml: "not a cidr" },
                { tag: "domain", row: "domainItem", kind: "listAdd", text: "+.blocked.test", field: "dns.fallbackFilter.domain",
                  yaml: "+.blocked.test" },
            ]
        }
        function test_rows_write_one_field(data) {
            App.config.setField("overrideDns", true)
            const r = row(data.row)
            const before = probe.snapshot()
            const wasChecked = r.checked
            if (data.kind === "switch") {
                ui.tap(r)
            } else if (data.kind === "option") {
                const dialog = ui.open(r)
                mouseClick(dialog.rows.itemAt(data.option))
            } else if (data.kind === "input") {
                const dialog = ui.open(r)
                ui.typeInto(dialog.field, data.text)
                mouseClick(findChild(dialog, "submitButton"))
            } else {
                const page = ui.open(r)
                mouseClick(findChild(page.scaffold, "addAction"))
                tryVerify(() => ui.top() !== page && findChild(ui.top(), "valueInput") !== null)
                const add = ui.top()
                if (data.kind === "mapAdd")
                    ui.typeInto(findChild(add, "keyInput"), data.key)
                ui.typeInto(findChild(add, "valueInput"), data.text)
                mouseClick(findChild(add, "confirmButton"))
                tryVerify(() => ui.top() === page)
                ui.back()
            }
            tryVerify(() => probe.diff(before, probe.snapshot()).length > 0, 3000, "something was written")
            compare(probe.diff(before, probe.snapshot()), [data.field])
            const now = probe.value(probe.snapshot(), data.field)
            if (data.kind === "switch")
                compare(now, !wasChecked)
            else if (data.value !== undefined)
                compare(now, data.value)
            else if (data.kind === "listAdd")
                compare(now[now.length - 1], data.text)
            else
                verify(now.some(e => e.key === data.key && e.value === data.text))
            // The core is set up again from the new section.
            if (data.yaml)
                tryVerify(() => configYaml().indexOf(data.yaml) >= 0, 5000, "config.yaml has " + data.yaml)
            tryVerify(() => ui.top() === tc.page)
        }

        function test_the_mode_row_shows_the_value_name_and_the_core_gets_the_stored_text() {
            App.config.setField("dns.enhancedMode", "fakeIp")
            tryCompare(row("dnsModeItem"), "subtitle", "fakeIp")
            App.config.setField("overrideDns", true)
            tryVerify(() => configYaml().indexOf("enhanced-mode: \"fake-ip\"") >= 0, 5000)
        }

        function test_empty_texts_are_refused_data() {
            return [
                { tag: "listen", row: "listenItem", message: "Listen cannot be empty" },
                { tag: "fake-ip range", row: "fakeIpRangeItem", message: "Fakeip range cannot be empty" },
                { tag: "geoip code", row: "geoipCodeItem", message: "Geoip code cannot be empty" },
            ]
        }
        function test_empty_texts_are_refused(data) {
            const before = probe.snapshot()
            const dialog = ui.open(row(data.row))
            verify(!findChild(dialog, "resetButton").visible, "no Reset on this page")
            ui.typeInto(dialog.field, "")
            mouseClick(findChild(dialog, "submitButton"))
            tryCompare(dialog.field, "errorText", data.message, 3000)
            compare(ui.top(), dialog, "the dialog stays open")
            ui.back()
            compare(probe.diff(before, probe.snapshot()), [])
        }

        function test_reset_data() {
            return [
                { tag: "cancel", button: "cancelButton", reset: false },
                { tag: "dismissed", button: "", reset: false },
                { tag: "confirm", button: "confirmButton", reset: true },
            ]
        }
        function test_reset(data) {
            App.config.setField("overrideDns", true)
            App.config.setField("dns.fakeIpRange", "10.7.0.1/16")
            App.config.setField("dns.nameserver", ["tls://10.0.0.1"])
            App.config.setField("dns.fallbackFilter.geoipCode", "US")
            App.config.setField("allowLan", true)
            tryCompare(row("fakeIpRangeItem"), "subtitle", "10.7.0.1/16")
            const before = probe.snapshot()
            mouseClick(findChild(tc.page, "dnsResetButton"))
            tryVerify(() => frame.find("messageDialog") !== null)
            compare(frame.find("messageText").text, "Make sure to reset")
            compare(frame.find("messageDialog").title, "Reset")
            if (data.button !== "")
                mouseClick(frame.find(data.button))
            else
                ui.nav().back()
            tryVerify(() => frame.find("messageDialog") === null)
            if (!data.reset) {
                wait(100) // no event to wait for: a write would land within this time
                compare(probe.diff(before, probe.snapshot()), [])
                return
            }
            tryVerify(() => probe.diff(before, probe.snapshot()).length > 0, 5000)
            const after = probe.snapshot()
            const changed = probe.diff(before, after)
            compare(changed.sort(), ["dns.fakeIpRange", "dns.fallbackFilter.geoipCode", "dns.nameserver"])
            compare(probe.value(after, "dns.fallbackFilter.geoipCode"), "CN")
            compare(probe.value(after, "dns.fakeIpRange"), "198.18.0.1/16")
            compare(probe.value(after, "overrideDns"), true, "the override switch stays")
            compare(probe.value(after, "allowLan"), true, "other settings stay")
            tryCompare(row("fakeIpRangeItem"), "subtitle", "198.18.0.1/16")
            // Once more with every field at its default: nothing changes.
            const again = probe.snapshot()
            mouseClick(findChild(tc.page, "dnsResetButton"))
            tryVerify(() => frame.find("messageDialog") !== null)
            mouseClick(frame.find("confirmButton"))
            tryVerify(() => frame.find("messageDialog") === null)
            wait(100) // no event to wait for: a write would land within this time
            compare(probe.diff(again, probe.snapshot()), [])
        }

        function test_an_unchanged_list_page_writes_an_equal_list() {
            const before = probe.snapshot()
            ui.open(row("nameserverItem"))
            ui.back()
            wait(100) // no event to wait for: a write would land within this time
            compare(probe.diff(before, probe.snapshot()), [])
        }
    }
}
