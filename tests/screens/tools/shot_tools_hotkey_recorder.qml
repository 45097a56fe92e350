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
    // The row is tapped once the page is in (as a user could), so the dialog blurs the page behind it.
    function prepare(root) {
        ScreenRig.setHotKeys([{ action: "start", key: 0x00070004, modifiers: ["alt", "control"] }])
        Steps.openEntry(root, "hotkeyEntry")
        shot += 1
        const row = shot % 2 === 1 ? "hotKey_start" : "hotKey_proxy"
        return function() { Steps.tap(root, row) }
    }
}
