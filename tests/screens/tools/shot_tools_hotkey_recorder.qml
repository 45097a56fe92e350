import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// The recording dialog: a bound action's key caps (narrow), and an unbound one asking for a key (wide).
ScreenCase {
    name: "tools-hotkey-recorder"
    seeds: ["profiles"]
    page: "tools"
    widths: [500, 1000]
    property int shot: 0
    function prepare(frame) {
        ScreenRig.setHotKeys([{ action: "start", key: 0x00070004, modifiers: ["alt", "control"] }])
        Steps.openEntry(frame, "hotkeyEntry")
        Steps.tap(frame, shot % 2 === 0 ? "hotKey_start" : "hotKey_proxy")
        shot += 1
    }
}
