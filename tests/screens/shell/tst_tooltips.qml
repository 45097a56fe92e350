import QtQuick
import QtTest
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// Tooltips on the narrow window: the app bar's quick actions lie right under the title bar, and their
// tips show below them, never over the title bar's buttons (the close button among them).
Item {
    id: root
    width: 500
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: []
    }

    TestCase {
        name: "Tooltips"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function test_app_bar_tips_stay_off_the_title_bar_data() {
            return [
                { tag: "language", action: "localeQuickAction", tip: "localeTip" },
                { tag: "theme", action: "themeQuickAction", tip: "themeTip" },
            ]
        }
        function test_app_bar_tips_stay_off_the_title_bar(data) {
            let bar = null
            tryVerify(() => (bar = ScreenRig.findShown("quickActionsBar")) !== null, 5000)
            const action = frame.find(data.action, bar)
            verify(action !== null)
            mouseMove(action, action.width / 2, action.height / 2)
            const tip = frame.find(data.tip, action)
            verify(tip !== null)
            tryVerify(() => tip.popup !== null && tip.popup.opened, 5000, "the tip showed")
            const header = frame.appRoot.header
            const top = tip.popup.background.mapToItem(header, 0, 0).y
            verify(top >= header.height, "the tip's top " + top + " lies in the title bar")
            mouseMove(root, 5, root.height - 5)
            tryVerify(() => !tip.popup.visible, 5000)
        }
    }
}
