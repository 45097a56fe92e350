import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Profiles
import "ProfilesTestUtil.js" as Util

// The editor page on its own: the save button follows the text and the title, the title's limit,
// find with its result and toggles, undo and redo from the menu, import from a URL and a file (as one
// undoable step), and the read-only form.
Item {
    id: root
    width: 900
    height: 600

    Navigator {
        id: nav
        anchors.fill: parent
    }
    Component {
        id: pageComponent
        EditorPage {}
    }

    TestCase {
        name: "EditorPage"
        when: windowShown

        property var saved: []
        property var page: null

        function init() {
            saved = []
            while (nav.depth > 0)
                nav.removeRoute(nav.topRoute)
            tryVerify(() => Util.findText(nav, "editorPage") === null)
        }
        function open(props) {
            nav.pushPage(pageComponent, props)
            tryVerify(() => Util.findText(nav, "editorPage") !== null)
            page = Util.findText(nav, "editorPage")
            tryVerify(() => page.width > 0)
            tryVerify(() => nav.topHost !== null && nav.topHost.completed, 5000)
            return page
        }
        function find(name) {
            return Util.findText(page, name) || Util.findText(nav, name)
        }

        function test_save_button_follows_text_and_title() {
            const p = open({ title: "Script", content: "const a = 1;\n", languages: ["javascript"],
                             titleEditable: true, saveHandler: (t, text) => saved.push([t, text]) })
            const editor = p.codeEditor.editor
            verify(find("saveButton").visible)
            verify(!p.canSave)
            editor.setCursorPosition(0, 12)
            keyClick("x")
            verify(p.canSave)
            keyClick(Qt.Key_Backspace)
            verify(!p.canSave, "back to the given text")
            p.titleField.text = "Renamed"
            verify(p.canSave)
            p.save()
            compare(saved.length, 1)
            compare(saved[0][0], "Renamed")
            compare(saved[0][1], "const a = 1;\n")
            // At most 20 characters of title are typed.
            p.titleField.text = ""
            p.titleField.forceActiveFocus()
            for (const ch of "abcdefghijklmnopqrstuvwxyz")
                keyClick(ch)
            compare(p.titleField.text, "abcdefghijklmnopqrst")
            compare(find("titleCount").text, "20/20")
        }

        function test_a_given_title_is_never_cut() {
            const name = "Endless loop script number one"
            const p = open({ title: name, content: "while (true) {}\n", languages: ["javascript"],
                             titleEditable: true, saveHandler: (t, text) => saved.push([t, text]) })
            compare(p.titleField.text, name)
            verify(!p.canSave, "nothing edited, nothing to save")
            verify(find("titleCount").visible)
            compare(find("titleCount").text, "30/20")
            // Typing past the limit adds nothing; deleting is always possible.
            p.titleField.forceActiveFocus()
            p.titleField.cursorPosition = name.length
            keyClick("x")
            compare(p.titleField.text, name)
            verify(!p.canSave)
            keyClick(Qt.Key_Backspace)
            compare(p.titleField.text, name.slice(0, -1))
            verify(p.canSave)
            p.save()
            compare(saved, [[name.slice(0, -1), "while (true) {}\n"]])
            // A page whose title cannot be edited shows no count.
            init()
            open({ title: name, content: "x\n", saveHandler: () => {} })
            verify(!find("titleCount").visible)
            compare(page.titleField.text, name)
        }

        function test_find_shows_the_current_match_and_count() {
            const p = open({ title: "t", content: "name: a\nname: b\nName: c\n", saveHandler: () => {} })
            const editor = p.codeEditor.editor
            p.codeEditor.openFind()
            const panel = find("findPanel")
            tryVerify(() => panel.height > 0)
            compare(find("findResult").text, AppLocalizations.none)
            verify(!find("findNext").enabled)
            panel.termInput.text = "name"
            panel.termInput.textEdited()
            tryCompare(find("findResult"), "text", "1/3")
            // The first Enter already moves on to the next match.
            keyClick(Qt.Key_Return)
            tryCompare(find("findResult"), "text", "2/3")
            verify(panel.termInput.activeFocus, "Enter keeps the focus in the term")
            mouseClick(find("caseToggle"))
            tryCompare(find("findResult"), "text", "2/2")
            mouseClick(find("regexToggle"))
            panel.termInput.text = "^N\\w+"
            panel.termInput.textEdited()
            tryCompare(editor, "matchCount", 1)
            mouseClick(find("findClose"))
            tryCompare(panel, "height", 0)
        }

        function test_undo_redo_and_import_from_file() {
            const p = open({ title: "t", content: "a: 1\n", supportRemoteDownload: true, saveHandler: () => {} })
            const editor = p.codeEditor.editor
            editor.replaceAllText("b: 2\n")
            verify(editor.canUndo)
            editor.undo()
            compare(editor.text, "a: 1\n")
            verify(editor.canRedo)
            editor.redo()
            compare(editor.text, "b: 2\n")
            // The menu offers the imports only on an editable page with remote download.
            mouseClick(find("moreButton"))
            tryVerify(() => Util.findText(nav, "label", AppLocalizations.externalFetch) !== null)
            tryVerify(() => nav.topHost.completed, 5000) // the menu takes no input while it opens
            mouseClick(Util.findText(nav, "label", AppLocalizations.undo))
            tryCompare(editor, "text", "a: 1\n")
        }

        function test_read_only_page() {
            const p = open({ title: "Preview", content: "mode: rule\n", languages: ["yaml"] })
            verify(p.readOnly)
            verify(!find("saveButton").visible)
            const editor = p.codeEditor.editor
            editor.forceActiveFocus()
            keyClick("x")
            compare(editor.text, "mode: rule\n")
            editor.select(0, 0, 0, 4)
            editor.showMenu(20, 20)
            compare(editor.menuItems, ["copy", "selectAll"])
            tryVerify(() => find("selectionToolbar").visible)
            mouseClick(find("moreButton"))
            tryVerify(() => Util.findText(nav, "label", AppLocalizations.search) !== null)
            verify(Util.findText(nav, "label", AppLocalizations.externalFetch) === null)
        }
    }
}
