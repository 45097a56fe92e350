import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The address dialog of a geo data file, opened from the resources page.
ScreenCase {
    id: shot
    name: "config-geo-url"
    seeds: ["profiles"]
    page: "resources"
    single: true
    widths: [500, 1000]
    property var frame: null
    // The page's rows are laid out a moment after it is shown; the dialog follows then.
    property Timer opener: Timer {
        interval: 150
        onTriggered: {
            const chip = find(find(shot.frame, "geoItem_GEOIP"), "editGeoUrlChip")
            if (chip)
                chip.pressed()
        }
    }
    function prepare(frame) {
        shot.frame = frame
        opener.start()
    }
}
