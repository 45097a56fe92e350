import QtQuick
import Varnel.ScreenTest
import Varnel.Tools

// The hotkey screen with two bindings, and the recording dialog of a bound action.
ScreenCase {
    name: "tools-hotkeys"
    seeds: ["profiles"]
    page: "tools"
    property Component view: Component { HotKeyView {} }
    property Component recorder: Component { HotKeyRecorderDialog {} }
    function prepare(frame) {
        ScreenRig.setHotKeys([{ action: "start", key: 0x00070004, modifiers: ["control", "alt"] },
                              { action: "tun", key: 0x0007003a, modifiers: ["shift"] }])
        frame.navigator.pushPage(view, {})
    }
}
