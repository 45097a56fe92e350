import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The TUN tile's sheet with the TUN and stack rows.
ScreenCase {
    name: "dashboard-tun-sheet"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1280]
    function prepare(frame) {
        const tile = frame.find("tile_tunButton")
        if (tile && tile.content)
            tile.content.pressed()
    }
}
