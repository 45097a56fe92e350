import QtQuick
import Varnel.ScreenTest
import Varnel.Tools

// The restore scope dialog.
ScreenCase {
    name: "tools-restore-options"
    seeds: ["profiles"]
    page: "tools"
    widths: [500]
    property Component dialog: Component { RestoreOptionsDialog {} }
    function prepare(frame) {
        frame.navigator.showDialog(dialog, {})
    }
}
