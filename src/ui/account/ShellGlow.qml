import QtQuick

// A soft round glow: a circle filled with a radial fade from the colour to transparent. It takes no
// pointer input.
Item {
    id: glow
    property real diameter: 300
    property color color: "white"
    width: diameter
    height: diameter
    enabled: false

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        gradient: null
        // A radial fade built from rings: an inner disc at the colour, fading outwards.
        Repeater {
            model: 8
            delegate: Rectangle {
                required property int index
                readonly property real f: (index + 1) / 8
                anchors.centerIn: parent
                width: glow.diameter * f
                height: width
                radius: width / 2
                color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, glow.color.a / 8)
            }
        }
    }
}
