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
    property Timer finish: Timer {
        interval: 300
        onTriggered: {
            const page = ScreenRig.findShown("overwriteView")
            if (page && page.rules.count > 0 && page.rules.selectedCount === 0)
                page.rules.toggleSelected(page.rules.idAt(1))
        }
    }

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
        finish.restart()
    }
}
