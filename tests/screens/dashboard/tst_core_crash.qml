import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The core killed while the proxy runs with the system proxy on: the run ends as a stop ends it (the
// button back to play, no run time) and the desktop's proxy setting is given back within moments,
// not at the client's exit. The status shows the core disconnected, and its restart brings it back.
// The status's tip does not stand over the dialog the status opens.
Item {
    id: root
    width: 1000
    height: 760

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "systemProxy"]
        page: "dashboard"
    }

    TestCase {
        name: "CoreCrash"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            tryVerify(() => frame.find("dashboardPage") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        // The status's tip shows on hover and goes when the dialog that a press on the status opens
        // comes up over it; it does not stand over the dialog.
        function test_the_status_tip_goes_when_its_dialog_opens() {
            const control = frame.find("coreStatusControl")
            // Connected or not (not while connecting): a press opens the restart's question.
            tryVerify(() => frame.find("coreConnected") !== null || frame.find("coreDisconnected") !== null, 10000)
            const tip = frame.find("coreStatusTip")
            // The control narrows as its status changes (from "Connecting..." to an icon): the pointer
            // follows it there until the tip shows.
            tryVerify(() => {
                mouseMove(control, control.width / 2, control.height / 2)
                return tip.popup !== null && tip.popup.opened
            }, 20000, "the tip showed")
            mouseClick(control)
            tryVerify(() => frame.navigator.depth === 1 && frame.find("cancelButton") !== null, 30000)
            tryVerify(() => !tip.popup.visible, 10000, "the tip stands over the dialog")
            tryVerify(() => frame.settled(), 30000)
            mouseClick(frame.find("cancelButton"))
            tryVerify(() => frame.navigator.depth === 0, 30000)
            mouseMove(root, 5, root.height - 5)
        }

        function test_a_killed_core_ends_the_run_and_gives_the_desktop_back() {
            verify(ScreenRig.setRunning(true))
            tryVerify(() => ScreenRig.systemProxy().enabled, 30000)
            compare(ScreenRig.systemProxy().port, ScreenRig.mixedPort())
            tryVerify(() => App.dashboard.startButton.running, 30000)
            tryVerify(() => frame.find("coreConnected") !== null, 30000)
            tryVerify(() => frame.find("runTimeText").text !== "00:00:00", 30000)

            verify(ScreenRig.killCore() > 0, "the stand-in core was running")
            tryVerify(() => frame.find("coreDisconnected") !== null, 30000)
            tryVerify(() => !ScreenRig.systemProxy().enabled, 30000, "the desktop's proxy was given back")
            tryVerify(() => !ScreenRig.isStart(), 30000, "the run ended")
            tryVerify(() => !App.dashboard.startButton.running, 30000)
            tryVerify(() => frame.find("playIcon").opacity === 1, 30000, "the button shows play")
            tryCompare(frame.find("runTimeText"), "text", "00:00:00", 30000)

            // The status keeps its restart: confirmed, the core comes back (the proxy stays stopped).
            mouseClick(frame.find("coreDisconnected"))
            tryVerify(() => frame.navigator.depth === 1 && frame.find("confirmButton") !== null, 30000)
            tryVerify(() => frame.settled(), 30000)
            mouseClick(frame.find("confirmButton"))
            tryVerify(() => frame.find("coreConnected") !== null, 20000)
            verify(!ScreenRig.isStart())
            verify(!ScreenRig.systemProxy().enabled)
        }
    }
}
