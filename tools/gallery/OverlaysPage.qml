import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 24
    readonly property bool narrow: page.width < 620
    readonly property real frameWidth: page.narrow ? page.width : 440

    Component {
        id: sheetContent
        AdaptiveSheetScaffold {
            title: L.text("settings")
            Column {
                width: parent.width
                ListItem {
                    width: parent.width
                    title: L.text("allowLan")
                    subtitle: L.text("allowLanDesc")
                    delegate: SwitchDelegate { value: true }
                }
                ListItem {
                    width: parent.width
                    title: L.text("autoCloseConnections")
                    subtitle: L.text("autoCloseConnectionsDesc")
                    delegate: SwitchDelegate { value: false }
                }
                ListItem {
                    width: parent.width
                    title: L.text("outboundMode")
                    subtitle: L.text("rule")
                }
            }
        }
    }
    Component {
        id: sheetWithAction
        AdaptiveSheetScaffold {
            title: L.text("connections")
            actions: [ CommonIconButton { icon: "delete_sweep" } ]
            Column {
                width: parent.width
                Repeater {
                    model: ["api.github.com:443", "dns.google:853", "example.com:80", "cdn.jsdelivr.net:443"]
                    ListItem {
                        required property string modelData
                        width: parent.width
                        title: modelData
                        subtitle: "TCP · Proxy · 12 KB"
                    }
                }
            }
        }
    }
    Component {
        id: menuContent
        CommonPopupMenu {
            items: [
                { label: L.text("edit"), icon: "edit", onPressed: function() {} },
                { label: L.text("sort"), icon: "sort", subItems: [
                    { label: L.text("defaultSort"), onPressed: function() {} },
                    { label: L.text("delaySort"), onPressed: function() {} },
                    { label: L.text("nameSort"), onPressed: function() {} }
                ] },
                { label: L.text("copyLink"), icon: "link" },
                { label: L.text("delete"), icon: "delete", isDanger: true, onPressed: function() {} }
            ]
        }
    }
    Component {
        id: containerPage
        AdaptiveSheetScaffold {
            title: L.text("override")
            Column {
                width: parent.width
                ListItem { width: parent.width; title: "example.com"; subtitle: "127.0.0.1" }
                ListItem { width: parent.width; title: "router.lan"; subtitle: "192.168.1.1" }
            }
        }
    }
    Component {
        id: containerList
        CommonScaffold {
            title: L.text("profiles")
            property alias container: opener
            Column {
                width: parent.width
                ListItem { width: parent.width; title: "Subscription A"; subtitle: "12.3 GB / 100 GB" }
                OpenContainer {
                    id: opener
                    width: parent.width
                    openBuilder: containerPage
                    ListItem {
                        anchors.fill: parent
                        title: L.text("override")
                        subtitle: L.text("overrideDesc")
                    }
                }
                ListItem { width: parent.width; title: "Subscription B"; subtitle: "2.1 GB / 50 GB" }
            }
        }
    }

    Section {
        title: "Adaptive sheets — a bottom sheet up to 600 wide, the modal side sheet over the blurred page above"
        DemoFrame {
            frameWidth: page.narrow ? page.width : 360
            frameHeight: 520
            caption: "showSheet on a mobile-wide view: drag handle, centred title"
            DemoSettingsPage { anchors.fill: parent }
            onReady: (nav) => nav.showSheet(sheetContent, {})
        }
        DemoFrame {
            frameWidth: page.width >= 620 ? Math.min(page.width, 640) : page.frameWidth
            frameHeight: 460
            caption: "Modal side sheet with an action: back button, no close button"
            DemoSettingsPage { anchors.fill: parent }
            onReady: (nav) => nav.showModalSideSheet(sheetWithAction, {},
                                                     { maxWidth: Math.min(360, nav.width - 48), blur: true })
        }
    }

    Section {
        title: "Popup menu — icons, a sub-menu, a disabled entry and a destructive one; the open sub-menu"
        Repeater {
            model: [false, true]
            DemoFrame {
                id: popupFrame
                required property bool modelData
                frameWidth: page.frameWidth
                frameHeight: 330
                caption: modelData ? "After choosing the entry with a sub-menu" : "Anchored to the app bar's menu button"
                CommonScaffold {
                    anchors.fill: parent
                    title: L.text("profiles")
                    actions: [
                        CommonPopupBox {
                            id: box
                            width: 48
                            height: 48
                            popup: menuContent
                            CommonIconButton { anchors.centerIn: parent; icon: "more_vert"; onPressed: box.open() }
                        }
                    ]
                    Column {
                        width: parent.width
                        ListItem { width: parent.width; title: "Subscription A"; subtitle: "12.3 GB / 100 GB" }
                        ListItem { width: parent.width; title: "Subscription B"; subtitle: "2.1 GB / 50 GB" }
                    }
                }
                onReady: {
                    box.open()
                    if (modelData)
                        Qt.callLater(() => popupFrame.navigator.topHost.contentItem.list.openSubMenu(
                                         popupFrame.navigator.topHost.contentItem.items[1]))
                }
            }
        }
    }

    Section {
        title: "Container transform — the row grows into its page while the page fades in"
        Repeater {
            model: page.narrow ? [0.3, 1] : [0.3, 0.45, 1]
            DemoFrame {
                id: transformFrame
                required property real modelData
                frameWidth: page.narrow ? (page.width - 12) / 2 : Math.min((page.width - 24) / 3, 300)
                frameHeight: 420
                caption: modelData < 1 ? Math.round(modelData * 100) + " % of the opening" : "Open"
                Loader {
                    id: listLoader
                    anchors.fill: parent
                    sourceComponent: containerList
                }
                onReady: (nav) => {
                    listLoader.item.container.openContainer()
                    if (modelData < 1)
                        nav.topHost.controller.value = modelData
                }
            }
        }
    }

    Section {
        title: "Quick action menus — theme mode and language"
        Repeater {
            model: ["theme", "language"]
            DemoFrame {
                id: menuFrame
                required property string modelData
                frameWidth: page.narrow ? (page.width - 12) / 2 : 300
                frameHeight: 360
                caption: modelData === "theme" ? "Theme mode menu" : "Language menu; the current setting is marked"
                CommonScaffold {
                    anchors.fill: parent
                    title: L.text("dashboard")
                    Column {
                        width: parent.width
                        ListItem { width: parent.width; title: L.text("proxies"); subtitle: "Auto" }
                    }
                }
                onReady: (nav) => {
                    const bar = findBar(nav)
                    if (bar)
                        (menuFrame.modelData === "theme" ? bar.themeAction : bar.localeAction).openMenu()
                }
            }
        }
    }

    function findBar(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c.objectName === "quickActionsBar")
                return c
            const found = findBar(c)
            if (found)
                return found
        }
        return null
    }
}
