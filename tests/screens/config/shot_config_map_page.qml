import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The map editing page a settings row opens (the DNS name server policy).
ScreenCase {
    name: "config-map-page"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    function prepare(frame) {
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Components/MapInputPage.qml",
                           { title: AppLocalizations.nameserverPolicy,
                             map: [{ key: "+.example.org", value: "https://doh.example.net/dns-query" },
                                   { key: "geosite:private", value: "system" }] })
    }
}
