import QtQuick
import Varnel.ScreenTest

// The connections page narrowed by a chain keyword chip and a search text.
ConnectionsShot {
    name: "connections-filtered"
    function prepare(frame) {
        const page = find(frame, "connectionsPage")
        if (!page || page.keywords.length > 0)
            return
        page.addKeyword("node-1")
        page.enterSearch()
        page.queryInput.text = "s1"
    }
}
