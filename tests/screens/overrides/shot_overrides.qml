import QtQuick
import Varnel.Components
import Varnel.ScreenTest

// The override page of the current profile in the standard type with a few added rules, one selected.
ScreenCase {
    name: "overrides-page"
    seeds: ["profiles"]
    page: "profiles"

    readonly property var lines: ["DOMAIN-SUFFIX,ads.example.com,REJECT", "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve",
        "PROCESS-NAME,backup-agent,DIRECT", "GEOIP,CN,DIRECT"]
    property bool seeded: false

    function prepare(frame) {
        const profiles = ScreenRig.findShown("profilesView")
        if (!profiles)
            return null
        const nav = Navigation.of(profiles)
        while (nav && nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        profiles.pushOverride(profiles.model.currentProfileId)
        const page = ScreenRig.findShown("overwriteView")
        if (page && !seeded) {
            seeded = true
            for (const line of lines)
                page.rules.put("", line)
        }
        // One rule selected once the page is in with its rules.
        return function() {
            const shown = ScreenRig.findShown("overwriteView")
            if (shown && shown.rules.count > 0 && shown.rules.selectedCount === 0)
                shown.rules.toggleSelected(shown.rules.idAt(1))
        }
    }
}
