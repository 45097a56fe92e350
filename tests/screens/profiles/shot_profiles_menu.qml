import QtQuick
import Varnel.Components
import Varnel.ScreenTest

// A profile card's popup menu, open over the page.
ScreenCase {
    name: "profiles-menu"
    seeds: ["subscriptions"]
    page: "profiles"

    function ready(frame) {
        return ScreenRig.findShown("cardMenuBox") !== null
    }
    function prepare(frame) {
        const box = ScreenRig.findShown("cardMenuBox")
        if (box)
            box.open()
    }
}
