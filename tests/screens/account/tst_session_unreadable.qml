import QtQuick
import QtTest
import Varnel.App
import Varnel.ScreenTest

// A home signed in on an earlier run whose session token cannot be read any more (the key it was
// protected with was replaced, or the stored token is damaged) starts signed out: the sign-in stage
// with the e-mail filled in and the reason in the interface language, not an account page that only
// looks signed in. A home whose token reads starts signed in.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
    }

    TestCase {
        name: "SessionUnreadable"
        when: windowShown

        function cleanup() {
            frame.stop()
        }

        function test_the_first_screen_follows_whether_the_session_reads_data() {
            return [
                { tag: "the key replaced (an empty key file)", seeds: ["secretKeyEmpty", "en"], signedIn: false },
                { tag: "the stored token damaged", seeds: ["sessionTokenDamaged", "en"], signedIn: false },
                { tag: "the stored token damaged, in Russian", seeds: ["sessionTokenDamaged", "ru"],
                  signedIn: false },
                { tag: "a session that reads", seeds: ["en"], signedIn: true },
            ]
        }
        function test_the_first_screen_follows_whether_the_session_reads(data) {
            frame.seeds = data.seeds
            verify(frame.start())
            if (data.signedIn) {
                tryVerify(() => frame.find("homeShell") !== null, 30000, "the home page")
                compare(frame.find("signInStage"), null)
                return
            }
            tryVerify(() => frame.find("signInCard") !== null, 30000, "the sign-in stage")
            compare(frame.find("homeShell"), null)
            tryCompare(frame.find("emailField"), "text", "demo@varnel.test")
            const why = AppLocalizations.text("signInSessionUnreadable")
            verify(why !== "" && why !== "signInSessionUnreadable", "the catalogue has the reason")
            tryVerify(() => {
                const shown = frame.find("failureMessage")
                return shown !== null && shown.visible && shown.text === why
            }, 30000, "the reason: " + why)
            verify(!frame.find("copyDiagnosticsButton").visible, "no diagnostics to copy")
        }
    }
}
