import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The list editing page a settings row opens (the DNS name servers).
ScreenCase {
    name: "config-list-page"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    function prepare(frame) {
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Components/ListInputPage.qml",
                           { title: AppLocalizations.nameserver, items: ["https://doh.example.net/dns-query", "tls://dot.example.org",
                                                          "223.5.5.5", "system"] })
    }
}
