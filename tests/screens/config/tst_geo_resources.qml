import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Config
import Varnel.ScreenTest

// Geo data and resources on the real client. The stand-in core "updates" a geo file by copying it from
// the folder STANDIN_GEO_SOURCE names (here "geo-source" in the home) and refuses files it lacks.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        environment: ({ STANDIN_GEO_SOURCE: "{home}/geo-source" })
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
        id: geoPage
        GeoDataConfigView {}
    }
    Component {
        id: resourcesPage
        ResourcesView {}
    }

    TestCase {
        id: tc
        name: "GeoAndResources"
        when: windowShown

        property var page: null
        readonly property var geoFiles: ["GEOIP.dat", "GEOSITE.dat", "GEOIP.metadb", "ASN.mmdb"]

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            ui.closeAll()
            frame.stop()
        }
        function init() {
            ui.closeAll()
            for (const f of tc.geoFiles) {
                ScreenRig.removeFile(f)
                ScreenRig.removeFile("geo-source/" + f)
            }
        }
        function openGeo() {
            tc.page = ui.openPage(geoPage)
            ui.list = findChild(tc.page, "geoList")
            return tc.page
        }
        function openResources() {
            tc.page = ui.openPage(resourcesPage)
            ui.list = findChild(tc.page, "resourcesList")
            return tc.page
        }
        function dialogMessage() {
            return frame.find("messageText") ? frame.find("messageText").text : ""
        }
        function closeDialog() {
            mouseClick(frame.find("confirmButton"))
            tryVerify(() => frame.find("messageDialog") === null)
        }

        function test_geo_rows_and_their_fields() {
            openGeo()
            compare(findChild(tc.page, "geoHint").text, "If the update fails, enable the proxy first and try again.")
            compare(findChild(tc.page, "geoLastUpdateItem").subtitle, "No more info")
            compare(findChild(tc.page, "geoIntervalItem").subtitle, "24 Hours")
            const before = probe.snapshot()
            ui.tap(findChild(tc.page, "geoAutoUpdateItem"))
            tryVerify(() => probe.diff(before, probe.snapshot()).length === 1)
            compare(probe.diff(before, probe.snapshot()), ["geoAutoUpdate"])
            // The interval: 0 and -5 refused, 1 taken.
            const dialog = ui.open(findChild(tc.page, "geoIntervalItem"))
            for (const bad of ["0", "-5"]) {
                ui.typeInto(dialog.field, bad)
                mouseClick(findChild(dialog, "submitButton"))
                tryCompare(dialog.field, "errorText", "Interval must be a number", 3000)
                compare(ui.top(), dialog, "the dialog stays open")
            }
            const mid = probe.snapshot()
            ui.typeInto(dialog.field, "1")
            mouseClick(findChild(dialog, "submitButton"))
            tryCompare(findChild(tc.page, "geoIntervalItem"), "subtitle", "1 Hours")
            compare(probe.diff(mid, probe.snapshot()), ["geoUpdateInterval"])
        }

        function test_update_all_stops_at_the_first_refusal() {
            // Only the first file can be had: GEOSITE is refused, MMDB and ASN are not asked for.
            verify(ScreenRig.writeFile("geo-source/GEOIP.dat", "geoip"))
            verify(ScreenRig.writeFile("geo-source/ASN.mmdb", "asn"))
            openGeo()
            const row = findChild(tc.page, "geoUpdateAllItem")
            compare(row.subtitle, "Sync")
            ui.tap(row)
            tryVerify(() => frame.find("messageDialog") !== null, 10000)
            compare(frame.find("messageDialog").title, "GeoData")
            // The file's label, then the core's reply as it is, then the hint.
            compare(dialogMessage(), "GEOSITE: GEOSITE is not available from the geo source"
                                     + "\n\nIf the update fails, enable the proxy first and try again.")
            verify(frame.find("extraAction0") !== null, "the dialog can copy diagnostics")
            verify(ScreenRig.fileExists("GEOIP.dat"), "GEOIP was updated")
            verify(!ScreenRig.fileExists("ASN.mmdb"), "ASN was not asked for")
            closeDialog()
            tryCompare(row, "subtitle", "Sync")
            // The time row reads the files again once the run has ended.
            tryVerify(() => findChild(tc.page, "geoLastUpdateItem").subtitle.indexOf("Just now") >= 0)
        }

        function test_update_all_succeeds_with_every_file() {
            for (const f of tc.geoFiles)
                verify(ScreenRig.writeFile("geo-source/" + f, f))
            openGeo()
            ui.tap(findChild(tc.page, "geoUpdateAllItem"))
            tryVerify(() => tc.geoFiles.every(f => ScreenRig.fileExists(f)), 10000)
            wait(300) // no event to wait for: a failure would show its dialog within this time
            verify(frame.find("messageDialog") === null, "no failure is shown")
        }

        // The core row against the core executable manager: no file of the shipped core in this home
        // (missing), a shipped core, a core of the user's installed and in use.
        function test_core_row_states_data() {
            return [
                { tag: "missing", files: [], fileLine: false, source: "Source: Bundled core",
                  version: "Version info will appear after the core restarts", useBundled: false },
                { tag: "bundled", files: ["OrvaneCore"], fileLine: true, source: "Source: Bundled core",
                  version: "Version info will appear after the core restarts", useBundled: false },
                { tag: "installed", files: ["OrvaneCore", "core/OrvaneCore"], fileLine: true,
                  source: "Source: Installed custom core", version: "Version: ", useBundled: true },
            ]
        }
        function test_core_row_states(data) {
            ScreenRig.removeFile("OrvaneCore")
            ScreenRig.removeFile("core/OrvaneCore")
            for (const f of data.files)
                verify(ScreenRig.writeFile(f, "core"))
            openResources()
            const item = findChild(tc.page, "coreDataItem")
            tryVerify(() => item.info.loaded)
            compare(item.info.sourceLine, data.source)
            verify(item.info.versionLine.startsWith(data.version), item.info.versionLine)
            compare(item.info.fileDesc !== "", data.fileLine)
            compare(item.info.pathLine, "Path: " + ScreenRig.home + "/" + data.files.slice(-1).concat(["OrvaneCore"])[0])
            ui.reveal(item)
            tryVerify(() => findChild(tc.page, "installCoreChip") !== null && findChild(tc.page, "restartCoreChip") !== null)
            compare(findChild(tc.page, "useBundledChip").visible, data.useBundled)
        }

        function test_use_bundled_deletes_the_users_core_only_after_a_yes_data() {
            return [
                { tag: "cancel", button: "cancelButton", deleted: false },
                { tag: "dismissed", button: "", deleted: false },
                { tag: "confirm", button: "confirmButton", deleted: true },
            ]
        }
        function test_use_bundled_deletes_the_users_core_only_after_a_yes(data) {
            verify(ScreenRig.writeFile("core/OrvaneCore", "core"))
            openResources()
            const item = findChild(tc.page, "coreDataItem")
            tryVerify(() => item.info.loaded && item.info.installedExists)
            const chip = findChild(tc.page, "useBundledChip")
            tryVerify(() => chip.visible)
            ui.reveal(item)
            mouseClick(chip)
            tryVerify(() => frame.find("messageDialog") !== null)
            compare(frame.find("messageDialog").title, "Use Bundled")
            if (data.button !== "")
                mouseClick(frame.find(data.button))
            else
                ui.nav().back()
            tryVerify(() => frame.find("messageDialog") === null)
            if (!data.deleted) {
                wait(300) // no event to wait for: a deletion would happen within this time
                verify(ScreenRig.fileExists("core/OrvaneCore"))
                return
            }
            tryVerify(() => !ScreenRig.fileExists("core/OrvaneCore"), 10000)
            tryVerify(() => item.info.loaded && !item.info.installedExists, 10000)
            tryCompare(item.info, "sourceLine", "Source: Bundled core")
        }

        function test_geo_row_update_without_a_source_is_a_failure() {
            ScreenRig.writeFile("GEOIP.dat", "old")
            openResources()
            const row = findChild(tc.page, "geoItem_GEOIP")
            ui.reveal(row)
            tryVerify(() => findChild(row, "syncGeoChip") !== null)
            mouseClick(findChild(row, "syncGeoChip"))
            tryVerify(() => frame.find("messageDialog") !== null, 10000)
            compare(frame.find("messageDialog").title, "Tip")
            // The core's reply is the whole message.
            compare(dialogMessage(), "GEOIP is not available from the geo source")
            closeDialog()
            compare(ScreenRig.readFile("GEOIP.dat"), "old", "the file stays as it was")
        }

        function test_geo_addresses_data() {
            return [
                { tag: "reset offered and taken", action: "reset", expect: "default" },
                { tag: "a new address", action: "type", text: "https://mirror.test/geoip.dat", expect: "https://mirror.test/geoip.dat" },
                { tag: "not a url", action: "type", text: "mirror.test/geoip.dat", expect: "unchanged", message: "Invalid URL" },
                { tag: "empty text does nothing", action: "type", text: "", expect: "open" },
            ]
        }
        function test_geo_addresses(data) {
            App.config.setField("geoXUrl.geoip", "https://old.test/geoip.dat")
            openResources()
            const row = findChild(tc.page, "geoItem_GEOIP")
            tryCompare(row, "url", "https://old.test/geoip.dat")
            ui.reveal(row)
            mouseClick(findChild(row, "editGeoUrlChip"))
            tryVerify(() => ui.top() !== tc.page && findChild(ui.top(), "urlField") !== null)
            const dialog = ui.top()
            compare(dialog.title, "GEOIP")
            verify(findChild(dialog, "resetButton").visible, "Reset is offered while the text is not the default")
            if (data.action === "reset") {
                mouseClick(findChild(dialog, "resetButton"))
            } else {
                ui.typeInto(findChild(dialog, "urlField"), data.text)
                mouseClick(findChild(dialog, "submitButton"))
            }
            if (data.expect === "open") {
                wait(200) // no event to wait for: the dialog would close within this time
                compare(ui.top(), dialog)
                ui.back()
                compare(row.url, "https://old.test/geoip.dat")
                return
            }
            tryVerify(() => ui.top() === tc.page || frame.find("messageDialog") !== null)
            if (data.message) {
                tryVerify(() => frame.find("messageDialog") !== null)
                compare(frame.find("messageDialog").title, "GEOIP")
                compare(dialogMessage(), data.message)
                closeDialog()
                compare(row.url, "https://old.test/geoip.dat")
                return
            }
            const expected = data.expect === "default" ? ConfigTexts.defaultGeoUrl("geoip") : data.expect
            tryCompare(row, "url", expected)
        }
    }
}
