import QtQuick
import Varnel.Components
import Varnel.ScreenTest

// The rule dialog editing an IP-CIDR rule with both flags on.
ScreenCase {
    name: "overrides-rule-dialog"
    seeds: ["profiles"]
    page: "profiles"

    function prepare(frame) {
        const profiles = ScreenRig.findShown("profilesView")
        if (!profiles)
            return null
        const nav = Navigation.of(profiles)
        while (nav && nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        nav.showDialog(Qt.createComponent("qrc:/qt/qml/Varnel/Overrides/RuleDialog.qml"),
                       { ruleId: "1", line: "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve" })
    }
}
