import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The colour grid with a user colour added and selected, in delete mode for it, and a changed variant
// (the reset button shows outside delete mode only, so it is absent here).
ScreenCase {
    name: "tools-theme-delete"
    seeds: ["profiles"]
    page: "theme"
    single: true
    widths: [500]
    function prepare(frame) {
        App.tools.addPrimaryColor(0xFF2E7D32)
        App.tools.setPrimaryColor(0xFF2E7D32)
        App.tools.setSchemeVariant("vibrant")
        const page = find(frame, "themeView")
        if (page)
            page.deleteColor = 0xFF2E7D32
    }
    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const f = find(item.children[i], name)
            if (f)
                return f
        }
        return null
    }
}
