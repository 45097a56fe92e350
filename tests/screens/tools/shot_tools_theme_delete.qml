import QtQuick
import Varnel.App
import Varnel.ScreenTest
import "steps.js" as Steps

// The colour grid with a user colour added and selected, in delete mode for it, and a changed variant
// (the reset button shows outside delete mode only, so it is absent here).
ScreenCase {
    name: "tools-theme-delete"
    seeds: ["profiles"]
    page: "theme"
    single: true
    widths: [500]
    property bool added: false
    function prepare(frame) {
        // Added once: adding it again would show the "already exists" message over the shot.
        if (!added)
            App.tools.addPrimaryColor(0xFF2E7D32)
        added = true
        App.tools.setPrimaryColor(0xFF2E7D32)
        App.tools.setSchemeVariant("vibrant")
        const page = Steps.find(frame, "themeView")
        if (page)
            page.deleteColor = 0xFF2E7D32
    }
}
