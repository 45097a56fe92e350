import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The global added rules page, with a few rules.
ScreenCase {
    id: shot
    name: "overrides-added-rules"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    readonly property var lines: ["DOMAIN-SUFFIX,ads.example.com,REJECT", "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve",
        "GEOIP,CN,DIRECT"]
    // The rules are stored once for the whole run (the page reads them back at each shot).
    property bool seeded: false
    function prepare(frame) {
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Overrides/AddedRulesView.qml")
        const page = ScreenRig.findShown("addedRulesView")
        if (page && !shot.seeded) {
            shot.seeded = true
            for (const line of shot.lines)
                page.rules.put("", line)
        }
    }
}
