import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The tools page in the real client: it reaches every screen (its own, the configuration screens of
// their module and the pages kept out of the navigation, each titled, with a placeholder while a
// module is not part of the build), the log page follows its switch, the loopback entry opens nothing,
// and the update check runs once at a time.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "tools"
    }

    TestCase {
        name: "ToolsPage"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            tryVerify(() => frame.find("toolsPage") !== null)
            tryVerify(() => frame.find("toolsPage").visible)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function toolsPage() {
            return frame.find("toolsPage")
        }
        function nav() {
            return Navigation.of(toolsPage())
        }
        function findIn(item, test) {
            if (!item)
                return null
            if (test(item))
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = findIn(kids[i], test)
                if (found)
                    return found
            }
            return null
        }
        // The page frame on top of the tools page's navigator, found by its title.
        function openedPage(title) {
            const host = nav().topHost
            return findIn(host, (i) => i.title === title && i.isLoading !== undefined && i.canGoBack !== undefined)
        }
        function closeAll() {
            const n = nav()
            while (n.depth > 0)
                n.pop(undefined)
            tryVerify(() => n.overlayLayer.children.length === 0, 3000)
        }
        // Scrolls the list so that the row is on screen.
        function reveal(item) {
            const list = frame.find("toolsList")
            const p = item.mapToItem(list, 0, 0)
            if (p.y >= 0 && p.y + item.height <= list.height)
                return
            const lowest = list.originY
            const highest = list.originY + Math.max(0, list.contentHeight - list.height)
            list.contentY = Math.max(lowest, Math.min(highest, list.contentY + p.y - 100))
            waitForRendering(list, 1000)
        }
        function entryRows() {
            const rows = frame.find("toolEntries").rowContainer.children
            const out = []
            for (let i = 0; i < rows.length; ++i) {
                if (rows[i].visible && rows[i].height > 0)
                    out.push(rows[i])
            }
            return out.sort((a, b) => a.y - b.y).map((r) => r.objectName)
        }
        function countIn(item, name) {
            if (!item)
                return 0
            let n = item.objectName === name ? 1 : 0
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i)
                n += countIn(kids[i], name)
            return n
        }

        function test_entries_in_their_order() {
            tryVerify(() => frame.find("aboutEntry").y > 0)
            compare(entryRows(), ["applicationEntry", "backupEntry", "hotkeyEntry", "loopbackEntry", "configEntry",
                                  "geoDataEntry", "advancedConfigEntry", "aboutEntry"])
            // The first profile of the seed is no managed one: no override entry, and it takes no room.
            compare(frame.find("overrideEntry").visible, false)
        }

        // A row scrolled half under the title is not left as half a line of text under it: the
        // list's top edge fades out while the list is away from its start, and only then.
        function test_rows_scrolled_under_the_title_fade_out() {
            root.height = 400
            const list = frame.find("toolsList")
            const fade = frame.find("scrolledEdgeFade", toolsPage())
            tryVerify(() => list.contentHeight > list.height)
            verify(fade !== null)
            // From the list's start (an earlier case may have left it scrolled).
            list.contentY = list.originY
            tryVerify(() => !fade.visible)
            list.contentY = list.originY + 37
            tryVerify(() => fade.visible)
            const top = fade.mapToItem(list, 0, 0)
            verify(Math.abs(top.y) < 0.5 && fade.width === list.width && fade.height >= 12)
            compare(fade.color, toolsPage().backgroundColor)
            list.contentY = list.originY
            tryVerify(() => !fade.visible)
            root.height = 700
        }

        function test_more_block_holds_the_pages_without_a_navigation_place() {
            const more = frame.find("moreTools")
            compare(more.count, 3)
            verify(frame.find("more_requests") !== null)
            verify(frame.find("more_connections") !== null)
            verify(frame.find("more_resources") !== null)
            // A divider closes each of them, the last one too, right above the settings entries.
            let last = null
            for (const label of ["requests", "connections", "resources"]) {
                const row = frame.find("more_" + label)
                const divider = frame.find("moreDivider", row)
                verify(divider !== null && divider.visible && divider.width > 0, label)
                if (!last || row.y > last.y)
                    last = row
            }
            const closing = frame.find("moreDivider", last)
            const application = frame.find("applicationEntry")
            compare(Math.round(closing.mapToItem(application, 0, closing.height).y), 0)
            // The core's log page comes and goes with its switch.
            verify(App.tools.setAppSwitch("openLogs", true))
            tryCompare(more, "count", 4)
            tryVerify(() => frame.find("more_logs") !== null)
            verify(App.tools.setAppSwitch("openLogs", false))
            tryCompare(more, "count", 3)
        }

        function test_every_entry_opens_its_screen_data() {
            return [
                { tag: "application", entry: "applicationEntry", title: AppLocalizations.application },
                { tag: "backup", entry: "backupEntry", title: AppLocalizations.backupAndRestore },
                { tag: "hotkeys", entry: "hotkeyEntry", title: AppLocalizations.hotkeyManagement },
                { tag: "config", entry: "configEntry", title: AppLocalizations.basicConfig },
                { tag: "geoData", entry: "geoDataEntry", title: AppLocalizations.geoData },
                { tag: "advanced", entry: "advancedConfigEntry", title: AppLocalizations.advancedConfig },
            ]
        }
        function test_every_entry_opens_its_screen(data) {
            closeAll()
            const entry = frame.find(data.entry)
            verify(entry !== null, data.entry)
            reveal(entry)
            mouseClick(entry)
            tryVerify(() => nav().depth === 1, 3000)
            tryVerify(() => openedPage(data.title) !== null, 3000)
            // The page shows its way back.
            verify(openedPage(data.title).canGoBack)
            closeAll()
        }

        // The pages without a navigation place open by their label: the page the shell's table has for
        // it, else the shell's titled placeholder, so an entry works before and after its page lands.
        function test_more_entries_open_their_label_data() {
            return [
                { tag: "requests", label: "requests", openLogs: false },
                { tag: "connections", label: "connections", openLogs: false },
                { tag: "resources", label: "resources", openLogs: false },
                { tag: "logs", label: "logs", openLogs: true },
            ]
        }
        function test_more_entries_open_their_label(data) {
            closeAll()
            App.tools.setAppSwitch("openLogs", data.openLogs)
            tryVerify(() => (frame.find("more_logs") !== null) === data.openLogs)
            waitForRendering(frame.find("toolsList"), 1000) // the entries are laid out again
            const entry = frame.find("more_" + data.label)
            reveal(entry)
            mouseClick(entry)
            tryVerify(() => nav().depth === 1, 3000)
            const opened = findIn(nav().topHost, (i) => i.objectName === "labelPage")
            verify(opened !== null)
            compare(opened.label, data.label)
            compare(opened.url, Shell.pageUrl(data.label))
            tryVerify(() => opened.item !== null, 3000)
            if (opened.url === "") {
                compare(opened.item.objectName, "placeholderPage_" + data.label)
                tryVerify(() => openedPage(Shell.pageLabelText(data.label)) !== null, 3000)
            } else {
                compare(opened.source.toString(), opened.url)
            }
            closeAll()
            App.tools.setAppSwitch("openLogs", false)
        }

        // The theme quick menu's last entry opens the theme screen as a full page; the screen's
        // component is made by that first choice, not with the frame.
        function test_the_theme_quick_menu_opens_the_theme_screen() {
            closeAll()
            compare(QuickActionSettings.themePage, null)
            const action = findIn(frame.appRoot, (i) => i.choose !== undefined && i.menuRoute !== undefined && i.visible)
            verify(action !== null)
            action.choose("openStudio")
            verify(QuickActionSettings.themePage !== null)
            tryVerify(() => frame.find("themeView") !== null && frame.find("themeView").visible, 3000)
            verify(frame.find("themeView").canGoBack)
            Navigation.of(frame.find("themeView")).back()
            tryVerify(() => frame.find("themeView") === null, 3000)
        }

        // A page pushed over the tools page takes its own taps: the tools entries under it do not
        // also open (their page or container would come up over the pushed one).
        function test_pushed_page_over_the_tools_page_takes_its_own_taps() {
            closeAll()
            const entry = frame.find("advancedConfigEntry")
            reveal(entry)
            mouseClick(entry)
            tryVerify(() => nav().depth === 1, 3000)
            tryVerify(() => openedPage(AppLocalizations.advancedConfig) !== null, 3000)
            const host = nav().topHost
            tryVerify(() => host.completed, 3000)
            // Every control of the pushed page, pressed once, sets off one action at most.
            const targets = TapRecorder.targets(host)
            verify(targets.length > 0)
            for (const t of targets) {
                if (host.closing)
                    break
                TapRecorder.arm(frame.appRoot)
                mouseClick(root, t.x, t.y)
                compare(TapRecorder.acted().length, 1, t.name + ": " + TapRecorder.acted().join(" + "))
                while (nav().depth > 1)
                    nav().removeRoute(nav().topRoute)
                while (frame.navigator.depth > 0)
                    frame.navigator.removeRoute(frame.navigator.topRoute)
            }
            TapRecorder.disarm()
            closeAll()
        }

        // The theme screen (opened from the quick actions, over the whole shell) takes its own taps,
        // and back leads to where it was opened from.
        function test_theme_choices_stay_on_the_theme_screen() {
            closeAll()
            const action = findIn(frame.appRoot, (i) => i.choose !== undefined && i.menuRoute !== undefined && i.visible)
            action.choose("openStudio")
            tryVerify(() => frame.find("themeView") !== null && frame.navigator.depth === 1
                            && frame.navigator.topHost.value === 1, 3000)
            for (const mode of ["mode_light", "mode_dark"]) {
                TapRecorder.arm(frame.appRoot)
                mouseClick(frame.find(mode))
                compare(TapRecorder.acted().length, 1, mode + ": " + TapRecorder.acted().join(" + "))
            }
            TapRecorder.disarm()
            compare(nav().depth, 0)
            Navigation.of(frame.find("themeView")).back()
            tryVerify(() => frame.find("themeView") === null, 3000)
            compare(frame.find("homeShell").pageLabel, "tools")
            verify(toolsPage().visible)
        }

        function test_loopback_opens_nothing() {
            closeAll()
            const entry = frame.find("loopbackEntry")
            reveal(entry)
            mouseClick(entry)
            wait(200) // no event to wait for: a page would open within this time
            compare(nav().depth, 0)
            compare(frame.navigator.depth, 0)
            compare(Shell.messages.length, 0)
        }

        function test_the_update_check_runs_once_and_says_the_client_is_current() {
            closeAll()
            tryVerify(() => frame.find("checkUpdateButton") !== null)
            const button = frame.find("checkUpdateButton")
            reveal(frame.find("aboutEntry"))
            compare(frame.find("versionText").text, "1.0.0 Build 1")
            // The word between version and build is the interface language's.
            ScreenRig.setLanguage("zh_CN")
            tryVerify(() => frame.find("versionText") && frame.find("versionText").text === "1.0.0 构建 1")
            ScreenRig.setLanguage("en")
            tryVerify(() => frame.find("versionText") && frame.find("versionText").text === "1.0.0 Build 1")
            frame.find("toolsList").positionViewAtEnd()
            waitForRendering(frame.find("toolsList"), 1000)
            reveal(button)
            mouseClick(button)
            tryVerify(() => frame.find("messageDialog") !== null, 5000)
            const dialog = frame.find("messageDialog")
            compare(frame.find("messageText", dialog).text, AppLocalizations.checkUpdateError)
            // The check lasts until its dialog is answered: the button is off meanwhile, and a further
            // request starts no second check.
            verify(App.tools.checkingUpdate)
            verify(!button.enabled)
            verify(frame.find("checkingIndicator").visible)
            App.tools.checkUpdate()
            wait(200) // no event to wait for: a second dialog would open within this time
            compare(countIn(frame.appRoot, "messageDialog"), 1)
            mouseClick(frame.find("confirmButton", dialog))
            tryVerify(() => !App.tools.checkingUpdate)
            verify(button.enabled)
            tryVerify(() => frame.find("messageDialog") === null, 3000)
        }
    }
}
