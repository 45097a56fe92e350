import QtQuick
import Varnel.Components

// Greys out its content while `disabled`: every colour becomes its luminance plus 30 (of 255) in all
// three channels, alpha kept, so the content reads grey and a little lighter. The content stays the
// same items in one box whatever `disabled` is, so it keeps its state, and it keeps receiving input:
// disabling its own controls is the caller's job.
//
//   disabled: the greyed look
//   content (default): the items to show; the mask takes their size
//
// Scene graphs with shaders draw the content through a layer effect. The software scene graph runs no
// shaders: there a greyed picture of the content (GreyedSnapshot) covers it while the content itself is
// drawn invisibly, so that it still takes its input. The pictures are taken of `frame`, which then puts
// an opaque ground behind the content (never seen: the frame is invisible meanwhile).
Item {
    id: root
    property bool disabled: false
    default property alias content: box.data
    readonly property bool softwareScene: root.GraphicsInfo.api === GraphicsInfo.Software

    implicitWidth: box.childrenRect.width
    implicitHeight: box.childrenRect.height

    Item {
        id: frame
        anchors.fill: parent
        opacity: snapshot.active ? 0 : 1

        Rectangle {
            anchors.fill: parent
            visible: snapshot.active
            color: snapshot.groundColor
        }
        Item {
            id: box
            objectName: "maskBox"
            anchors.fill: parent
            layer.enabled: root.disabled && !root.softwareScene
            layer.effect: ShaderEffect {
                fragmentShader: "qrc:/qt/qml/Varnel/Components/shaders/disabled_mask.frag.qsb"
            }
        }
    }

    GreyedSnapshot {
        id: snapshot
        objectName: "greyedSnapshot"
        anchors.fill: parent
        source: frame
        active: root.disabled && root.softwareScene
        visible: snapshot.ready
    }
}
