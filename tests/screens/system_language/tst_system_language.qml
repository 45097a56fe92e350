import QtQuick
import QtTest
import Varnel.App
import Varnel.ScreenTest

// A fresh home (language setting "Default") on a Chinese system whose locale has no table of its own
// (zh_TW, zh_HK, bare zh; the CTest entries of this folder set the system's language): the client
// starts in Simplified Chinese throughout, not in English with a few Chinese words.
Item {
    id: root
    width: 1000
    height: 700

    // The seeds' own names and what the core reports as it stands (see tst_one_language.qml).
    readonly property var seededNames: ["Varnel | 一区", "Tokyo subscription", "Backup nodes", "Home lab",
        "demo@varnel.test", "Direct", "Auto"]

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["subscriptions"]
    }

    TestCase {
        name: "SystemLanguage"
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

        function test_a_chinese_system_starts_in_simplified_chinese() {
            // Nothing is changed after the start: what shows is what the start-up chose.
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
            compare(found, [])
            compare(AppLocalizations.localeName, "zh_CN")
        }
    }
}
