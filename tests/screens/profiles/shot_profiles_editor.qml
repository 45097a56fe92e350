import QtQuick
import Varnel.Components
import Varnel.ScreenTest

// The editor page on a profile text with the find bar open (highlighting, matches, line numbers, folds).
ScreenCase {
    name: "profiles-editor"
    seeds: ["subscriptions"]
    page: "profiles"

    readonly property string sample: "# Tokyo subscription\n"
        + "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\nipv6: true\n"
        + "dns:\n  enable: true\n  enhanced-mode: fake-ip\n  nameserver:\n    - https://doh.example.net/dns-query\n"
        + "proxies:\n"
        + "  - name: \"HK 01 | Premium\"\n    type: vmess\n    server: hk01.example-cdn.net\n    port: 443\n"
        + "    uuid: 8f3c2a7e-5d1b-4c9a-b6e2-0a1b2c3d4e5f\n    alterId: 0\n    cipher: auto\n    udp: true\n"
        + "  - {name: \"SG 02 | Standard\", type: ss, server: sg02.example-cdn.net, port: 8388, cipher: aes-256-gcm}\n"
        + "  - name: &jp JP 03\n    type: trojan\n    server: jp03.example-cdn.net\n    port: 443\n    sni: example.org\n"
        + "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [\"HK 01 | Premium\", *jp, DIRECT]\n"
        + "rules:\n  - DOMAIN-SUFFIX,example.org,Proxy\n  - GEOIP,CN,DIRECT\n  - MATCH,Proxy\n"
        + "script:\n  code: |\n    def main(ctx, metadata):\n      return \"Proxy\"\n"

    property Item hostNavigator: null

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
        hostNavigator = nav
        const component = Qt.createComponent("qrc:/qt/qml/Varnel/Profiles/EditorPage.qml")
        const editorRoute = nav.pushPage(component, {
            title: "Tokyo subscription", content: sample, languages: ["yaml"], saveHandler: () => {}
        })
        // The page appears once its route is presented; the find bar and a selection come after.
        return function() {
            const shown = editorRoute.resolved === false ? ScreenRig.findShown("editorPage") : null
            if (!shown)
                return
            shown.codeEditor.openFind()
            shown.codeEditor.editor.findTerm = "example"
            shown.codeEditor.editor.refreshFind()
            shown.codeEditor.editor.select(14, 12, 14, 31)
        }
    }
}
