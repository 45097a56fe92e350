import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest

// One language at a time: every destination of the home shell, in English and then in Chinese, shows
// no text of the other language (the rig judges each shown text: Chinese characters in English; an
// English catalogue message or status word in Chinese). Names and data of the seeds are allowed.
Item {
    id: root
    width: 1000
    height: 700

    // The seeds' own names, shown as they are in every language.
    // Names and data of the test's own ("Auto" is a group of the seeded profile), and what the core
    // reports as it stands (the type of its built-in DIRECT proxy, "Direct", is the core's word).
    readonly property var seededNames: ["Varnel | 一区", "Tokyo subscription", "Backup nodes", "Home lab",
        "demo@varnel.test", "Direct", "Auto"]

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["subscriptions", "en"]
    }

    TestCase {
        name: "OneLanguage"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function home() {
            return frame.find("homeShell")
        }
        function shownLabel() {
            const h = home()
            return h.items[Math.round(h.pages.position)].label
        }
        // Every destination in turn: the texts of the other language each one shows once it is drawn.
        function walk(language) {
            ScreenRig.setLanguage(language)
            tryVerify(() => AppLocalizations.localeName.startsWith(language.slice(0, 2)))
            const found = []
            const labels = []
            for (let i = 0; i < home().items.length; ++i)
                labels.push(home().items[i].label)
            verify(labels.length >= 4, "the destinations: " + labels)
            for (const label of labels) {
                ScreenRig.toPage(label)
                tryVerify(() => shownLabel() === label)
                const slot = frame.find("pageSlot_" + label)
                tryVerify(() => slot !== null && slot.page !== null && slot.visible)
                waitForRendering(slot)
                for (const text of ScreenRig.foreignTexts(root.seededNames))
                    found.push(label + ": " + text)
            }
            return found
        }

        function test_every_destination_speaks_one_language_data() {
            return [
                { tag: "English", language: "en" },
                { tag: "Chinese", language: "zh_CN" },
            ]
        }
        function test_every_destination_speaks_one_language(data) {
            compare(walk(data.language), [])
        }

        function test_the_judge_sees_a_text_of_the_other_language() {
            // Each message stays as long as the client's own (the rig shortens it): the judge has to
            // find it on screen, and the second one waits for the first to go.
            ScreenRig.setMessageTime(3000)
            ScreenRig.setLanguage("en")
            tryVerify(() => AppLocalizations.localeName.startsWith("en"))
            ScreenRig.toPage("dashboard")
            ScreenRig.showMessage("到期 2027-01-15")
            tryVerify(() => ScreenRig.foreignTexts(root.seededNames).indexOf("到期 2027-01-15") >= 0)
            ScreenRig.setLanguage("zh_CN")
            tryVerify(() => AppLocalizations.localeName.startsWith("zh"))
            ScreenRig.showMessage("cannot listen on mixed-port 8000")
            tryVerify(() => ScreenRig.foreignTexts(root.seededNames).indexOf("cannot listen on mixed-port 8000") >= 0,
                      15000)
        }
    }
}
