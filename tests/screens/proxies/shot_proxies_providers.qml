import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The providers view: a downloaded proxy provider with its sync chip, a rule provider of a local file.
ScreenCase {
    id: shot
    name: "proxies-providers"
    seeds: ["profiles", "proxyGroups", "running"]
    page: "proxies"
    function find(from, name) {
        if (!from)
            return null
        if (from.objectName === name)
            return from
        const kids = from.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = shot.find(kids[i], name)
            if (found)
                return found
        }
        return null
    }
    function prepare(frame) {
        const page = shot.find(frame, "proxiesView")
        if (page && !shot.find(frame, "providersView"))
            page.openProviders()
    }
}
