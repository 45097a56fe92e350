import QtQuick
import Varnel.ScreenTest
import Varnel.Tools

// The recording dialog: a bound action's key caps, and an empty one asking for a key.
ScreenCase {
    name: "tools-hotkey-recorder"
    seeds: ["profiles"]
    page: "tools"
    widths: [500, 1000]
    property int shot: 0
    property Component recorder: Component { HotKeyRecorderDialog {} }
    function prepare(frame) {
        const bound = { action: "start", key: 0x00070004, modifiers: ["alt", "control"] }
        const empty = { action: "proxy", key: null, modifiers: [] }
        frame.navigator.showDialog(recorder, { binding: shot % 2 === 0 ? bound : empty })
        shot += 1
    }
}
