import QtQuick
import Varnel.Components

// A blurred copy of `source` (the content behind a modal barrier). The copy is drawn small through
// mipmaps and scaled back up smoothly, which gives a soft blur of a few pixels without shaders. The
// software renderer has no texture effects: there it draws nothing.
Item {
    id: root
    property Item source: null
    // Share of the size the copy is drawn at; smaller blurs more.
    property real downscale: 1 / 6
    readonly property bool active: root.source !== null && root.visible
                                   && GraphicsInfo.api !== GraphicsInfo.Software

    ShaderEffectSource {
        id: full
        sourceItem: root.active ? root.source : null
        live: true
        mipmap: true
        smooth: true
        hideSource: false
        visible: false
        width: root.width
        height: root.height
    }
    Item {
        id: small
        visible: false
        width: Math.max(1, Math.round(root.width * root.downscale))
        height: Math.max(1, Math.round(root.height * root.downscale))
        ShaderEffect {
            anchors.fill: parent
            visible: root.active
            property variant source: full
        }
    }
    ShaderEffectSource {
        id: smallTexture
        sourceItem: root.active ? small : null
        live: true
        smooth: true
        visible: false
        width: small.width
        height: small.height
    }
    ShaderEffect {
        anchors.fill: parent
        visible: root.active
        property variant source: smallTexture
    }
}
