import QtQuick
import Varnel.ScreenTest

// Update all against subscriptions whose server fails with its error page (502, HTML): the dialog
// tells each failure by its status.
ScreenCase {
    id: shot
    name: "profiles-update-failure"
    seeds: ["profiles"]
    page: "profiles"
    widths: [500]

    property bool added: false
    // Set when update all was pressed, until its dialog shows.
    property bool pending: false

    function ready(frame) {
        if (shot.pending && ScreenRig.findShown("updatingMessagesDialog") !== null)
            shot.pending = false
        return !shot.pending
    }
    function prepare(frame) {
        const page = ScreenRig.findShown("profilesView")
        if (!page)
            return null
        if (!shot.added) {
            const errorPage = "<!DOCTYPE HTML>\n<html lang=\"en\">\n    <head>\n        <title>Error response</title>\n"
                + "    </head>\n    <body><h1>502 Bad Gateway</h1></body>\n</html>\n"
            const url = ScreenRig.serveSubscription("failing", errorPage, { "content-type": "text/html" }, 502)
            ScreenRig.addProfile({ label: "Office", url: url + "?token=a", text: "proxies: []\n" })
            ScreenRig.addProfile({ label: "Travel", url: url + "?token=b", text: "proxies: []\n" })
            shot.added = true
        }
        shot.pending = true
        page.model.updateAll()
        return null
    }
}
