import QtQuick
import QtTest
import Varnel.App
import Varnel.ScreenTest

// The override screens, the script editor and their dialogs after a change of language while they
// show: each shows the texts a fresh start in that language shows, English to Chinese and Chinese to
// English, without being made anew.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "en"]
        page: "profiles"
    }

    TestCase {
        name: "OverridesLanguage"
        when: windowShown

        // Opened one after another in this order in every run, each from the profiles page alone:
        // what one leaves behind (a rule, the script type) is the same in every run.
        readonly property var scenes: [
            "override page", "override page with a rule selected", "rule dialog", "rule type choice",
            "global rule switches", "global rules", "global rules with a rule selected",
            "override page with the script type", "scripts", "script editor", "import from a URL",
            "script name",
        ]

        function cleanup() {
            frame.stop()
        }

        function profilesPage() {
            return frame.find("profilesView")
        }
        function pageNavigator() {
            return frame.find("pageNavigator_profiles")
        }
        function closeAll() {
            for (const nav of [frame.navigator, pageNavigator()]) {
                while (nav && nav.depth > 0)
                    nav.removeRoute(nav.topRoute)
            }
            tryVerify(() => frame.settled(), 30000)
        }
        // What the last route shows: a dialog opens on the root navigator or on the page's.
        function topHost() {
            for (const nav of [frame.navigator, pageNavigator()]) {
                if (nav && nav.depth > 0)
                    return nav.topHost
            }
            return null
        }
        function shown() {
            const host = topHost()
            return JSON.stringify(host ? ScreenRig.shownTexts(host).sort() : [])
        }
        function waitFor(name) {
            tryVerify(() => frame.find(name) !== null, 30000, name + " opens")
            return frame.find(name)
        }
        function overridePage() {
            if (frame.find("overwriteView") === null)
                profilesPage().pushOverride(profilesPage().model.currentProfileId)
            return waitFor("overwriteView")
        }
        function selectFirst(rules, line) {
            rules.put("", line)
            tryCompare(rules, "count", 1, 30000)
            rules.toggleSelected(rules.idAt(0))
            tryCompare(rules, "selectedCount", 1, 30000)
        }
        function pushGlobalRules() {
            const component = Qt.createComponent("qrc:/qt/qml/Varnel/Overrides/AddedRulesView.qml")
            compare(component.status, Component.Ready, component.errorString())
            pageNavigator().pushPage(component, {})
            return waitFor("addedRulesView")
        }
        function scriptEditor() {
            overridePage().openScripts()
            waitFor("scriptsView").scripts.openEditor("")
            return waitFor("editorPage")
        }

        function open(scene) {
            closeAll()
            switch (scene) {
            case "override page":
                overridePage()
                break
            case "override page with a rule selected":
                selectFirst(overridePage().rules, "DOMAIN,example.com,DIRECT")
                break
            case "rule dialog":
                overridePage().openRule("", "")
                waitFor("ruleDialog")
                break
            case "rule type choice": {
                overridePage().openRule("", "")
                const depth = pageNavigator().depth
                waitFor("ruleDialog").pickType()
                tryVerify(() => pageNavigator().depth + frame.navigator.depth > depth, 30000)
                break
            }
            case "global rule switches":
                overridePage().openGlobalSwitches()
                waitFor("editGlobalRulesPage")
                break
            case "global rules":
                pushGlobalRules()
                break
            case "global rules with a rule selected":
                selectFirst(pushGlobalRules().rules, "DOMAIN,global.example,DIRECT")
                break
            case "override page with the script type": {
                const page = overridePage()
                page.model.setType("script")
                tryVerify(() => frame.find("scriptContent").visible, 30000)
                break
            }
            case "scripts":
                overridePage().openScripts()
                waitFor("scriptsView")
                break
            case "script editor":
                scriptEditor()
                break
            case "import from a URL":
                scriptEditor().importFromUrl()
                waitFor("inputField")
                break
            case "script name":
                overridePage().openScripts()
                waitFor("scriptsView").askName("const main = (config) => config;\n")
                waitFor("inputField")
                break
            default:
                fail("no such scene: " + scene)
            }
            tryVerify(() => frame.settled(), 30000, scene + " settles")
            const texts = shown()
            verify(texts !== "[]", scene + " shows texts")
            return texts
        }

        function startIn(language) {
            frame.seeds = ["profiles", language]
            verify(frame.start(), "the client started in " + language)
            tryVerify(() => AppLocalizations.localeName === language && profilesPage() !== null
                      && profilesPage().visible, 30000)
        }
        function switchTo(language) {
            ScreenRig.setLanguage(language)
            tryVerify(() => AppLocalizations.localeName === language, 30000, "the interface in " + language)
        }

        function test_every_text_follows_the_switch_data() {
            return [
                { tag: "English to Chinese", from: "en", to: "zh_CN" },
                { tag: "Chinese to English", from: "zh_CN", to: "en" },
            ]
        }
        function test_every_text_follows_the_switch(data) {
            startIn(data.to)
            const fresh = {}
            for (const scene of scenes)
                fresh[scene] = open(scene)
            frame.stop()

            startIn(data.from)
            // Every scene is looked at; those that differ are listed together at the end.
            const wrong = []
            for (const scene of scenes) {
                verify(open(scene) !== fresh[scene], scene + " reads otherwise in " + data.from)
                switchTo(data.to)
                if (!becomes(fresh[scene])) {
                    console.warn(scene + " in " + data.to + ": " + shown() + " where a fresh start shows "
                                 + fresh[scene])
                    wrong.push(scene)
                }
                switchTo(data.from)
            }
            compare(wrong, [])
        }
        // Whether the top route comes to show these texts within a limit only a fault reaches.
        function becomes(texts) {
            for (let waited = 0; shown() !== texts && waited < 30000; waited += 50)
                wait(50)
            return shown() === texts
        }
    }
}
