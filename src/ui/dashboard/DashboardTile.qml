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

    Loader {
        id: loader
        width: root.width
        height: root.height
        onLoaded: if ("backdrop" in loader.item) loader.item.backdrop = Qt.binding(() => root.backdrop)
        // By the tile's file: only the kinds on the dashboard are compiled, and no tile keeps a
        // component of every kind.
        source: {
            switch (root.kind) {
            case "networkSpeed": return "NetworkSpeedTile.qml"
            case "outboundModeV2": return "OutboundModeV2Tile.qml"
            case "outboundMode": return "OutboundModeTile.qml"
            case "trafficUsage": return "TrafficUsageTile.qml"
            case "networkDetection": return "NetworkDetectionTile.qml"
            case "tunButton": return "TunButtonTile.qml"
            case "systemProxyButton": return "SystemProxyButtonTile.qml"
            case "intranetIp": return "IntranetIpTile.qml"
            case "memoryInfo": return "MemoryInfoTile.qml"
            default: return ""
            }
        }
    }
}
