import QtQuick
import Varnel.App
import Varnel.Components

// The tab view of the proxies page: a scrollable row of tabs (one per shown group, emoji drawn by the
// emoji font), a more button over its end while the tabs do not fit (it opens a sheet of all groups),
// and one page of cards per group, swiped or switched by the tabs. The current tab and the profile's
// current group follow each other (ProxiesTabsModel).
Item {
    id: view
    objectName: "proxiesTabView"
    readonly property alias tabs: tabsModel
    readonly property bool empty: tabsModel.count === 0
    readonly property bool overflow: tabRow.contentWidth > view.width - 32 + 0.5
    readonly property Item currentGrid: pages.currentItem

    ProxiesTabsModel { id: tabsModel }
    StateValue {
        id: mobile
        name: "isMobileViewProvider"
    }

    // The page's adjust action.
    function scrollToGroupSelected() {
        if (view.currentGrid)
            view.currentGrid.scrollToSelected()
    }
    // The floating button's test: the shown members of the current group.
    function delayTestCurrentGroup() {
        App.proxies.testCurrentGroup()
    }
    function showGroup(index) {
        tabsModel.select(index)
    }

    NullStatus {
        objectName: "proxiesEmpty"
        anchors.fill: parent
        visible: view.empty
        label: tabsModel.emptyLabel
        illustration: Component { ProxyEmptyIllustration {} }
    }

    Item {
        id: header
        visible: !view.empty
        width: view.width
        height: 48

        ListView {
            id: tabRow
            objectName: "proxiesTabRow"
            anchors.fill: parent
            orientation: ListView.Horizontal
            leftMargin: 16
            rightMargin: view.overflow ? 32 : 16
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: tabRow.width > 0 ? tabsModel : null
            delegate: Item {
                id: tab
                required property int index
                required property string name
                required property string shownName
                readonly property bool current: tab.index === tabsModel.currentIndex
                objectName: "proxiesTab_" + tab.name
                width: label.implicitWidth + 24
                height: tabRow.height
                EmojiText {
                    id: label
                    objectName: "proxiesTabLabel"
                    // Read out as a plain text would be (the painted item exposes nothing by itself).
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.centerIn: parent
                    text: tab.shownName
                    font.family: Theme.titleSmall.family
                    font.pixelSize: Theme.titleSmall.pixelSize
                    font.weight: Theme.titleSmall.weight
                    color: tab.current ? Theme.primary : Theme.onSurfaceVariant
                }
                Rectangle {
                    visible: tab.current
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(16, label.implicitWidth)
                    height: 3
                    radius: 1.5
                    color: Theme.primary
                }
                TopmostTapHandler { onActivated: view.showGroup(tab.index) }
            }
        }

        // Over the end of the row while the tabs do not fit: a more button on a background that fades in.
        Rectangle {
            id: more
            objectName: "proxiesTabMore"
            visible: view.overflow
            anchors.right: parent.right
            width: 48 + 8
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.alpha(Theme.surface, 15) }
                GradientStop { position: 0.1; color: Theme.surface }
            }
            CommonIconButton {
                anchors.centerIn: parent
                icon: mobile.value === true ? "expand_more" : "chevron_right"
                // It lies over the strip of tabs: only it acts on its press.
                overTapper: true
                onPressed: view.showGroupSheet()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.surfaceContainerHighest
            opacity: 0
        }
    }

    ListView {
        id: pages
        objectName: "proxiesTabPages"
        visible: !view.empty
        anchors.top: header.bottom
        anchors.bottom: view.bottom
        width: view.width
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 0
        clip: true
        // Pages are one view wide: before the view has a width every page would fit into it at once.
        model: pages.width > 0 ? tabsModel : null
        // A swipe chooses the tab the pages came to rest on.
        onMovementEnded: if (pages.currentIndex !== tabsModel.currentIndex) tabsModel.select(pages.currentIndex)
        delegate: ProxyGroupGrid {
            required property string name
            width: pages.width
            height: pages.height
            groupName: name
            tabs: tabsModel
        }
    }
    // The tab shown follows the model; a jump of more than one tab does not slide through the others.
    Connections {
        target: tabsModel
        function onCurrentIndexChanged() { view._follow() }
        function onCountChanged() { view._follow() }
    }
    Connections {
        target: pages
        function onCountChanged() { view._follow() }
    }
    Component.onCompleted: view._follow()
    function _follow() {
        const target = tabsModel.currentIndex
        if (target < 0 || target === pages.currentIndex)
            return
        const far = Math.abs(target - pages.currentIndex) > 1 || pages.currentIndex < 0
        pages.highlightMoveDuration = far ? 0 : 250
        pages.currentIndex = target
        tabRow.positionViewAtIndex(target, ListView.Contain)
        if (far)
            pages.positionViewAtIndex(target, ListView.Beginning)
        pages.highlightMoveDuration = 250
    }

    // The sheet of all groups, for when the tabs do not fit.
    function showGroupSheet() {
        const nav = Navigation.of(view)
        if (!nav)
            return
        nav.showSheet(groupSheet, {}, { isScrollControlled: false })
    }
    Component {
        id: groupSheet
        AdaptiveSheetScaffold {
            id: sheet
            objectName: "proxyGroupSheet"
            title: AppLocalizations.proxyGroup
            // Lines of cards made on demand: a profile may hold hundreds of groups.
            ListView {
                id: lines
                objectName: "proxyGroupSheetLines"
                readonly property real innerWidth: Math.max(0, width - 32)
                width: parent.width
                height: sheet.isBottomSheet ? Math.min(implicitHeight, sheet.Window.height * 0.6) : parent.height
                implicitHeight: contentHeight + 32
                topMargin: 16
                bottomMargin: 16
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: lines.innerWidth > 0 ? tabsModel.sheetLines(lines.innerWidth) : []
                delegate: Item {
                    id: line
                    required property var modelData
                    width: lines.width
                    height: cardsRow.height
                    Row {
                        id: cardsRow
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8
                        Repeater {
                            model: line.modelData
                            GroupSheetCard {
                                required property var modelData
                                objectName: "groupSheetCard_" + modelData.name
                                // Never wider than the line: a very long name is cut inside its card.
                                width: Math.min(implicitWidth, lines.innerWidth)
                                text: modelData.label
                                isSelected: modelData.index === tabsModel.currentIndex
                                onPressed: {
                                    view.showGroup(modelData.index)
                                    Navigation.close(sheet, modelData.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
