import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest
import "ProfilesTestUtil.js" as Util

// The profiles page in the real client on the stand-in core: cards of the stored profiles, adding by
// URL (a loopback subscription), by file and by a QR image through the platform picker, updating all
// with one failure in the dialog, the sort sheet, export, delete with its question and the read-only
// preview.
Item {
    id: root
    width: 1000
    height: 700

    readonly property string plan: "proxies:\n  - name: Node A\n    type: http\n    server: 127.0.0.1\n    port: 9\n"
        + "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [Node A, DIRECT]\n"
        + "rules:\n  - MATCH,Proxy\n"

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "profiles"
    }

    TestCase {
        name: "ProfilesPage"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => page() !== null && page().visible)
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            closeAll()
        }

        function page() {
            return frame.find("profilesView")
        }
        function model() {
            return page().model
        }
        function card(id) {
            return frame.find("profileCard_" + id)
        }
        // Whatever a test left open goes: the page's own navigator holds its sheets and pages.
        function closeAll() {
            for (const nav of [frame.find("pageNavigator_profiles"), frame.navigator]) {
                while (nav && nav.depth > 0)
                    nav.removeRoute(nav.topRoute)
            }
            tryVerify(() => frame.settled(), 5000)
        }
        function pageNavigator() {
            return frame.find("pageNavigator_profiles")
        }
        // Clicks once the item shows (routes take no input while they open).
        function clickItem(item) {
            verify(item !== null, "the item exists")
            tryVerify(() => item.visible && item.width > 0)
            tryVerify(() => frame.settled(), 5000)
            mouseClick(item)
        }
        // Opens a card's menu and presses an entry by its label (entries under "More" too).
        function pressCardEntry(id, label, sub) {
            const c = card(id)
            verify(c !== null, "card " + id)
            clickItem(Util.findText(c, "cardMenuButton"))
            if (sub !== undefined) {
                tryVerify(() => Util.findText(frame.appRoot, "label", sub) !== null)
                const subRow = Util.findText(frame.appRoot, "label", sub)
                clickItem(subRow)
                // The sub-menu slides in, and the menu's height follows it on real time.
                let menu = subRow
                while (menu && menu.isSubMenu === undefined)
                    menu = menu.parent
                verify(menu !== null, "the entry sits in a menu")
                tryVerify(() => menu.isSubMenu && menu.slide.controller.value === 1
                          && menu.slide.implicitHeight === menu.slide.topLoader.implicitHeight, 5000)
            }
            tryVerify(() => Util.findText(frame.appRoot, "label", label) !== null)
            clickItem(Util.findText(frame.appRoot, "label", label))
        }
        function idOfLabel(label) {
            const m = model()
            for (let i = 0; i < m.count; ++i) {
                if (m.labelAt(i) === label)
                    return m.idAt(i)
            }
            return ""
        }

        function test_01_cards_of_the_stored_profiles() {
            tryCompare(model(), "count", 2)
            const current = card(model().currentProfileId)
            verify(current !== null)
            verify(current.isSelected)
            // The app bar offers update all and sort while there are profiles.
            verify(frame.find("updateAllButton").visible)
            verify(frame.find("sortButton").visible)
            verify(frame.find("nodeImportButton").visible)
            verify(!frame.find("ruleOverrideButton").visible)
        }

        function test_02_add_by_url_file_and_qr_image() {
            const url = ScreenRig.serveSubscription("plan", root.plan,
                                                    { "subscription-userinfo": "upload=100; download=400; total=1000; expire=0",
                                                      "content-disposition": "attachment; filename=\"Office Plan\"" })
            clickItem(frame.find("nodeImportButton"))
            tryVerify(() => frame.find("addProfileView") !== null)
            // An empty field is refused when it loses focus; a valid URL goes through.
            clickItem(frame.find("addByUrl"))
            tryVerify(() => frame.find("inputField") !== null)
            const field = frame.find("inputField")
            field.text = url
            clickItem(frame.find("submitButton"))
            tryVerify(() => frame.find("addProfileView") === null, 5000, "the chooser closed")
            tryVerify(() => idOfLabel("Office Plan") !== "", 15000)
            const added = card(idOfLabel("Office Plan"))
            tryVerify(() => Util.findText(added, "usage") !== null && Util.findText(added, "usage").visible)

            // A file: labelled with its name.
            ScreenRig.queueFileChoice("open", ScreenRig.writeFile("Work.yaml", root.plan))
            clickItem(frame.find("nodeImportButton"))
            tryVerify(() => frame.find("addByFile") !== null)
            clickItem(frame.find("addByFile"))
            tryVerify(() => idOfLabel("Work.yaml") !== "", 15000)
            tryVerify(() => frame.find("addProfileView") === null)

            // A QR image of a subscription link, read by the platform picker.
            const second = ScreenRig.serveSubscription("second", root.plan,
                                                       { "content-disposition": "attachment; filename=\"From QR\"" })
            ScreenRig.queueFileChoice("image", ScreenRig.writeQrImage("code.png", second))
            clickItem(frame.find("nodeImportButton"))
            tryVerify(() => frame.find("addByQrCode") !== null)
            clickItem(frame.find("addByQrCode"))
            tryVerify(() => idOfLabel("From QR") !== "", 15000)
        }

        function test_03_update_all_shows_one_dialog_for_the_failure() {
            const good = ScreenRig.serveSubscription("good", root.plan, {})
            const broken = ScreenRig.serveSubscription("broken", root.plan, {})
            ScreenRig.addProfile({ label: "Breaks later", url: broken, text: root.plan })
            tryVerify(() => idOfLabel("Breaks later") !== "")
            ScreenRig.stopServing("broken")
            clickItem(frame.find("updateAllButton"))
            tryVerify(() => frame.find("updatingMessagesDialog") !== null, 20000)
            const dialog = frame.find("updatingMessagesDialog")
            verify(Util.findText(dialog, "", "Breaks later") !== null || JSON.stringify(dialog.messages).indexOf("Breaks later") >= 0)
            clickItem(Util.findText(dialog, "confirmButton"))
            tryVerify(() => !model().updatingAll)
        }

        // Each failure is shown whole: it names the profile, says why ("…could not be saved. Something
        // other than a file, such as a folder, is in its place.") and what stands (its last working
        // version) last; the row once kept only its first two lines.
        function test_03b_update_all_shows_each_failure_whole() {
            const url = ScreenRig.serveSubscription("blocked", root.plan, {})
            const id = ScreenRig.addProfile({ label: "Blocked file", url: url, text: root.plan })
            tryVerify(() => idOfLabel("Blocked file") !== "")
            // A folder where the profile's text goes: its update cannot write it.
            verify(ScreenRig.removeFile("profiles/" + id + ".yaml"))
            verify(ScreenRig.writeFile("profiles/" + id + ".yaml/kept", "") !== "")
            clickItem(frame.find("updateAllButton"))
            tryVerify(() => frame.find("updatingMessagesDialog") !== null, 20000)
            const dialog = frame.find("updatingMessagesDialog")
            const holding = (item) => {
                if (typeof item.text === "string" && item.text.indexOf("could not be saved") >= 0)
                    return item
                const kids = item.children || []
                for (let i = 0; i < kids.length; ++i) {
                    const found = holding(kids[i])
                    if (found)
                        return found
                }
                return null
            }
            tryVerify(() => holding(dialog) !== null)
            const message = holding(dialog)
            verify(message.text.indexOf("Blocked file") >= 0, message.text)
            verify(message.text.indexOf(".yaml") < 0, message.text)
            verify(message.text.indexOf("is in its place.") >= 0, message.text)
            verify(message.text.endsWith(AppLocalizations.storeFailedProfileKept), message.text)
            verify(!message.truncated, "cut: " + message.text)
            clickItem(Util.findText(dialog, "confirmButton"))
            tryVerify(() => !model().updatingAll)
            ScreenRig.stopServing("blocked")
        }

        function test_04_sort_sheet_stores_the_order_of_its_copy() {
            const before = []
            for (let i = 0; i < model().count; ++i)
                before.push(model().idAt(i))
            clickItem(frame.find("sortButton"))
            tryVerify(() => frame.find("profilesSortSheet") !== null)
            const sheet = frame.find("profilesSortSheet")
            sheet.working.drop(0, sheet.working.count)
            // Nothing changes before the check button.
            compare(model().idAt(0), before[0])
            clickItem(frame.find("applySortButton"))
            tryVerify(() => model().idAt(model().count - 1) === before[0])
        }

        // The menu button lies on the card: opening the menu of another profile leaves the current one.
        function test_04b_the_menu_button_does_not_pick_its_profile() {
            const m = model()
            const current = m.currentProfileId
            let other = ""
            for (let i = 0; i < m.count && other === ""; ++i) {
                if (m.idAt(i) !== current)
                    other = m.idAt(i)
            }
            verify(other !== "")
            clickItem(Util.findText(card(other), "cardMenuButton"))
            tryVerify(() => frame.settled() && Util.findText(frame.appRoot, "label", AppLocalizations.more) !== null, 5000)
            compare(m.currentProfileId, current, "the menu button made its profile current")
            keyClick(Qt.Key_Escape)
            tryVerify(() => frame.settled() && Util.findText(frame.appRoot, "label", AppLocalizations.more) === null, 5000)
        }

        function test_05_export_proposes_a_clean_name() {
            const id = idOfLabel("Office Plan")
            verify(id !== "")
            const target = ScreenRig.homeFile("exported.yaml")
            ScreenRig.queueFileChoice("save", target)
            pressCardEntry(id, AppLocalizations.exportFile, AppLocalizations.more)
            tryVerify(() => ScreenRig.readFile(target) === root.plan, 10000)
            compare(ScreenRig.lastSuggestedName(), "Office Plan.yaml")
        }

        function test_06_delete_asks_first() {
            const id = idOfLabel("Work.yaml")
            verify(id !== "")
            pressCardEntry(id, AppLocalizations.text("delete"))
            tryVerify(() => frame.find("messageDialog") !== null)
            clickItem(Util.findText(frame.find("messageDialog"), "cancelButton"))
            tryVerify(() => frame.find("messageDialog") === null && frame.settled(), 5000)
            verify(idOfLabel("Work.yaml") !== "")
            pressCardEntry(id, AppLocalizations.text("delete"))
            tryVerify(() => frame.find("messageDialog") !== null)
            clickItem(Util.findText(frame.find("messageDialog"), "confirmButton"))
            tryVerify(() => idOfLabel("Work.yaml") === "")
        }

        function test_07_preview_opens_the_final_configuration_read_only() {
            pressCardEntry(model().currentProfileId, AppLocalizations.preview)
            tryVerify(() => frame.find("editorPage") !== null, 10000)
            const editor = frame.find("editorPage")
            verify(editor.readOnly)
            verify(!frame.find("saveButton").visible)
            verify(editor.text().indexOf("proxies:") >= 0)
            compare(editor.codeEditor.language, "yaml")
        }

        function test_08_more_names_the_override_entry_and_opens_the_page() {
            const id = model().currentProfileId
            verify(AppLocalizations.override_ !== "")
            pressCardEntry(id, AppLocalizations.override_, AppLocalizations.more)
            tryVerify(() => frame.find("overwriteView") !== null, 10000)
            compare(frame.find("overwriteView").profileId, id)
        }
    }
}
