import QtQuick
import Varnel.Components

// A pushed full page. On mobile views it slides in from the right edge; on wider views it fades in
// while rising slightly. The page is opaque: its background is the theme's surface.
RouteHost {
    id: host
    property bool mobileStyle: false
    property string sheetType: ""
    readonly property real eased: Curves.transform("legacy", host.value)

    barrierColor: "transparent"
    barrierDismissible: false
    enterDuration: 300
    exitDuration: 300
    contentParent: page

    Rectangle {
        id: page
        width: host.width
        height: host.height
        color: Theme.surface
        x: host.mobileStyle ? host.width * (1 - host.eased) : 0
        y: host.mobileStyle ? 0 : 24 * (1 - host.eased)
        opacity: host.mobileStyle ? 1 : Math.min(1, host.value * 2)
    }

    onContentItemChanged: {
        if (!host.contentItem)
            return
        host.contentItem.anchors.fill = page
        if (host.sheetType !== "" && "sheetType" in host.contentItem)
            host.contentItem.sheetType = host.sheetType
    }
}
