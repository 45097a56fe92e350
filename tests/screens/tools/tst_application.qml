import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The application settings in the narrow view, opened from the tools page: the switches read the
// defaults on a first start, each tap writes its field alone, and what was switched is what the
// client reads after a restart. Closing the window follows "Minimize on exit".
Item {
    id: root
    width: 500
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "tools"
    }

    // Bound once the client runs (the state root exists only then), again after a restart.
    Component {
        id: settingsComponent
        StateValue { name: "appSettingProvider" }
    }
    property StateValue settings: null

    TestCase {
        name: "ApplicationSettings"
        when: windowShown

        readonly property var fields: ["minimizeOnExit", "autoLaunch", "silentLaunch", "autoRun", "isAnimateToPage",
                                       "openLogs", "closeConnections", "onlyStatisticsProxy", "autoCheckUpdate"]

        function bindSettings() {
            if (root.settings)
                root.settings.destroy()
            root.settings = settingsComponent.createObject(root)
            tryVerify(() => root.settings.value !== undefined && root.settings.value !== null)
        }

        // The application settings as the preferences file holds them (null before the first save).
        function savedSettings() {
            function search(v) {
                if (typeof v === "string") {
                    try {
                        return search(JSON.parse(v))
                    } catch (e) {
                        return null
                    }
                }
                if (v === null || typeof v !== "object")
                    return null
                if (v.minimizeOnExit !== undefined)
                    return v
                for (const k in v) {
                    const found = search(v[k])
                    if (found)
                        return found
                }
                return null
            }
            const text = ScreenRig.readFile("shared_preferences.json")
            return text === "" ? null : search(text)
        }

        function initTestCase() {
            verify(frame.start())
            bindSettings()
            tryVerify(() => frame.find("applicationEntry") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function openPage() {
            const entry = frame.find("applicationEntry")
            tryVerify(() => entry.visible && entry.height > 0)
            // The page strip has finished sliding to the tools page: a tap during the slide goes nowhere.
            let strip = entry.parent
            while (strip && strip.moving === undefined)
                strip = strip.parent
            verify(strip !== null, "the entry sits in the page strip")
            tryVerify(() => !strip.moving && entry.mapToItem(null, 0, 0).x === 0, 3000)
            // The section lays its rows out on a later polish (until then they lie on one another).
            tryVerify(() => frame.find("aboutEntry").y > 0, 5000)
            mouseClick(entry)
            tryVerify(() => frame.find("applicationSettingView") !== null, 3000)
            const page = frame.find("applicationSettingView")
            tryVerify(() => page.visible && page.width > 0)
            // The container transform has finished growing.
            tryVerify(() => frame.settled(), 5000)
            return page
        }
        function closePage() {
            const page = frame.find("applicationSettingView")
            Navigation.of(page).back()
            tryVerify(() => frame.find("applicationSettingView") === null, 3000)
        }
        function switchOf(field) {
            const row = frame.find(field + "Item")
            return frame.find("rowSwitch", row)
        }
        function states() {
            return fields.map((f) => switchOf(f).checked)
        }

        function test_1_first_start_defaults_then_each_tap_writes_one_field() {
            openPage()
            // The rig's seed turns the automatic update check off; every other switch is the default.
            compare(states(), [true, false, false, false, true, false, true, false, false])
            for (let i = 0; i < fields.length; ++i) {
                const before = Object.assign({}, root.settings.value)
                const row = frame.find(fields[i] + "Item")
                const list = frame.find("applicationSettings")
                const y = row.mapToItem(list, 0, 0).y
                if (y + row.height > list.height) {
                    list.contentY += y + row.height - list.height
                    waitForRendering(list, 1000)
                }
                mouseClick(row)
                tryVerify(() => root.settings.value[fields[i]] === !before[fields[i]])
                for (const key in before) {
                    if (key !== fields[i])
                        compare(JSON.stringify(root.settings.value[key]), JSON.stringify(before[key]), key)
                }
                tryCompare(switchOf(fields[i]), "checked", !before[fields[i]])
            }
            compare(states(), [false, true, true, true, false, true, false, true, true])
            // A tap on the switch itself writes its new position as well.
            mouseClick(switchOf("autoRun"))
            tryVerify(() => root.settings.value.autoRun === false)
            mouseClick(switchOf("autoRun"))
            tryVerify(() => root.settings.value.autoRun === true)
            closePage()
        }

        function test_2_the_switches_survive_a_restart() {
            // The settings are saved after a quiet moment; the client then ends and starts again.
            tryVerify(() => {
                const saved = savedSettings()
                return saved !== null && fields.every(f => saved[f] === root.settings.value[f])
            }, 5000, "the settings were saved")
            tryVerify(() => frame.settled(), 5000)
            verify(frame.restart())
            tryVerify(() => frame.find("applicationEntry") !== null)
            bindSettings()
            compare(root.settings.value.minimizeOnExit, false)
            compare(root.settings.value.autoCheckUpdate, true)
            openPage()
            compare(states(), [false, true, true, true, false, true, false, true, true])
            closePage()
        }

        function test_3_closing_the_window_follows_minimize_on_exit() {
            ScreenRig.clearCalls()
            // Off (from the first case): the client ends.
            Shell.backOrExit()
            // Once, or twice when the exit's own limit ran out first on a busy machine.
            tryVerify(() => ScreenRig.exits() >= 1, 3000)
            compare(ScreenRig.hides(), 0)
            openPage()
            mouseClick(frame.find("minimizeOnExitItem"))
            tryVerify(() => root.settings.value.minimizeOnExit === true)
            closePage()
            Shell.backOrExit()
            tryVerify(() => ScreenRig.hides() === 1, 3000)
        }
    }
}
