import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The address dialog of a geo data file, opened from the geo data page.
ScreenCase {
    id: shot
    name: "config-geo-url"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    property var navigator: null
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
    // The page is laid out a moment after it is pushed; the dialog follows then.
    property Timer opener: Timer {
        interval: 150
        onTriggered: {
            const chip = find(shot.navigator.topHost.contentItem, "editGeoUrlChip")
            if (chip)
                chip.pressed()
        }
    }
    function prepare(frame) {
        shot.navigator = frame.navigator
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/GeoDataConfigView.qml")
        opener.start()
    }
}
