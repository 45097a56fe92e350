import QtQuick
import Varnel.Components
import Varnel.ScreenTest

// The scripts page with two scripts, one selected (delete and Edit in the app bar).
ScreenCase {
    name: "overrides-scripts"
    seeds: ["profiles"]
    page: "profiles"

    function prepare(frame) {
        const profiles = ScreenRig.findShown("profilesView")
        if (!profiles)
            return null
        const nav = Navigation.of(profiles)
        while (nav && nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        // Made by the navigator's own engine: a page made in this case's engine would read that
        // engine's copies of the client's state (the language pill showed "EN" in Chinese shots).
        ScreenRig.pushPage(nav, "qrc:/qt/qml/Varnel/Overrides/ScriptsView.qml")
        const page = ScreenRig.findShown("scriptsView")
        if (page && page.scripts.count === 0) {
            page.scripts.openEditor("")
            page.scripts.saveWithName("Rename proxy groups",
                                      "const main = (config) => {\n  return config;\n}")
            page.scripts.openEditor("")
            page.scripts.saveWithName("Block trackers before the profile's rules",
                                      "const main = (config) => config;\n")
        }
        // One script selected once the page is in with its scripts.
        return function() {
            const shown = ScreenRig.findShown("scriptsView")
            if (shown && shown.scripts.count > 0 && shown.scripts.selectedId === "")
                shown.scripts.toggleSelected(shown.scripts.idAt(0))
        }
    }
}
