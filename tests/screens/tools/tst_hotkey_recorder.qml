import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The hotkey recorder opened and closed many times for every action, in a narrow window (the settings
// open as a container transform there) with the proxy running, after a tour of every destination of
// the navigation bar, as a user would come to it.
Item {
    id: root
    width: 500
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "running", "systemProxy"]
        page: "dashboard"
    }

    TestCase {
        name: "HotKeyRecorderRounds"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            tryVerify(() => ScreenRig.isStart(), 20000, "the proxy runs")
            // Bound actions show their key caps in the recorder.
            ScreenRig.setHotKeys([
                { action: "start", key: 0x00070004, modifiers: ["control", "alt"] },
                { action: "view", key: 0x00070005, modifiers: ["control"] },
                { action: "mode", key: 0x00070006, modifiers: ["shift", "alt"] },
                { action: "proxy", key: 0x00070007, modifiers: ["control", "shift", "alt"] },
            ])
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function home() { return frame.find("homeShell") }
        function shownLabel() {
            const h = home()
            return h.items[Math.round(h.pages.position)].label
        }
        function tapWhenShown(name, from) {
            tryVerify(() => {
                const item = frame.find(name, from)
                return item !== null && item.visible && item.width > 0 && item.height > 0
            }, 5000, name + " shows")
            tryVerify(() => frame.settled(), 5000)
            mouseClick(frame.find(name, from))
        }
        function tour() {
            const labels = home().items.map((i) => i.label)
            verify(labels.length >= 5, "five destinations: " + labels)
            for (const label of labels.concat(["tools"])) {
                tapWhenShown("barDestination_" + label)
                tryVerify(() => shownLabel() === label && home().pages.position === Math.round(home().pages.position),
                          5000, label + " shows")
            }
        }

        function test_opening_and_closing_the_recorder_again_and_again() {
            tour()
            tapWhenShown("hotkeyEntry")
            tryVerify(() => frame.find("hotKeyView") !== null, 5000)
            tryVerify(() => frame.settled(), 5000)
            const actions = ["start", "view", "mode", "proxy", "tun"]
            const rows = actions.map((a) => frame.find("bindingText", frame.find("hotKey_" + a)).text)
            for (let round = 0; round < 5; ++round) {
                for (const action of actions) {
                    tapWhenShown("hotKey_" + action)
                    tryVerify(() => frame.find("hotKeyRecorder") !== null, 5000)
                    const dialog = frame.find("hotKeyRecorder")
                    tryVerify(() => frame.settled(), 5000)
                    // Every way out: the barrier, the back action, and Confirm of the binding as it
                    // was (no key for "tun": that Confirm would only be refused). Escape is recorded
                    // like any other key.
                    let way = (round + actions.indexOf(action)) % 3
                    if (way === 2 && action === "tun")
                        way = 0
                    if (way === 0) {
                        const corner = dialog.mapToItem(root, 0, 0)
                        mouseClick(root, corner.x + 10, corner.y - 20)
                    } else if (way === 1) {
                        Navigation.of(dialog).back()
                    } else {
                        mouseClick(frame.find("confirmButton", dialog))
                    }
                    tryVerify(() => frame.find("hotKeyRecorder") === null, 5000,
                              "the recorder closed: " + action + ", round " + round)
                }
            }
            // The bindings are as they were, and the client's own hotkeys are back.
            compare(actions.map((a) => frame.find("bindingText", frame.find("hotKey_" + a)).text), rows)
            compare(frame.find("messageDialog"), null)
            ScreenRig.clearCalls()
            tapWhenShown("hotKey_start")
            tryVerify(() => frame.find("hotKeyRecorder") !== null, 5000)
            Navigation.of(frame.find("hotKeyRecorder")).back()
            tryVerify(() => ScreenRig.hotKeyCalls().filter((c) => c.startsWith("register")).length === 4, 5000,
                      "registered again: " + ScreenRig.hotKeyCalls())
        }
    }
}
