import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// The palette dialog as the add cell opens it: it starts at the selected colour, opaque.
ScreenCase {
    name: "tools-palette"
    seeds: ["profiles"]
    page: "theme"
    single: true
    widths: [500, 1000]
    function prepare(frame) {
        const page = Steps.find(frame, "themeView")
        if (page)
            page.addColor()
    }
}
