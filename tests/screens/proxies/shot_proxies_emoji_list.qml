import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The list view over names with emoji: the headers (the group's name and the member it uses) and the
// cards of the unfolded second group, the member that is a group described by the proxy it uses.
ScreenCase {
    id: shot
    name: "proxies-emoji-list"
    seeds: ["profiles", "emojiNames", "running"]
    page: "proxies"
    property bool unfolded: false
    function ready(frame) {
        const view = shot.find(frame, "proxiesTabView") || shot.find(frame, "proxiesListView")
        return view !== null && !view.empty
    }
    function prepare(frame) {
        App.proxies.setStyle("type", "list")
        App.proxies.setStyle("cardType", "expand")
        if (!shot.unfolded) {
            shot.unfolded = true
            App.proxies.toggleGroup("\u{1F680} Select 1\uFE0F\u20E3")
            App.proxies.toggleGroup("\u{1F468}\u200D\u{1F469}\u200D\u{1F467} Family \u{1F1ED}\u{1F1F0}")
        }
    }
}
