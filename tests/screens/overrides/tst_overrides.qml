import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest

// The override screens in the real client on the stand-in core: the override page of the current
// profile with its added rules through the rule dialog and a drag, back dropping a selection first,
// the script type with a script made in the editor and chosen, the global rules page and the
// per-profile switches.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "profiles"
    }

    TestCase {
        name: "Overrides"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => profilesPage() !== null && profilesPage().visible)
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            closeAll()
        }

        function profilesPage() {
            return frame.find("profilesView")
        }
        function pageNavigator() {
            return frame.find("pageNavigator_profiles")
        }
        function closeAll() {
            for (const nav of [pageNavigator(), frame.navigator]) {
                while (nav && nav.depth > 0)
                    nav.removeRoute(nav.topRoute)
            }
            tryVerify(() => frame.settled(), 5000)
        }
        function clickItem(item) {
            verify(item !== null && item !== undefined, "the item exists")
            tryVerify(() => item.visible && item.width > 0)
            tryVerify(() => frame.settled(), 5000)
            mouseClick(item)
        }
        function openOverride() {
            profilesPage().pushOverride(profilesPage().model.currentProfileId)
            tryVerify(() => frame.find("overwriteView") !== null)
            return frame.find("overwriteView")
        }
        function setField(name, text) {
            const field = frame.find(name)
            verify(field !== null, name)
            field.text = text
            field.edited()
        }
        function addRule(content) {
            clickItem(frame.find("addRuleButton"))
            tryVerify(() => frame.find("ruleDialog") !== null)
            setField("contentField", content)
            clickItem(frame.find("confirmButton"))
            tryVerify(() => frame.find("ruleDialog") === null)
        }

        function test_01_added_rules_through_the_dialog() {
            const page = openOverride()
            compare(page.title, "Override")
            verify(frame.find("standardContent").visible)
            verify(!frame.find("scriptContent").visible)
            // Confirm at once: the content's message, the dialog stays.
            clickItem(frame.find("addRuleButton"))
            tryVerify(() => frame.find("ruleDialog") !== null)
            compare(frame.find("typeButton").text, "DOMAIN")
            compare(frame.find("targetField").text, "DIRECT")
            clickItem(frame.find("confirmButton"))
            tryCompare(frame.find("contentField"), "errorText", "Content cannot be empty")
            setField("contentField", "example.com")
            clickItem(frame.find("confirmButton"))
            tryVerify(() => frame.find("ruleDialog") === null)
            tryCompare(page.rules, "count", 1)
            compare(page.rules.lineOf(page.rules.idAt(0)), "DOMAIN,example.com,DIRECT")
            // A press on the row edits it in place.
            clickItem(frame.find("rowArea"))
            tryVerify(() => frame.find("ruleDialog") !== null)
            compare(frame.find("ruleDialog").title, "Edit rule")
            setField("targetField", "Proxy")
            clickItem(frame.find("confirmButton"))
            tryVerify(() => page.rules.lineOf(page.rules.idAt(0)) === "DOMAIN,example.com,Proxy")
            compare(page.rules.count, 1)

            // Press and hold the lower row, drag it above the other, drop: the new order is kept.
            addRule("second.example")
            tryCompare(page.rules, "count", 2)
            const first = page.rules.idAt(0), second = page.rules.idAt(1)
            compare(page.rules.lineOf(first), "DOMAIN,second.example,DIRECT")
            const list = frame.find("ruleList", page)
            const lower = list.itemAtIndex(1)
            const from = lower.mapToItem(list, lower.width / 2, lower.height / 2)
            tryVerify(() => frame.settled(), 5000)
            mousePress(list, from.x, from.y)
            tryCompare(list, "dragIndex", 1, 5000) // the long press lifted the row
            mouseMove(list, from.x, from.y - lower.height / 2)
            mouseMove(list, from.x, from.y - lower.height)
            mouseRelease(list, from.x, from.y - lower.height)
            tryVerify(() => page.rules.idAt(0) === second && page.rules.idAt(1) === first)
            verify(frame.find("ruleDialog") === null) // the drag did not open the row
        }

        function test_02_back_drops_the_selection_first() {
            const page = openOverride()
            tryCompare(page.rules, "count", 2)
            clickItem(frame.find("selectBox"))
            tryCompare(page.rules, "selectedCount", 1)
            verify(frame.find("deleteRulesButton").visible)
            verify(!frame.find("addRuleButton").visible)
            pageNavigator().back()
            tryCompare(page.rules, "selectedCount", 0)
            verify(frame.find("overwriteView") !== null)
            pageNavigator().back()
            tryVerify(() => frame.find("overwriteView") === null)
        }

        function test_03_a_script_made_in_the_editor_and_chosen() {
            const page = openOverride()
            clickItem(frame.find("scriptCard"))
            tryVerify(() => frame.find("scriptContent").visible)
            verify(!frame.find("standardContent").visible)
            compare(page.model.typeDescription,
                    "Script mode, use external extension scripts, provide one-click override configuration capability")
            clickItem(frame.find("configureScriptsCard"))
            tryVerify(() => frame.find("scriptsView") !== null)
            verify(frame.find("emptyScripts").visible)
            clickItem(frame.find("addScriptButton"))
            tryVerify(() => frame.find("editorPage") !== null)
            // The press reached nothing below: no second editor, no sort sheet of the profiles page.
            tryVerify(() => frame.settled(), 5000)
            compare(pageNavigator().depth, 3)
            const editor = frame.find("editorPage")
            compare(editor.titleField.text, "")
            compare(editor.text(), "const main = (config) => {\n  return config;\n}")
            editor.codeEditor.editor.replaceAllText("const main = (config) => config;\n")
            // No name yet: the name dialog asks for one.
            clickItem(frame.find("saveButton", editor))
            tryVerify(() => frame.find("inputField") !== null)
            frame.find("inputField").text = ""
            frame.find("inputField").edited()
            clickItem(frame.find("submitButton"))
            tryCompare(frame.find("inputField"), "errorText", "Name cannot be empty")
            frame.find("inputField").text = "Tagger"
            clickItem(frame.find("submitButton"))
            tryVerify(() => frame.find("editorPage") === null, 10000)
            const scripts = frame.find("scriptsView").scripts
            tryCompare(scripts, "count", 1)
            const id = scripts.idAt(0)
            compare(ScreenRig.readFile(ScreenRig.homeFile("scripts/" + id + ".js")), "const main = (config) => config;\n")
            // Back on the override page: choose it, then press it again to clear the choice.
            pageNavigator().back()
            tryVerify(() => frame.find("scriptsView") === null)
            tryCompare(page.scripts, "count", 1)
            clickItem(frame.find("scriptRadio"))
            tryCompare(page.scripts, "chosenId", id)
            clickItem(frame.find("scriptRadio"))
            tryCompare(page.scripts, "chosenId", "")
            clickItem(frame.find("standardCard"))
            tryVerify(() => frame.find("standardContent").visible)
            tryCompare(page.rules, "count", 2) // the added rules are as they were
        }

        function test_04_global_rules_and_their_switch_for_one_profile() {
            const component = Qt.createComponent("qrc:/qt/qml/Varnel/Overrides/AddedRulesView.qml")
            compare(component.status, Component.Ready, component.errorString())
            pageNavigator().pushPage(component, {})
            tryVerify(() => frame.find("addedRulesView") !== null)
            const added = frame.find("addedRulesView")
            verify(frame.find("emptyRules").visible)
            addRule("global.example")
            tryCompare(added.rules, "count", 1)
            tryVerify(() => !frame.find("emptyRules").visible)
            closeAll()

            const page = openOverride()
            clickItem(frame.find("globalRulesCard"))
            tryVerify(() => frame.find("editGlobalRulesPage") !== null)
            const switches = frame.find("editGlobalRulesPage").rules
            tryCompare(switches, "count", 1)
            // The row's delegate is built at the list's next layout, after the count is known.
            tryVerify(() => frame.find("ruleSwitch") !== null)
            const toggle = frame.find("ruleSwitch")
            verify(toggle.checked)
            clickItem(toggle)
            tryVerify(() => !frame.find("ruleSwitch").checked)
        }
    }
}
