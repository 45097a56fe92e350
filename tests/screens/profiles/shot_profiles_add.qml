import QtQuick
import Varnel.Components
import Varnel.ScreenTest

// The add-profile chooser.
ScreenCase {
    name: "profiles-add"
    seeds: ["subscriptions"]
    page: "profiles"

    function prepare(frame) {
        const page = ScreenRig.findShown("profilesView")
        if (!page)
            return null
        const nav = Navigation.of(page)
        const root = nav && nav.parent ? Navigation.of(nav.parent) : null
        for (const n of [nav, root]) {
            while (n && n.depth > 0)
                n.removeRoute(n.topRoute)
        }
        page.openAdd()
    }
}
