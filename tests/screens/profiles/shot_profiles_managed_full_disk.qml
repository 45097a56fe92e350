import QtQuick
import Varnel.ScreenTest

// Update all with the account's managed profile on a disk that has no room left for its new text: the
// dialog names the profile by its label, says its update was not saved and why, and that its last
// working version stays. (Where the rig may not make the disk full, the update simply succeeds.)
ScreenCase {
    id: shot
    name: "profiles-managed-full-disk"
    seeds: ["profiles"]
    page: "profiles"
    widths: [500]

    property bool added: false
    // Set when update all was pressed on a full disk, until its dialog shows.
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
            // The zones' configuration comes from the stand-in panel; the subscription from loopback.
            ScreenRig.startPanel()
            const plan = "proxies:\n  - name: Node A\n    type: http\n    server: 127.0.0.1\n    port: 9\n"
                + "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [Node A, DIRECT]\n"
                + "rules:\n  - MATCH,Proxy\n"
            const url = ScreenRig.serveSubscription("managed", plan,
                                                   { "subscription-userinfo": "upload=1; download=2; total=100" })
            ScreenRig.addProfile({ label: "Varnel | 一区", url: url + "?token=demo&flag=orvane", text: plan,
                                   total: 200 * 1024 * 1024 * 1024, zone: "zone1" })
            shot.added = true
        }
        shot.pending = ScreenRig.fillFolder("profiles")
        page.model.updateAll()
        return null
    }
}
