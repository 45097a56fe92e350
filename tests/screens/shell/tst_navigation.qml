import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The home shell on the real client: destinations change the page, the bar gives way to the rail
// beyond 600, pages are kept or released as their destination says, captions follow the language, and
// a screen module's page replaces the placeholder.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
    }

    TestCase {
        name: "Navigation"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            root.width = 1000
            // A case that made a second root view (a page alone) had it report its own size: the
            // frame's is the view again, so the shell lays itself out for 1000.
            Shell.reportViewSize(frame.width, frame.height)
            tryCompare(home(), "mobile", false)
            ScreenRig.toPage("dashboard")
            tryCompare(home().pages, "position", 0)
        }

        // What a case opened over the tools page or the window goes, also after a failure.
        function cleanup() {
            const tools = frame.find("toolsPage")
            for (const nav of [tools ? Navigation.of(tools) : null, frame.navigator]) {
                while (nav && nav.depth > 0)
                    nav.removeRoute(nav.topRoute)
            }
        }

        function home() {
            return frame.find("homeShell")
        }
        function shownLabel() {
            const h = home()
            return h.items[Math.round(h.pages.position)].label
        }

        function test_bar_and_rail_switch_between_600_and_601_data() {
            return [
                { tag: "600 is narrow", width: 600, rail: false },
                { tag: "601 is wide", width: 601, rail: true },
                { tag: "500", width: 500, rail: false },
                { tag: "1000", width: 1000, rail: true },
            ]
        }
        function test_bar_and_rail_switch_between_600_and_601(data) {
            root.width = data.width
            tryCompare(home().rail, "visible", data.rail)
            compare(home().bar.visible, !data.rail)
            // The pages always fill what the bar or the rail leaves.
            tryCompare(home().content, "width", data.rail ? data.width - home().rail.width : data.width)
        }

        function test_tapping_a_destination_changes_the_page_data() {
            return [
                { tag: "rail", width: 1000, prefix: "railDestination_" },
                { tag: "bar", width: 500, prefix: "barDestination_" },
            ]
        }
        function test_tapping_a_destination_changes_the_page(data) {
            root.width = data.width
            tryVerify(() => frame.find(data.prefix + "profiles") !== null)
            const target = frame.find(data.prefix + "profiles")
            tryVerify(() => target.visible && target.width > 0)
            mouseClick(target)
            tryCompare(home(), "pageLabel", "profiles")
            tryVerify(() => shownLabel() === "profiles")
            tryCompare(frame.find("pageSlot_profiles"), "visible", true)
            tryCompare(frame.find("pageSlot_dashboard"), "visible", false)
        }

        function test_the_rail_reports_the_side_width() {
            root.width = 1000
            tryCompare(home().rail, "visible", true)
            // Published after the frame: the content width of the layout containers follows.
            tryVerify(() => home().content.width === 1000 - home().rail.width)
            const sideWidth = createTemporaryObject(sideWidthComponent, root)
            tryCompare(sideWidth, "value", home().rail.width)
        }

        function test_pages_are_kept_or_released_as_their_destination_says() {
            root.width = 1000
            ScreenRig.toPage("profiles")
            tryVerify(() => shownLabel() === "profiles")
            const profiles = frame.find("pageSlot_profiles")
            const dashboard = frame.find("pageSlot_dashboard")
            tryVerify(() => profiles.page !== null)
            const keptPage = profiles.page
            ScreenRig.toPage("tools")
            tryVerify(() => shownLabel() === "tools")
            // Profiles keeps its page; the dashboard (not kept) was released when it left the view.
            compare(profiles.page, keptPage)
            compare(dashboard.page, null)
            // A destination never shown has no page yet.
            compare(frame.find("pageSlot_account").page, null)
        }

        function test_a_destination_without_a_module_shows_a_titled_placeholder() {
            // A destination whose module is not (yet) part of the build; never the account, which a later
            // case needs unvisited.
            const label = ["proxies", "profiles", "dashboard", "tools"].find((l) => ScreenRig.pageUrl(l) === "")
            if (label === undefined)
                skip("every destination has its page")
            ScreenRig.toPage(label)
            tryVerify(() => frame.find("placeholderPage_" + label) !== null)
            compare(frame.find("placeholderPage_" + label).title, Shell.pageLabelText(label))
        }

        function test_a_module_page_comes_from_the_table() {
            verify(ScreenRig.pageUrl("shellFixture").indexOf("Varnel/ShellFixture/FixturePage.qml") > 0)
            const single = singleComponent.createObject(root)
            tryVerify(() => frame.find("fixturePage", single) !== null)
            single.destroy()
        }

        function test_a_page_that_fails_to_load_leaves_the_placeholder() {
            ignoreWarning(new RegExp(".*Missing.qml.*"))
            ignoreWarning("page brokenFixture could not be loaded")
            ignoreWarning("message catalogue: unknown key brokenFixture")
            const slot = brokenSlotComponent.createObject(root)
            tryVerify(() => frame.find("placeholderPage_brokenFixture", slot) !== null)
            slot.destroy()
        }

        function test_captions_follow_the_language_data() {
            return [
                { tag: "zh_CN", language: "zh_CN", tools: "设置", proxies: "节点" },
                { tag: "ja", language: "ja", tools: "Settings", proxies: null },
                { tag: "en", language: "en", tools: "Settings", proxies: "Proxies" },
            ]
        }
        function test_captions_follow_the_language(data) {
            root.width = 500
            ScreenRig.setLanguage(data.language)
            const bar = () => frame.find("barDestination_tools")
            tryVerify(() => bar() !== null && bar().caption === data.tools)
            if (data.proxies !== null)
                compare(frame.find("barDestination_proxies").caption, data.proxies)
            ScreenRig.setLanguage("en")
        }

        // Opens a sub-page from the tools page, as a user does, once it has come to rest.
        function openToolsEntry(entryName, pageName) {
            ScreenRig.toPage("tools")
            tryVerify(() => shownLabel() === "tools")
            const entry = frame.find(entryName)
            tryVerify(() => entry !== null && entry.visible && entry.height > 0)
            // The pages have stopped sliding (the tools page starts at the content's left edge), and
            // the section has laid its rows out on a later polish (until then they lie on one another).
            tryVerify(() => entry.mapToItem(home().content, 0, 0).x === 0 && frame.find("aboutEntry").y > 0
                            && frame.settled(), 5000)
            mouseClick(entry)
            tryVerify(() => frame.find(pageName) !== null, 3000)
            const page = frame.find(pageName)
            tryVerify(() => page.visible && frame.settled(), 5000)
            return page
        }

        // A dialog of a page's own navigator (wide layouts) covers the rail as one of the root
        // navigator does: the rail is dimmed as much as the page and shows no hover.
        function test_a_pages_dialog_dims_the_rail_and_stops_its_hover() {
            root.width = 1000
            const hotKeys = openToolsEntry("hotkeyEntry", "hotKeyView")
            const destination = frame.find("railDestination_dashboard")
            const pill = frame.find("railPill", destination)
            const shade = frame.find("railShade")
            // Uncovered, the rail shows where the pointer is and is not dimmed.
            mouseMove(destination, destination.width / 2, destination.height / 2)
            tryCompare(pill, "opacity", 0.08)
            mouseMove(hotKeys, hotKeys.width / 2, hotKeys.height - 5)
            tryCompare(pill, "opacity", 0)
            verify(!shade.visible)

            mouseClick(frame.find("hotKey_view"))
            tryVerify(() => frame.find("hotKeyRecorder") !== null && home().overlayOpen && frame.settled(), 5000)
            const pageNavigator = Navigation.of(hotKeys)
            verify(pageNavigator !== frame.navigator, "the dialog is the page's own")
            verify(shade.visible)
            verify(shade.opacity > 0.3, "dimmed: " + shade.opacity)
            fuzzyCompare(shade.opacity, pageNavigator.barrierShade, 0.001)
            mouseMove(destination, destination.width / 2, destination.height / 2)
            waitForRendering(destination)
            compare(pill.opacity, 0, "no hover under the dialog")

            pageNavigator.back()
            tryVerify(() => frame.find("hotKeyRecorder") === null && !shade.visible, 3000)
            pageNavigator.back()
            tryVerify(() => frame.find("hotKeyView") === null, 3000)
        }

        // The theme and language buttons show once: on the rail beside a page as soon as the rail is
        // there (the page itself is then narrower than 600), in the page's app bar only without it.
        function test_the_quick_actions_show_once_data() {
            return [
                { tag: "650, rail", width: 650, rail: true },
                { tag: "560, bar", width: 560, rail: false },
            ]
        }
        function test_the_quick_actions_show_once(data) {
            root.width = data.width
            // The shell has taken the layout of this width (published after the frame).
            tryCompare(home(), "mobile", !data.rail)
            const subPage = openToolsEntry("applicationEntry", "applicationSettingView")
            const shown = (item) => {
                for (let i = item; i; i = i.parent) {
                    if (!i.visible)
                        return false
                }
                return true
            }
            const rail = home().rail
            compare(shown(rail.quickActions), data.rail)
            for (const page of [subPage, frame.find("toolsPage")]) {
                const bar = frame.find("quickActionsBar", page)
                verify(bar !== null)
                compare(shown(bar), !data.rail, page.objectName)
            }
            Navigation.of(subPage).back()
            tryVerify(() => frame.find("applicationSettingView") === null, 3000)
        }

        function test_the_menu_button_shows_and_hides_rail_labels() {
            root.width = 1000
            const toggle = frame.find("railLabelToggle")
            const destination = () => frame.find("railDestination_dashboard")
            tryVerify(() => toggle !== null && destination() !== null)
            const before = destination().showLabel
            mouseClick(toggle)
            tryCompare(destination(), "showLabel", !before)
            mouseClick(toggle)
            tryCompare(destination(), "showLabel", before)
        }
    }

    Component {
        id: sideWidthComponent
        StateValue { name: "sideWidthProvider" }
    }

    Component {
        id: brokenSlotComponent
        PageSlot {
            width: 400
            height: 300
            label: "brokenFixture"
            index: 0
            inView: true
            mobile: true
        }
    }

    Component {
        id: singleComponent
        AppRoot {
            width: 400
            height: 300
            screenPage: "shellFixture"
        }
    }
}
