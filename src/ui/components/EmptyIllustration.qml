import QtQuick
import Varnel.Components

// One empty-state picture: the asset recoloured to the theme over a rounded star filled with a theme
// colour. The box takes the picture's size; a missing asset shows an error icon instead.
Item {
    id: root
    property string asset
    property color fill: Theme.secondaryContainer
    property int points: 5
    property real innerRatio: 0.5
    property real pointRounding: 0
    property real valleyRounding: 0
    property real starRotation: 0
    property real squash: 0
    readonly property alias status: svg.status

    implicitWidth: svg.status === ThemeAwareSvg.Error ? 48 : svg.implicitWidth
    implicitHeight: svg.status === ThemeAwareSvg.Error ? 48 : svg.implicitHeight

    EmptyStar {
        anchors.fill: parent
        visible: svg.status === ThemeAwareSvg.Ready
        color: root.fill
        points: root.points
        innerRatio: root.innerRatio
        pointRounding: root.pointRounding
        valleyRounding: root.valleyRounding
        rotation: root.starRotation
        squash: root.squash
    }
    ThemeAwareSvg {
        id: svg
        anchors.fill: parent
        assetName: root.asset
        secondaryContainer: Theme.secondaryContainer
        primary: Theme.primary
        surface: Theme.surface
        outlineVariant: Theme.outlineVariant
    }
    Icon {
        anchors.centerIn: parent
        visible: svg.status === ThemeAwareSvg.Error
        name: "error"
        size: 48
        color: Theme.error
    }
}
