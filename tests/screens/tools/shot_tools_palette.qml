import QtQuick
import Varnel.ScreenTest
import Varnel.Tools

// The palette dialog as the add cell opens it: it starts at the selected colour, opaque.
ScreenCase {
    name: "tools-palette"
    seeds: ["profiles"]
    page: "theme"
    single: true
    widths: [500, 1000]
    property Component dialog: Component { PaletteDialog {} }
    function prepare(frame) {
        frame.navigator.showDialog(dialog, { startColor: "#D8C0C3" })
    }
}
