import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest

// The account page in the real client.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "account"
    }

    TestCase {
        name: "Account"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function test_the_page_is_shown() {
            tryVerify(() => frame.find("accountPage") !== null)
        }
    }
}
