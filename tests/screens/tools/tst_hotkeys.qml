import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The hotkey screen with key events sent to the window: held modifiers, a lone modifier, Shift as the
// key with Ctrl held, the row's own binding confirmed again, a combination another action uses,
// Remove, and the client's own shortcuts held off while the recorder is open.
Item {
    id: root
    width: 900
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "tools"
    }
    Component {
        id: stateComponent
        StateValue {}
    }

    TestCase {
        name: "HotKeys"
        when: windowShown

        property StateValue bindings: null

        function initTestCase() {
            verify(frame.start())
            bindings = stateComponent.createObject(root, { name: "hotKeyActionsProvider" })
            const entry = frame.find("hotkeyEntry")
            tryVerify(() => entry !== null && entry.mapToItem(null, 0, 0).x > 0 && entry.height > 0, 3000)
            // The page strip has finished sliding to the tools page: a tap during the slide goes nowhere.
            let strip = entry.parent
            while (strip && strip.moving === undefined)
                strip = strip.parent
            tryVerify(() => strip === null || !strip.moving, 5000)
            // The section lays its rows out on a later polish (until then they lie on one another).
            tryVerify(() => frame.find("aboutEntry").y > 0, 5000)
            tryVerify(() => frame.settled(), 5000)
            mouseClick(entry)
            tryVerify(() => frame.find("hotKeyView") !== null, 3000)
            tryVerify(() => frame.settled(), 5000)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function rowText(action) {
            return frame.find("bindingText", frame.find("hotKey_" + action)).text
        }
        function open(action) {
            mouseClick(frame.find("hotKey_" + action))
            tryVerify(() => frame.find("hotKeyRecorder") !== null && frame.find("hotKeyRecorder").visible, 3000)
            tryVerify(() => frame.settled(), 5000)
            return frame.find("hotKeyRecorder")
        }
        function caps(dialog) {
            return dialog.recorder.hasKey ? dialog.recorder.modifierCaps.concat([dialog.recorder.keyCap]) : []
        }
        // Holds the modifier keys, presses the key, lets go of everything.
        function press(held, key) {
            let flags = Qt.NoModifier
            const flagOf = { [Qt.Key_Control]: Qt.ControlModifier, [Qt.Key_Alt]: Qt.AltModifier,
                             [Qt.Key_Shift]: Qt.ShiftModifier }
            for (const k of held) {
                flags |= flagOf[k]
                keyPress(k, flags)
            }
            keyPress(key, flags | (flagOf[key] || 0))
            keyRelease(key, flags)
            for (let i = held.length - 1; i >= 0; --i) {
                flags &= ~flagOf[held[i]]
                keyRelease(held[i], flags)
            }
        }
        function close(dialog, button) {
            mouseClick(frame.find(button, dialog))
            tryVerify(() => frame.find("hotKeyRecorder") === null, 3000)
        }
        function message() {
            const dialog = frame.find("messageDialog")
            return dialog ? frame.find("messageText", dialog).text : ""
        }
        function dismissMessage() {
            mouseClick(frame.find("confirmButton", frame.find("messageDialog")))
            tryVerify(() => frame.find("messageDialog") === null, 3000)
        }
        function entryOf(action) {
            const list = bindings.value || []
            for (const b of list) {
                if (b.action === action)
                    return b
            }
            return null
        }

        function test_1_recording_data() {
            return [
                { tag: "held Ctrl, then A", action: "start", held: [Qt.Key_Control], key: Qt.Key_A,
                  caps: ["CTRL", "A"], row: "CTRL+A", message: "" },
                { tag: "Ctrl alone", action: "view", held: [], key: Qt.Key_Control,
                  caps: ["CTRL"], row: AppLocalizations.noHotKey, message: AppLocalizations.inputCorrectHotkey },
                { tag: "a key without modifier", action: "view", held: [], key: Qt.Key_B,
                  caps: ["B"], row: AppLocalizations.noHotKey, message: AppLocalizations.inputCorrectHotkey },
                // A modifier other than Shift as the key is refused.
                { tag: "held Ctrl, then Alt", action: "view", held: [Qt.Key_Control], key: Qt.Key_Alt,
                  caps: ["CTRL", "ALT"], row: AppLocalizations.noHotKey,
                  message: AppLocalizations.inputCorrectHotkey },
                // Shift pressed while Ctrl is held is a hotkey of its own, registered with Ctrl.
                { tag: "held Ctrl, then Shift", action: "view", held: [Qt.Key_Control], key: Qt.Key_Shift,
                  caps: ["CTRL", "SHIFT"], row: "CTRL+SHIFT", message: "", registers: "register 0x000700e1 control" },
                { tag: "held Ctrl and Alt, then A", action: "proxy", held: [Qt.Key_Control, Qt.Key_Alt],
                  key: Qt.Key_A, caps: ["ALT", "CTRL", "A"], row: "ALT CTRL+A", message: "" },
                { tag: "another action's combination", action: "mode", held: [Qt.Key_Control], key: Qt.Key_A,
                  caps: ["CTRL", "A"], row: AppLocalizations.noHotKey, message: AppLocalizations.hotkeyConflict },
            ]
        }
        function test_1_recording(data) {
            ScreenRig.clearCalls()
            const dialog = open(data.action)
            press(data.held, data.key)
            compare(caps(dialog), data.caps)
            close(dialog, "confirmButton")
            if (data.message !== "") {
                tryVerify(() => message() !== "", 3000)
                compare(message(), data.message)
                dismissMessage()
            } else {
                wait(200) // no event to wait for: a message would open within this time
                compare(frame.find("messageDialog"), null)
            }
            tryCompare(frame.find("bindingText", frame.find("hotKey_" + data.action)), "text", data.row)
            if (data.registers)
                tryVerify(() => ScreenRig.hotKeyCalls().indexOf(data.registers) >= 0, 3000,
                          data.registers + " in " + ScreenRig.hotKeyCalls())
        }

        function test_2_releases_change_nothing() {
            const dialog = open("tun")
            keyPress(Qt.Key_Control, Qt.ControlModifier)
            keyPress(Qt.Key_T, Qt.ControlModifier)
            keyRelease(Qt.Key_Control, Qt.NoModifier)
            keyRelease(Qt.Key_T, Qt.NoModifier)
            compare(caps(dialog), ["CTRL", "T"])
            Navigation.of(dialog).pop(undefined)
            tryVerify(() => frame.find("hotKeyRecorder") === null, 3000)
            // A dismissed dialog stores nothing.
            compare(rowText("tun"), AppLocalizations.noHotKey)
            compare(entryOf("tun"), null)
        }

        function test_3_the_rows_own_binding_confirmed_again_is_no_conflict() {
            const before = JSON.stringify(bindings.value)
            const dialog = open("start")
            compare(caps(dialog), ["CTRL", "A"])
            close(dialog, "confirmButton")
            wait(300) // no event to wait for: a message would open within this time
            compare(frame.find("messageDialog"), null)
            compare(JSON.stringify(bindings.value), before)
            compare(rowText("start"), "CTRL+A")
        }

        function test_4_remove() {
            // A bound action loses its binding; an unbound one gets an entry without a key.
            close(open("start"), "removeButton")
            tryCompare(frame.find("bindingText", frame.find("hotKey_start")), "text", AppLocalizations.noHotKey)
            verify(entryOf("start").key == null)  // no key: null or left out
            verify(entryOf("tun") === null)
            close(open("tun"), "removeButton")
            tryVerify(() => entryOf("tun") !== null)
            verify(entryOf("tun").key == null)
            compare(rowText("tun"), AppLocalizations.noHotKey)
            // One entry per action.
            compare(bindings.value.filter((b) => b.action === "tun").length, 1)
        }

        function test_5_keys_while_recording_reach_no_shortcut() {
            ScreenRig.clearCalls()
            const dialog = open("mode")
            // Ctrl+W would close the window; here it is only recorded.
            press([Qt.Key_Control], Qt.Key_W)
            compare(caps(dialog), ["CTRL", "W"])
            wait(300) // no event to wait for: a shortcut would act within this time
            compare(ScreenRig.hides(), 0)
            compare(ScreenRig.exits(), 0)
            verify(frame.find("hotKeyRecorder") !== null)
            Navigation.of(dialog).pop(undefined)
            tryVerify(() => frame.find("hotKeyRecorder") === null, 3000)
        }

        function test_6_the_clients_hotkeys_are_off_while_recording() {
            ScreenRig.setHotKeys([{ action: "start", key: 0x00070004, modifiers: ["control"] }])
            tryVerify(() => ScreenRig.hotKeyCalls().some(c => c.startsWith("register")), 3000)
            ScreenRig.clearCalls()
            const running = ScreenRig.isStart()
            const dialog = open("mode")
            // Released while the recorder is open: the bound Ctrl+A reaches the recorder, not "start".
            tryVerify(() => ScreenRig.hotKeyCalls().indexOf("unregisterAll") >= 0, 3000)
            verify(!ScreenRig.pressHotKey(0))
            press([Qt.Key_Control], Qt.Key_A)
            compare(caps(dialog), ["CTRL", "A"])
            compare(ScreenRig.isStart(), running)
            compare(ScreenRig.hotKeyCalls().filter(c => c.startsWith("register")), [])
            Navigation.of(dialog).pop(undefined)
            tryVerify(() => frame.find("hotKeyRecorder") === null, 3000)
            // Back once the recorder is gone.
            tryVerify(() => ScreenRig.hotKeyCalls().some(c => c.startsWith("register")), 3000)
        }
    }
}
