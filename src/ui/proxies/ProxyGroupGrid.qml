import QtQuick
import QtQuick.Controls
import Varnel.App
import Varnel.Components

// One tab of the tab view: the group's shown members as a grid of cards, `columns` to a row, 8 apart,
// every row one card high. The grid keeps its scroll position per profile and group while the process
// runs, and scrolls to the group's selected member on request.
GridView {
    id: grid
    property string groupName
    // The tabs model: columns, card height and type, saved scroll positions, scroll targets.
    property ProxiesTabsModel tabs
    readonly property alias cards: cardsModel
    readonly property real maxExtent: Math.max(0, grid.contentHeight + grid.topMargin + grid.bottomMargin - grid.height)

    objectName: "proxyGroupGrid_" + grid.groupName
    clip: true
    topMargin: 16
    bottomMargin: 16 + 72 // room for the floating button
    leftMargin: 16
    rightMargin: 8
    cellWidth: Math.max(1, (grid.width - grid.leftMargin - grid.rightMargin) / Math.max(1, grid.tabs.columns))
    cellHeight: grid.tabs.cardHeight + 8
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    cacheBuffer: 0
    model: ProxyCardsModel {
        id: cardsModel
        groupName: grid.groupName
    }
    ScrollBar.vertical: ProxiesScrollBar {}

    // Cells come at once; their cards are made asynchronously, a few per frame, so that a page of
    // them never holds the UI thread for long. While the user flicks, a row comes at a time and is
    // made at once.
    delegate: Loader {
        id: cell
        required property string name
        required property string shownName
        required property string proxyType
        required property string desc
        required property string delayKind
        required property string delayText
        required property color delayColor
        required property bool selected
        required property bool pinned
        required property string groupType
        required property var testUrl
        // No size of its own: a loader with one would stretch the card over the gaps.
        asynchronous: !grid.moving
        sourceComponent: cardComponent
        // A reused cell holds another member now: its delay shows at once, not through a fade.
        GridView.onReused: if (cell.item) cell.item.showNow()
    }
    Component {
        id: cardComponent
        ProxyCard {
            // The cell (a Loader) that holds this card.
            readonly property Item cell: parent
            width: grid.cellWidth - 8
            height: grid.tabs.cardHeight
            name: cell ? cell.name : ""
            shownName: cell ? cell.shownName : ""
            proxyType: cell ? cell.proxyType : ""
            desc: cell ? cell.desc : ""
            delayKind: cell ? cell.delayKind : "untested"
            delayText: cell ? cell.delayText : ""
            delayColor: cell ? cell.delayColor : "transparent"
            selected: cell ? cell.selected : false
            pinned: cell ? cell.pinned : false
            groupName: grid.groupName
            groupType: cell ? cell.groupType : ""
            testUrl: cell ? cell.testUrl : undefined
            cardType: grid.tabs.cardType
        }
    }

    // Scroll positions count from the top of the first row.
    function scrollOffset() { return grid.contentY + grid.topMargin }
    function jumpTo(offset) { grid.contentY = Math.max(0, Math.min(offset, grid.maxExtent)) - grid.topMargin }

    // Once the cells are laid out; the timer dies with the grid, so a page switched past at once is
    // never called back.
    Component.onCompleted: restore.start()
    Timer {
        id: restore
        interval: 0
        onTriggered: grid.jumpTo(grid.tabs.savedScroll(grid.groupName))
    }
    onMovementEnded: grid.tabs.saveScroll(grid.groupName, grid.scrollOffset())

    NumberAnimation {
        id: scrollAnimation
        target: grid
        property: "contentY"
        duration: 300
        easing.type: Easing.InCubic
    }
    // The adjust action: nothing when the grid does not scroll.
    function scrollToSelected() {
        const target = grid.tabs.selectedTarget(grid.groupName, grid.maxExtent)
        if (target < 0)
            return
        scrollAnimation.stop()
        scrollAnimation.to = target - grid.topMargin
        scrollAnimation.start()
        grid.tabs.saveScroll(grid.groupName, target)
    }
}
