import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The announcement gate over the home page after a sign-in, against the stand-in panel's notice: shown once,
// marked read when closed, not shown again for the same token; the notice strip of the account page
// opens it again without a read mark.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["signedOut", "en"]
    }

    TestCase {
        name: "AnnouncementGate"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            verify(ScreenRig.startPanel())
            // A real session: the gate asks the panel for the account's live notice.
            tryVerify(() => frame.find("signInCard") !== null)
            const model = frame.find("signInCard").model
            model.email = "demo@varnel.test"
            model.password = "varnel-demo"
            model.submit()
            tryVerify(() => frame.find("announcementGate") !== null, 20000)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function dialog() { return frame.find("messageDialog") }

        function test_1_shown_once_per_token() {
            const gate = frame.find("announcementGate")
            tryVerify(() => dialog() !== null && dialog().visible, 20000)
            verify(dialog().title.length > 0)
            // The panel's notice has no web address: "Close" is the only action, and its HTML is text.
            compare(frame.find("confirmButton").text, "Close")
            verify(!frame.find("cancelButton").visible)
            verify(frame.find("messageText").text.indexOf("<") < 0)
            mouseClick(frame.find("confirmButton"))
            tryVerify(() => dialog() === null)
            tryVerify(() => !gate.model.showing)
            // The same announcement again (a new check, as after a restart): nothing.
            gate.model.start()
            wait(500) // no event to wait for: a dialog would open within this time
            compare(dialog(), null)
        }

        function test_2_the_notice_strip_opens_it_again() {
            ScreenRig.toPage("account")
            tryVerify(() => frame.find("quickAccess_notice") !== null && frame.find("quickAccess_notice").tappable, 20000)
            mouseClick(frame.find("quickAccess_notice"))
            tryVerify(() => dialog() !== null && dialog().visible)
            mouseClick(frame.find("confirmButton"))
            tryVerify(() => dialog() === null)
        }
    }
}
