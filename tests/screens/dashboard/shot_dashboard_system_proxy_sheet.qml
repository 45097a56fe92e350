import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The system proxy tile's sheet.
ScreenCase {
    name: "dashboard-system-proxy-sheet"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    // The item of that objectName under the client's root (prepare gets the root, not a frame).
    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = find(kids[i], name)
            if (found)
                return found
        }
        return null
    }
    function prepare(frame) {
        const tile = find(frame, "tile_systemProxyButton")
        if (tile && tile.content)
            tile.content.pressed()
    }
}
