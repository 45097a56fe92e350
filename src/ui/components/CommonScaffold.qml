import QtQuick
import Varnel.Components

// The frame of every page: an app bar (title, leading button, actions), an optional search mode in
// which the title becomes a query field and the page collects keyword chips, a loading bar under the
// app bar, the body, and a floating button whose label follows the user's scrolling. No edit mode.
// The list the scaffold watches fades out under the top of the body while it is scrolled.
//
// Stable API (screens and other components build on it):
//   title, body (default content), backgroundColor (surface), isLoading
//   appBar: Component replacing the built app bar (search mode, title and actions then do not apply)
//   actions: the page's app-bar action items
//   floatingActionButton: Component; inside it FloatingActionButtonExtendedBuilder (or
//                         CommonFloatingActionButton) reads the extended flag
//   fabClearance: the room a list leaves below its last row for the button; keepsFabBand: the body
//                 ends above the button instead (fabBand high), for pages it would cover at rest
//   searchEnabled (the page has search settings), autoAddSearch (the bar adds a search button)
//   search(query): each edit of the query field, and the empty text on clearing and leaving
//   keywordsUpdated(keywords): after the first frame and after every change of the keyword chips
//   tv: TV mode (68-high bar, gaps of 8, no focus on the query field, full quick actions)
//   viewWidth: the application view's width (the outermost navigator's); below 600 the quick actions
//              join the actions
//   scrollTarget: the Flickable whose user scrolling folds the floating button (a page whose list
//                 changes, as a pager's current page, binds it; else found in the body
//                 when not given); watchedFlickable: the one watched
//   isSearching, queryText, keywords, isFabExtended (read-only state)
//   enterSearch(), handleClear(), handleExitSearching(), addKeyword(k), deleteKeyword(k)
//
// While searching, the bar is guarded: the first back action ends the search and keeps the page, a
// further one leaves it; the application-wide back block (BackBlock) is held meanwhile.
Item {
    id: scaffold
    property string title
    default property alias body: bodyHolder.data
    property color backgroundColor: Theme.surface
    property bool isLoading: false
    property Component appBar: null
    property alias actions: pageActions.data
    property Component floatingActionButton: null
    property bool searchEnabled: false
    property bool autoAddSearch: true
    property bool tv: false
    property Item _nav: null
    // The application's view, not the page's own navigator: on a window just over 600 wide the rail
    // beside the page already shows the quick actions, and the page is narrower than the window.
    property real viewWidth: scaffold._nav ? scaffold._nav.outermost.width
                                           : (scaffold.Window.window ? scaffold.Window.window.width : scaffold.width)
    property Flickable scrollTarget: null
    // Without a scrollTarget: the first Flickable of the body that scrolls vertically (a horizontal
    // pager is passed over, with all it holds: its pages come and go).
    property Flickable _foundTarget: null
    readonly property Flickable watchedFlickable: scaffold.scrollTarget ? scaffold.scrollTarget : scaffold._foundTarget
    property string searchHint: ComponentTexts.texts.search

    readonly property bool isSearching: scaffold.searchEnabled && scaffold._searching
    readonly property string queryText: queryInput.text
    readonly property var keywords: scaffold._keywords
    readonly property bool isFabExtended: scaffold._fabExtended
    // Room a scrolling body leaves below its last row so that it can scroll clear of the floating
    // button: the button, its 16 margin and a 16 gap (0 without a button).
    // A page whose content would lie under the floating button while the page rests (a dashboard
    // taller than the window, a live list resting at its newest rows) keeps a band of the button's
    // height below its body: nothing scrolls under the button. Other pages leave room only at their
    // list's end (fabClearance), so the button covers rows only while they scroll past.
    property bool keepsFabBand: false
    readonly property real fabBand: scaffold.keepsFabBand && fabLoader.item && fabLoader.item.visible
                                    ? fabLoader.item.height + 32 : 0
    readonly property real fabClearance: fabLoader.item && !scaffold.keepsFabBand ? fabLoader.item.height + 32 : 0
    readonly property bool showQuickActions: scaffold.viewWidth < 600 && !scaffold.isSearching
    readonly property real appBarHeight: scaffold.tv ? 68 : 56
    readonly property bool canGoBack: Navigation.routeOf(scaffold) !== null
    readonly property alias queryInput: queryInput
    readonly property alias builtAppBar: builtBar

    property bool _searching: false
    property var _keywords: []
    property bool _fabExtended: true
    property bool _completed: false

    signal search(string query)
    signal keywordsUpdated(var keywords)

    Component.onCompleted: {
        scaffold._completed = true
        scaffold._nav = Navigation.of(scaffold)
        if (!scaffold.scrollTarget)
            scaffold._foundTarget = scaffold._findFlickable(bodyHolder)
        scaffold._reportKeywords()
    }

    // New search settings end a running search; the query text is left as it was.
    onSearchEnabledChanged: scaffold._searching = false
    onAutoAddSearchChanged: scaffold._searching = false

    function enterSearch() {
        if (!scaffold.searchEnabled || scaffold._searching)
            return
        scaffold._searching = true
        if (!scaffold.tv)
            queryInput.forceActiveFocus()
    }
    function handleClear() {
        if (queryInput.text !== "") {
            queryInput.text = ""
            scaffold.search("")
        } else {
            scaffold._searching = false
        }
    }
    function handleExitSearching() {
        if (!scaffold.isSearching)
            return
        queryInput.text = ""
        scaffold.search("")
        scaffold._searching = false
    }
    function addKeyword(keyword) {
        if (scaffold._keywords.indexOf(keyword) >= 0)
            return
        scaffold._keywords = scaffold._keywords.concat([keyword])
        scaffold._reportKeywords()
    }
    function deleteKeyword(keyword) {
        if (scaffold._keywords.indexOf(keyword) < 0)
            return
        scaffold._keywords = scaffold._keywords.filter(k => k !== keyword)
        scaffold._reportKeywords()
    }
    function _reportKeywords() {
        const built = scaffold._keywords
        Qt.callLater(function() { scaffold.keywordsUpdated(built) })
    }
    function _horizontal(f) {
        return f.flickableDirection === Flickable.HorizontalFlick
            || (f instanceof ListView && f.orientation === ListView.Horizontal)
    }
    function _findFlickable(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c instanceof Flickable && !scaffold._horizontal(c))
                return c
        }
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c instanceof Flickable)
                continue
            const f = scaffold._findFlickable(c)
            if (f)
                return f
        }
        return null
    }

    Rectangle {
        anchors.fill: parent
        color: scaffold.backgroundColor
    }

    // Body: keyword chips, then the page content filling the rest.
    Item {
        id: bodyArea
        y: appBarArea.height
        width: scaffold.width
        height: Math.max(0, scaffold.height - appBarArea.height)

        Flow {
            id: chips
            objectName: "keywordChips"
            width: bodyArea.width
            padding: scaffold._keywords.length ? 16 : 0
            spacing: 8
            visible: scaffold._keywords.length > 0
            height: visible ? implicitHeight : 0
            Repeater {
                model: scaffold._keywords
                CommonChip {
                    required property string modelData
                    label: modelData
                    type: "delete"
                    onPressed: scaffold.deleteKeyword(modelData)
                }
            }
        }
        Item {
            id: bodyHolder
            y: chips.height
            width: bodyArea.width
            height: Math.max(0, bodyArea.height - chips.height - scaffold.fabBand)
            // Rows a list builds past its end must not show in the band.
            clip: scaffold.fabBand > 0
        }
        // Rows of the watched list scrolled under the title (or under whatever lies above the list)
        // fade out there instead of showing half a line.
        ScrolledEdgeFade {
            flickable: scaffold.watchedFlickable
            color: scaffold.backgroundColor
        }
    }

    // User scrolling folds the floating button's label (toward the end) and unfolds it (toward the
    // start); scrolling by code changes nothing.
    onWatchedFlickableChanged: {
        scrollWatch.lastY = scaffold.watchedFlickable ? scaffold.watchedFlickable.contentY : 0
        // A found list that went away (a loader swapping the body, as the dashboard's edit mode does)
        // gives way to the one the body holds now.
        if (!scaffold.watchedFlickable && !scaffold.scrollTarget && scaffold._completed)
            Qt.callLater(scaffold._refind)
    }
    function _refind() {
        if (scaffold && !scaffold.scrollTarget && !scaffold._foundTarget)
            scaffold._foundTarget = scaffold._findFlickable(bodyHolder)
    }
    Connections {
        id: scrollWatch
        target: scaffold.watchedFlickable
        property real lastY: 0
        function onContentYChanged() {
            const f = scaffold.watchedFlickable
            const y = f.contentY
            const delta = y - lastY
            lastY = y
            if (!(f.moving || f.dragging || f.flicking) || delta === 0)
                return
            scaffold._fabExtended = delta < 0
        }
    }

    Item {
        id: appBarArea
        width: scaffold.width
        height: scaffold.appBarHeight

        Loader {
            anchors.fill: parent
            active: scaffold.appBar !== null
            sourceComponent: scaffold.appBar
        }

        CommonAppBar {
            id: builtBar
            objectName: "builtAppBar"
            anchors.fill: parent
            visible: scaffold.appBar === null
            toolbarHeight: scaffold.appBarHeight
            actionSpace: scaffold.tv ? 8 : 4
            title: scaffold.title
            // While searching: white or grey 900 by brightness, grey icons, a borderless query field.
            backgroundColor: scaffold.isSearching ? (Theme.dark ? "#FF212121" : "#FFFFFFFF") : Theme.surface
            iconColor: scaffold.isSearching ? "#FF9E9E9E" : Theme.onSurfaceVariant
            showBackButton: scaffold.isSearching || scaffold.canGoBack
            onBackPressed: {
                if (scaffold.isSearching)
                    scaffold.handleExitSearching()
                else if (scaffold._nav)
                    scaffold._nav.back()
            }
            titleItem: scaffold.isSearching ? queryInput : null

            CommonIconButton {
                objectName: "searchButton"
                icon: "search"
                color: builtBar.iconColor
                visible: scaffold.searchEnabled && scaffold.autoAddSearch && !scaffold.isSearching
                onPressed: scaffold.enterSearch()
            }
            Row {
                id: pageActions
                spacing: builtBar.actionSpace
                visible: !scaffold.isSearching && children.length > 0
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
            Item {
                // The bar keeps an inset of 8 on its right, before the actions' trailing gap.
                visible: scaffold.showQuickActions
                width: quickBar.width + 8
                height: quickBar.height
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                GlobalQuickActionsBar {
                    id: quickBar
                    objectName: "quickActionsBar"
                    visible: scaffold.showQuickActions
                    compact: !scaffold.tv
                    bordered: true
                    direction: "horizontal"
                }
            }
            CommonIconButton {
                objectName: "clearButton"
                icon: "close"
                color: builtBar.iconColor
                visible: scaffold.isSearching
                onPressed: scaffold.handleClear()
            }
        }

        LinearLoadingBar {
            objectName: "loadingBar"
            anchors.bottom: parent.bottom
            width: parent.width
            visible: scaffold.isLoading
        }
    }

    // The query field lives with the scaffold so its text survives leaving and entering search mode;
    // the app bar shows it in place of the title while searching.
    TextInput {
        id: queryInput
        objectName: "queryInput"
        visible: scaffold.isSearching
        font: Theme.titleLarge
        verticalAlignment: TextInput.AlignVCenter
        color: Theme.dark ? "#FFFFFFFF" : "#DE000000"
        selectionColor: Theme.alpha(Theme.primary, 102)
        selectByMouse: true
        clip: true
        onTextEdited: scaffold.search(queryInput.text)
        Text {
            textFormat: Text.PlainText
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: queryInput.text === ""
            text: scaffold.searchHint
            font: Theme.titleLarge
            color: "#FF9E9E9E"
        }
    }
    onIsSearchingChanged: {
        if (!scaffold.isSearching) {
            queryInput.parent = scaffold
            queryInput.focus = false
        }
    }

    Loader {
        // The back guards of search mode exist only while searching.
        active: scaffold.isSearching
        sourceComponent: Component {
            SystemBackBlock {
                CommonPopScope {
                    popHandler: function() {
                        if (scaffold.isSearching) {
                            scaffold.handleExitSearching()
                            return false
                        }
                        return true
                    }
                }
            }
        }
    }

    Item {
        id: fabProvider
        objectName: "floatingButtonSlot"
        readonly property bool fabExtendedProvider: true
        readonly property bool isExtended: scaffold._fabExtended
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: fabLoader.width
        height: fabLoader.height
        Loader {
            id: fabLoader
            active: scaffold.floatingActionButton !== null
            sourceComponent: scaffold.floatingActionButton
        }
    }
}
