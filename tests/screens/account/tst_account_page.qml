import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The account page of the seeded signed-in account: its summary, the quick access strips (the notice
// disabled without an announcement), the panels side by side from 920 of content width and one above
// the other below it.
Item {
    id: root
    width: 1280
    height: 900

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "en"]
        page: "account"
    }

    TestCase {
        name: "AccountPage"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            tryVerify(() => frame.find("accountPage") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function test_summary_and_quick_access() {
            tryCompare(frame.find("accountEmail"), "text", "demo@varnel.test")
            compare(frame.find("zoneBadge").children[0].text, "Varnel | 一区")
            compare(frame.find("balanceChip").value, "--")
            compare(frame.find("lastSyncText").text, "Last Sync: Not synced yet")
            tryVerify(() => frame.find("quickAccess_support") !== null)
            const notice = frame.find("quickAccess_notice")
            verify(notice !== null)
            verify(!notice.tappable)
            verify(frame.find("quickAccess_support").tappable)
            // No managed profile: nothing to sync, only the logout button.
            verify(!frame.find("syncButton").visible)
            verify(frame.find("logoutButton").visible)
        }

        function test_panels_side_by_side_from_920() {
            const content = frame.find("accountContent")
            const actions = frame.find("actionsPanel")
            root.width = 1280
            tryVerify(() => content.width >= 920)
            compare(actions.y, 0)
            root.width = 700
            tryVerify(() => content.width < 920)
            verify(actions.y > 0)
            compare(actions.width, content.width)
            root.width = 1280
        }
    }
}
