import QtQuick
import QtQuick.Controls
import Varnel.App
import Varnel.Components

// The list view of the proxies page: every shown group as a header card, followed, while the group is
// unfolded, by its members in rows of cards. The offsets of all items are known in advance
// (ProxiesListModel), so only what reaches into the visible area exists as delegates, and the header
// of the group at the top stays pinned above the list until the next header pushes it away.
Item {
    id: view
    objectName: "proxiesListView"
    readonly property alias list: listModel
    readonly property alias flickable: flick
    readonly property bool empty: listModel.groupCount === 0

    ProxiesListModel { id: listModel }
    StateValue {
        id: style
        name: "proxiesStyleSettingProvider"
    }
    readonly property string iconStyle: style.value ? style.value.iconStyle : "standard"

    function toggle(groupName) {
        // The header comes into view first, then the group folds or unfolds.
        scroll.stop()
        flick.contentY = listModel.foldTarget(groupName)
        App.proxies.toggleGroup(groupName)
    }
    function scrollToSelected(groupName) {
        scroll.stop()
        scroll.to = listModel.selectedTarget(groupName)
        scroll.start()
    }

    NullStatus {
        objectName: "proxiesEmpty"
        anchors.fill: parent
        visible: view.empty
        label: listModel.emptyLabel
        illustration: Component { ProxyEmptyIllustration {} }
    }

    Flickable {
        id: flick
        objectName: "proxiesListFlickable"
        anchors.fill: parent
        visible: !view.empty
        contentWidth: width
        contentHeight: listModel.contentHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onContentYChanged: view._report()
        onHeightChanged: view._report()
        onWidthChanged: view._report()
        onMovementEnded: listModel.saveScroll(flick.contentY)
        Component.onCompleted: {
            flick.contentY = Math.max(0, Math.min(listModel.savedScroll(), listModel.contentHeight - flick.height))
            view._report()
        }
        ScrollBar.vertical: ProxiesScrollBar {
            thumbVisibility: true
            trackVisibility: true
        }

        Repeater {
            model: listModel.headers
            delegate: ProxyGroupHeader {
                required groupName
                required shownGroupName
                required groupType
                required icon
                required subtitle
                required unfolded
                required property real itemX
                required property real itemY
                required property real itemWidth
                required property real itemHeight
                objectName: "groupHeader_" + groupName
                enterAnimated: true
                x: itemX
                y: itemY
                width: itemWidth
                height: itemHeight
                iconStyle: view.iconStyle
                onToggleRequested: view.toggle(groupName)
                onAdjustRequested: view.scrollToSelected(groupName)
            }
        }
        Repeater {
            model: listModel.cards
            // Many cards at once (the page opens, a group unfolds, a jump) are made asynchronously,
            // a few per frame; a scroll brings a row at a time, made at once.
            delegate: Loader {
                required property real itemX
                required property real itemY
                required property real itemWidth
                required property real itemHeight
                required property string name
                required property string shownName
                required property string proxyType
                required property string desc
                required property string delayKind
                required property string delayText
                required property color delayColor
                required property bool selected
                required property bool pinned
                required property string groupName
                required property string groupType
                required property var testUrl
                x: itemX
                y: itemY
                width: itemWidth
                height: itemHeight
                asynchronous: listModel.bulk
                sourceComponent: cardComponent
            }
        }
    }
    Component {
        id: cardComponent
        ProxyCard {
            // The slot (a Loader) that holds this card.
            readonly property Item cell: parent
            width: cell ? cell.width : 0
            height: cell ? cell.height : 0
            name: cell ? cell.name : ""
            shownName: cell ? cell.shownName : ""
            proxyType: cell ? cell.proxyType : ""
            desc: cell ? cell.desc : ""
            delayKind: cell ? cell.delayKind : "untested"
            delayText: cell ? cell.delayText : ""
            delayColor: cell ? cell.delayColor : "transparent"
            selected: cell ? cell.selected : false
            pinned: cell ? cell.pinned : false
            groupName: cell ? cell.groupName : ""
            groupType: cell ? cell.groupType : ""
            testUrl: cell ? cell.testUrl : undefined
            cardType: listModel.cardType
        }
    }

    // The pinned copy of the header at the top, pushed up by the next one.
    Rectangle {
        id: pinned
        objectName: "pinnedHeader"
        visible: !view.empty && listModel.pinnedIndex >= 0
        width: view.width
        height: listModel.headerHeight + 16 + 8
        y: -listModel.pinnedOffset
        color: Theme.surface
        readonly property var data_: listModel.pinnedHeader
        ProxyGroupHeader {
            objectName: "pinnedGroupHeader"
            x: 16
            y: 16
            width: pinned.width - 32
            height: listModel.headerHeight
            groupName: pinned.data_.groupName || ""
            shownGroupName: pinned.data_.shownGroupName || ""
            groupType: pinned.data_.groupType || ""
            icon: pinned.data_.icon || ""
            subtitle: pinned.data_.subtitle || ""
            unfolded: pinned.data_.unfolded === true
            iconStyle: view.iconStyle
            onToggleRequested: view.toggle(groupName)
            onAdjustRequested: view.scrollToSelected(groupName)
        }
    }

    NumberAnimation {
        id: scroll
        target: flick
        property: "contentY"
        duration: 300
        easing.type: Easing.InCubic
    }

    function _report() {
        listModel.setViewport(flick.contentY, flick.height, flick.width)
    }
}
