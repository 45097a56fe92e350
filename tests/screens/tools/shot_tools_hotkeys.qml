import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// The hotkey screen with two bindings.
ScreenCase {
    name: "tools-hotkeys"
    seeds: ["profiles"]
    page: "tools"
    function prepare(frame) {
        ScreenRig.setHotKeys([{ action: "start", key: 0x00070004, modifiers: ["control", "alt"] },
                              { action: "tun", key: 0x0007003a, modifiers: ["shift"] }])
        Steps.openEntry(frame, "hotkeyEntry")
    }
}
