import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The address dialog of a geo data file, opened from the resources page.
ScreenCase {
    name: "config-geo-url"
    seeds: ["profiles"]
    page: "resources"
    single: true
    widths: [500, 1000]
    function prepare(frame) {
        const chip = find(find(frame, "geoItem_GEOIP"), "editGeoUrlChip")
        if (chip)
            chip.pressed()
    }
}
