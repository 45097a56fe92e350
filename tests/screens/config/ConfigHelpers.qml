import QtQuick
import QtTest
import Varnel.App
import Varnel.Components

// What the configuration tests do on screen: open a page in the client's navigator, bring a row into
// view and tap it, and reach the dialog or page on top.
QtObject {
    id: helpers
    required property var frame
    required property TestCase test
    // The page's list (GenerateListView) whose rows the helpers bring into view.
    property var list: null

    function nav() { return helpers.frame.navigator }
    function top() { return nav().topHost ? nav().topHost.contentItem : null }
    function depth() { return nav().depth }

    function openPage(component) {
        const before = depth()
        nav().pushPage(component, {})
        helpers.test.tryVerify(() => depth() === before + 1 && top() !== null)
        helpers.test.waitForRendering(top(), 2000)
        return top()
    }
    // Removing a route while a route above it is still running its closing animation corrupts the
    // script engine's heap in Qt 6.4 (a crash much later): wait until every closing route is gone.
    function closeAll() {
        helpers.test.tryVerify(() => nav().overlayLayer.children.length === depth(), 3000, "closing routes settled")
        while (depth() > 0)
            nav().removeRoute(nav().topRoute)
        helpers.test.tryVerify(() => nav().overlayLayer.children.length === 0, 3000)
    }
    // Scrolls the list that holds the item (directly, or inside a section of the list) so that the
    // item is in view; rows out of view are not in the window at all.
    function reveal(item) {
        let holder = item
        while (holder && holder.ObjectModel.index < 0)
            holder = holder.parent
        if (!holder)
            return
        const list = helpers.list
        list.positionViewAtIndex(holder.ObjectModel.index, ListView.Beginning)
        helpers.test.waitForRendering(list, 1000)
        if (holder !== item) {
            const offset = item.mapToItem(holder, 0, 0).y
            list.contentY = Math.min(list.contentY + offset, list.contentHeight - list.height + list.originY)
            helpers.test.waitForRendering(list, 1000)
        }
    }
    function tap(item) {
        reveal(item)
        helpers.test.mouseClick(item, item.width / 2, Math.min(item.height / 2, 28))
    }
    // Taps a row and waits for what it opens (a dialog or a page) to be on top.
    function open(row) {
        const before = depth()
        tap(row)
        helpers.test.tryVerify(() => depth() === before + 1, 3000, "the row opened its dialog or page")
        helpers.test.tryVerify(() => top() !== null && top().visible)
        helpers.test.tryVerify(() => helpers.frame.settled(), 5000, "the opening transition ended")
        return top()
    }
    function back() {
        const before = depth()
        nav().back()
        helpers.test.tryVerify(() => depth() === before - 1, 3000)
        helpers.test.tryVerify(() => helpers.frame.settled(), 5000, "the closing transition ended")
    }
    function typeInto(field, text) {
        field.input.forceActiveFocus()
        field.input.selectAll()
        helpers.test.keyClick(Qt.Key_Delete)
        for (const ch of String(text))
            helpers.test.keyClick(ch)
    }
}
