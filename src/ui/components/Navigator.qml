import QtQuick
import Varnel.Components

// The stack of routes over a view: pages, dialogs, sheets, popups and container transforms. Every push
// answers a Route that resolves exactly once, with the value the route was closed with or with
// `undefined` (none) when it was dismissed. Put the view's base content inside it; items find it with
// Navigation.of(item), and content shown in a route closes it with Navigation.close(item, value).
//
//   isMobile                      the application's view (the outermost navigator) is at most 600 wide
//   pushPage(component, props)    a full page (mobile or desktop page transition by the view mode)
//   showDialog(component, props, { filter: true })
//   showSheet(component, props, { isScrollControlled: false })   bottom sheet on mobile, else side sheet
//   showExtend(component, props, { maxWidth: 360, blur: true, forcePage: false })   page or side sheet
//   showModalSideSheet(component, props, { maxWidth: 360, blur: true })
//   showBottomSheet(component, props, { isScrollControlled: false })
//   showPopup(component, props, { anchor: QtObject {x, y} in overlayLayer, placement: "topRight" | "below" })
//   pop(value)        closes the top route with value
//   back()            the back action: the top route's guards decide, else it closes with none; answers
//                     false when there is no route and no guard objects (the caller may leave or exit)
//   dismiss(host)     closes that route with none once its guards agree (barrier, close button, drag)
//   removeRoute(r)    takes a route out at once, without its closing run (it resolves with none)
//   depth, topRoute, topHost
//   modalOpen         a dialog, sheet or popup is open here or in a navigator nested in this one
//   outermost         the window's outermost navigator (this one when it is not nested)
//   barrierShade      how dark the barriers shown here are together (0 none .. 1 black)
//   overlayParent     where the routes are drawn (null: over this navigator's own area); moving it
//                     moves every open route with what was typed and the keyboard, nothing closes
//   backdropBase      what a modal route blurs when no page lies below it (null: the base content)
//
// Sheet contents are told their presentation through a `sheetType` property ("page", "bottomSheet",
// "sideSheet") when they declare one.
Item {
    id: nav

    readonly property bool varnelNavigator: true
    default property alias content: base.data
    readonly property Item baseLayer: base
    // Holds the presentations; one child per route still on screen (closing ones included).
    readonly property Item overlayLayer: overlay
    // The view mode of the whole application, not of this navigator's area: a page beside the rail is
    // narrower than the window it lives in.
    readonly property bool isMobile: nav.outermost.width <= 600
    property Item overlayParent: null
    property Item backdropBase: null
    property var _stack: []
    property var _baseGuards: []
    readonly property int depth: nav._stack.length
    readonly property Item topHost: nav._stack.length ? nav._stack[nav._stack.length - 1] : null
    readonly property Route topRoute: nav.topHost ? nav.topHost.route : null
    // Dialogs, sheets and popups (pages and opened containers stay in their content area and are not
    // counted), here or in any navigator nested in this one's base. The outermost navigator knows of
    // every one in the window: what lies beside a nested navigator (the shell's navigation rail)
    // takes no input while one is open, as what lies under it takes none.
    readonly property bool modalOpen: nav._ownModal || nav._nestedModal.length > 0
    readonly property bool _ownModal: nav._stack.some(h => h && h.route && h.route.kind !== "page"
                                                          && h.route.kind !== "container")
    property var _nestedModal: []
    property Item _outer: null
    // How dark the barriers of the routes on screen here are together (0..1, black), closing ones
    // included: what lies beside this navigator and should look covered (the shell's rail beside a
    // page's own navigator) is dimmed by as much.
    readonly property real barrierShade: {
        let clear = 1
        const hosts = overlay.children
        for (let i = 0; i < hosts.length; ++i) {
            const h = hosts[i]
            if (h && h.varnelRouteHost === true && h.visible)
                clear *= 1 - h.barrierColor.a * Math.max(0, Math.min(1, h.barrierProgress))
        }
        return 1 - clear
    }
    // The window's outermost navigator: its width is the application's view, whatever lies beside
    // this one (the shell's navigation rail beside a page's own navigator).
    readonly property Item outermost: nav._outer ? nav._outer.outermost : nav
    onModalOpenChanged: if (nav._outer) nav._outer._nestedReport(nav, nav.modalOpen)
    function _nestedReport(inner, open) {
        const others = nav._nestedModal.filter(n => n !== inner)
        nav._nestedModal = open ? others.concat([inner]) : others
    }

    // A base-content guard allowed leaving while no route was open: the page itself may go.
    signal exitRequested()

    // What a route covers takes no input: Qt Quick still offers a press that a route's barrier or
    // content took to the pointer handlers of every item below, so a covered page would act on taps
    // meant for what lies over it.
    Item {
        id: base
        anchors.fill: parent
        enabled: nav.depth === 0
    }
    Item {
        id: overlay
        anchors.fill: parent
        // Keys pass up the items the routes are drawn in, which need not lie inside this navigator.
        Keys.onEscapePressed: (event) => event.accepted = nav.back()
        Keys.onBackPressed: (event) => event.accepted = nav.back()
    }
    onOverlayParentChanged: nav._placeOverlay()
    // A reparented item loses the keyboard: what held it inside the routes gets it back, so typing
    // goes on where it was.
    function _placeOverlay() {
        const target = nav.overlayParent ? nav.overlayParent : nav
        if (overlay.parent === target)
            return
        const focused = nav.Window.window ? nav.Window.window.activeFocusItem : null
        let inside = false
        for (let p = focused; p && !inside; p = p.parent)
            inside = p === overlay
        overlay.parent = target
        if (inside)
            focused.forceActiveFocus()
    }

    // A navigator that goes away (a nested view closed) still settles every route it shows, so nobody
    // waits for a result that can no longer come.
    Component.onDestruction: {
        for (const h of nav._stack) {
            if (h && h.route)
                h.route.dismiss()
        }
        if (nav._outer)
            nav._outer._nestedReport(nav, false)
    }
    Component.onCompleted: {
        nav._placeOverlay()
        nav._outer = nav.parent ? Navigation.of(nav.parent) : null
        if (nav._outer && nav.modalOpen)
            nav._outer._nestedReport(nav, true)
    }

    Keys.onEscapePressed: (event) => event.accepted = nav.back()
    Keys.onBackPressed: (event) => event.accepted = nav.back()

    Component { id: routeComponent; Route {} }
    // The hosts by their files, each made the first time a route of its kind opens: compiled with the
    // navigator, all six and what they use would stay in memory though an idle window shows none.
    property var _hostComponents: ({})
    function _host(file) {
        let c = nav._hostComponents[file]
        if (!c) {
            c = Qt.createComponent(file, Component.PreferSynchronous, nav)
            nav._hostComponents[file] = c
        }
        return c
    }

    function _present(hostComponent, kind, hostProps, component, props) {
        // Read before the new route disables what it covers, which takes the focus from it.
        const focused = nav.Window.activeFocusItem
        const route = routeComponent.createObject(null, { kind: kind })
        const host = hostComponent.createObject(overlay, Object.assign({ navigator: nav, route: route,
                                                                         _routeKeep: route,
                                                                         _restoreFocus: focused }, hostProps))
        route.presented = true
        route.closeRequested.connect(function(v) { host.close(v) })
        nav._stack = nav._stack.concat([host])
        host.open(component, props)
        return route
    }

    // What a modal route over `host` shows blurred behind it: the nearest page below it in the stack (a
    // pushed page or an opened container covers everything under it), else the base content.
    function _backdropFor(host) {
        const i = nav._stack.indexOf(host)
        for (let k = (i < 0 ? nav._stack.length : i) - 1; k >= 0; --k) {
            const h = nav._stack[k]
            if (h && h.route && (h.route.kind === "page" || h.route.kind === "container"))
                return h
        }
        return nav.backdropBase ? nav.backdropBase : base
    }

    function _detach(host) {
        nav._stack = nav._stack.filter(h => h !== host)
    }

    function pushPage(component, props, sheetType) {
        return nav._present(nav._host("PageRoute.qml"), "page",
                            { mobileStyle: nav.isMobile, sheetType: sheetType || "" },
                            component, props)
    }

    function showDialog(component, props, options) {
        const o = options || {}
        return nav._present(nav._host("DialogRoute.qml"), "dialog",
                            { filter: o.filter === undefined ? true : !!o.filter },
                            component, props)
    }

    function showBottomSheet(component, props, options) {
        const o = options || {}
        return nav._present(nav._host("BottomSheetRoute.qml"), "bottomSheet",
                            { isScrollControlled: !!o.isScrollControlled, sheetType: "bottomSheet" },
                            component, props)
    }

    function showModalSideSheet(component, props, options) {
        const o = options || {}
        return nav._present(nav._host("SideSheetRoute.qml"), "sideSheet",
                            { maxWidth: o.maxWidth === undefined || o.maxWidth === null ? 360 : o.maxWidth,
                              blur: o.blur === undefined ? true : !!o.blur, sheetType: "sideSheet" },
                            component, props)
    }

    // The view mode is read once, when the sheet opens; resizing later keeps its presentation.
    function showSheet(component, props, sheetProps) {
        const o = sheetProps || {}
        if (nav.isMobile)
            return nav.showBottomSheet(component, props, { isScrollControlled: !!o.isScrollControlled })
        return nav.showModalSideSheet(component, props, { maxWidth: 360, blur: true })
    }

    function showExtend(component, props, extendProps) {
        const o = extendProps || {}
        if (nav.isMobile || o.forcePage)
            return nav.pushPage(component, props, "page")
        return nav.showModalSideSheet(component, props, { maxWidth: o.maxWidth, blur: o.blur })
    }

    function showPopup(component, props, options) {
        const o = options || {}
        return nav._present(nav._host("PopupRoute.qml"), "popup",
                            { anchor: o.anchor || null, placement: o.placement || "topRight" },
                            component, props)
    }

    // Used by OpenContainer: the host grows from `container`'s closed form into a page.
    function _openContainer(container, component, props) {
        return nav._present(nav._host("OpenContainerRoute.qml"), "container",
                            { container: container, transitionDuration: container.transitionDuration },
                            component, props)
    }

    function pop(value) {
        const host = nav.topHost
        if (!host)
            return false
        return host.close(value)
    }

    function removeRoute(route) {
        for (const h of nav._stack) {
            if (h.route === route) {
                h.removeNow()
                return true
            }
        }
        return false
    }

    function addGuard(g) {
        nav._baseGuards = nav._baseGuards.concat([g])
    }
    function removeGuard(g) {
        nav._baseGuards = nav._baseGuards.filter(x => x !== g)
    }

    // Asks the guards from the innermost outwards; each may answer a bool, or something with then()
    // (a Route or a promise) that later gives one. The first false stops the back action; when all
    // agree, `allowed` runs once.
    function _askGuards(guards, allowed) {
        const ordered = guards.slice().sort((a, b) => Navigation.depth(b) - Navigation.depth(a))
        let i = 0
        function next() {
            while (i < ordered.length) {
                const g = ordered[i++]
                if (!g || !g.enabled)
                    continue
                const answer = g.ask()
                if (answer && typeof answer.then === "function") {
                    answer.then(function(ok) {
                        if (ok === true && g.mounted)
                            next()
                    })
                    return
                }
                if (answer !== true)
                    return
            }
            allowed()
        }
        next()
    }

    // Closes `host` with none once its guards agree (at once without guards): every way out of a
    // route (back, Escape, a tap on its barrier, a sheet's close button or drag) goes through here.
    function dismiss(host) {
        if (!host || host.closing)
            return false
        const guards = host.guards.filter(g => g && g.enabled)
        if (guards.length === 0) {
            host.close(undefined)
            return true
        }
        nav._askGuards(guards, function() {
            if (!host.closing)
                host.close(undefined)
        })
        return true
    }

    function back() {
        const host = nav.topHost
        if (host) {
            nav.dismiss(host)
            return true
        }
        const baseGuards = nav._baseGuards.filter(g => g && g.enabled)
        if (baseGuards.length === 0)
            return false
        let allowedAtOnce = false
        let asking = true
        nav._askGuards(baseGuards, function() {
            if (asking)
                allowedAtOnce = true
            else
                nav.exitRequested()
        })
        asking = false
        return !allowedAtOnce
    }
}
