import QtQuick
import Varnel.App
import Varnel.ScreenTest

// Names with a keycap, flags and a family joined by zero-width joiners in the tabs and on the cards of
// the second group, each emoji drawn whole in colour; the longest name is cut after two lines.
ScreenCase {
    id: shot
    name: "proxies-emoji-tab"
    seeds: ["profiles", "emojiNames", "running"]
    page: "proxies"
    // Both tabs are there, and once the second is chosen its page has slid into view.
    function ready(frame) {
        const view = shot.find(frame, "proxiesTabView")
        if (view === null || view.tabs.count !== 2)
            return false
        const pages = shot.find(frame, "proxiesTabPages")
        const grid = view.currentGrid
        return view.tabs.currentIndex !== 1 || (grid !== null && Math.abs(grid.x - pages.contentX) < 1)
    }
    function prepare(frame) {
        App.proxies.setStyle("type", "tab")
        App.proxies.setStyle("cardType", "expand")
        shot.find(frame, "proxiesTabView").tabs.select(1)
    }
}
