import QtQuick
import Varnel.Components

// One tile by its kind's value name ("networkSpeed", "tunButton", ...). The editable grid hands its
// tile objects in through `tile`; the view grid and the add sheet set `widget` directly.
Item {
    id: root
    property string widget
    property var tile: null
    // The colour behind the tile, for tiles whose content runs to the card's edge.
    property color backdrop: Theme.surface
    readonly property string kind: root.tile ? root.tile.widget : root.widget
    readonly property Item content: loader.item

    objectName: "tile_" + root.kind
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Component { id: networkSpeed; NetworkSpeedTile {} }
    Component { id: outboundModeV2; OutboundModeV2Tile {} }
    Component { id: outboundMode; OutboundModeTile {} }
    Component { id: trafficUsage; TrafficUsageTile {} }
    Component { id: networkDetection; NetworkDetectionTile {} }
    Component { id: tunButton; TunButtonTile {} }
    Component { id: systemProxyButton; SystemProxyButtonTile {} }
    Component { id: intranetIp; IntranetIpTile {} }
    Component { id: memoryInfo; MemoryInfoTile {} }

    Loader {
        id: loader
        width: root.width
        height: root.height
        onLoaded: if ("backdrop" in loader.item) loader.item.backdrop = Qt.binding(() => root.backdrop)
        sourceComponent: {
            switch (root.kind) {
            case "networkSpeed": return networkSpeed
            case "outboundModeV2": return outboundModeV2
            case "outboundMode": return outboundMode
            case "trafficUsage": return trafficUsage
            case "networkDetection": return networkDetection
            case "tunButton": return tunButton
            case "systemProxyButton": return systemProxyButton
            case "intranetIp": return intranetIp
            case "memoryInfo": return memoryInfo
            default: return null
            }
        }
    }
}
