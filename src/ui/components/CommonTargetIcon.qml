import QtQuick
import Varnel.Components

// The icon of a proxy group from its icon text: empty gives the default icon, inline base64 data is
// decoded in memory, anything else is an image address.
Item {
    id: root
    property string src
    property real size: 24
    readonly property string mode: root.src === "" ? "default" : TextTools.hasBase64(root.src) ? "inline" : "remote"
    readonly property bool showingDefault: root.mode === "default"
        || (root.mode === "inline" && !inline.valid)
        || (root.mode === "remote" && !remote.ready)

    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size

    Icon {
        anchors.fill: parent
        visible: root.mode !== "remote" && root.showingDefault
        name: "public"
        size: root.size
    }
    InlineImage {
        id: inline
        anchors.fill: parent
        visible: root.mode === "inline" && valid
        source: root.mode === "inline" ? root.src : ""
    }
    Component {
        id: defaultIcon
        Icon { name: "public"; size: root.size }
    }
    ImageCacheWidget {
        id: remote
        anchors.fill: parent
        visible: root.mode === "remote"
        url: root.mode === "remote" ? root.src : ""
        fallback: defaultIcon
    }
}
