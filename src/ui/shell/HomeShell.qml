import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The home shell: the pages of the current destinations, with a bottom navigation bar on narrow
// windows (view width up to 600) and a navigation rail beside the pages on wider ones. The shown page
// follows the current page label; choosing a destination sets it. Each page has a navigator of its
// own: what it opens stays beside the rail on wide layouts and is drawn over the whole shell, bar
// included, on narrow ones; crossing 600 px moves it, nothing closes. Back (Escape) from the home shell
// closes what is open over the current page and nothing more: leaving or hiding the client is
// back-or-exit's, on the close button, the window's close request and Ctrl+W. The home shell itself is
// never closed by it.
Item {
    id: home
    objectName: "homeShell"

    StateValue { id: navigation; name: "navigationStateProvider" }
    StateValue { id: appSetting; name: "appSettingProvider" }

    readonly property var navigationState: navigation.value
    readonly property var items: home.navigationState ? home.navigationState.navigationItems : []
    readonly property bool mobile: home.navigationState ? home.navigationState.viewMode === "mobile"
                                                        : home.width <= 600
    readonly property int currentIndex: home.navigationState ? home.navigationState.currentIndex : 0
    readonly property string pageLabel: home.navigationState ? home.navigationState.pageLabel : "dashboard"
    readonly property bool showLabel: appSetting.value ? appSetting.value.showLabel : false
    readonly property bool animateToPage: appSetting.value ? appSetting.value.isAnimateToPage : true
    readonly property alias pages: pages
    readonly property alias rail: rail
    readonly property alias bar: bar
    readonly property alias content: content
    // A dialog, sheet or popup is open somewhere in the window's navigators.
    readonly property bool overlayOpen: home._outerNavigator ? home._outerNavigator.modalOpen : false
    property Item _outerNavigator: null
    // The shown page's own navigator; on narrow layouts what it shows lies over the bar too.
    readonly property Item shownNavigator: pages.navigatorOf(home.pageLabel)
    readonly property bool barCovered: home.mobile && !!home.shownNavigator && home.shownNavigator.depth > 0
    Component.onCompleted: home._outerNavigator = Navigation.of(home)

    function select(label) {
        Shell.toPage(label)
    }

    // An import closes what is open over the pages, in the root navigator and in the shown page's own.
    Connections {
        target: Shell
        function onPopToFirstRequested() {
            const nested = home.shownNavigator
            while (nested && nested.depth > 0)
                nested.pop(undefined)
        }
    }

    // Back goes to the shown page's own navigator first, as if it came from inside the page: a route
    // open there closes, else the page's guards are asked (edit mode, a search) and one that objects
    // keeps the back for itself.
    CommonPopScope {
        id: body
        anchors.fill: parent
        popHandler: function() {
            const nested = home.shownNavigator
            return !(nested && nested.back())
        }

        NavigationRail {
            id: rail
            // Beside a page, not under it: a dialog or sheet of the page's own navigator does not
            // cover the rail, so the rail takes no input while any is open (nor while one of the root
            // navigator's is, which disables all of the home shell).
            enabled: !home.overlayOpen
            visible: !home.mobile
            width: visible ? implicitWidth : 0
            height: parent.height
            items: home.items
            currentIndex: home.currentIndex
            showLabel: home.showLabel
            onSelected: (label) => home.select(label)
        }
        // A dialog or sheet of the shown page's own navigator dims the page behind its barrier; the
        // rail beside it is dimmed as much, as a route of the root navigator covers both.
        Rectangle {
            objectName: "railShade"
            width: rail.width
            height: parent.height
            visible: rail.visible && opacity > 0
            color: "black"
            opacity: pages.barrierShade
        }

        Item {
            id: content
            x: rail.width
            width: parent.width - rail.width
            height: parent.height
            clip: true

            // The space the rail takes, once the layout of this size has been drawn.
            onWidthChanged: if (!home.mobile) Shell.reportSideWidth(rail.width)
            Component.onCompleted: if (!home.mobile) Shell.reportSideWidth(rail.width)
            Connections {
                target: home
                function onMobileChanged() { if (!home.mobile) Shell.reportSideWidth(rail.width) }
            }

            Rectangle {
                anchors.fill: parent
                color: Theme.surface
                Behavior on color { ColorAnimation { duration: 200 } }
            }

            PageStrip {
                id: pages
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: bar.visible ? bar.top : parent.bottom
                items: home.items
                currentIndex: home.currentIndex
                pageLabel: home.pageLabel
                mobile: home.mobile
                animate: home.animateToPage && home.mobile
                overlayHolder: pageOverlays
                backdropBase: body
            }

            NavigationBar {
                id: bar
                // Pointer handlers under a route still see its taps: nothing lying over the bar may
                // reach it.
                enabled: !home.overlayOpen && !home.barCovered
                visible: home.mobile
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: visible ? 80 : 0
                items: home.items
                currentIndex: home.currentIndex
                onSelected: (label) => home.select(label)
            }
        }
    }

    // What the pages open, drawn over the whole shell on narrow layouts (the pages' own navigators
    // put their routes here then). Its origin is the page view's, which has no rail beside it there.
    Item {
        id: pageOverlays
        objectName: "pageOverlays"
        anchors.fill: parent
        clip: true
    }
}
