pragma Singleton
import QtQuick
import Varnel.Shell

// The icon font's names for the destinations (the navigation table names some in variants the font
// does not have; their base glyph stands for them).
QtObject {
    readonly property var byLabel: ({
        dashboard: "space_dashboard",
        proxies: "article",
        profiles: "folder",
        account: "account_circle",
        requests: "view_timeline",
        connections: "ballot",
        resources: "storage",
        logs: "adb",
        tools: "tune"
    })

    function forLabel(label) {
        return byLabel[label] || "extension"
    }
    function normalize(name) {
        return String(name || "").replace(/_(rounded|outlined|sharp)$/, "")
    }
}
