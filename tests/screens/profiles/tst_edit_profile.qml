import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest
import Varnel.Profiles
import "ProfilesTestUtil.js" as Util

// The edit sheet in the real client: label, URL and interval through the form, the interval's check,
// the profile text through the editor page with the core's verdict and the cache question, and the
// question when leaving with new text.
Item {
    id: root
    width: 1000
    height: 700

    readonly property string plan: "proxies:\n  - name: Node A\n    type: http\n    server: 127.0.0.1\n    port: 9\n"
        + "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [Node A, DIRECT]\n"
        + "rules:\n  - MATCH,Proxy\n"
    property string profileId: ""

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "profiles"
    }

    TestCase {
        name: "EditProfile"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => frame.find("profilesView") !== null)
            const url = ScreenRig.serveSubscription("plan", root.plan, {})
            ScreenRig.addProfile({ label: "Editable", url: url, text: root.plan })
            tryVerify(() => labelRow("Editable") >= 0)
            root.profileId = frame.find("profilesView").model.idAt(labelRow("Editable"))
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            closeAll()
        }

        function labelRow(label) {
            const m = frame.find("profilesView").model
            for (let i = 0; i < m.count; ++i) {
                if (m.labelAt(i) === label)
                    return i
            }
            return -1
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
        function openSheet() {
            frame.find("profilesView").openEdit(root.profileId)
            tryVerify(() => frame.find("editProfileView") !== null)
            const sheet = frame.find("editProfileView")
            tryVerify(() => sheet.model.hasFileInfo)
            return sheet
        }
        function setField(name, text) {
            const field = frame.find(name)
            verify(field !== null, name)
            field.text = text
            field.edited()
        }

        function test_01_label_and_interval_through_the_form() {
            const sheet = openSheet()
            verify(frame.find("urlField").visible)
            verify(frame.find("intervalField").visible)
            compare(frame.find("intervalField").text, "1440")
            verify(frame.find("fileInfo").text.indexOf("·") > 0)
            setField("intervalField", "0")
            clickItem(frame.find("editSaveButton"))
            tryCompare(frame.find("intervalField"), "errorText", "Please input a valid interval time format")
            setField("intervalField", "90")
            setField("nameField", "Renamed")
            clickItem(frame.find("editSaveButton"))
            tryVerify(() => frame.find("editProfileView") === null)
            tryVerify(() => labelRow("Renamed") >= 0)
        }

        function test_02_a_new_url_is_downloaded() {
            const other = ScreenRig.serveSubscription("other", root.plan.replace("Node A", "Node B").replace("Node A", "Node B"), {})
            openSheet()
            setField("urlField", "ftp://example.com/x")
            clickItem(frame.find("editSaveButton"))
            tryCompare(frame.find("urlField"), "errorText", "Please input a valid profile URL")
            setField("urlField", other)
            clickItem(frame.find("editSaveButton"))
            tryVerify(() => frame.find("editProfileView") === null)
            tryVerify(() => ScreenRig.readFile(ScreenRig.homeFile("profiles/" + root.profileId + ".yaml")).indexOf("Node B") >= 0, 10000)
        }

        function test_03_text_in_the_editor_with_the_core_and_the_cache_question() {
            const sheet = openSheet()
            clickItem(frame.find("editChip"))
            tryVerify(() => frame.find("editorPage") !== null)
            const page = frame.find("editorPage")
            verify(!page.readOnly)
            const editor = page.codeEditor.editor
            verify(editor.text.indexOf("Node B") >= 0)
            // A text the core refuses: its message, the editor stays.
            editor.replaceAllText("proxies: [unclosed")
            verify(page.canSave)
            clickItem(Util.findText(page, "saveButton"))
            tryVerify(() => frame.find("messageDialog") !== null, 10000)
            clickItem(Util.findText(frame.find("messageDialog"), "confirmButton"))
            tryVerify(() => frame.find("messageDialog") === null)
            verify(frame.find("editorPage") !== null)
            // Undo brings the stored text back; back then leaves without a question.
            editor.undo()
            verify(!editor.modified)
            // A valid change and back: the cache question; Confirm checks it and takes it.
            editor.replaceAllText(root.plan + "# edited\n")
            pageNavigator().back()
            tryVerify(() => frame.find("messageDialog") !== null)
            clickItem(Util.findText(frame.find("messageDialog"), "confirmButton"))
            tryVerify(() => frame.find("editorPage") === null, 10000)
            tryVerify(() => frame.find("messageDialog") === null)
            verify(sheet.model.hasPendingBytes)
            // Save asks whether to switch the automatic update off.
            clickItem(frame.find("editSaveButton"))
            tryVerify(() => frame.find("messageDialog") !== null)
            clickItem(Util.findText(frame.find("messageDialog"), "confirmButton"))
            tryVerify(() => frame.find("editProfileView") === null, 10000)
            tryVerify(() => ScreenRig.readFile(ScreenRig.homeFile("profiles/" + root.profileId + ".yaml")).indexOf("# edited") >= 0)
        }

        // Every way out of the sheet asks: back, its close button and a tap beside it.
        function test_04_leaving_with_new_text_asks_data() {
            return [
                { tag: "back", way: "back" },
                { tag: "close button", way: "close" },
                { tag: "tap outside", way: "outside" },
            ]
        }
        function test_04_leaving_with_new_text_asks(data) {
            const sheet = openSheet()
            ScreenRig.queueFileChoice("open", ScreenRig.writeFile("upload.yaml", root.plan))
            clickItem(frame.find("uploadChip"))
            tryVerify(() => sheet.model.hasPendingBytes)
            if (data.way === "back")
                pageNavigator().back()
            else if (data.way === "close")
                clickItem(frame.find("closeButton", Navigation.hostOf(sheet)))
            else
                mouseClick(root, 300, root.height / 2)
            tryVerify(() => frame.find("messageDialog") !== null)
            compare(Util.findText(frame.find("messageDialog"), "messageText").text,
                    "The file has been modified. Do you want to save the changes?")
            clickItem(Util.findText(frame.find("messageDialog"), "cancelButton"))
            tryVerify(() => frame.find("editProfileView") === null)
        }

        // Enter in the editor's find bar goes to the next match and leaves the sheet under the editor
        // as it was: Save and Back still work afterwards.
        function test_04b_enter_in_the_find_bar_moves_on_and_keeps_the_sheet() {
            const sheet = openSheet()
            clickItem(frame.find("editChip"))
            tryVerify(() => frame.find("editorPage") !== null)
            const page = frame.find("editorPage")
            const editor = page.codeEditor.editor
            // Opened from the page's menu, as a user does.
            clickItem(Util.findText(page, "moreButton"))
            tryVerify(() => Util.findText(frame.appRoot, "label", AppLocalizations.search) !== null)
            clickItem(Util.findText(frame.appRoot, "label", AppLocalizations.search))
            tryVerify(() => editor.findOpen)
            const term = frame.find("findTerm")
            tryVerify(() => term.visible && term.activeFocus, 3000)
            keyClick(Qt.Key_N)
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_D)
            keyClick(Qt.Key_E)
            tryVerify(() => editor.matchCount >= 2, 3000)
            const first = editor.findResultText
            keyClick(Qt.Key_Return)
            verify(editor.findResultText !== first, "the first Enter moved to the next match")
            compare(frame.find("editProfileView"), sheet)
            verify(term.activeFocus)
            // The editor still saves into the sheet, which is still there to take the text.
            editor.replaceAllText(root.plan + "# found\n")
            clickItem(Util.findText(page, "saveButton"))
            tryVerify(() => frame.find("editorPage") === null, 10000)
            verify(frame.find("editProfileView") !== null)
            verify(sheet.model.hasPendingBytes)
            closeAll()
        }

        function test_05_editor_imports_from_a_url_and_a_file_as_one_step() {
            const served = ScreenRig.serveSubscription("script", "const main = (config) => config;\n", {})
            pageNavigator().pushPage(editorPage, { title: "Script", content: "// old\n", languages: ["javascript"],
                                                   titleEditable: true, supportRemoteDownload: true,
                                                   saveHandler: () => {} })
            tryVerify(() => frame.find("editorPage") !== null)
            const page = frame.find("editorPage")
            const editor = page.codeEditor.editor
            page.importFromUrl()
            tryVerify(() => frame.find("inputField") !== null)
            frame.find("inputField").text = "example.com/no-scheme"
            clickItem(frame.find("submitButton"))
            tryVerify(() => frame.find("inputField").errorText === "Value must be a URL")
            frame.find("inputField").text = served
            clickItem(frame.find("submitButton"))
            tryCompare(editor, "text", "const main = (config) => config;\n", 10000)
            editor.undo()
            compare(editor.text, "// old\n")
            // A file that is not UTF-8 changes nothing; a text file replaces the text.
            ScreenRig.queueFileChoice("open", ScreenRig.writeBinaryFile("bad.bin", "\u00ff\u00fe"))
            ScreenRig.queueFileChoice("open", ScreenRig.writeFile("good.js", "// from file\n"))
            page.importFromFile()
            wait(300) // no event to wait for: a refused file leaves no trace but the unchanged text
            compare(editor.text, "// old\n")
            page.importFromFile()
            tryCompare(editor, "text", "// from file\n", 10000)
            editor.undo()
            compare(editor.text, "// old\n")
        }
    }

    Component {
        id: editorPage
        EditorPage {}
    }
}
